// What the 2D tests on the OpenGL backend share: Render2D over an offscreen window of Mesa's llvmpipe, and a
// frame drawn between Render2D's begin and end and read back.
#pragma once

#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include "ImageTestSupport.h"
#include "Render2DTestSupport.h"

namespace r2d_test {

constexpr u32 Background = 0xFF202020u;

// Render2D on the OpenGL backend over a size x size offscreen window.
class GLRig {
public:
    explicit GLRig(u32 size)
        : window(d3d9_test::make_gl_window(int(size), int(size))),
          owned(std::make_unique<r2d_test::Rig>(size, size, d3d9::backendOpenGL, window, &win32::client_size)),
          rig(*owned) {}
    ~GLRig() {
        owned.reset();
        win32::shutdown();
    }

    bool ready() {
        if (!window || !rig.ready() || !d3d9::GLBackend::of(rig.render->d3d_device()))
            ADD_FAILURE() << "no Render2D on the OpenGL backend: " << rig.log.raw_text();
        return window && rig.ready();
    }
    // Clears the frame, runs the queueing between Render2D's begin and end inside a scene, and reads the
    // frame back.
    template <class Queue> test::Image draw(Queue queue) {
        RenderDX9* render = rig.render;
        EXPECT_TRUE(render->begin());
        EXPECT_TRUE(render->clear(Background, 1.0f));
        rig.r2d->begin();
        queue(rig.r2d);
        rig.r2d->end();
        EXPECT_TRUE(render->end());
        d3d9::GLBackend* gl = d3d9::GLBackend::of(render->d3d_device());
        gl->check_gl("the 2D frame");
        EXPECT_EQ(gl->gl_errors(), 0u);
        return d3d9_test::read_back_colour(render->d3d_device());
    }

    HWND window;
    std::unique_ptr<r2d_test::Rig> owned;
    r2d_test::Rig& rig;
};

} // namespace r2d_test
