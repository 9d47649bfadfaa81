// HashTab against std::unordered_map and abseil's flat_hash_map on the same 32-bit keys: inserting N
// keys into a fresh table (memory not reused: each iteration builds and destroys its table), and
// look-ups that hit and miss in a table of N keys built once. Pinned to one core; compare the medians of
// the interleaved repetitions (BenchMain.h). The two peers allocate from the C library (the program's
// operator new is the engine heap, which HashTab uses).
#include "Core/ct/HashTab.h"

#include "BenchMain.h"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

using StdMap = std::unordered_map<u32, u32, std::hash<u32>, std::equal_to<u32>,
                                  bench::CAllocator<std::pair<const u32, u32>>>;
using AbslMap = absl::flat_hash_map<u32, u32, absl::Hash<u32>, std::equal_to<u32>,
                                    bench::CAllocator<std::pair<const u32, u32>>>;

struct Keys {
    std::vector<u32> present; // distinct, non-zero
    std::vector<u32> absent;  // distinct, non-zero, none of them present
};

const Keys& keys(u32 n) {
    static std::unordered_map<u32, Keys> cache;
    Keys& k = cache[n];
    if (k.present.empty()) {
        std::mt19937 rng(12345 + n);
        std::unordered_map<u32, bool> used;
        while (k.present.size() < n) {
            const u32 key = rng();
            if (key && used.emplace(key, true).second)
                k.present.push_back(key);
        }
        while (k.absent.size() < n) {
            const u32 key = rng();
            if (key && used.emplace(key, false).second)
                k.absent.push_back(key);
        }
    }
    return k;
}

void BM_HashTab_Insert(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    for (auto _ : state) {
        HashTab<u32> t;
        for (u32 key : k.present)
            t.insert(key, key);
        benchmark::DoNotOptimize(t.find(k.present[0]));
    }
    state.SetItemsProcessed(state.iterations() * i64(k.present.size()));
}

template <class Map> void BM_Peer_Insert(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    for (auto _ : state) {
        Map t;
        for (u32 key : k.present)
            t[key] = key;
        benchmark::DoNotOptimize(t.find(k.present[0]));
    }
    state.SetItemsProcessed(state.iterations() * i64(k.present.size()));
}

// Look-ups in shuffled order, so that neither table profits from insertion order.
std::vector<u32> shuffled(const std::vector<u32>& v) {
    std::vector<u32> s = v;
    std::shuffle(s.begin(), s.end(), std::mt19937(99));
    return s;
}

template <bool Hit> void BM_HashTab_Find(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    HashTab<u32> t;
    for (u32 key : k.present)
        t.insert(key, key);
    const std::vector<u32> probe = shuffled(Hit ? k.present : k.absent);
    u64 found = 0;
    for (auto _ : state) {
        for (u32 key : probe)
            found += t.find(key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * i64(probe.size()));
    state.counters["load"] = double(t.count()) / t.capacity();
}

template <class Map, bool Hit> void BM_Peer_Find(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    Map t;
    for (u32 key : k.present)
        t[key] = key;
    const std::vector<u32> probe = shuffled(Hit ? k.present : k.absent);
    u64 found = 0;
    for (auto _ : state) {
        for (u32 key : probe)
            found += t.find(key) != t.end();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * i64(probe.size()));
    state.counters["load"] = t.load_factor();
}

// Misses after every tenth key was removed: the look-up can no longer stop at an empty slot and is
// bounded by the largest probe distance instead.
void BM_HashTab_MissAfterRemovals(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    HashTab<u32> t;
    for (u32 key : k.present)
        t.insert(key, key);
    for (size_t i = 0; i < k.present.size(); i += 10)
        t.remove(k.present[i]);
    const std::vector<u32> probe = shuffled(k.absent);
    u64 found = 0;
    for (auto _ : state) {
        for (u32 key : probe)
            found += t.find(key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * i64(probe.size()));
}

} // namespace

BENCHMARK(BM_HashTab_Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_Peer_Insert<StdMap>)->Name("BM_StdMap_Insert")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Peer_Insert<AbslMap>)->Name("BM_AbslMap_Insert")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashTab_Find<true>)->Name("BM_HashTab_Hit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Peer_Find<StdMap, true>)->Name("BM_StdMap_Hit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Peer_Find<AbslMap, true>)->Name("BM_AbslMap_Hit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashTab_Find<false>)->Name("BM_HashTab_Miss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Peer_Find<StdMap, false>)->Name("BM_StdMap_Miss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_Peer_Find<AbslMap, false>)->Name("BM_AbslMap_Miss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashTab_MissAfterRemovals)->Arg(1000)->Arg(100000);

int main(int argc, char** argv) { return bench::run(argc, argv); }
