// The dashboard's two-page menu on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen driver): the frame read
// back against the picture dashboard_reference.py composes from the layout rules, Direct3D 9's rasterisation and
// the 7x13 glyphs as pcf2bdf gives them; the pixels at the ends of lines, where rasterisers differ, are left out.
#include "DashboardTestSupport.h"
#include "DbgDrawGLSupport.h"

#include <cstdio>

namespace dashboard_test {

constexpr u32 Width = 256, Height = 160;

class DashboardGL : public dd_test::GLFrameTest<Width, Height> {
protected:
    void TearDown() override {
        dash.set_active(false);
        GLFrameTest::TearDown();
    }

    DbgDashboard dash;
};

TEST_F(DashboardGL, TwoPagesMatchTheComposedPicture) {
    ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 ") + TARVOS_DASHBOARD_REFERENCE +
                                  " /usr/share/fonts/X11/misc/7x13.pcf.gz " + std::to_string(Width) + " " +
                                  std::to_string(Height) + " dashboard-expected.png dashboard-mask.txt"));
    test::Image expected;
    ASSERT_TRUE(test::load_png("dashboard-expected.png", expected));
    test::Image frame = draw([&] {
        open_two_pages(dash);
        dash.draw();
    });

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
