// What the debug-draw pictures share: a W x H window on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen
// driver) with the 2D rig over it, and one frame: cleared to Background, the primitives written, DbgDraw's render,
// the colour read back, with no GL error.
#pragma once

#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include "DbgDrawTestSupport.h"
#include "ImageTestSupport.h"

#include <functional>
#include <memory>

namespace dd_test {

constexpr u32 Background = 0xFF202020u;

template <u32 W, u32 H> class GLFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        ASSERT_NE(rig->render, nullptr) << rig->log.raw_text();
        ASSERT_TRUE(rig->ready()) << rig->log.raw_text();
        ASSERT_NE(d3d9::GLBackend::of(rig->render->d3d_device()), nullptr);
    }
    void TearDown() override {
        rig.reset();
        win32::shutdown();
    }

    test::Image draw(const std::function<void()>& primitives) {
        RenderDX9* render = rig->render;
        EXPECT_TRUE(render->begin());
        EXPECT_TRUE(render->clear(Background, 1.0f));
        DbgDraw::initialize(render);
        primitives();
        DbgDraw::render(render, Matrix4(), Matrix4());
        EXPECT_TRUE(render->end());
        d3d9::GLBackend* gl = d3d9::GLBackend::of(render->d3d_device());
        gl->check_gl("the debug-draw frame");
        EXPECT_EQ(gl->gl_errors(), 0u);
        return d3d9_test::read_back_colour(render->d3d_device());
    }

    HWND window = d3d9_test::make_gl_window(int(W), int(H));
    std::unique_ptr<Rig> rig = std::make_unique<Rig>(W, H, d3d9::backendOpenGL, window, &win32::client_size);
};

} // namespace dd_test
