// Debug drawing on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen driver): the frame read back against the
// pixels of the misc-fixed fonts as pcf2bdf gives them (dd_font_reference.py, no FreeType) and the analytic pixels
// of a filled rectangle and a rectangle outline.
#include "DbgDrawGLSupport.h"

#include <cstdio>

namespace {

constexpr u32 Size = 128;
using dd_test::Background;

class DbgDrawGL : public dd_test::GLFrameTest<Size, Size> {
protected:
    static test::Image background() {
        test::Image image(Size, Size);
        for (u32 y = 0; y < Size; ++y)
            for (u32 x = 0; x < Size; ++x)
                paint(image, x, y, Background);
        return image;
    }
    static void paint(test::Image& image, u32 x, u32 y, u32 argb) {
        u8* p = image.at(x, y);
        p[0] = u8(argb >> 16), p[1] = u8(argb >> 8), p[2] = u8(argb), p[3] = 255;
    }
};

TEST_F(DbgDrawGL, HelloInBothFontsShowsTheFontsBitmaps) {
    struct Row {
        bool small;
        const char* font;
        int cell_height, glyph_top;
    };
    const Row rows[] = {{false, "7x13", 13, 0}, {true, "5x8", 11, 2}};
    for (const Row& row : rows) {
        const std::string name = std::string("hello-") + row.font;
        const std::string pixels = name + ".txt";
        ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 ") + TARVOS_DD_FONT_REFERENCE +
                                      " /usr/share/fonts/X11/misc/" + row.font + ".pcf.gz " +
                                      std::to_string(row.cell_height) + " " + std::to_string(row.glyph_top) +
                                      " 10 20 Hello " + pixels));
        const test::Image frame = draw([&] {
            if (row.small)
                DbgDraw::select_small_font();
            else
                DbgDraw::select_normal_font();
            EXPECT_EQ(DbgDraw::text(10, 20, 0xFFFFFF00u, "Hello"), 5);
        });
        test::Image expected = background();
        u32 lit = 0;
        if (std::FILE* f = std::fopen(pixels.c_str(), "r")) {
            unsigned x = 0, y = 0;
            while (std::fscanf(f, "%u %u", &x, &y) == 2 && x < Size && y < Size) {
                paint(expected, x, y, 0xFFFFFF00u);
                ++lit;
            }
            std::fclose(f);
        }
        EXPECT_GT(lit, 40u) << name;
        ASSERT_TRUE(test::write_png(name + "-expected.png", expected));
        EXPECT_TRUE(test::matches_png(frame, name + "-expected.png", name)) << rig->log.raw_text();
    }
}

TEST_F(DbgDrawGL, RectanglesCoverTheirAnalyticPixels) {
    const test::Image frame = draw([] {
        DbgDraw::fill_rect_2d(20, 30, 60, 50, 0xFF0000FFu);
        DbgDraw::rect_2d(70.9f, 12.2f, 110.7f, 44.9f, 0xFF00FF00u); // the outline of (70, 12) to (110, 44)
    });
    // The fill covers the pixels whose centres lie inside [20, 60) x [30, 50) (top-left rule); the outline the
    // pixels whose centres its lines pass, its corners (the rasteriser's end pixels) left out of the comparison.
    test::Image expected = background();
    for (u32 y = 30; y < 50; ++y)
        for (u32 x = 20; x < 60; ++x)
            paint(expected, x, y, 0xFF0000FFu);
    for (u32 x = 70; x <= 110; ++x)
        for (u32 y : {12u, 44u})
            paint(expected, x, y, 0xFF00FF00u);
    for (u32 y = 12; y <= 44; ++y)
        for (u32 x : {70u, 110u})
            paint(expected, x, y, 0xFF00FF00u);
    test::Image actual = frame;
    for (const auto& [x, y] : {std::pair{70u, 12u}, std::pair{110u, 12u}, std::pair{110u, 44u}, std::pair{70u, 44u}})
        memcpy(actual.at(x, y), expected.at(x, y), 4);
    ASSERT_TRUE(test::write_png("rects-expected.png", expected));
    EXPECT_TRUE(test::matches_png(actual, "rects-expected.png", "rects"));
}

} // namespace
