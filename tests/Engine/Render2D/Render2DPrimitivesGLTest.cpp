// The 2D drawing operations on the OpenGL backend (Mesa's llvmpipe, SDL's offscreen driver): ImageMagick's
// built-in rose, written as a texture with the texture writer, drawn 1:1, placed, mirrored and under a mirroring
// transform against ImageMagick's own pictures of it; triangles of both windings against the reference
// rasteriser of D3D9's rules; and a filled circle against its analytic disc.
#include "Core/io/io_MemStream.h"
#include "tools/package_builder.h"
#include "tools/texture_writer.h"

#include "Render2DGLSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

constexpr u32 PictureSize = 128;
constexpr u32 RoseWidth = 70, RoseHeight = 46;

// Render2D on the OpenGL backend over a 128 x 128 offscreen window, with the rose loaded as "rose" from a
// package the texture writer made of ImageMagick's DDS file.
class Render2DPicturesGL : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl.ready());
        ASSERT_TRUE(test::run_command("convert rose: -alpha on -define dds:compression=none "
                                      "-define dds:mipmaps=0 rose.dds && convert rose: PNG24:rose.png"));
        std::ifstream file("rose.dds", std::ios::binary);
        const std::vector<u8> dds((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::vector<u8> payload, bytes;
        std::string error;
        ASSERT_TRUE(tp25::texture_payload(dds, {}, payload, error)) << error;
        tp25::Package package;
        package.add("Texture", "rose", TextureDX9::FormatVersion, payload);
        ASSERT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(rig->cache->read_package(stream, "pictures")) << rig->log.raw_text();
        rose.set_uv(rig->video->get_texture("rose"), 0, 0, 1, 1, false);
        ASSERT_FALSE(rose.frame(0).texture.handle.is_null());
        ASSERT_EQ(rose.frame(0).pixel_size(), Vector2(f32(RoseWidth), f32(RoseHeight)));
    }
    template <class Queue> test::Image draw(Queue queue) { return gl.draw(queue); }
    // ImageMagick's picture of the rose, changed by the operation, over the background at (x, y).
    static bool expected(const std::string& operation, u32 x, u32 y, const std::string& out) {
        return test::run_command("convert -size 128x128 'xc:rgb(32,32,32)' \\( rose.png " + operation +
                                 " \\) -geometry +" + std::to_string(x) + "+" + std::to_string(y) +
                                 " -composite -alpha off PNG24:" + out);
    }

    r2d_test::GLRig gl{PictureSize};
    r2d_test::Rig* rig = &gl.rig;
    TextureImage rose;
};

TEST_F(Render2DPicturesGL, TheRoseDrawnOneToOneEqualsItsPicture) {
    // The transformed image's corners lie half a pixel up and left of the translation, so each pixel
    // centre samples a texel centre.
    const test::Image frame = draw([&](Render2D* r2d) {
        r2d->image_rect(rose.frame(0), Matrix3(1, 0, 20, 0, 1, 30, 0, 0, 1), 0, 0xFFFFFFFFu, blendOpaque);
    });
    ASSERT_TRUE(expected("", 20, 30, "rose-expected.png"));
    EXPECT_TRUE(test::matches_png(frame, "rose-expected.png", "rose", 1)) << rig->log.raw_text();
}

TEST_F(Render2DPicturesGL, ThePlacedRoseAndItsMirrorsEqualImageMagicksPictureFlopFlipAndHalfTurn) {
    struct Case {
        u32 mirror;
        const char* operation;
    };
    for (const Case c : {Case{mirrorNone, ""}, Case{mirrorHorizontal, "-flop"}, Case{mirrorVertical, "-flip"},
                         Case{mirrorBoth, "-rotate 180"}}) {
        SCOPED_TRACE(c.operation);
        const test::Image frame = draw([&](Render2D* r2d) {
            r2d->image(rose.frame(0), 20, 30, f32(RoseWidth), f32(RoseHeight), 0, Color4(1, 1, 1, 1), blendOpaque,
                       c.mirror);
        });
        // An image at (20, 30) covers columns 20 to 89 and rows 30 to 75, as a rectangle there does; their
        // pixel centres fall on texel centres.
        const std::string name = "mirror" + std::to_string(c.mirror);
        ASSERT_TRUE(expected(c.operation, 20, 30, name + "-expected.png"));
        EXPECT_TRUE(test::matches_png(frame, name + "-expected.png", name));
    }
}

TEST_F(Render2DPicturesGL, ATransformThatMirrorsTheRoseShowsItsFlop) {
    // x' = 89 - x turns the quad's winding round; 2D draws with culling off, so the rose still shows,
    // over columns 20 to 89 as ImageMagick's flop.
    const test::Image frame = draw([&](Render2D* r2d) {
        r2d->image_rect(rose.frame(0), Matrix3(-1, 0, 89, 0, 1, 30, 0, 0, 1), 0, 0xFFFFFFFFu, blendOpaque);
    });
    ASSERT_TRUE(expected("-flop", 20, 30, "rose-flop-expected.png"));
    EXPECT_TRUE(test::matches_png(frame, "rose-flop-expected.png", "rose-flop", 1)) << rig->log.raw_text();
}

TEST_F(Render2DPicturesGL, TrianglesOfEitherWindingCoverThePixelsOfD3D9sRules) {
    // One anticlockwise on the screen (y down), one clockwise; the reference rasteriser draws both with
    // culling off, by D3D9's centre and top-left rules.
    const f32 anticlockwise[6] = {10.9f, 8.6f, 10.9f, 55.4f, 57.5f, 43.5f};
    const f32 clockwise[6] = {70.3f, 11.0f, 117.6f, 28.1f, 91.1f, 101.2f};
    const test::Image frame = draw([&](Render2D* r2d) {
        const f32* a = anticlockwise;
        const f32* c = clockwise;
        r2d->triangle(a[0], a[1], a[2], a[3], a[4], a[5], 0, 0xFFFF8000u, blendOpaque);
        r2d->triangle(c[0], c[1], c[2], c[3], c[4], c[5], 0, 0xFF00C0FFu, blendOpaque);
    });
    char json[1024];
    std::snprintf(json, sizeof(json),
                  "{\"cases\": [{\"name\": \"windings\", \"width\": 128, \"height\": 128, \"clear\": %u, "
                  "\"draws\": [{\"type\": 4, \"cull\": 1, \"vertices\": [[%.9g, %.9g, %u], [%.9g, %.9g, %u], "
                  "[%.9g, %.9g, %u], [%.9g, %.9g, %u], [%.9g, %.9g, %u], [%.9g, %.9g, %u]]}]}]}",
                  r2d_test::Background, anticlockwise[0], anticlockwise[1], 0xFFFF8000u, anticlockwise[2],
                  anticlockwise[3], 0xFFFF8000u, anticlockwise[4], anticlockwise[5], 0xFFFF8000u, clockwise[0],
                  clockwise[1], 0xFF00C0FFu, clockwise[2], clockwise[3], 0xFF00C0FFu, clockwise[4], clockwise[5],
                  0xFF00C0FFu);
    std::ofstream("windings.json") << json;
    ASSERT_TRUE(test::run_command("/usr/bin/python3 '" TARVOS_REFERENCE_DIR "/d3d9_raster.py' windings.json ."));
    EXPECT_TRUE(test::matches_png(frame, "windings.png", "windings")) << rig->log.raw_text();
}

TEST_F(Render2DPicturesGL, AFilledCircleCoversItsDiscApartFromAOnePixelRim) {
    test::Image frame =
        draw([](Render2D* r2d) { r2d->circle(Vector2(64, 64), 0, 20, 0xFFFFFF00u, true, blendOpaque); });
    // Pixel centres lie on whole coordinates: inside radius 19 the circle's colour, outside 21 the
    // background; the rim between is taken as drawn.
    test::Image disc(PictureSize, PictureSize);
    for (u32 y = 0; y < PictureSize; ++y)
        for (u32 x = 0; x < PictureSize; ++x) {
            const f64 d = std::hypot(f64(x) - 64.0, f64(y) - 64.0);
            u8* p = disc.at(x, y);
            if (d > 19.0 && d < 21.0) {
                memcpy(p, frame.at(x, y), 4);
                continue;
            }
            p[0] = p[1] = d <= 19.0 ? 255 : 32;
            p[2] = d <= 19.0 ? 0 : 32;
            p[3] = 255;
        }
    ASSERT_TRUE(test::write_png("disc-expected.png", disc));
    EXPECT_TRUE(test::matches_png(frame, "disc-expected.png", "disc"));
}

} // namespace
