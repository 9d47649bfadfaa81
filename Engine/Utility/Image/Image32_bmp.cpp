// The BMP reader: uncompressed 24- and 32-bit images with the 40-byte information header.
#include "Engine/Utility/Image/Image32.h"

#include "Core/io/io_Stream.h"

namespace {

constexpr u32 FileHeaderSize = 14;
constexpr u32 InfoHeaderSize = 40;

} // namespace

bool Image32::load_bmp(InStream& in) {
    const u32 start = in.position();
    u8 file[FileHeaderSize];
    if (in.read(FileHeaderSize, file) != FileHeaderSize || file[0] != 'B' || file[1] != 'M')
        return fail("not a BMP-file (invalid signature)\n");
    u8 info[InfoHeaderSize];
    if (in.read(InfoHeaderSize, info) != InfoHeaderSize || streambytes::load_le32(info) != InfoHeaderSize)
        return fail("unsupported BMP version\n");
    const u32 data_offset = streambytes::load_le32(file + 10);
    const i32 width = i32(streambytes::load_le32(info + 4));
    const i32 height = i32(streambytes::load_le32(info + 8));
    const u32 bit_count = streambytes::load_le16(info + 14);
    const u32 compression = streambytes::load_le32(info + 16);

    if (u64(start) + data_offset >= in.size())
        return fail("pixel data offset (%u) beyond end of file\n", data_offset);
    in.seek(start + data_offset);

    if (compression != 0)
        return fail("unsupported compression (%u)\n", compression);
    if (bit_count != 24 && bit_count != 32)
        return fail("unsupported BPP (%u)\n", bit_count);
    const bool top_down = height < 0;
    const u64 w = width < 0 ? 0 : u64(width);
    const u64 h = top_down ? u64(-i64(height)) : u64(height);
    u32 bytes = 0;
    if (!image32::pixel_bytes(w, h, bytes))
        return fail("invalid image size %i x %i\n", width, height);
    if (!within_decoded_limit("BMP", w, h))
        return false;

    const u32 pixel_size = bit_count / 8;
    const u32 row_bytes = u32(w) * pixel_size;
    const u32 stride = (row_bytes + 3) & ~3u;
    // The last row's padding may be missing.
    if (u64(stride) * (h - 1) + row_bytes > in.remaining())
        return fail("truncated pixel data\n");

    u8* buffer = acquire(u32(w), u32(h), true);
    if (!buffer)
        return fail("failed to alloc mem for %u x %u image\n", u32(w), u32(h));
    for (u32 r = 0; r < h; ++r) {
        u8* out = buffer + u64(top_down ? r : u32(h) - 1 - r) * w * 4;
        in.read(row_bytes, out); // present: checked above
        if (pixel_size == 3) {
            // Widened in place from the right end, where no unread source byte is overwritten.
            for (u32 x = u32(w); x-- > 0;) {
                const u8 b = out[3 * x], g = out[3 * x + 1], r8 = out[3 * x + 2];
                out[4 * x + 0] = b;
                out[4 * x + 1] = g;
                out[4 * x + 2] = r8;
                out[4 * x + 3] = 255;
            }
        }
        if (r + 1 < h && stride != row_bytes)
            in.skip(stride - row_bytes);
    }
    commit(buffer, u32(w), u32(h), bit_count);
    return true;
}
