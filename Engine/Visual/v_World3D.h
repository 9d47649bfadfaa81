// VisualWorld3D: the 3D world that the game draws: its scenes and the render list that every pass
// fills from them. The scene (v_Scene.h) and the render list (v_RenderList.h) are declared here and
// defined in their own headers.
#pragma once

#include "Core/base/Types.h"

class VisualWorld3D {
public:
    // The render pass kind that draws debug views: scenes draw it directly, without visibility tests.
    static constexpr u32 PassDebug = 2;

    class Scene;
    struct RenderEntry;
    class RenderList;

    // The one render list of the process, reused by every pass; it lives until the process ends.
    static RenderList& render_list();
};
