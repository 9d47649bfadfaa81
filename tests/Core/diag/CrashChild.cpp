// A program that fails on purpose, one way per run, for the crash-report tests: it opens a log session
// with the file output in the working directory, initialises the crash manager and then fails as its
// first argument asks. A second argument "force" sets the force-terminate flag.
//
// Built without optimisation so that every function keeps its frame and its locals live on the stack.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/LogOutputs.h"
#include "Core/diag/DebugManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace crash {

struct Point {
    int x;
    int y;
};

__attribute__((noinline)) void write_bad_pointer(int* target, int value) {
    *target = value;
}

__attribute__((noinline)) int divide(int numerator, int denominator) {
    return numerator / denominator;
}

__attribute__((noinline)) void call_abort(const char* label, int depth) {
    Point where = {3, 4};
    float scale = 1.5f;
    double ratio = 0.25;
    volatile int keep = where.x + int(scale) + int(ratio) + depth + int(label[0]);
    (void)keep;
    std::abort();
}

struct Base {
    Base() { start(); }
    virtual ~Base() = default;
    void start() { run(); }
    virtual void run() = 0;
};

struct Derived : Base {
    void run() override {}
};

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) unsigned recurse(unsigned depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    return recurse(depth + 1) + unsigned(pad[0]);
}

void crash_again(const char*, const char*, const uintptr_t*, u32, const ExceptionRecord*, void*) {
    write_bad_pointer(reinterpret_cast<int*>(0x20), 2);
}

} // namespace crash

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: crash_child <case> [force]\n");
        return 2;
    }
    LogOutput::create(FileLogOutput::type_id_of());
    Log::enable_output(FileLogOutput::type_id_of(), true);
    Log::open_session();
    DebugManager::initialize();
    if (argc > 2 && std::strcmp(argv[2], "force") == 0)
        DebugManager::set_force_terminate(true);

    const char* what = argv[1];
    volatile int zero = 0;
    if (std::strcmp(what, "bad-pointer") == 0)
        crash::write_bad_pointer(reinterpret_cast<int*>(0x10), 7);
    else if (std::strcmp(what, "divide") == 0)
        std::printf("%d\n", crash::divide(10, zero));
    else if (std::strcmp(what, "abort") == 0)
        crash::call_abort("abort here", 3);
    else if (std::strcmp(what, "pure-call") == 0)
        crash::Derived derived;
    else if (std::strcmp(what, "stack-overflow") == 0)
        std::printf("%u\n", crash::recurse(0));
    else if (std::strcmp(what, "terminate") == 0)
        std::terminate();
    else if (std::strcmp(what, "second-fault") == 0) {
        DebugManager::set_exception_callback(&crash::crash_again, nullptr);
        crash::write_bad_pointer(reinterpret_cast<int*>(0x10), 7);
    } else if (std::strcmp(what, "assert") == 0) {
        // Standard input is not a terminal: the prompt must not block.
        if (!ASSERT_MSG(zero == 1, "checked"))
            Log::note("main", "went on after the assertion\n");
    } else {
        std::fprintf(stderr, "unknown case %s\n", what);
        return 2;
    }
    DebugManager::uninitialize();
    Log::close_session();
    return 0;
}
