// Block decompression: one entry point that decodes a block with the method recorded beside it. The
// archive file system, the resource cache and the binary configuration reader call it.
#pragma once

#include "Core/base/Types.h"

class Compression {
public:
    enum Method : u32 { methodStored = 0, methodLZF = 1, methodLZ4 = 4 };

    // Decodes the source block into the destination. The capacity is the exact size the caller's own
    // header states for the decoded block: the result is true only when the decoder produced exactly that
    // many bytes (never for an empty block). Method 0 (stored data, copied by callers) and every unknown
    // method give false and leave the destination untouched.
    static bool decompress(u32 method, const void* source, u32 source_size, void* destination, u32 capacity);

    // The most bytes a block of source_size bytes can decode to with the method (LZF: 264 bytes from every
    // 3, LZ4: 255 from every byte), so a stated size beyond it is known to be false before anything is
    // allocated for it. Other methods decode nothing (0).
    static u64 max_decoded_size(u32 method, u32 source_size);

    // The decoders; each returns the number of bytes produced, 0 for a damaged block or one that does not
    // fit the capacity.
    static u32 lzf_decompress(const void* source, u32 source_size, void* destination, u32 capacity);
    static u32 lz4_decompress(const void* source, void* destination, u32 source_size, u32 capacity);
};
