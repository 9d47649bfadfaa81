// The entry point every benchmark shares: the process is pinned to the core it starts on (both peers
// of a comparison run there), then the registered benchmarks run.
#pragma once

#include <benchmark/benchmark.h>

#include <sched.h>

namespace bench {

inline void pin_to_one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpu = sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// prepare, when given, runs after the arguments are read and before the first benchmark, so that
// shared data is built outside the timed loops.
inline int run(int argc, char** argv, void (*prepare)() = nullptr) {
    pin_to_one_core();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
