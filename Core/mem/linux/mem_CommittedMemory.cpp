#include "Core/mem/mem_CommittedMemory.h"

#include "Core/base/Debug.h"
#include "Core/mem/mem_Sanitizer.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

#if TV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

// The options every sanitized program of ours starts with; ASAN_OPTIONS changes them one by one. The runtime of the
// compiler we build with takes a thread's dynamic TLS block that happens to start 16 bytes into a page for one that
// carries the header of C libraries before 2.25, and reads a range from the two words before it: now and then the
// leak check at exit then dies in its own thread ("Tracer caught signal 11") after every case has passed. The blocks
// come from the heap and the thread's descriptor, which the check reads, points to them, so what they hold is still
// seen without the interception.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif

namespace {

constinit CommittedMemory s_global;

// Debug print: formatted into a buffer of 4096 characters and passed to the debugger output only.
void debug_print(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
void debug_print(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    Debug::output_debug_string(text);
}

// A failed reservation or commit: debugger output, the message box (standard error here), a break.
void report_failure(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
void report_failure(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    Debug::output_debug_string(text);
    std::fprintf(stderr, "Memory Manager\n%s", text);
    std::fflush(stderr);
    Debug::debug_break();
}

} // namespace

CommittedMemory& CommittedMemory::global() {
    return s_global;
}

char* CommittedMemory::grow(intptr_t n) {
    if (n <= 0)
        return _break;
    const u64 g = Granularity;
    if (u64(n) > ~u64(0) - g) {
        report_failure("MORECORE: failed to reserve %lli bytes\n", static_cast<long long>(n));
        return failure();
    }
    const u64 r = (u64(n) + g - 1) & ~(g - 1);
#ifdef TARVOS_HEAP_LIMIT_MB
    // Fuzz builds bound the heap as the fuzzer bounds malloc: growth past the limit is a finding.
    if (_total + r > u64(TARVOS_HEAP_LIMIT_MB) << 20) {
        std::fprintf(stderr, "MORECORE: the heap limit of %u MB is reached (total %llu, %llu more asked)\n",
                     unsigned(TARVOS_HEAP_LIMIT_MB), static_cast<unsigned long long>(_total),
                     static_cast<unsigned long long>(r));
        std::fflush(stderr);
        std::abort();
    }
#endif
    void* region = mmap(nullptr, r, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) {
        report_failure("MORECORE: failed to reserve %lli bytes\n", static_cast<long long>(r));
        return failure();
    }
    if (mprotect(region, r, PROT_READ | PROT_WRITE) != 0) {
        report_failure("MORECORE: failed to commit %lli bytes at %p\n", static_cast<long long>(r), region);
        munmap(region, r);
        return failure();
    }
    char* start = static_cast<char*>(region);
#if TV_ADDRESS_SANITIZER
    // Blocks of the engine heap hold pointers to C runtime blocks: let the leak checker see them.
    __lsan_register_root_region(start, r);
#endif
    _break = start + n;
    _total += r;
    debug_print("MORECORE: committed %lli (total %lli)\n", static_cast<long long>(r), static_cast<long long>(_total));
    return start;
}
