// The entry point every benchmark shares: the process is pinned to the core it starts on (both peers
// of a comparison run there), then the registered benchmarks run.
//
// Comparisons are read from medians of interleaved repetitions. Run a benchmark program with
//   taskset -c 3 bench_NAME --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
//                           --benchmark_report_aggregates_only=true
// (run() sets these as the defaults of its own when the command line gives none of them, see
// default_repetitions below). The repetitions interleave whenever the command line does not name the
// interleaving option itself: a count of repetitions given alone runs them interleaved too.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace bench {

inline void pin_to_one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int cpu = sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// Every parse benchmark calls this before its first run, so that both sides of a comparison keep the
// memory they free. Our trees keep their pools in the engine heap; by default the C library hands freed
// pages back to the system after every parse (trim) and serves large blocks from fresh mappings, so a
// peer that allocates from it would take the first-touch faults again on every iteration and the
// comparison would measure page faults rather than parsing. The mapping threshold is raised to the
// largest value the C library accepts.
inline void keep_c_heap_memory() {
    if (mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1 || mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1)
        std::fprintf(stderr, "bench: the C heap could not be told to keep its memory\n");
}

// A standard allocator over the C library's malloc, for the std containers that serve as peers: the
// program's operator new is the engine heap, which would otherwise serve both sides.
template <class T> struct CAllocator {
    using value_type = T;
    CAllocator() = default;
    template <class U> CAllocator(const CAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (!p)
            std::abort();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U> bool operator==(const CAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const CAllocator<U>&) const { return false; }
};

// The repetitions a program runs with when its command line names none of the repetition options:
// 5 interleaved repetitions, aggregates only (mean, median, stddev, cv). 0 keeps the library's default
// (one run, every result). Each repetition runs for at least DefaultMinTime seconds unless the command
// line says otherwise, so that a program takes a few seconds.
constexpr int DefaultRepetitions = 5;
constexpr const char* DefaultMinTime = "--benchmark_min_time=0.1";

// The whole file read with one read call into a buffer the caller reuses; false when it cannot be read.
inline bool read_whole_file(const char* path, std::vector<unsigned char>& into) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    into.resize(size_t(info.st_size));
    const bool read_all = ::read(fd, into.data(), into.size()) == ssize_t(into.size());
    ::close(fd);
    return read_all;
}

// Pins the process (unless pin is false) and hands the arguments with the defaults above to the library; false
// when it does not know one of them. A program that runs its benchmarks in several phases (each with its own
// set-up) calls this, then benchmark::RunSpecifiedBenchmarks with a filter per phase, then benchmark::Shutdown.
inline bool initialize(int argc, char** argv, int default_repetitions = DefaultRepetitions, bool pin = true) {
    if (pin)
        pin_to_one_core();
    std::vector<std::string> extra;
    bool given = false, interleaving = false, min_time = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strstr(argv[i], "--benchmark_enable_random"))
            interleaving = true;
        if (interleaving || std::strstr(argv[i], "--benchmark_repetitions") ||
            std::strstr(argv[i], "--benchmark_report_aggregates"))
            given = true;
        if (std::strstr(argv[i], "--benchmark_min_time"))
            min_time = true;
    }
    if (!given && default_repetitions > 0) {
        extra.push_back("--benchmark_repetitions=" + std::to_string(default_repetitions));
        extra.push_back("--benchmark_report_aggregates_only=true");
    }
    if (!interleaving)
        extra.push_back("--benchmark_enable_random_interleaving=true");
    if (!min_time)
        extra.push_back(DefaultMinTime);
    std::vector<char*> args(argv, argv + argc);
    for (std::string& e : extra)
        args.push_back(e.data());
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// prepare, when given, runs after the arguments are read and before the first benchmark, so that
// shared data is built outside the timed loops.
inline int run(int argc, char** argv, void (*prepare)() = nullptr, int default_repetitions = DefaultRepetitions) {
    if (!initialize(argc, argv, default_repetitions))
        return 1;
    if (prepare)
        prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
