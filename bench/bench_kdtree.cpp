// The actors' kd-tree against a brute-force scan, on the same data, in the same run, pinned to one core.
//
// 10,000 random points in a 200 m square (heights within 2 m), 256 random centres in the square; each query asks
// for the 32 nearest points strictly within 5 m. The scan tests every point and sorts its hits into the same
// caller's array by the same rule as the tree (before the first farther pair, the last one falling out), so
// both give the same answer. Neither allocates per query; the tree is built once.
#include "Core/math/KDTree.h"

#include "BenchMain.h"

#include <random>
#include <vector>

namespace {

constexpr u32 PointCount = 10000;
constexpr u32 CentreCount = 256;
constexpr u32 MaxHits = 32;
constexpr f32 Radius = 5.0f;

struct Data {
    std::vector<Vector3> points;
    std::vector<Vector3> centres;
    game3d::KDTree tree;

    Data() {
        std::mt19937 rng(4321);
        std::uniform_real_distribution<f32> side(-100.0f, 100.0f), height(0.0f, 2.0f);
        for (u32 i = 0; i < PointCount; ++i)
            points.push_back(Vector3(side(rng), height(rng), side(rng)));
        for (u32 i = 0; i < CentreCount; ++i)
            centres.push_back(Vector3(side(rng), height(rng), side(rng)));
        tree.reset(PointCount);
        for (u32 i = 0; i < PointCount; ++i)
            tree.insert(points[i], 0.0f, &points[i]);
    }
};

Data& data() {
    static Data d;
    return d;
}

u32 scan(const std::vector<Vector3>& points, const Vector3& c, f32 r, u32 n, u32* index, f32* distance_sq) {
    const f32 r2 = r * r;
    u32 found = 0;
    for (u32 p = 0; p < points.size(); ++p) {
        const f32 dx = c.x - points[p].x, dy = c.y - points[p].y, dz = c.z - points[p].z;
        const f32 d = dx * dx + dy * dy + dz * dz;
        if (!(r2 > d))
            continue;
        u32 place = 0;
        while (place < found && distance_sq[place] <= d)
            ++place;
        if (place >= n)
            continue;
        const u32 last = found < n ? found : n - 1;
        for (u32 i = last; i > place; --i) {
            index[i] = index[i - 1];
            distance_sq[i] = distance_sq[i - 1];
        }
        index[place] = p;
        distance_sq[place] = d;
        if (found < n)
            ++found;
    }
    return found;
}

void BM_RadiusQuery_KDTree(benchmark::State& state) {
    Data& d = data();
    game3d::KDTree::Hit hits[MaxHits];
    u64 total = 0;
    for (auto _ : state) {
        for (const Vector3& c : d.centres)
            total += d.tree.query(c, Radius, MaxHits, hits);
        benchmark::DoNotOptimize(hits);
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * CentreCount);
}

void BM_RadiusQuery_Scan(benchmark::State& state) {
    Data& d = data();
    u32 index[MaxHits];
    f32 distance_sq[MaxHits];
    u64 total = 0;
    for (auto _ : state) {
        for (const Vector3& c : d.centres)
            total += scan(d.points, c, Radius, MaxHits, index, distance_sq);
        benchmark::DoNotOptimize(index);
        benchmark::DoNotOptimize(distance_sq);
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * CentreCount);
}

BENCHMARK(BM_RadiusQuery_KDTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RadiusQuery_Scan)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] { data(); });
}
