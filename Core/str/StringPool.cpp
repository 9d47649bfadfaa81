#include "Core/str/StringPool.h"

#include "Core/base/Log.h"
#include "Core/mem/RegionAllocator.h"

#include <cstring>

StringPool::~StringPool() {
    delete _region;
}

const char* StringPool::add(const char* text) {
    if (!_region) {
        _region = RegionAllocator::create(_block_size, _block_size);
        if (!_region) {
            Log::error("StringPool", "failed to alloc mem for string pool\n");
            return nullptr;
        }
    }
    if (!text)
        text = "";
    const size_t size = std::strlen(text) + 1;
    char* copy = size <= 0xFFFFFFF0u ? static_cast<char*>(_region->alloc(u32(size))) : nullptr;
    if (!copy) {
        Log::error("StringPool", "not enough mem for string \"%s\"\n", text);
        return nullptr;
    }
    std::memcpy(copy, text, size);
    return copy;
}

void StringPool::clear() {
    if (_region)
        _region->reset();
}
