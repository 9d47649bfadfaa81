// Billboards on the OpenGL backend against tests/reference/d3d9_billboard_raster.py, which places each quad's
// corners from the camera's axes by the billboard rules and rasterises them by D3D9's rules: a texture whose left
// half is red and right half blue (ImageMagick) shows mirrored on a camera-facing quad and unmirrored on an upright
// one, and alpha and additive quads blend over a grey background.
#include "Engine/Visual/v_DynamicBillboard.h"

#include "MeshTestSupport.h"
#include "VisualGLSupport.h"

#include <cstdio>
#include <memory>
#include <string>

namespace billboard_gl_test {

constexpr double Outliers = 0.001;

// The camera of every case: orthographic over 4 x 4 world units, at (0, 0, -10) looking along +Z.
const Vector3 Eye(0.0f, 0.0f, -10.0f);
const Vector3 Target(0.0f, 0.0f, 0.0f);

std::string camera_json() {
    return "{\"position\": [0, 0, -10], \"target\": [0, 0, 0], \"ortho\": [4, 4], \"near\": 1, \"far\": 50}";
}

struct Quad {
    f32 x, y, w, h;
    bool upright;
    i32 blending;
    f32 opacity;
};

struct Case {
    const char* name;
    std::vector<Quad> quads;
};

std::string case_json(const Case& c, u32 size, const std::string& png, const std::vector<u32>& colours) {
    std::string quads;
    for (size_t i = 0; i < c.quads.size(); ++i) {
        const Quad& q = c.quads[i];
        const u32 packed = colours[i];
        quads += std::string(i ? ", " : "") + "{\"centre\": " + visual_gl::json_numbers({q.x, q.y, 0}) +
                 ", \"size\": " + visual_gl::json_numbers({q.w, q.h}) +
                 ", \"upright\": " + (q.upright ? "true" : "false") + ", \"colour\": " +
                 visual_gl::json_numbers(
                     {f64(packed >> 16 & 255), f64(packed >> 8 & 255), f64(packed & 255), f64(packed >> 24)}) +
                 ", \"blend\": \"" + (q.blending == DynamicBillboard::BlendingAdditive ? "additive" : "alpha") + "\"}";
    }
    return "{\"name\": \"" + std::string(c.name) + "\", \"width\": " + std::to_string(size) +
           ", \"height\": " + std::to_string(size) + ", \"clear\": [128, 128, 128], \"camera\": " + camera_json() +
           ", \"texture\": \"" + png + "\", \"quads\": [" + quads + "]}";
}

TEST(DynamicBillboardGL, QuadsCoverTheirPixelsFaceTheCameraMirroredAndBlendOverTheBackground) {
    constexpr u32 Size = 64;
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    DynamicBillboard::reset_shared_state();
    ASSERT_TRUE(
        test::run_command("convert -size 8x8 xc:red -fill blue -draw 'rectangle 4,0 7,7' rb.png && "
                          "convert rb.png -alpha set -define dds:compression=none -define dds:mipmaps=0 rb.dds"));
    ASSERT_TRUE(mesh_test::load_textures("tex", {{"rb", "rb.dds"}}, rig.packages));
    rig.camera.set_position(Eye);
    rig.camera.look_at(Target);
    rig.camera.set_ortho(4.0f, 4.0f);
    rig.camera.set_clip_distances(1.0f, 50.0f);

    const Case cases[] = {
        {"bb-facing", {{0, 0, 2, 2, false, DynamicBillboard::BlendingAlpha, 1.0f}}},
        {"bb-upright", {{0.25f, 0, 2, 1.5f, true, DynamicBillboard::BlendingAlpha, 1.0f}}},
        {"bb-alpha",
         {{-0.5f, 0, 2, 2, false, DynamicBillboard::BlendingAlpha, 0.5f},
          {0.5f, 0.5f, 2, 2, false, DynamicBillboard::BlendingAlpha, 0.75f}}},
        {"bb-additive",
         {{-0.5f, 0, 2, 2, false, DynamicBillboard::BlendingAdditive, 0.5f},
          {0.5f, 0.5f, 1.5f, 2, true, DynamicBillboard::BlendingAdditive, 0.25f}}},
    };
    std::vector<std::string> jsons;
    std::vector<std::vector<u32>> colours;
    for (const Case& c : cases) {
        std::vector<u32> packed;
        for (const Quad& q : c.quads) {
            DynamicBillboard b;
            b.set_blending(q.blending);
            b.set_opacity(q.opacity);
            packed.push_back(b.packed_color());
        }
        jsons.push_back(case_json(c, Size, "rb.png", packed));
        colours.push_back(packed);
    }
    std::string text = "{\"cases\": [";
    for (size_t i = 0; i < jsons.size(); ++i)
        text += (i ? ",\n" : "\n") + jsons[i];
    FILE* f = std::fopen("billboard-cases.json", "w");
    ASSERT_NE(f, nullptr);
    std::fputs((text + "]}\n").c_str(), f);
    std::fclose(f);
    ASSERT_TRUE(test::run_command(std::string("/usr/bin/python3 '") + TARVOS_REFERENCE_DIR +
                                  "/d3d9_billboard_raster.py' billboard-cases.json ."))
        << text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<DynamicBillboard>> boards;
        for (const Quad& q : c.quads) {
            auto b = std::make_unique<DynamicBillboard>();
            b->set_local_xform(visual_test::translation(q.x, q.y, 0.0f));
            ASSERT_EQ(b->set_image("rb"), 1u);
            b->set_size(q.w, q.h);
            b->set_upright(q.upright);
            b->set_blending(q.blending);
            b->set_opacity(q.opacity);
            boards.push_back(std::move(b));
        }
        const test::Image frame = rig.frame(0xFF808080u, [&](RenderDX9& render) {
            rig.world->setup_lights(render);
            for (auto& b : boards)
                b->draw(render, VisualWorld3D::passTransparent);
            DynamicBillboard::flush_batch();
        });
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers)) << rig.problems();
    }
    DynamicBillboard::reset_shared_state();
}

} // namespace billboard_gl_test
