// A ground decal on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver), drawn by the visual world's
// transparent pass, against ImageMagick's picture of it: an orthographic camera straight above the ground, eight pixels
// to the world unit, sees a 2 x 2 mark over 16 x 16 whole pixels, which must show the texture resized with the point
// filter (the texture tool stores it point-sampled) and laid Over the background at its place, unmirrored (u along
// +x to the right, v along -z downwards). The pixels on the mark's edge may go either way.
#include "Driver/video/video_TextureImage.h"
#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"

#include "DecalTestSupport.h"
#include "Engine/Visual/VisualGLSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace decal_gl_test {

constexpr u32 Size = 64;
constexpr f32 PixelsPerUnit = 8.0f;
// The mark's top-left pixel and its width in pixels.
constexpr u32 Corner = 24, MarkPixels = 16;

TEST(DynDecalSetGL, AMarkSeenFromAboveShowsItsTextureInPlace) {
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    game3d::DynDecalSet::forget_resources();
    // Four 4 x 4 cells: red, green, blue and a half-transparent yellow.
    ASSERT_TRUE(decal_test::draw_texture("mark",
                                         "\\( -size 4x4 xc:'#ff0000' -size 4x4 xc:'#00ff00' +append \\) "
                                         "\\( -size 4x4 xc:'#0000ff' -size 4x4 xc:'#ffff0080' +append \\) -append"));
    tp25::Package package;
    ASSERT_TRUE(decal_test::add_texture(package, "mark", "mark.dds", true));
    ASSERT_TRUE(visual_test::load_package("decal-mark", package, rig.packages));
    auto level = std::make_unique<decal_test::Level>();
    ASSERT_NE(level->clip_mesh, nullptr);
    TextureImage image;
    ASSERT_EQ(image.construct("mark"), 1u);

    // Pixel i's centre lies at cx + (i - 32) / 8 in world x and row j's at cz - (j - 32) / 8 in world z (D3D9's
    // pixel centres on whole numbers), so the mark's edges at x = -10 and -8, z = 5 and 3 fall between pixels.
    const f32 x = -9.0f, z = 4.0f;
    const f32 half_pixels = f32(Size) / 2 - f32(Corner) + 0.5f;
    const f32 cx = x - 1 + half_pixels / PixelsPerUnit, cz = z + 1 - half_pixels / PixelsPerUnit;
    rig.camera.set_axes(Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(cx, 10, cz));
    rig.camera.set_ortho(f32(Size) / PixelsPerUnit, f32(Size) / PixelsPerUnit);
    rig.camera.set_clip_distances(1.0f, 50.0f);

    {
        game3d::DynDecalSet set;
        set.configure(level->clip_mesh, 1024);
        set.set_option(0.1f);
        game3d::DecalRequest r;
        r.position = Vector3(x, 1.0f, z);
        r.direction = Vector3(0, -1, 0);
        r.size = 2.0f;
        r.reach = 4.0f;
        r.max_angle = 0.5235987f;
        r.flags = game3d::DecalRequest::requestFacingTest;
        ASSERT_TRUE(set.add_decal(image, r));

        const std::string corner = "+" + std::to_string(Corner) + "+" + std::to_string(Corner);
        const std::string mark = std::to_string(MarkPixels) + "x" + std::to_string(MarkPixels) + "!";
        ASSERT_TRUE(test::run_command("convert -size " + std::to_string(Size) + "x" + std::to_string(Size) +
                                      " xc:'#404040' \\( mark.png -filter point -resize " + mark + " \\) -geometry " +
                                      corner + " -compose over -composite -alpha off expected.png"));
        const test::Image frame =
            rig.frame(0xFF404040u, [&](RenderDX9&) { rig.world->render(VisualWorld3D::passTransparent); });
        // The ring of pixels along the mark's edge.
        const f64 edge = f64(4 * MarkPixels) / f64(Size * Size);
        EXPECT_TRUE(test::matches_png(frame, "expected.png", "decal-from-above", 2, edge)) << rig.problems();
    }
    level.reset();
}

} // namespace decal_gl_test
