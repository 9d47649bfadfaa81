// Fuzz target of the graph-set loader and the graph queries. A load may fail; it must not crash, allocate for
// counts the bytes cannot hold or touch memory it does not own. What loads has every edge and node in range,
// dumps, is collected, and answers closest points, node positions and paths on its own nodes.
#include "Engine/Logic3D/l3d_Graph.h"
#include "fuzz_level_logic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::load_both_ways<l3d::GraphSet>(data, size, [](l3d::GraphSet& set, size_t bytes) {
        if (u64(set.count()) * l3d::GraphSet::MinGraphBytes > bytes)
            std::abort();
        set.dump(0);
        if (set.collect("*", nullptr) > set.count())
            std::abort();
        Array<u32> path;
        for (u32 i = 0; i < set.count(); ++i) {
            const l3d::Graph& g = set.graph(i);
            if (g.edge_count() > g.curve_count())
                std::abort();
            const Vector3 first = g.node_count() ? g.node_position(0) : Vector3(0, 0, 0);
            const Vector3 last = g.node_count() ? g.node_position(g.node_count() - 1) : Vector3(1, 0, 0);
            f32 t = 0.0f;
            Vector3 point;
            const int edge = g.closest_point(first, 10.0f, 0, &t, &point);
            if (edge >= int(g.edge_count()))
                std::abort();
            if (g.find_path(first, last, &path))
                for (u32 n : path)
                    if (n >= g.node_count())
                        std::abort();
        }
    });
    return 0;
}
