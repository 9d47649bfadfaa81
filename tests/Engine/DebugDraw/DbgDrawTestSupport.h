// What the debug-draw tests share: the 2D tests' rig (the video system on the null backend inside a scene, or on
// the OpenGL backend on an offscreen window, with Core's render window and the resource cache), and DbgDraw
// uninitialised, with the normal font selected, before the rig takes the video system down.
#pragma once

#include "Engine/DebugDraw/dbg_Draw.h"

#include "Engine/Render2D/Render2DTestSupport.h"

namespace dd_test {

class Rig : public r2d_test::Rig {
public:
    using r2d_test::Rig::Rig;
    ~Rig() {
        DbgDraw::uninitialize();
        DbgDraw::select_normal_font();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
};

} // namespace dd_test
