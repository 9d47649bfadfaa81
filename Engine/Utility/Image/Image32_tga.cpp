// The TGA reader: uncompressed true-colour, grey and colour-mapped images of 8, 24 or 32 bits.
#include "Engine/Utility/Image/Image32.h"

#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace {

constexpr u32 HeaderSize = 18;
constexpr u32 MaxMapEntries = 256;

} // namespace

bool Image32::load_tga(InStream& in) {
    u8 h[HeaderSize];
    if (in.read(HeaderSize, h) != HeaderSize)
        return fail("%s: truncated header\n", source_label());
    const u8 id_length = h[0];
    const u8 map_type = h[1];
    const u8 image_type = h[2];
    const u32 map_length = streambytes::load_le16(h + 5);
    const u32 map_entry_bits = h[7];
    const u32 width = streambytes::load_le16(h + 12);
    const u32 height = streambytes::load_le16(h + 14);
    const u32 depth = h[16];
    const u8 descriptor = h[17];
    if (in.skip(id_length) != id_length && id_length)
        return fail("%s: truncated header\n", source_label());

    if (image_type == 9 || image_type == 10 || image_type == 11)
        return fail("RLE-compression unsupported\n");

    u8 map[MaxMapEntries * 3] = {};
    const bool mapped = (map_type & 1) && image_type == 1;
    if (map_type & 1) {
        const u32 entry_bytes = (map_entry_bits + 7) / 8;
        u32 skipped = map_length * entry_bytes;
        if (mapped) {
            if (map_entry_bits != 24)
                return fail("unsupported colormap bpp (%i)", i32(map_entry_bits));
            const u32 kept = map_length < MaxMapEntries ? map_length : MaxMapEntries;
            if (in.read(kept * 3, map) != kept * 3)
                return fail("%s: truncated colormap\n", source_label());
            skipped -= kept * 3;
        }
        // Entries beyond the first 256, and the map of an image that is not colour-mapped, are skipped.
        if (skipped && in.skip(skipped) != skipped)
            return fail("%s: truncated colormap\n", source_label());
    }

    if (depth != 8 && depth != 24 && depth != 32)
        return fail("%s: unsupported bpp (%i)\n", source_label(), i32(depth));
    u32 bytes = 0;
    if (!image32::pixel_bytes(width, height, bytes))
        return fail("%s: invalid image size %u x %u\n", source_label(), width, height);
    if (!within_decoded_limit("TGA", width, height))
        return false;
    const u32 pixel_size = depth / 8;
    const u32 row_bytes = width * pixel_size;
    if (u64(row_bytes) * height > in.remaining())
        return fail("%s: truncated image data\n", source_label());

    u8* buffer = acquire(width, height, true);
    u8* row = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(row_bytes));
    if (!buffer || !row) {
        discard(buffer);
        MemoryManager::tmp_allocator()->free(row);
        return fail("%s: failed to alloc mem for image buffer\n", source_label());
    }

    const bool top_down = descriptor & 0x20;
    const bool right_to_left = descriptor & 0x10;
    for (u32 r = 0; r < height; ++r) {
        in.read(row_bytes, row); // present: checked above
        u8* out = buffer + u64(top_down ? r : height - 1 - r) * width * 4;
        for (u32 c = 0; c < width; ++c) {
            u8* p = out + 4 * (right_to_left ? width - 1 - c : c);
            const u8* s = row + c * pixel_size;
            if (depth == 32) {
                std::memcpy(p, s, 4);
            } else if (depth == 24) {
                p[0] = s[0], p[1] = s[1], p[2] = s[2], p[3] = 255;
            } else if (mapped) {
                const u8* m = map + 3 * s[0];
                p[0] = m[0], p[1] = m[1], p[2] = m[2], p[3] = 255;
            } else {
                p[0] = p[1] = p[2] = s[0], p[3] = 255;
            }
        }
    }
    MemoryManager::tmp_allocator()->free(row);
    commit(buffer, width, height, depth);
    return true;
}
