#include "Engine/Utility/Image/RadianceReader.h"

#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 LineCapacity = 128;
constexpr i32 MinWidth = 8;
constexpr i32 MaxWidth = 32767;

// Reads up to a '\n' (kept), the end of the stream or 128 characters; returns the count.
u32 read_header_line(InStream& in, char (&line)[LineCapacity + 1]) {
    u32 n = 0;
    while (n < LineCapacity) {
        char c;
        if (in.read(1, &c) != 1)
            break;
        line[n++] = c;
        if (c == '\n')
            break;
    }
    line[n] = 0;
    return n;
}

// The exponent table: entry [r][i] = 256 * ((i + 0.5) * 2^(-8 - r))^(1 / gamma). Rebuilt whenever an
// image brings another gamma.
struct ExponentTable {
    f32 rows[32][256];
    f32 gamma = 0.0f;
    bool built = false;

    void prepare(f32 for_gamma) {
        if (built && std::memcmp(&gamma, &for_gamma, sizeof(f32)) == 0)
            return;
        const f64 inverse = 1.0 / f64(for_gamma);
        for (u32 r = 0; r < 32; ++r)
            for (u32 i = 0; i < 256; ++i)
                rows[r][i] = f32(256.0 * std::pow((f64(i) + 0.5) * std::ldexp(1.0, -8 - i32(r)), inverse));
        gamma = for_gamma;
        built = true;
    }
};

ExponentTable g_table;

f32 convert_channel(u32 mantissa, i32 k) {
    if (k > 8)
        return 255.0f;
    if (k >= 1) {
        const u32 index = (2 * mantissa + 1) << (k - 1);
        return index > 255 ? 255.0f : g_table.rows[0][index];
    }
    if (k >= -31)
        return g_table.rows[-k][mantissa];
    if (k >= -39)
        return g_table.rows[31][mantissa >> (-k - 31)];
    return 0.0f;
}

// Fills one component plane of width bytes from run-length pairs.
bool read_plane(InStream& in, u8* plane, u32 width) {
    u32 x = 0;
    while (x < width) {
        u8 pair[2];
        if (in.read(2, pair) != 2)
            return false;
        u32 count = pair[0];
        if (count > 128) {
            count -= 128;
            if (count > width - x)
                return false;
            std::memset(plane + x, pair[1], count);
        } else {
            if (count == 0 || count > width - x)
                return false;
            plane[x] = pair[1];
            if (count > 1 && in.read(count - 1, plane + x + 1) != count - 1)
                return false;
        }
        x += count;
    }
    return true;
}

} // namespace

bool read_radiance_header(InStream& in, RadianceHeader& header) {
    header = RadianceHeader();
    char line[LineCapacity + 1];
    read_header_line(in, line);
    if (line[0] != '#' || line[1] != '?')
        return false;
    header.valid |= RadianceHeader::validProgramType;
    u32 n = 0;
    for (const char* p = line + 2; *p && !std::isspace(u8(*p)) && n < sizeof(header.program_type) - 1; ++p)
        header.program_type[n++] = *p;
    header.program_type[n] = 0;

    for (;;) {
        if (read_header_line(in, line) == 0 || line[0] == '\n')
            break;
        f32 value = 0.0f;
        if (std::strcmp(line, "FORMAT=32-bit_rle_rgbe\n") == 0) {
            header.format = 1;
        } else if (std::sscanf(line, "GAMMA=%g", &value) == 1) {
            header.gamma = value;
            header.valid |= RadianceHeader::validGamma;
        } else if (std::sscanf(line, "EXPOSURE=%g", &value) == 1) {
            header.exposure = value;
            header.valid |= RadianceHeader::validExposure;
        }
    }

    read_header_line(in, line);
    i32 height = 0, width = 0;
    if (std::sscanf(line, "-Y %d +X %d", &height, &width) != 2)
        return false;
    header.height = height;
    header.width = width;
    return true;
}

u64 radiance_min_pixel_bytes(i32 width, i32 height) {
    if (width <= 0 || height <= 0)
        return 0;
    // A scanline: its 4 marker bytes and, per plane, at least one 2-byte run per 127 pixels.
    const u64 runs = (u64(width) + 126) / 127;
    return u64(height) * (4 + 4 * 2 * runs);
}

bool read_radiance_pixels(InStream& in, f32 gamma, f32* out, i32 width, i32 height) {
    g_table.prepare(gamma);
    if (width < MinWidth || width > MaxWidth || height < 0 || !out)
        return false;
    const u32 w = u32(width);
    u8* scan = nullptr;
    bool ok = true;
    for (i32 y = 0; ok && y < height; ++y) {
        u8 marker[4];
        if (in.read(4, marker) != 4 || marker[0] != 2 || marker[1] != 2 || marker[2] >= 0x80 ||
            u32(marker[2]) * 256 + marker[3] != w) {
            ok = false;
            break;
        }
        if (!scan) {
            scan = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(4 * w));
            if (!scan) {
                ok = false;
                break;
            }
        }
        for (u32 plane = 0; ok && plane < 4; ++plane)
            ok = read_plane(in, scan + plane * w, w);
        if (!ok)
            break;
        f32* row = out + u64(y) * w * 3;
        for (u32 x = 0; x < w; ++x) {
            const i32 k = i32(scan[3 * w + x]) - 128;
            row[3 * x + 0] = convert_channel(scan[x], k);
            row[3 * x + 1] = convert_channel(scan[w + x], k);
            row[3 * x + 2] = convert_channel(scan[2 * w + x], k);
        }
    }
    MemoryManager::tmp_allocator()->free(scan);
    return ok;
}
