// One render pass over a static scene of 10,000 nodes spread over 1 km x 1 km, with a cull radius and
// visibility distance of 60 m (about 110 nodes visible from the eye): the scene's tree path (cull_tree,
// sort, submit) against a flat loop over the same nodes with the same visibility test, std::sort of the
// survivors by depth and the same submission. Both submit to a render device without a Direct3D device,
// whose state setters only record, and to nodes whose draws do nothing. Both reuse their lists: neither
// allocates once the first pass is done. The eye stands at the centre of the square, 1.7 m above the
// nodes; the frustum is not set up, so that distances alone decide on both sides.
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_RenderList.h"
#include "Engine/Visual/v_Scene.h"

#include "BenchMain.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr u32 NodeCount = 10000;
constexpr f32 Side = 1000.0f;
constexpr f32 Reach = 60.0f;

class QuietNode : public Node3D {
public:
    static const HString& name() {
        static const HString n("BenchNode");
        return n;
    }
    const HString& class_name() const override { return name(); }
    void draw(RenderDX9&, u32) override { ++draws; }
    void bounding_sphere(BoundingSphere& out) override { out = BoundingSphere(world_position(), 1.0f); }
    u32 draws = 0;
};

struct Data {
    std::vector<std::unique_ptr<QuietNode>> nodes;
    std::vector<Node3D*> flat; // the same nodes for the flat loop
    std::unique_ptr<VisualWorld3D::Scene> scene;
    RenderDX9 device;
    Matrix4 view;    // depth = z
    Frustum frustum; // not set up: the eye is the origin and only distances decide

    Data() {
        std::mt19937 rng(52);
        std::uniform_real_distribution<f32> across(-Side / 2, Side / 2);
        VisualWorld3D::Scene::set_default_cull_param(Reach);
        scene = std::make_unique<VisualWorld3D::Scene>("bench", true);
        scene->rebuild_tree();
        for (u32 i = 0; i < NodeCount; ++i) {
            auto node = std::make_unique<QuietNode>();
            Matrix4 at;
            at.m[3] = across(rng);
            at.m[7] = -1.7f;
            at.m[11] = across(rng);
            node->set_local_xform(at);
            node->set_vis_distance(Reach);
            scene->insert(node.get());
            flat.push_back(node.get());
            nodes.push_back(std::move(node));
        }
    }
};

Data* g_data = nullptr;

void prepare() {
    g_data = new Data();
}

void BM_SceneTree(benchmark::State& state) {
    Data& d = *g_data;
    VisualWorld3D::RenderList& list = VisualWorld3D::render_list();
    u64 listed = 0, passes = 0;
    for (auto _ : state) {
        list.clear();
        d.scene->cull_tree(d.view, d.frustum, 0, list);
        list.sort(VisualWorld3D::RenderList::sortNearFirst);
        list.submit(d.device, 0);
        listed += list.count();
        ++passes;
    }
    state.counters["visible"] = passes ? f64(listed) / f64(passes) : 0.0;
}
BENCHMARK(BM_SceneTree);

void BM_FlatLoopStdSort(benchmark::State& state) {
    Data& d = *g_data;
    std::vector<VisualWorld3D::RenderEntry> list;
    list.reserve(NodeCount);
    const Vector3& eye = d.frustum.eye();
    const f32* row = d.view.m + 8;
    u64 listed = 0, passes = 0;
    for (auto _ : state) {
        list.clear();
        for (Node3D* node : d.flat) {
            if (!VisualWorld3D::Scene::visible(*node, 0, eye, d.frustum, true))
                continue;
            const Vector3& p = node->cached_position();
            list.push_back(
                {nullptr, 0.0f, node, row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3], node->sort_order()});
        }
        std::sort(
            list.begin(), list.end(),
            [](const VisualWorld3D::RenderEntry& a, const VisualWorld3D::RenderEntry& b) { return a.depth < b.depth; });
        Node3D* prev = nullptr;
        for (const VisualWorld3D::RenderEntry& e : list) {
            VisualWorld3D::RenderList::draw_one(d.device, 0, prev, *e.node);
            prev = e.node;
        }
        if (prev)
            prev->end_batch();
        listed += list.size();
        ++passes;
    }
    state.counters["visible"] = passes ? f64(listed) / f64(passes) : 0.0;
}
BENCHMARK(BM_FlatLoopStdSort);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
