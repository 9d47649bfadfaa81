// Run before the fuzz targets: the engine heap of the fuzz build poisons what it does not hand out, so a
// read past a block or after its free is seen by the sanitizer there too. Exits 0 when the bytes behind a
// block in use and the bytes of a freed block are poisoned and the block's own bytes are not.
#include "Core/mem/MemoryManager.h"

#include <cstdio>
#include <sanitizer/asan_interface.h>

int main() {
    constexpr u32 Size = 40;
    char* block = static_cast<char*>(MemoryManager::alloc(Size));
    if (!block) {
        std::fprintf(stderr, "heap_poison_check: no block\n");
        return 1;
    }
    const bool usable = __asan_region_is_poisoned(block, Size) == nullptr;
    const bool past = __asan_address_is_poisoned(block + MemoryManager::heap_usable_size(block)) != 0;
    MemoryManager::free(block);
    const bool freed = __asan_address_is_poisoned(block) != 0;
    std::printf("heap_poison_check: block usable %d, past its end poisoned %d, freed poisoned %d\n", usable, past,
                freed);
    return usable && past && freed ? 0 : 1;
}
