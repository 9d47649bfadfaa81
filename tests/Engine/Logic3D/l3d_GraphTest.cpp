// The graph sets: loading the payloads that l3d_sets_ref.py lays out (float32 linear curves), the refusals of
// malformed bodies, the dumps, collection, the closest-point and path queries with the path generator, and the
// node labels of the debug drawing read back from the debug-draw batches on the null backend.
#include "Core/ct/Handle.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/DbgDrawTestSupport.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Logic3DTestSupport.h"

#include <cstdlib>
#include <cstring>

using namespace l3d_test;

namespace {

class GraphSet_ : public ::testing::Test {
protected:
    // The first graph of a reference case.
    const l3d::Graph& graph_of(const char* name) {
        EXPECT_TRUE(load(set, record(4, reference_payload(name)))) << name;
        EXPECT_GE(set.count(), 1u) << name;
        return set.graph(0);
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    l3d::GraphSet set{"graphs"};
};

TEST_F(GraphSet_, LoadsAndDumpsTheReferenceLayout) {
    ASSERT_TRUE(load(set, record(4, reference_payload("graphs"))));
    ASSERT_EQ(set.count(), 3u);
    const l3d::Graph& patrol = set.graph(0);
    EXPECT_STREQ(patrol.name(), "patrol");
    EXPECT_EQ(patrol.own_names().count(), 2u);
    EXPECT_STREQ(patrol.own_names().name(1), "b");
    ASSERT_EQ(patrol.edge_count(), 2u);
    EXPECT_EQ(patrol.edge(1).from, &patrol.node(1));
    EXPECT_EQ(patrol.edge(1).to, &patrol.node(2));
    EXPECT_EQ(patrol.edge(1).curve->length(), 10.0f);
    EXPECT_EQ(patrol.node(1).in[0], &patrol.edge(0));
    log.clear();
    set.dump(0);
    EXPECT_EQ(log.raw_text(), "graphs  \n3 graphs(s) :\n"
                              "  Graph \"patrol\" [00000007]\n"
                              "    2 edges, 3 nodes\n"
                              "    #1 node: 0 in edges, 1 out edges.\n"
                              "        0.00 0.00 0.00\n"
                              "    #2 node: 1 in edges, 1 out edges.\n"
                              "        10.00 0.00 0.00\n"
                              "    #3 node: 1 in edges, 0 out edges.\n"
                              "        13.00 0.00 9.00\n"
                              "  Graph \"race\" [00000020]\n"
                              "    2 edges, 3 nodes\n"
                              "    #1 node: 1 in edges, 0 out edges.\n"
                              "        0.00 0.00 0.00\n"
                              "    #2 node: 0 in edges, 2 out edges.\n"
                              "        5.00 0.00 0.00\n"
                              "    #3 node: 1 in edges, 0 out edges.\n"
                              "        10.00 0.00 0.00\n"
                              "  Graph \"lonely\" [00000001]\n"
                              "    0 edges, 1 nodes\n"
                              "    #1 node: 0 in edges, 0 out edges.\n"
                              "        0.00 0.00 0.00\n");
    EXPECT_TRUE(has_line(log, "error|l3d::GraphSet|Can't bear isolated vertices.\n"));
    EXPECT_TRUE(set.unload());
    EXPECT_EQ(set.count(), 3u) << "unload keeps the graphs";
}

TEST_F(GraphSet_, DumpTakesTheInEdgeEndAndNodePositionTheOutEdgeStart) {
    const l3d::Graph& gap = graph_of("gap");
    const Vector3 p = gap.node_position(1);
    EXPECT_EQ(p.x, 5.0f);
    log.clear();
    gap.dump(0);
    EXPECT_NE(log.raw_text().find("  #2 node: 1 in edges, 1 out edges.\n      1.00 0.00 0.00\n"), std::string::npos)
        << log.raw_text();
    const Vector3 origin = graph_of("graphs").node_position(0);
    EXPECT_EQ(origin.x, 0.0f);
    EXPECT_EQ(set.graph(2).node_position(0).z, 0.0f) << "a node without edges sits at the origin";
}

TEST_F(GraphSet_, MalformedBodiesFailAndKeepTheSet) {
    const std::vector<u8> graphs = reference_payload("graphs");
    std::vector<u8> huge = graphs;
    const u32 count_at = 8 + (u32(graphs[0]) | u32(graphs[1]) << 8);
    poke32(huge, count_at, 0x10000000);
    const struct {
        const char* name;
        std::vector<u8> bytes;
        std::string error;
    } cases[] = {
        {"version 3", record(3, graphs),
         "error|l3d::GraphSet|version mismatch in \"level\": need 4, got 3; package must be rebuilt\n"},
        {"an in-edge index past the edges", record(4, reference_payload("bad_edge_index")),
         "error|l3d::GraphSet|\"level\": graph 0: node 1 names edge 1, but the graph has 1 edges\n"},
        {"a to-node past the nodes", record(4, reference_payload("bad_node_index")),
         "error|l3d::GraphSet|\"level\": graph 0: edge 0 runs from node 0 to node 5, but the graph has 2 nodes\n"},
        {"a curve without its signature", record(4, reference_payload("bad_curve")),
         "error|l3d::GraphSet|\"level\": graph 0: curve 0 is damaged or does not start with \"CRV1\"\n"},
        {"fewer curves than edges", record(4, reference_payload("fewer_curves")),
         "error|l3d::GraphSet|\"level\": graph 0 has 2 edges, but only 1 curves\n"},
        {"cut in the last graph", record(4, std::vector<u8>(graphs.begin(), graphs.end() - 2)),
         "error|l3d::GraphSet|\"level\": graph 2 states 1 nodes (8 bytes), but only 6 bytes are left\n"},
        {"graphs past the end", record(4, huge),
         "error|l3d::GraphSet|\"level\" states 268435456 graphs (7516192768 bytes), but only " +
             std::to_string(graphs.size() - count_at - 4) + " bytes are left\n"},
    };
    for (const auto& c : cases) {
        l3d::GraphSet level("level");
        ASSERT_TRUE(load(level, record(4, reference_payload("parallel"))));
        log.clear();
        EXPECT_FALSE(load(level, c.bytes)) << c.name;
        EXPECT_TRUE(has_line(log, c.error)) << c.name << ": " << first_error(log);
        ASSERT_EQ(level.count(), 1u) << c.name;
        EXPECT_STREQ(level.graph(0).name(), "parallel") << c.name;
    }
}

TEST_F(GraphSet_, CollectLooksAtNoMoreNamesThanGraphs) {
    ASSERT_TRUE(load(set, record(4, reference_payload("graphs"))));
    Array<l3d::Graph*> found;
    EXPECT_EQ(set.collect("*", &found), 3u);
    ASSERT_EQ(found.count(), 3u);
    EXPECT_EQ(found[2], &set.graph(2));
    EXPECT_EQ(set.collect("r*", &found), 1u);
    EXPECT_EQ(found[3], &set.graph(1));
    EXPECT_EQ(set.collect("none", &found), 0u);
    EXPECT_EQ(found.count(), 4u);

    l3d::GraphSet more("more");
    ASSERT_TRUE(load(more, record(4, reference_payload("more_names"))));
    EXPECT_EQ(more.names().count(), 3u);
    EXPECT_EQ(more.collect("*", nullptr), 1u);
    EXPECT_EQ(more.collect("t*", nullptr), 0u);
}

TEST_F(GraphSet_, ClosestPointCases) {
    const l3d::Graph& g = graph_of("parallel");
    const f32 unset = -7.0f;
    const struct {
        const char* name;
        Vector3 pos;
        f32 max_distance;
        u32 start;
        int edge;
        Vector3 point;
        f32 t;
    } cases[] = {
        {"exactly at the maximum distance", {5, 0, 1}, 1.0f, 0, 0, {5, 0, 0}, 5.0f},
        {"just beyond it", {5, 0, 1}, 0.99f, 0, -1, {unset, unset, unset}, unset},
        {"start edge 1 skips the nearer edge 0", {5, 0, 1}, 10.0f, 1, 1, {5, 0, 5}, 5.0f},
        {"equal distances keep the earlier edge", {5, 0, 2.5f}, 10.0f, 0, 0, {5, 0, 0}, 5.0f},
        {"a start edge past the edges", {5, 0, 1}, 10.0f, 2, -1, {unset, unset, unset}, unset},
    };
    for (const auto& c : cases) {
        f32 t = unset;
        Vector3 point(unset, unset, unset);
        log.clear();
        EXPECT_EQ(g.closest_point(c.pos, c.max_distance, c.start, &t, &point), c.edge) << c.name;
        EXPECT_EQ(t, c.t) << c.name;
        EXPECT_EQ(point.x, c.point.x) << c.name;
        EXPECT_EQ(point.z, c.point.z) << c.name;
    }
    EXPECT_FALSE(first_error(log).empty()) << "the start edge out of range is reported";
    EXPECT_EQ(graph_of("graphs").closest_point(Vector3(0, 0, 0), 10.0f, 0, nullptr, nullptr), 0);
    EXPECT_EQ(set.graph(2).closest_point(Vector3(0, 0, 0), 10.0f, 0, nullptr, nullptr), -1) << "no edges";
}

TEST_F(GraphSet_, FindPathCases) {
    ASSERT_TRUE(load(set, record(4, reference_payload("graphs"))));
    const l3d::Graph& race = set.graph(1);
    Array<u32> path;
    // Edges 1->0 and 1->2: nodes 0 and 2 reach each other only against the edges' direction.
    EXPECT_TRUE(race.find_path(Vector3(0.1f, 0, 0), Vector3(9.9f, 0, 0), &path));
    ASSERT_EQ(path.count(), 3u);
    EXPECT_EQ(path[0], 0u);
    EXPECT_EQ(path[1], 1u);
    EXPECT_EQ(path[2], 2u);
    const struct {
        const char* name;
        Vector3 from, to;
    } failures[] = {
        {"both nearest to node 1", {5, 0, 0.5f}, {5, 0, -0.5f}},
        {"the goal farther than 1000 from every node", {0, 0, 0}, {1011, 0, 0}},
        {"the start farther than 1000", {0, 0, -1001}, {10, 0, 0}},
    };
    for (const auto& c : failures) {
        path.push_back(9);
        EXPECT_FALSE(race.find_path(c.from, c.to, &path)) << c.name;
        EXPECT_TRUE(path.empty()) << c.name;
    }
    EXPECT_TRUE(race.find_path(Vector3(0, 0, 0), Vector3(1009.9f, 0, 0), &path)) << "within 1000 of node 2";
    EXPECT_FALSE(set.graph(2).find_path(Vector3(0, 0, 0), Vector3(1, 0, 0), &path)) << "a single node";
    EXPECT_FALSE(race.find_path(Vector3(0, 0, 0), Vector3(10, 0, 0), nullptr));
    EXPECT_TRUE(asserts.fired("node_i"));
}

// The documented generator, transcribed: the draw is the second word.
u32 next_draw(u32 w[3]) {
    const u32 result = w[1];
    const u32 s = w[0] + w[1] + w[2];
    w[0] = w[1];
    w[1] = w[2];
    w[2] = 2 * s + ((s & 0x70000000u) ? 1 : 0);
    return result;
}

TEST_F(GraphSet_, EqualPredecessorsFollowTheProcessWideGenerator) {
    const l3d::Graph& diamond = graph_of("diamond");
    Array<u32> path;
    for (int round = 0; round < 4; ++round) {
        u32 state[3];
        l3d::Graph::path_random_state(state);
        // Node 3's in-edges come from nodes 1 and 2 (both one hop from node 0); node 1 or 2 has one candidate.
        const u32 pick = 1 + next_draw(state) % 2;
        next_draw(state);
        ASSERT_TRUE(diamond.find_path(Vector3(0, 0, 0), Vector3(20, 0, 0), &path)) << round;
        ASSERT_EQ(path.count(), 3u);
        EXPECT_EQ(path[0], 0u);
        EXPECT_EQ(path[1], pick) << round;
        EXPECT_EQ(path[2], 3u);
        u32 after[3];
        l3d::Graph::path_random_state(after);
        EXPECT_EQ(std::memcmp(after, state, sizeof(after)), 0) << "two draws, also for the single candidate";
    }
}

TEST(GraphPathDeathTest, AFreshGeneratorTakesTheSecondOfTwoCandidates) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A process of its own: its first draw is 0xdeadbeaf, odd.
    EXPECT_EXIT(
        {
            l3d::GraphSet set("fresh");
            Array<u32> path;
            const bool found = load(set, record(4, reference_payload("diamond"))) &&
                               set.graph(0).find_path(Vector3(0, 0, 0), Vector3(20, 0, 0), &path) && path.count() == 3;
            std::_Exit(found ? int(path[1]) : 100);
        },
        ::testing::ExitedWithCode(2), "");
}

struct ColourVertex {
    f32 x, y, z;
    u32 colour;
};
struct TextVertex {
    f32 x, y, z, u, v;
    u32 colour;
};

// The vertices of a batch drawn by one render.
template <class V> std::vector<V> batch_vertices(dd_test::Rig& rig, DbgDraw::BatchId id) {
    const DbgDraw::BatchView batch = DbgDraw::batch_view(id);
    VertexBufferDX9* buffer = batch.buffers[batch.current];
    std::vector<V> out;
    u32 size = 0;
    const u8* bytes = buffer ? d3d9::NullBackend::bytes_of(buffer->d3d_buffer(), &size) : nullptr;
    if (!bytes || batch.count == 0 || batch.count * sizeof(V) > size)
        return out;
    out.resize(batch.count);
    std::memcpy(out.data(), bytes, batch.count * sizeof(V));
    (void)rig;
    return out;
}

u32 packed(u32 alpha, double r, double g, double b) {
    return alpha << 24 | u32(255.0 * r) << 16 | u32(255.0 * g) << 8 | u32(255.0 * b);
}

TEST_F(GraphSet_, DebugDrawLabelsEachNodeInFrontOfTheCamera) {
    dd_test::Rig rig;
    ASSERT_TRUE(rig.scene);
    DbgDraw::initialize(rig.render);
    ASSERT_TRUE(DbgDraw::is_initialized());
    const l3d::Graph& labels = graph_of("labels");
    cam::Camera camera;
    const double r = 0.9, g = 0.3, b = 0.1;
    labels.debug_draw(&camera, f32(r), f32(g), f32(b), 0.5f);
    EXPECT_TRUE(DbgDraw::small_font_selected());
    const std::vector<ColourVertex> lines = batch_vertices<ColourVertex>(rig, DbgDraw::batchLine3D);
    const std::vector<ColourVertex> boxes = batch_vertices<ColourVertex>(rig, DbgDraw::batchTri2D);
    const std::vector<TextVertex> text = batch_vertices<TextVertex>(rig, DbgDraw::batchTextSmall);
    DbgDraw::render(rig.render, Matrix4(), Matrix4());

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].colour, packed(127, r, g, b));
    // The isolated nodes sit at the camera's position, behind its near plane: only nodes 7 and 123 are labelled.
    ASSERT_EQ(boxes.size(), 12u);
    ASSERT_EQ(text.size(), 24u) << "\"7\" and \"123\"";
    const double base = 0.299 * r + 0.587 * g + 0.114 * b;
    const u32 box = packed(0x72, 0.5 * base + 0.15 * (0.701 * r - 0.587 * g - 0.114 * b),
                           0.5 * base + 0.15 * (-0.299 * r + 0.413 * g - 0.114 * b),
                           0.5 * base + 0.15 * (-0.3 * r - 0.588 * g + 0.886 * b));
    const u32 label = packed(0xff, base + 0.701 * r - 0.587 * g - 0.114 * b, base - 0.299 * r + 0.413 * g - 0.114 * b,
                             base - 0.3 * r - 0.588 * g + 0.886 * b);
    const struct {
        Vector3 at;
        int right;
        size_t box_vertex, text_vertex;
    } nodes[] = {{{-2, 0, 10}, 5, 0, 0}, {{2, 0, 10}, 0, 6, 6}};
    for (const auto& n : nodes) {
        Vector2 screen;
        ASSERT_TRUE(camera.world_to_screen(n.at.x, n.at.y, n.at.z, screen));
        const int x = int(screen.x), y = int(screen.y);
        // The box's top-left and bottom-right corners (screen y is stored negated).
        EXPECT_EQ(boxes[n.box_vertex + 1].x, f32(x - 2));
        EXPECT_EQ(boxes[n.box_vertex + 1].y, -f32(y - 2));
        EXPECT_EQ(boxes[n.box_vertex + 2].x, f32(x + 17));
        EXPECT_EQ(boxes[n.box_vertex + 2].y, -f32(y + 13));
        EXPECT_EQ(boxes[n.box_vertex].colour, box);
        // The first glyph's left edge: x + (15 - 5 L) / 2, plus the half-texel the font batch adds.
        EXPECT_EQ(text[n.text_vertex + 1].x, f32(x + n.right) + 0.5f) << n.right;
        EXPECT_EQ(text[n.text_vertex + 1].y, 0.5f - f32(y));
        EXPECT_EQ(text[n.text_vertex].colour, label);
    }

    // Without a camera only the curves are drawn.
    labels.debug_draw(nullptr, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(DbgDraw::batch_view(DbgDraw::batchTri2D).count, 0u);
    EXPECT_GT(DbgDraw::batch_view(DbgDraw::batchLine3D).count, 0u);
}

} // namespace
