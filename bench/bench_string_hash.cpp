// Throughput of the name hash in bytes per second, over short names and long texts, with the
// standard library's string hash on the same texts as the peer. Pinned to one core; the texts are
// built once and reused.
#include "Core/str/StringUtil.h"

#include "BenchMain.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// 64 texts of the given length (bytes 'a'..'z' and some above 0x7F), looped over by each run.
const std::vector<std::string>& texts(size_t length) {
    static std::vector<std::vector<std::string>> cache(70000);
    std::vector<std::string>& set = cache[length];
    if (set.empty()) {
        u32 seed = 12345u + u32(length);
        for (int i = 0; i < 64; ++i) {
            std::string t(length, 'a');
            for (char& c : t) {
                seed = seed * 1664525u + 1013904223u;
                const u32 r = seed >> 24;
                c = r < 16 ? char(0x80 + r) : char('a' + r % 26);
            }
            set.push_back(t);
        }
    }
    return set;
}

void bm_name_hash(benchmark::State& state) {
    const std::vector<std::string>& set = texts(size_t(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(StringUtil::hash(set[i & 63].c_str()));
        ++i;
    }
    state.SetBytesProcessed(i64(state.iterations()) * state.range(0));
}

void bm_std_hash(benchmark::State& state) {
    const std::vector<std::string>& set = texts(size_t(state.range(0)));
    const std::hash<std::string_view> hasher;
    size_t i = 0;
    for (auto _ : state) {
        // The same work as the name hash: find the terminator, then hash.
        benchmark::DoNotOptimize(hasher(std::string_view(set[i & 63].c_str())));
        ++i;
    }
    state.SetBytesProcessed(i64(state.iterations()) * state.range(0));
}

// Short names (event, variable and class names) and long texts.
#define TEXT_LENGTHS Arg(5)->Arg(8)->Arg(12)->Arg(16)->Arg(32)->Arg(1024)->Arg(65536)
BENCHMARK(bm_name_hash)->TEXT_LENGTHS;
BENCHMARK(bm_std_hash)->TEXT_LENGTHS;


} // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
