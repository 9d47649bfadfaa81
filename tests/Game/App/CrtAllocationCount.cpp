#include "CrtAllocationCount.h"

#include <atomic>
#include <cstddef>

#include <cstring>

#include <link.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CRT_COUNT_AVAILABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CRT_COUNT_AVAILABLE 0
#endif
#endif
#ifndef CRT_COUNT_AVAILABLE
#define CRT_COUNT_AVAILABLE 1
#endif

namespace {

std::atomic<bool> s_counting{false};
pthread_t s_thread;
std::atomic<u64> s_calls{0};
// The code of the audio library: the blocks it takes inside its own calls (a buffer's entry on a source's queue when
// a sound is given its buffer) are the library's, not ours.
uintptr_t s_library_begin = 0, s_library_end = 0;

inline void count_call(const void* caller) {
    if (!s_counting.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), s_thread))
        return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(caller);
    if (at >= s_library_begin && at < s_library_end)
        return;
    s_calls.fetch_add(1, std::memory_order_relaxed);
}

int find_library(dl_phdr_info* info, size_t, void*) {
    if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libopenal."))
        return 0;
    for (u32 i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_X)) {
            s_library_begin = info->dlpi_addr + segment.p_vaddr;
            s_library_end = s_library_begin + segment.p_memsz;
        }
    }
    return 1;
}

} // namespace

#if CRT_COUNT_AVAILABLE
// The C library's own entry points, which the forms below hand every call to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    count_call(__builtin_return_address(0));
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    count_call(__builtin_return_address(0));
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    count_call(__builtin_return_address(0));
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    count_call(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    count_call(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    count_call(__builtin_return_address(0));
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return 22; // EINVAL
    void* block = __libc_memalign(alignment, size);
    if (!block && size)
        return 12; // ENOMEM
    *out = block;
    return 0;
}
void free(void* block) {
    __libc_free(block);
}
}
#endif

namespace crt_count {

bool available() {
    return CRT_COUNT_AVAILABLE != 0;
}

void start() {
    if (s_library_end == 0)
        dl_iterate_phdr(&find_library, nullptr);
    s_thread = pthread_self();
    s_calls.store(0);
    s_counting.store(true);
}

u64 stop() {
    s_counting.store(false);
    return s_calls.load();
}

} // namespace crt_count
