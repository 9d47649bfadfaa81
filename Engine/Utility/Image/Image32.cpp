// Image32: buffer ownership, format detection, the Radiance path and resizing.
#include "Engine/Utility/Image/Image32.h"

#include "Core/base/Log.h"
#include "Core/io/io_DdsLayout.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Engine/Utility/Image/RadianceReader.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace {

const char* const Channel = "Image32";
constexpr u32 LastErrorSize = 59;    // StringUtil::vformat keeps size - 1 characters: 58
constexpr u32 SourceLabelSize = 508; // 506 characters

char g_source_label[SourceLabelSize] = "";

Allocator* pixel_allocator() {
    return MemoryManager::tmp_allocator();
}

u8 to_byte(f32 value) {
    if (value >= 255.001f)
        return 255;
    if (value > -0.001f)
        return u8(value); // (-0.001, 255.001) truncates to 0 ... 255
    return 0;             // also NaN
}

u32 clamp_index(i64 value, u32 size) {
    if (value < 0)
        return 0;
    return value >= i64(size) ? size - 1 : u32(value);
}

} // namespace

// ---- buffers ----

namespace image32 {

bool pixel_bytes(u64 width, u64 height, u32& bytes) {
    if (width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX)
        return false;
    const u64 count = width * height; // both below 2^32: no overflow
    if (count > UINT32_MAX / 4)
        return false;
    bytes = u32(count * 4);
    return true;
}

bool fits_decoded_limit(u64 width, u64 height) {
    return width <= Image32::MaxDecodedSide && height <= Image32::MaxDecodedSide &&
           width * height <= Image32::MaxDecodedPixels;
}

u8* read_rest(InStream& in, u32& size) {
    size = in.remaining();
    if (size == 0)
        return nullptr;
    u8* data = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(size));
    if (!data)
        return nullptr;
    size = in.read(size, data);
    return data;
}

} // namespace image32

Image32::~Image32() {
    release();
}

void Image32::release() {
    pixel_allocator()->free(_pixels);
    _pixels = nullptr;
    _width = 0;
    _height = 0;
}

const char* Image32::source_label() {
    return g_source_label;
}

bool Image32::fail(const char* format, ...) {
    char text[LastErrorSize];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    _last_error.assign(text);
    Log::error(Channel, "%s", _last_error.text());
    return false;
}

bool Image32::within_decoded_limit(const char* format, u64 width, u64 height) {
    if (image32::fits_decoded_limit(width, height))
        return true;
    char text[160];
    StringUtil::format(text, sizeof(text),
                       "%s image of %llu x %llu pixels is beyond the decoded-size limit of %u pixels a side and %u "
                       "pixels in all\n",
                       format, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                       MaxDecodedSide, MaxDecodedPixels);
    // The last-error text keeps the first 58 characters, as for every other failure.
    char cut[LastErrorSize];
    const size_t kept = std::min(std::strlen(text), sizeof(cut) - 1);
    std::memcpy(cut, text, kept);
    cut[kept] = '\0';
    _last_error.assign(cut);
    Log::error(Channel, "%s", text);
    return false;
}

u8* Image32::acquire(u32 width, u32 height, bool reuse) {
    u32 bytes = 0;
    if (!image32::pixel_bytes(width, height, bytes))
        return nullptr;
    if (reuse && _pixels && _width == width && _height == height)
        return _pixels;
    return static_cast<u8*>(pixel_allocator()->alloc(bytes));
}

void Image32::commit(u8* buffer, u32 width, u32 height, u32 source_depth) {
    if (buffer != _pixels) {
        pixel_allocator()->free(_pixels);
        _pixels = buffer;
    }
    _width = width;
    _height = height;
    _source_depth = source_depth;
}

void Image32::discard(u8* buffer) {
    if (buffer != _pixels)
        pixel_allocator()->free(buffer);
}

// ---- format detection ----

bool Image32::load(InStream* stream) {
    if (!stream)
        return false;
    InStream& in = *stream;
    StringUtil::format(g_source_label, sizeof(g_source_label), "InMemStream(%u)",
                       u32(reinterpret_cast<uintptr_t>(stream)));

    u8 head[12] = {};
    in.back(in.read(sizeof(head), head));

    switch (head[0]) {
    case 'D':
        if (std::memcmp(head, dds::Magic, dds::MagicSize) == 0)
            return load_dds(in);
        break;
    case '#':
        if (head[1] == '?')
            return load_radiance(in);
        break;
    case 'B':
        if (head[1] == 'M')
            return load_bmp(in);
        break;
    case 0xFF:
        if (std::memcmp(head + 6, "JFIF", 4) == 0 || std::memcmp(head + 6, "Exif", 4) == 0 ||
            (head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xDB))
            return load_jpeg(in);
        break;
    default:
        break;
    }
    if (std::memcmp(head + 1, "PNG", 3) == 0)
        return load_png(in);
    if (std::memcmp(head, "8BPS", 4) == 0)
        return load_psd(in);

    u8 tga[18] = {};
    in.back(in.read(sizeof(tga), tga));
    switch (tga[2]) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10:
    case 11:
        return load_tga(in);
    default:
        return false;
    }
}

// ---- Radiance ----

bool Image32::load_radiance(InStream& in) {
    RadianceHeader header;
    if (!read_radiance_header(in, header))
        return false;
    u32 bytes = 0;
    if (header.width <= 0 || header.height <= 0 ||
        !image32::pixel_bytes(u32(header.width), u32(header.height), bytes)) {
        Log::error(Channel, "%s: invalid Radiance image size %i x %i\n", source_label(), header.width, header.height);
        return false;
    }
    if (!within_decoded_limit("Radiance", u32(header.width), u32(header.height)))
        return false;
    if (radiance_min_pixel_bytes(header.width, header.height) > in.remaining()) {
        Log::error(Channel, "%s: Radiance image %i x %i is larger than its file\n", source_label(), header.width,
                   header.height);
        return false;
    }
    const u32 width = u32(header.width), height = u32(header.height);
    const u64 float_bytes = u64(width) * height * 3 * sizeof(f32);
    if (float_bytes > UINT32_MAX) {
        Log::error(Channel, "%s: Radiance image %u x %u is too large\n", source_label(), width, height);
        return false;
    }
    f32* colour = static_cast<f32*>(MemoryManager::tmp_allocator()->alloc(u32(float_bytes)));
    if (!colour)
        return false;
    if (!read_radiance_pixels(in, header.gamma, colour, header.width, header.height)) {
        MemoryManager::tmp_allocator()->free(colour);
        return false;
    }
    u8* buffer = acquire(width, height, true);
    if (!buffer) {
        MemoryManager::tmp_allocator()->free(colour);
        return false;
    }
    const u64 count = u64(width) * height;
    for (u64 i = 0; i < count; ++i) {
        u8* p = buffer + 4 * i;
        const f32* c = colour + 3 * i;
        p[0] = to_byte(c[2]);
        p[1] = to_byte(c[1]);
        p[2] = to_byte(c[0]);
        p[3] = 255;
    }
    MemoryManager::tmp_allocator()->free(colour);
    commit(buffer, width, height, 0);
    return true;
}

// ---- resizing ----

bool Image32::resize(u32 width, u32 height, Image32& dst, i32 kind) const {
    if (kind != resizeNearest && kind != resizeBilinear && kind != resizeBest) {
        Log::error(Channel, "unknown resize kind (%i)\n", kind);
        return false;
    }
    if (!_pixels || width == 0 || height == 0) {
        Log::error(Channel, "cannot resize %u x %u to %u x %u\n", _width, _height, width, height);
        return false;
    }
    // The destination's own buffer is reused only when it is not the source.
    u8* buffer = dst.acquire(width, height, &dst != this);
    if (!buffer) {
        Log::error(Channel, "failed to alloc mem for %u x %u image\n", width, height);
        return false;
    }
    if (kind == resizeNearest)
        resize_nearest(width, height, buffer);
    else if (kind == resizeBilinear)
        resize_bilinear(width, height, buffer);
    else if (width == _width && height == _height)
        std::memcpy(buffer, _pixels, size_t(width) * height * 4);
    else if (width < _width && height < _height)
        shrink(width, height, buffer);
    else
        resize_bilinear(width, height, buffer);
    dst.commit(buffer, width, height, dst._source_depth);
    return true;
}

void Image32::resize_nearest(u32 width, u32 height, u8* dst) const {
    const u64 sw = _width, sh = _height;
    for (u32 y = 0; y < height; ++y) {
        const u64 sy = (u64(y) * (sh - 1) + height - 1) / height;
        const u8* row = _pixels + sy * sw * 4;
        u8* out = dst + u64(y) * width * 4;
        for (u32 x = 0; x < width; ++x) {
            const u64 sx = (u64(x) * (sw - 1) + width - 1) / width;
            std::memcpy(out + 4 * x, row + 4 * sx, 4);
        }
    }
}

void Image32::resize_bilinear(u32 width, u32 height, u8* dst) const {
    const u32 sw = _width, sh = _height;
    for (u32 y = 0; y < height; ++y) {
        const f32 fy = f32(y) * f32(sh - 1) / f32(height);
        const u32 y0 = clamp_index(i64(fy), sh);
        const u32 y1 = clamp_index(i64(y0) + 1, sh); // a one-pixel-high source repeats its row
        const f32 wy = fy - f32(y0);
        u8* out = dst + u64(y) * width * 4;
        for (u32 x = 0; x < width; ++x) {
            const f32 fx = f32(x) * f32(sw - 1) / f32(width);
            const u32 x0 = clamp_index(i64(fx), sw);
            const u32 x1 = clamp_index(i64(x0) + 1, sw);
            const f32 wx = fx - f32(x0);
            const u8* p00 = _pixels + (u64(y0) * sw + x0) * 4;
            const u8* p01 = _pixels + (u64(y0) * sw + x1) * 4;
            const u8* p10 = _pixels + (u64(y1) * sw + x0) * 4;
            const u8* p11 = _pixels + (u64(y1) * sw + x1) * 4;
            for (u32 c = 0; c < 4; ++c) {
                const f32 v = (f32(p00[c]) * (1.0f - wx) + f32(p01[c]) * wx) * (1.0f - wy) +
                              (f32(p10[c]) * (1.0f - wx) + f32(p11[c]) * wx) * wy;
                out[4 * x + c] = to_byte(v);
            }
        }
    }
}

void Image32::shrink(u32 width, u32 height, u8* dst) const {
    const u32 sw = _width, sh = _height;
    const f32 sx = f32(sw) / f32(width);
    const f32 sy = f32(sh) / f32(height);
    const f32 e = (sx * sx + sy * sy) * 0.0625f;
    for (u32 y = 0; y < height; ++y) {
        const u32 v0 = clamp_index(i64(u64(y) * sh / height) - 1, sh);
        const u32 v1 = clamp_index(i64(u64(y + 1) * sh / height) + 1, sh);
        const f32 cy = (f32(y) + 0.5f) * sy;
        u8* out = dst + u64(y) * width * 4;
        for (u32 x = 0; x < width; ++x) {
            const u32 u0 = clamp_index(i64(u64(x) * sw / width) - 1, sw);
            const u32 u1 = clamp_index(i64(u64(x + 1) * sw / width) + 1, sw);
            const f32 cx = (f32(x) + 0.5f) * sx;
            f32 sum[4] = {0, 0, 0, 0};
            f32 weights = 0.0f;
            for (u32 v = v0; v < v1; ++v) {
                const f32 dy = f32(v) + 0.5f - cy;
                const u8* row = _pixels + u64(v) * sw * 4;
                for (u32 u = u0; u < u1; ++u) {
                    const f32 dx = f32(u) + 0.5f - cx;
                    const f32 d = dx * dx + dy * dy;
                    const f32 w = d < e ? 1.0f : e / d;
                    for (u32 c = 0; c < 4; ++c)
                        sum[c] += w * f32(row[4 * u + c]);
                    weights += w;
                }
            }
            for (u32 c = 0; c < 4; ++c)
                out[4 * x + c] = weights > 0.0f ? to_byte(sum[c] / weights + 0.5f) : 0;
        }
    }
}
