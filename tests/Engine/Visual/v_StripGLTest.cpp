// Segment billboards and trails on the OpenGL backend against tests/reference/d3d9_strip_raster.py: a strip seen
// by an orthographic camera covers the rectangle about its line, and a trail driven through scripted node positions
// and time steps covers what the ribbon its rules build covers, rasterised by D3D9's rules. The texture's left half
// is red and its right half blue (ImageMagick), so the direction of u shows.
#include "Engine/Visual/v_SegmentBillboard.h"
#include "Engine/Visual/v_Trail.h"

#include "MeshTestSupport.h"
#include "VisualGLSupport.h"

#include <cmath>
#include <string>
#include <vector>

namespace strip_gl_test {

constexpr double Outliers = 0.001;

bool load_red_blue(visual_gl::WorldRig& rig) {
    return test::run_command("convert -size 8x8 xc:red -fill blue -draw 'rectangle 4,0 7,7' rb.png && "
                             "convert rb.png -alpha set -define dds:compression=none -define dds:mipmaps=0 rb.dds") &&
           mesh_test::load_textures("tex", {{"rb", "rb.dds"}}, rig.packages);
}

std::string vec(const Vector3& v) {
    return visual_gl::json_numbers({v.x, v.y, v.z});
}

std::string head_json(const char* name, u32 size, const std::string& camera, const char* blend, i32 scale) {
    return "{\"name\": \"" + std::string(name) + "\", \"width\": " + std::to_string(size) +
           ", \"height\": " + std::to_string(size) + ", \"clear\": [128, 128, 128], \"camera\": " + camera +
           ", \"texture\": \"rb.png\", \"blend\": \"" + blend + "\", \"scale\": " + std::to_string(scale);
}

const char* blend_name(i32 blending) {
    return blending == 4 ? "additive" : blending == 2 ? "alpha" : "opaque";
}

TEST(SegmentBillboardGL, AStripAcrossAnOrthographicViewCoversTheRectangleAboutItsLine) {
    constexpr u32 Size = 64;
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    SegmentBillboard::forget_resources();
    ASSERT_TRUE(load_red_blue(rig));
    // Far away, so that the rays to both ends run along +Z and the strip lies flat across the view.
    rig.camera.set_position(Vector3(0, 0, -1000));
    rig.camera.look_at(Vector3(0, 0, 0));
    rig.camera.set_ortho(4.0f, 4.0f);
    rig.camera.set_clip_distances(900.0f, 1100.0f);
    const std::string camera = "{\"position\": [0, 0, -1000], \"target\": [0, 0, 0], \"ortho\": [4, 4], "
                               "\"near\": 900, \"far\": 1100}";
    struct Case {
        const char* name;
        Vector3 start, end;
        f32 width;
        i32 blending, overbright;
        f32 rgba[4];
        f32 opacity;
    };
    const Case cases[] = {
        {"seg-opaque", {-1.47f, 0.27f, 0}, {1.03f, 0.27f, 0}, 0.9f, 1, 1, {1, 1, 1, 1}, 1.0f},
        {"seg-alpha", {-1.2f, -1.1f, 0}, {1.1f, 0.9f, 0}, 0.7f, 2, 1, {1, 1, 1, 1}, 0.5f},
        {"seg-additive", {0.3f, 1.4f, 0}, {0.4f, -1.5f, 0}, 0.5f, 4, 2, {0.5f, 0.25f, 1, 1}, 1.0f},
    };
    std::vector<std::string> jsons;
    for (const Case& c : cases) {
        SegmentBillboard s;
        s.set_color(c.rgba, c.overbright);
        s.set_opacity(c.opacity);
        const u32 p = s.packed_color();
        jsons.push_back(head_json(c.name, Size, camera, blend_name(c.blending), c.overbright) +
                        ", \"segment\": {\"start\": " + vec(c.start) + ", \"end\": " + vec(c.end) +
                        ", \"width\": " + visual_gl::json_number(c.width) + ", \"colour\": " +
                        visual_gl::json_numbers({f64(p >> 16 & 255), f64(p >> 8 & 255), f64(p & 255), f64(p >> 24)}) +
                        "}}");
    }
    ASSERT_TRUE(visual_gl::rasterise(jsons, "d3d9_strip_raster.py"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SegmentBillboard s;
        ASSERT_TRUE(s.set_image("rb", 0.0f));
        s.set_segment(c.start, c.end, c.width);
        s.set_blending(c.blending);
        s.set_color(c.rgba, c.overbright);
        s.set_opacity(c.opacity);
        const test::Image frame = rig.frame(0xFF808080u, [&](RenderDX9& render) {
            s.draw(render, c.blending == 1 ? VisualWorld3D::passOpaque : VisualWorld3D::passTransparent);
        });
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers)) << rig.problems();
    }
}

// Fourteen steps of 62.5 ms along a curve that climbs away from the camera while the node turns about its Z axis;
// half a second of trail at 8 points, so the oldest points fade out and drop.
TEST(VisualTrailGL, ATrailDrivenThroughScriptedStepsCoversTheRibbonItsRulesBuild) {
    constexpr u32 Size = 96;
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    VisualTrail::forget_resources();
    ASSERT_TRUE(load_red_blue(rig));
    const Vector3 eye(0.4f, 1.2f, -2.8f), target(0.9f, 0.3f, 1.5f);
    rig.aim(eye, target, 45.0f, 1.0f, 50.0f);
    const std::string camera = visual_gl::WorldRig::camera_json(eye, target, 45.0f, 1.0f, 50.0f);

    struct Step {
        Matrix4 xform;
        f32 ms;
    };
    std::vector<Step> steps;
    std::string steps_json;
    for (u32 k = 0; k < 15; ++k) {
        const f32 a = 0.12f * f32(k), c = std::cos(a), s = std::sin(a);
        const Vector3 p(-1.6f + 0.25f * f32(k), 0.7f * std::sin(0.5f * f32(k)), 0.15f * f32(k));
        const Step step{Matrix4(c, -s, 0, p.x, s, c, 0, p.y, 0, 0, 1, p.z, 0, 0, 0, 1), k ? 62.5f : 0.0f};
        steps.push_back(step);
        steps_json += std::string(k ? ", " : "") + "{\"position\": " + vec(p) +
                      ", \"axis\": " + vec(Vector3(-s, c, 0)) + ", \"ms\": " + visual_gl::json_number(step.ms) + "}";
    }
    struct Case {
        const char* name;
        bool billboard;
        f32 head_extension;
        i32 blending, overbright;
        f32 rgba[4];
    };
    const Case cases[] = {
        {"trail-plain", false, 0.0f, 2, 1, {1, 0.8f, 0.6f, 1}},
        {"trail-billboard", true, 0.5f, 2, 1, {1, 0.8f, 0.6f, 1}},
        {"trail-additive", false, 0.5f, 4, 2, {0.9f, 0.6f, 0.3f, 1}},
    };
    std::vector<std::string> jsons;
    for (const Case& c : cases)
        jsons.push_back(
            head_json(c.name, Size, camera, blend_name(c.blending), c.overbright) +
            ", \"trail\": {\"width\": 0.2, \"head_extension\": " + visual_gl::json_number(c.head_extension) +
            ", \"colour\": " + visual_gl::json_numbers({c.rgba[0], c.rgba[1], c.rgba[2]}) +
            ", \"additive\": " + (c.blending == 4 ? "true" : "false") +
            ", \"duration\": 0.5, \"count\": 8, \"billboard\": " + (c.billboard ? "true" : "false") +
            ", \"uv\": [0, 0, 1, 1], \"steps\": [" + steps_json + "]}}");
    ASSERT_TRUE(visual_gl::rasterise(jsons, "d3d9_strip_raster.py"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisualTrail t;
        t.set_width(0.2f);
        t.set_head_extension(c.head_extension);
        t.set_color(c.rgba);
        t.set_overbright(c.overbright);
        t.set_image("rb");
        t.set_blend_mode(c.blending);
        t.set_duration(0.5f, 8);
        t.set_billboard_trail(c.billboard);
        t.set_local_xform(steps[0].xform);
        t.set_emitting(true);
        for (size_t k = 1; k < steps.size(); ++k) {
            t.set_local_xform(steps[k].xform);
            t.update(steps[k].ms);
        }
        ASSERT_GT(t.triangle_count(), 0u);
        const test::Image frame =
            rig.frame(0xFF808080u, [&](RenderDX9& render) { t.draw(render, VisualWorld3D::passTransparent); });
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers)) << rig.problems();
    }
}

} // namespace strip_gl_test
