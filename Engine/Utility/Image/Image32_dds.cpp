// The DDS reader: the top mip level of uncompressed 24- and 32-bit images, DXT1, DXT3 and DXT5 blocks
// and 128-bit float images (FourCC 116), which are normalised to their range.
#include "Engine/Utility/Image/Image32.h"

#include "Core/io/io_DdsLayout.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>

namespace {

using dds::FourCCDXT1;
using dds::FourCCDXT3;
using dds::FourCCDXT5;
using dds::FourCCFloatRGBA;

struct DdsHeader {
    u32 flags, height, width, pitch_or_linear_size;
    u32 format_flags, fourcc, bit_count;
};

DdsHeader parse_header(const u8* h) {
    using streambytes::load_le32;
    return {load_le32(h + dds::offFlags),   load_le32(h + dds::offHeight),  load_le32(h + dds::offWidth),
            load_le32(h + dds::offPitch),   load_le32(h + dds::offPfFlags), load_le32(h + dds::offFourCC),
            load_le32(h + dds::offBitCount)};
}

// A 5:6:5 colour widened by shifting: blue, green, red.
void widen565(u32 c, u32 (&out)[3]) {
    out[0] = (c & 31) << 3;
    out[1] = ((c >> 5) & 63) << 2;
    out[2] = (c >> 11) << 3;
}

void dxt5_alphas(const u8* block, u8 (&alpha)[8]) {
    const u32 a0 = block[0], a1 = block[1];
    alpha[0] = u8(a0);
    alpha[1] = u8(a1);
    if (a1 < a0) {
        for (u32 i = 1; i < 7; ++i)
            alpha[i + 1] = u8(((7 - i) * a0 + i * a1 + 3) / 7);
    } else {
        for (u32 i = 1; i < 5; ++i)
            alpha[i + 1] = u8(((5 - i) * a0 + i * a1 + 2) / 5);
        alpha[6] = 0;
        alpha[7] = 255;
    }
}

u8 unit_to_byte(f32 value) {
    if (!(value > 0.0f))
        return 0; // also NaN
    return value >= 255.0f ? 255 : u8(value);
}

} // namespace

void Image32::decode_dxt(const u8* data, u32 format, u32 width, u32 height, u8* dst) {
    const bool dxt1 = format == FourCCDXT1;
    const u32 block_size = dxt1 ? 8 : 16;
    const u32 blocks_x = (width + 3) / 4, blocks_y = (height + 3) / 4;
    for (u32 by = 0; by < blocks_y; ++by) {
        for (u32 bx = 0; bx < blocks_x; ++bx) {
            const u8* block = data + (u64(by) * blocks_x + bx) * block_size;
            const u8* colour = dxt1 ? block : block + 8;
            const u32 c0 = streambytes::load_le16(colour), c1 = streambytes::load_le16(colour + 2);
            u32 palette[4][3];
            widen565(c0, palette[0]);
            widen565(c1, palette[1]);
            for (u32 ch = 0; ch < 3; ++ch) {
                const u32 a = palette[0][ch], b = palette[1][ch];
                if (dxt1 && c0 <= c1) {
                    palette[2][ch] = (a + b) / 2;
                    palette[3][ch] = 0;
                } else {
                    palette[2][ch] = (2 * a + b + 1) / 3;
                    palette[3][ch] = (a + 2 * b + 1) / 3;
                }
            }
            u8 alphas[8];
            u64 alpha_bits = 0;
            if (format == FourCCDXT5) {
                dxt5_alphas(block, alphas);
                for (u32 i = 0; i < 6; ++i)
                    alpha_bits |= u64(block[2 + i]) << (8 * i);
            }
            for (u32 py = 0; py < 4; ++py) {
                const u32 y = by * 4 + py;
                if (y >= height)
                    break;
                const u32 bits = colour[4 + py];
                for (u32 px = 0; px < 4; ++px) {
                    const u32 x = bx * 4 + px;
                    if (x >= width)
                        break;
                    const u32* c = palette[(bits >> (2 * px)) & 3];
                    u8* p = dst + (u64(y) * width + x) * 4;
                    p[0] = u8(c[0]), p[1] = u8(c[1]), p[2] = u8(c[2]);
                    if (format == FourCCDXT3) {
                        const u8 pair = block[2 * py + px / 2];
                        p[3] = u8(((px & 1) ? pair >> 4 : pair & 15) * 16);
                    } else if (format == FourCCDXT5) {
                        p[3] = alphas[(alpha_bits >> (12 * py + 3 * px)) & 7];
                    } else {
                        p[3] = 255;
                    }
                }
            }
        }
    }
}

bool Image32::load_dds(InStream& in) {
    u8 magic[dds::MagicSize] = {};
    if (in.read(dds::MagicSize, magic) != dds::MagicSize || std::memcmp(magic, dds::Magic, dds::MagicSize) != 0)
        return fail("'%s' is not a valid DDS\n", source_label());
    u8 raw[dds::HeaderSize];
    if (in.read(dds::HeaderSize, raw) != dds::HeaderSize)
        return fail("'%s' has a truncated DDS header\n", source_label());
    const DdsHeader h = parse_header(raw);
    u32 bytes = 0;
    if (!image32::pixel_bytes(h.width, h.height, bytes))
        return fail("invalid DDS size %u x %u\n", h.width, h.height);
    if (!within_decoded_limit("DDS", h.width, h.height))
        return false;

    // Sizes are checked against the file before the image is touched.
    u64 data_size = 0;
    u32 depth = 0;
    u32 row_bytes = 0, row_skip = 0;
    if (h.format_flags & dds::DDPF_FOURCC) {
        if (h.fourcc == FourCCFloatRGBA) {
            data_size = u64(h.width) * h.height * 16;
            depth = 32;
        } else if (h.fourcc == FourCCDXT1 || h.fourcc == FourCCDXT3 || h.fourcc == FourCCDXT5) {
            const u64 blocks = u64((h.width + 3) / 4) * ((h.height + 3) / 4);
            data_size = blocks * (h.fourcc == FourCCDXT1 ? 8 : 16);
            if ((h.flags & dds::DDSD_LINEARSIZE) && h.pitch_or_linear_size && h.pitch_or_linear_size < data_size)
                return fail("DXT data (%u) smaller than %u x %u\n", h.pitch_or_linear_size, h.width, h.height);
            depth = h.fourcc == FourCCDXT1 ? 24 : 32;
        } else {
            return false;
        }
    } else if (h.bit_count == 32 || h.bit_count == 24) {
        depth = h.bit_count;
        row_bytes = h.width * (h.bit_count / 8);
        if (h.flags & dds::DDSD_PITCH) {
            if (h.pitch_or_linear_size < row_bytes)
                return fail("DDS pitch (%u) below row size (%u)\n", h.pitch_or_linear_size, row_bytes);
            row_skip = h.pitch_or_linear_size - row_bytes;
        }
        data_size = u64(row_bytes + row_skip) * (h.height - 1) + row_bytes;
    } else {
        return fail("unsupported bpp (%u), aborting load '%s'\n", h.bit_count, source_label());
    }
    if (data_size > in.remaining())
        return fail("'%s' DDS data truncated\n", source_label());

    u8* buffer = acquire(h.width, h.height, true);
    if (!buffer)
        return false;
    if (h.format_flags & dds::DDPF_FOURCC) {
        u8* data = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(u32(data_size)));
        if (!data) {
            discard(buffer);
            return false;
        }
        in.read(u32(data_size), data);
        if (h.fourcc == FourCCFloatRGBA)
            normalise_float_rgba(data, h.width, h.height, buffer);
        else
            decode_dxt(data, h.fourcc, h.width, h.height, buffer);
        MemoryManager::tmp_allocator()->free(data);
    } else {
        for (u32 y = 0; y < h.height; ++y) {
            u8* out = buffer + u64(y) * h.width * 4;
            in.read(row_bytes, out);
            if (depth == 24) {
                for (u32 x = h.width; x-- > 0;) {
                    const u8 b = out[3 * x], g = out[3 * x + 1], r = out[3 * x + 2];
                    out[4 * x + 0] = b, out[4 * x + 1] = g, out[4 * x + 2] = r, out[4 * x + 3] = 255;
                }
            }
            if (row_skip && y + 1 < h.height)
                in.skip(row_skip);
        }
    }
    commit(buffer, h.width, h.height, depth);
    return true;
}

void Image32::normalise_float_rgba(const u8* data, u32 width, u32 height, u8* dst) {
    const u64 count = u64(width) * height;
    f32 lo = 0.0f, hi = 0.0f, alpha_max = 0.0f;
    bool first = true;
    for (u64 i = 0; i < count; ++i) {
        for (u32 c = 0; c < 4; ++c) {
            const f32 v = streambytes::bits_float(streambytes::load_le32(data + 16 * i + 4 * c));
            if (c == 3) {
                if (v > alpha_max)
                    alpha_max = v;
            } else if (v == v) {
                if (first || v < lo)
                    lo = v;
                if (first || v > hi)
                    hi = v;
                first = false;
            }
        }
    }
    // A flat range gives 0 rather than a division by zero; so does an alpha that never exceeds 0.
    const f32 range = hi - lo;
    const auto colour = [&](f32 v) { return range > 0.0f ? unit_to_byte((v - lo) / range * 255.0f) : u8(0); };
    for (u64 i = 0; i < count; ++i) {
        f32 v[4];
        for (u32 c = 0; c < 4; ++c)
            v[c] = streambytes::bits_float(streambytes::load_le32(data + 16 * i + 4 * c));
        u8* p = dst + 4 * i;
        p[0] = colour(v[2]);
        p[1] = colour(v[1]);
        p[2] = colour(v[0]);
        p[3] = alpha_max > 0.0f ? unit_to_byte(v[3] * 255.0f / alpha_max) : 0;
    }
}
