#include "Core/io/Compression.h"

#include "Core/base/Log.h"

#include <climits>
#include <liblzf/lzf.h>
#include <lz4.h>

namespace {
const char* const Channel = "Compression";

// The decoders behind the public entry points, so that the dispatch calls the library directly.
inline u32 decode_lzf(const void* source, u32 source_size, void* destination, u32 capacity) {
    if (!source || !destination || source_size == 0 || capacity == 0)
        return 0;
    return ::lzf_decompress(source, source_size, destination, capacity);
}

inline u32 decode_lz4(const void* source, void* destination, u32 source_size, u32 capacity) {
    if (!source || !destination || source_size == 0 || capacity == 0)
        return 0;
    if (source_size > INT_MAX || capacity > INT_MAX)
        return 0;
    const int n = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                      static_cast<int>(source_size), static_cast<int>(capacity));
    return n > 0 ? static_cast<u32>(n) : 0;
}
} // namespace

u32 Compression::lzf_decompress(const void* source, u32 source_size, void* destination, u32 capacity) {
    return decode_lzf(source, source_size, destination, capacity);
}

u32 Compression::lz4_decompress(const void* source, void* destination, u32 source_size, u32 capacity) {
    return decode_lz4(source, destination, source_size, capacity);
}

u64 Compression::max_decoded_size(u32 method, u32 source_size) {
    switch (method) {
    case methodLZF:
        return (u64(source_size) + 2) / 3 * 264;
    case methodLZ4:
        return u64(source_size) * 255;
    default:
        return 0;
    }
}

bool Compression::decompress(u32 method, const void* source, u32 source_size, void* destination, u32 capacity) {
    u32 produced = 0;
    switch (method) {
    case methodLZF:
        produced = decode_lzf(source, source_size, destination, capacity);
        break;
    case methodLZ4:
        produced = decode_lz4(source, destination, source_size, capacity);
        break;
    default:
        return false;
    }
    if (produced == 0)
        return false;
    if (produced != capacity) {
        Log::error(Channel, "block decoded to %u bytes, its header states %u\n", produced, capacity);
        return false;
    }
    return true;
}
