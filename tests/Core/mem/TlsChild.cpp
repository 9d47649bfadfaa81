// A sanitized program of ours whose main thread's block of a loaded module's thread-local storage starts 16 bytes
// into a page, then ends: the leak check at its exit must finish (exit 0) and not die in its own thread. The
// runtime's blocks of one size class follow each other in fresh memory, 32 bytes apart for a 4-byte request, so
// after the one that starts 16 bytes before a page's end the module's block, which is as small, starts 16 bytes
// into the next page. Exit 3 when it does not (the runtime lays its blocks out otherwise), since the case would then
// show nothing.
//
// Usage: tls_child MODULE.so
#include "Core/mem/MemoryManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

int main(int argc, char** argv) {
    MemoryManager::initialize();
    if (argc != 2)
        return 2;
    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        std::fprintf(stderr, "tls_child: %s\n", dlerror());
        return 2;
    }
    auto address = reinterpret_cast<int* (*)()>(dlsym(module, "tls_module_address"));
    if (!address)
        return 2;
    constexpr int MaxBlocks = 4096;
    static void* blocks[MaxBlocks];
    int count = 0;
    while (count < MaxBlocks) {
        void* block = std::malloc(4);
        blocks[count++] = block;
        if ((uintptr_t(block) & 4095) == 4096 - 16)
            break;
    }
    int* value = address();
    *value = 1;
    const unsigned offset = unsigned(uintptr_t(value) & 4095);
    for (int i = 0; i < count; ++i)
        std::free(blocks[i]);
    if (offset != 16) {
        std::fprintf(stderr, "tls_child: the module's block starts %u bytes into its page, not 16\n", offset);
        return 3;
    }
    return 0;
}
