// The 2D draw list on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen driver): the frame read back
// against pictures made without our code, ImageMagick's composition of the same rectangles and the analytic
// pixels of a line outline.
#include "ImageTestSupport.h"
#include "Render2DGLSupport.h"

namespace {

using r2d_test::line;
using r2d_test::quad;

constexpr u32 Size = 64;
using r2d_test::GLRig;

TEST(Render2DGL, OverlappingQuadsMatchImageMagicksCompositionOfTheSameRectangles) {
    GLRig gl(Size);
    ASSERT_TRUE(gl.ready());
    const Texture_ref white = gl.rig.texture(0xFFFFFFFFu);
    // Queued nearest first: layer 5 (blue at 50 % alpha) still draws over layer 10 (opaque red).
    const test::Image frame = gl.draw([&](Render2D* r2d) {
        ASSERT_TRUE(quad(r2d, 5, white, blendAlpha, 24, 20, 56, 52, 0x800000FFu));
        ASSERT_TRUE(quad(r2d, 10, white, blendOpaque, 8, 8, 40, 40, 0xFFFF0000u));
    });
    // ImageMagick's rectangles name their first and last pixel.
    ASSERT_TRUE(test::run_command("convert -size 64x64 'xc:rgb(32,32,32)' +antialias -fill 'rgb(255,0,0)' "
                                  "-draw 'rectangle 8,8 39,39' -fill 'rgba(0,0,255,0.50196)' "
                                  "-draw 'rectangle 24,20 55,51' -alpha off PNG24:quads-expected.png"));
    EXPECT_TRUE(test::matches_png(frame, "quads-expected.png", "quads")) << gl.rig.log.raw_text();
}

TEST(Render2DGL, ALineOutlineCoversItsAnalyticPixels) {
    GLRig gl(Size);
    ASSERT_TRUE(gl.ready());
    struct Segment {
        u32 x0, y0, x1, y1;
    };
    const Segment outline[] = {{10, 12, 50, 12}, {50, 12, 50, 44}, {50, 44, 10, 44}, {10, 44, 10, 12}};
    test::Image frame = gl.draw([&](Render2D* r2d) {
        for (const Segment& s : outline)
            ASSERT_TRUE(line(r2d, 0, blendOpaque, f32(s.x0), f32(s.y0), f32(s.x1), f32(s.y1), 0xFFFFFF00u));
    });
    // Lines between pixel centres cover the pixels whose centres they pass; their end pixels (here the
    // corners) depend on the rasteriser's end rules and are left out of the comparison.
    test::Image expected(Size, Size);
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x) {
            const bool on_row = (y == 12 || y == 44) && x >= 10 && x <= 50;
            const bool on_column = (x == 10 || x == 50) && y >= 12 && y <= 44;
            u8* p = expected.at(x, y);
            p[0] = p[1] = (on_row || on_column) ? 255 : 32;
            p[2] = (on_row || on_column) ? 0 : 32;
            p[3] = 255;
        }
    for (const Segment& s : outline)
        for (const auto& [x, y] : {std::pair{s.x0, s.y0}, std::pair{s.x1, s.y1}})
            memcpy(frame.at(x, y), expected.at(x, y), 4);
    ASSERT_TRUE(test::write_png("outline-expected.png", expected));
    EXPECT_TRUE(test::matches_png(frame, "outline-expected.png", "outline"));
}

} // namespace
