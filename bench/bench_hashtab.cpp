// HashTab against std::unordered_map on the same 32-bit keys: inserting N keys into a fresh table
// (memory not reused: each iteration builds and destroys its table), and look-ups that hit and
// miss in a table of N keys built once. Pinned to one core. Run with repetitions and random
// interleaving on a shared machine, for example
//   bench_hashtab --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                 --benchmark_report_aggregates_only=true
// and compare the "min" rows.
#include "Core/ct/HashTab.h"

#include "BenchMain.h"

#include <algorithm>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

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

void BM_StdMap_Insert(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<u32, u32> t;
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

template <bool Hit> void BM_StdMap_Find(benchmark::State& state) {
    const Keys& k = keys(u32(state.range(0)));
    std::unordered_map<u32, u32> t;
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

// The fastest repetition: on a shared machine the least disturbed run is the best estimate.
double fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(BM_HashTab_Insert)->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);
BENCHMARK(BM_StdMap_Insert)->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);
BENCHMARK(BM_HashTab_Find<true>)->Name("BM_HashTab_Hit")->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);
BENCHMARK(BM_StdMap_Find<true>)->Name("BM_StdMap_Hit")->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);
BENCHMARK(BM_HashTab_Find<false>)->Name("BM_HashTab_Miss")->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);
BENCHMARK(BM_StdMap_Find<false>)->Name("BM_StdMap_Miss")->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);
BENCHMARK(BM_HashTab_MissAfterRemovals)->Arg(1000)->Arg(100000)->ComputeStatistics("min", fastest);

int main(int argc, char** argv) { return bench::run(argc, argv); }
