// The dashboard's two-page menu on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen driver): the frame read
// back against the picture dashboard_reference.py composes from the layout rules, Direct3D 9's rasterisation and
// the 7x13 glyphs as pcf2bdf gives them; the pixels at the ends of lines, where rasterisers differ, are left out.
#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include "DashboardTestSupport.h"
#include "DbgDrawTestSupport.h"
#include "ImageTestSupport.h"

#include <cstdio>
#include <memory>

namespace dashboard_test {

constexpr u32 Width = 256, Height = 160;

class DashboardGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        ASSERT_NE(rig->render, nullptr) << rig->log.raw_text();
        ASSERT_TRUE(rig->ready()) << rig->log.raw_text();
        ASSERT_NE(d3d9::GLBackend::of(rig->render->d3d_device()), nullptr);
    }
    void TearDown() override {
        dash.set_active(false);
        rig.reset();
        win32::shutdown();
    }

    HWND window = d3d9_test::make_gl_window(int(Width), int(Height));
    std::unique_ptr<dd_test::Rig> rig =
        std::make_unique<dd_test::Rig>(Width, Height, d3d9::backendOpenGL, window, &win32::client_size);
    DbgDashboard dash;
};

TEST_F(DashboardGL, TwoPagesMatchTheComposedPicture) {
    ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 ") + TARVOS_DASHBOARD_REFERENCE +
                                  " /usr/share/fonts/X11/misc/7x13.pcf.gz " + std::to_string(Width) + " " +
                                  std::to_string(Height) + " dashboard-expected.png dashboard-mask.txt"));
    test::Image expected;
    ASSERT_TRUE(test::load_png("dashboard-expected.png", expected));

    RenderDX9* render = rig->render;
    ASSERT_TRUE(render->begin());
    EXPECT_TRUE(render->clear(0xFF202020u, 1.0f));
    DbgDraw::initialize(render);
    open_two_pages(dash);
    dash.draw();
    DbgDraw::render(render, Matrix4(), Matrix4());
    EXPECT_TRUE(render->end());
    d3d9::GLBackend* gl = d3d9::GLBackend::of(render->d3d_device());
    gl->check_gl("the dashboard frame");
    EXPECT_EQ(gl->gl_errors(), 0u);
    test::Image frame = d3d9_test::read_back_colour(render->d3d_device());

    u32 masked = 0;
    if (std::FILE* f = std::fopen("dashboard-mask.txt", "r")) {
        unsigned x = 0, y = 0;
        while (std::fscanf(f, "%u %u", &x, &y) == 2 && x < Width && y < Height) {
            memcpy(frame.at(x, y), expected.at(x, y), 4);
            ++masked;
        }
        std::fclose(f);
    }
    EXPECT_GT(masked, 0u);
    EXPECT_TRUE(test::matches_png(frame, "dashboard-expected.png", "dashboard")) << rig->log.raw_text();
}

} // namespace dashboard_test
