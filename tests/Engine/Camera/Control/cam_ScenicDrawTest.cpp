// The scenic camera's debug display, drawn through DbgDraw on the Direct3D 9 stand-in's null backend: the
// primitives each area and the targets leave in the line batch, the weight colours, and the weight table's
// rectangle and text lines, the text read back glyph by glyph from the vertices' texture coordinates.
#include "Engine/Camera/Control/cam_Scenic.h"

#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Camera/CameraTestEnums.h"
#include "Engine/DebugDraw/DbgDrawTestSupport.h"
#include "Engine/Visual/Node3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace scenic_draw_test {

struct LineVertex {
    f32 x, y, z;
    u32 colour;
};
struct TextVertex {
    f32 x, y, z, u, v;
    u32 colour;
};

class ScenicDraw : public ::testing::Test {
protected:
    ScenicDraw() {
        camera_test::register_core_enums();
        DbgDraw::initialize(rig.render);
        scenic = std::make_unique<cam::Scenic>();
        scenic->set_camera(&camera);
    }
    // Draws until no batch waits for growth, then once more; the vertices of the batch from that last draw.
    template <typename V> std::vector<V> drawn(DbgDraw::BatchId id, void (*draw)(const cam::Scenic&)) {
        for (int i = 0; i < 4; ++i) {
            draw(*scenic);
            DbgDraw::render(rig.render, Matrix4(), Matrix4());
        }
        draw(*scenic);
        const DbgDraw::BatchView batch = DbgDraw::batch_view(id);
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        const u32 count = batch.count;
        DbgDraw::render(rig.render, Matrix4(), Matrix4());
        u32 size = 0;
        const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
        std::vector<V> out;
        if (!bytes || count * sizeof(V) > size)
            return out;
        out.resize(count);
        memcpy(out.data(), bytes, count * sizeof(V));
        return out;
    }
    static void debug_draw(const cam::Scenic& s) { s.debug_draw(); }
    static void sphere_only(const cam::Scenic& s) {
        Matrix4 at;
        at.set_column(3, s.center());
        DbgDraw::sphere(at, s.config().player_radius, 0xFFCCFF00u);
    }

    void add_area(const char* name, f32 x, f32 box_turn) {
        auto& list = scenic->config().area;
        list.set_count(list.count() + 1);
        cam::ScenicConfig::Area& a = list[list.count() - 1];
        a.name = name;
        a.box.center.x = x;
        a.box.extent = {4, 4, 4};
        a.box.rotation.y = box_turn;
        a.camera.position = {x, 10, -10};
    }

    // The text of the small font's lines: one string per run of cells on one row.
    static std::vector<std::string> lines(const std::vector<TextVertex>& v, std::vector<int>* rows,
                                          std::vector<u32>* colours) {
        std::vector<std::string> out;
        const f32 du = 5.0f / 128.0f, dv = 11.0f / 128.0f;
        f32 row = 1e9f;
        for (size_t i = 0; i + 5 < v.size(); i += 6) {
            const TextVertex& top_left = v[i + 1];
            if (top_left.y != row) {
                row = top_left.y;
                out.emplace_back();
                rows->push_back(int(std::lround(0.5f - row)));
                colours->push_back(top_left.colour);
            }
            char c = ' ';
            if (std::fabs(top_left.u - (1.0f - du)) > 1e-4f || std::fabs(top_left.v - (1.0f - dv)) > 1e-4f)
                c = char(33 + std::lround(top_left.u / du) + 12 * std::lround(top_left.v / dv));
            out.back() += c;
        }
        return out;
    }

    dd_test::Rig rig;
    cam::Camera camera;
    std::unique_ptr<cam::Scenic> scenic;
    Null node;
};

TEST_F(ScenicDraw, AreasTargetsAndTheWeightTable) {
    ASSERT_TRUE(rig.scene);
    add_area("rocks", 0, 0);
    add_area("open ground", 6, 30);
    add_area("far", 100, 0);
    Matrix4 at;
    at.set_column(3, Vector3(3, 0, 0));
    node.set_local_xform(at);
    scenic->set_target(&node);
    // Both near areas fully blended: weights one half each, and "far" without a state.
    for (int i = 0; i < 40; ++i)
        scenic->control(50.0f);
    ASSERT_EQ(scenic->area_state_count(), 2u);

    // Each area: its box, the camera's box (24 vertices each) and the camera's arrow (10); then the sphere.
    const std::vector<LineVertex> all = drawn<LineVertex>(DbgDraw::batchLine3D, &debug_draw);
    const std::vector<LineVertex> sphere = drawn<LineVertex>(DbgDraw::batchLine3D, &sphere_only);
    ASSERT_FALSE(sphere.empty());
    ASSERT_EQ(all.size(), sphere.size() + 3 * 58);
    EXPECT_EQ(all[0].colour, 0xFFCCFF00u) << "the targets' sphere";
    // Weight colours: blue 0.3 + 0.7 w, 0.65 (165) for w = 0.5 and 0.3 (76) without a state.
    const size_t first = sphere.size();
    EXPECT_EQ(all[first].colour, 0xFF4CA57Fu);
    EXPECT_EQ(all[first + 58].colour, 0xFF4CA57Fu);
    EXPECT_EQ(all[first + 116].colour, 0xFF4C4C7Fu);
    EXPECT_EQ(all[first + 24].colour, 0xFFCCCC00u) << "the camera's box";
    EXPECT_EQ(all[first + 48].colour, 0xFFCCCC00u) << "the camera's arrow";
    // The arrow runs one unit along the area camera's view direction (unrotated: +Z) from its position.
    EXPECT_EQ(all[first + 48].z, -10.0f);
    EXPECT_EQ(all[first + 49].z, -9.0f);

    const std::vector<LineVertex> rect = drawn<LineVertex>(DbgDraw::batchTri2D, &debug_draw);
    ASSERT_EQ(rect.size(), 6u);
    EXPECT_EQ(rect[0].colour, 0x7F000000u);
    EXPECT_EQ(rect[0].x, 15.0f);
    EXPECT_EQ(rect[0].y, -(150.0f + 26.0f));
    EXPECT_EQ(rect[4].x, 400.0f);
    EXPECT_EQ(rect[4].y, -145.0f);

    std::vector<int> rows;
    std::vector<u32> colours;
    const std::vector<std::string> text =
        lines(drawn<TextVertex>(DbgDraw::batchTextSmall, &debug_draw), &rows, &colours);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(text[0], "#1   0.50/0.50  open ground");
    EXPECT_EQ(text[1], "#0   0.50/0.50  rocks");
    EXPECT_EQ(rows, (std::vector<int>{150, 163}));
    EXPECT_EQ(colours, (std::vector<u32>{0xFF4CA57Fu, 0xFF4CA57Fu}));
    EXPECT_TRUE(DbgDraw::small_font_selected());

    // Without targets: no sphere.
    scenic->clear_targets();
    EXPECT_EQ(drawn<LineVertex>(DbgDraw::batchLine3D, &debug_draw).size(), 3u * 58);
}

} // namespace scenic_draw_test
