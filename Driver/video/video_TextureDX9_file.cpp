// Texture files: the compiled "Texture" record (record header, a DDS file, four sampler bytes), the DDS
// reader, and the writers of DDS and TGA files.
#include "Driver/video/video_TextureDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_DdsLayout.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Math.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_RenderDX9.h"

#include <cstring>

namespace {

constexpr const char* Channel = "TextureDX9";

using namespace dds;

u32 field(const u8* header, u32 offset) {
    return streambytes::load_le32(header + offset);
}

u32 at_least_1(u32 v) {
    return v ? v : 1;
}

bool is_dxt(u32 format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

u32 full_levels(u32 width, u32 height) {
    u32 largest = width > height ? width : height, levels = 1;
    while (largest > 1)
        largest >>= 1, ++levels;
    return levels;
}

// Moves past n bytes of level data that no level takes; false when fewer remain.
bool pass_over(InStream& stream, u32 n) {
    if (stream.remaining() < n)
        return false;
    if (n)
        stream.skip(n);
    return true;
}

// One level straight from the stream into locked memory of capacity bytes: want bytes, of which the part
// past the capacity is passed over. False when the stream holds fewer than want.
bool read_level(InStream& stream, u8* into, u32 capacity, u32 want) {
    if (stream.remaining() < want)
        return false;
    const u32 take = want < capacity ? want : capacity;
    stream.read(take, into);
    return pass_over(stream, want - take);
}

void log_short(const char* name) {
    Log::error(Channel, "premature end of the DDS data of \"%s\", aborting load\n", name);
}

} // namespace

// ---- loading ----

bool TextureDX9::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream)) {
        Log::error(Channel, "no record header in \"%s\"\n", name().text());
        return false;
    }
    if (!resource_version_matches(Channel, name().text(), FormatVersion, header.version))
        return false;
    const bool first = (_flags & flagFirstLoad) != 0;
    if (first && header.is_streamable() && !header.force_stream_in()) {
        stream_in();
        _flags &= u8(~flagFirstLoad);
        return true;
    }
    if (stream_state() == streamDone) {
        _flags &= u8(~flagFirstLoad);
        return true;
    }
    const bool loaded = load_dds(stream);
    _flags &= u8(~flagFirstLoad);
    return loaded;
}

bool TextureDX9::load_dds(InStream& stream) {
    char magic[4] = {};
    if (stream.read(MagicSize, magic) != MagicSize || memcmp(magic, Magic, MagicSize) != 0) {
        Log::error(Channel, "not a valid DDS\n");
        return false;
    }
    D3DCAPS9 caps = {};
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()"))
        return false;
    const HRESULT hr = d3d->GetDeviceCaps(&caps);
    if (FAILED(hr)) {
        Log::error(Channel, "GetDeviceCaps failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    u8 header[HeaderSize];
    const u32 got = stream.read(HeaderSize, header);
    release();
    if (got != HeaderSize) {
        log_short(name().text());
        return false;
    }

    const u32 width = field(header, offWidth), height = field(header, offHeight);
    const u32 caps1 = field(header, offCaps), caps2 = field(header, offCaps2);
    u32 type = type2D;
    if ((caps1 & DDSCAPS_COMPLEX) && (caps2 & DDSCAPS2_CUBEMAP))
        type = typeCube;
    else if (width >= 2 && height == 1)
        type = type1D;
    u32 levels = 1;
    if ((caps1 & DDSCAPS_MIPMAP) && (field(header, offFlags) & DDSD_MIPMAPCOUNT))
        levels = at_least_1(field(header, offMipCount));
    if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight ||
        levels > full_levels(width, height)) {
        Log::error(Channel, "unsupported DDS size (%u x %u, %u levels), aborting load\n", width, height, levels);
        return false;
    }
    if (type == typeCube && width != height) {
        Log::error(Channel, "cube faces of %u x %u are not square, aborting load\n", width, height);
        return false;
    }

    bool read = false;
    if (field(header, offPfFlags) & DDPF_FOURCC) {
        const u32 fourcc = field(header, offFourCC);
        if (fourcc != D3DFMT_DXT1 && fourcc != D3DFMT_DXT3 && fourcc != D3DFMT_DXT5) {
            Log::error(Channel, "unsupported four-CC code (%c%c%c%c)\n", char(fourcc), char(fourcc >> 8),
                       char(fourcc >> 16), char(fourcc >> 24));
            return false;
        }
        read = read_compressed(stream, header, type, fourcc, levels);
    } else {
        const u32 bpp = field(header, offBitCount);
        if (bpp != 32) {
            Log::error(Channel, "unsupported bpp (%u), aborting load\n", bpp);
            return false;
        }
        read = read_uncompressed(stream, header, type, levels);
    }
    if (!read) {
        release();
        return false;
    }
    if (_tex9)
        _tex9->PreLoad();
    if (stream.remaining() < 4) {
        Log::warning(Channel, "no sampler settings in \"%s\", keeping the defaults\n", name().text());
        return true;
    }
    _address_u = stream.read_uint8();
    _address_v = stream.read_uint8();
    _min_filter = _mag_filter = stream.read_uint8();
    _mip_filter = stream.read_uint8();
    return true;
}

// Both readers: the faces to read (one pass for a texture that is not a cube), each from the header's
// size, level after level. Levels the created texture lacks (a 1D texture has one; a cube on a device
// without mip-mapped cubes has one per face) are passed over in the stream.
bool TextureDX9::read_uncompressed(InStream& stream, const u8* header, u32 type, u32 levels) {
    if (!create(type, D3DFMT_A8R8G8B8, field(header, offWidth), field(header, offHeight), i32(levels)))
        return false;
    const u32 flags = field(header, offFlags);
    const u32 row_bytes_0 =
        (flags & DDSD_PITCH) && field(header, offPitch) ? field(header, offPitch) : field(header, offWidth) * 4;
    const u32 have = _basetex9->GetLevelCount();
    for (u32 face = 0; face < (type == typeCube ? 6u : 1u); ++face) {
        if (type == typeCube && !(field(header, offCaps2) & DDSCAPS2_CUBEMAP_FACES[face]))
            continue;
        u32 h = type == type1D ? 1 : _height, row_bytes = row_bytes_0;
        if (type == type1D)
            ASSERT(h == 1);
        for (u32 level = 0; level < levels; ++level) {
            u32 pitch = 0;
            u8* bits = nullptr;
            if (level < have)
                bits = static_cast<u8*>(type == typeCube ? lock_face(face, level, &pitch) : lock(level, &pitch));
            if (bits) {
                const u32 row = row_bytes < pitch ? row_bytes : pitch;
                const u64 want = u64(h) * row;
                const bool ok = want <= 0xFFFFFFFFull && read_level(stream, bits, pitch * h, u32(want));
                type == typeCube ? unlock_face(face, level) : unlock(level);
                if (!ok) {
                    log_short(name().text());
                    return false;
                }
            } else if (level >= have) {
                const u64 want = u64(h) * row_bytes;
                if (want > 0xFFFFFFFFull || !pass_over(stream, u32(want))) {
                    log_short(name().text());
                    return false;
                }
            }
            h = at_least_1(h / 2);
            row_bytes = (row_bytes / 2 + 3) & ~3u;
        }
    }
    return true;
}

bool TextureDX9::read_compressed(InStream& stream, const u8* header, u32 type, u32 format, u32 levels) {
    const u32 block = format == D3DFMT_DXT1 ? 8 : 16;
    const u32 width = field(header, offWidth), height = field(header, offHeight);
    if (!create(type, format, width, height, i32(levels)))
        return false;
    const u64 blocks_0 = u64(at_least_1(width / 4)) * at_least_1(height / 4) * block;
    u64 size_0 = blocks_0;
    if ((field(header, offFlags) & DDSD_LINEARSIZE) && field(header, offPitch))
        size_0 = field(header, offPitch);
    const u32 have = _basetex9->GetLevelCount();
    for (u32 face = 0; face < (type == typeCube ? 6u : 1u); ++face) {
        if (type == typeCube && !(field(header, offCaps2) & DDSCAPS2_CUBEMAP_FACES[face]))
            continue;
        u32 w = width, h = height;
        u64 size = size_0;
        if (type == type1D)
            ASSERT(h == 1);
        for (u32 level = 0; level < levels; ++level) {
            u32 pitch = 0;
            u8* bits = nullptr;
            if (level < have)
                bits = static_cast<u8*>(type == typeCube ? lock_face(face, level, &pitch) : lock(level, &pitch));
            if (bits) {
                const u32 rows = (h + 3) / 4;
                const bool ok = size <= 0xFFFFFFFFull && read_level(stream, bits, pitch * rows, u32(size));
                type == typeCube ? unlock_face(face, level) : unlock(level);
                if (!ok) {
                    log_short(name().text());
                    return false;
                }
            } else if (level >= have && (size > 0xFFFFFFFFull || !pass_over(stream, u32(size)))) {
                log_short(name().text());
                return false;
            }
            if (type == type1D)
                size = u64(at_least_1((w / 2) / 4)) * block;
            else
                size = u64(at_least_1((w / 2) / 4)) * at_least_1((h / 2) / 4) * block;
            w = at_least_1(w / 2);
            h = at_least_1(h / 2);
        }
    }
    return true;
}

// ---- saving ----

namespace {

// The 32-byte pixel-format block of a saved DDS file.
void pixel_format_block(u32 format, u8* block) {
    memset(block, 0, PixelFormatSize);
    streambytes::store_le32(block, PixelFormatSize);
    switch (format) {
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        streambytes::store_le32(block + offPfFlags - offPixelFormat, DDPF_FOURCC);
        streambytes::store_le32(block + offFourCC - offPixelFormat, format);
        break;
    case D3DFMT_A8R8G8B8:
        streambytes::store_le32(block + offPfFlags - offPixelFormat, DDPF_RGB | DDPF_ALPHAPIXELS);
        streambytes::store_le32(block + offBitCount - offPixelFormat, 32);
        streambytes::store_le32(block + offRedMask - offPixelFormat, 0x00FF0000);
        streambytes::store_le32(block + offGreenMask - offPixelFormat, 0x0000FF00);
        streambytes::store_le32(block + offBlueMask - offPixelFormat, 0x000000FF);
        streambytes::store_le32(block + offAlphaMask - offPixelFormat, 0xFF000000);
        break;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
        streambytes::store_le32(block + offPfFlags - offPixelFormat, DDPF_FOURCC);
        streambytes::store_le32(block + offFourCC - offPixelFormat, D3DFMT_A32B32G32R32F);
        streambytes::store_le32(block + offBitCount - offPixelFormat, 16);
        break;
    default:
        ASSERT_TEXT(false, "unsupported pix.format");
        break;
    }
}

// "DDS " and the 124-byte header; flags gets caps, height, width, pixel format and mip-map count (0x21007)
// and the extra flags, the pitch field pitch.
void write_header(OutStream& out, u32 format, u32 width, u32 height, u32 levels, u32 extra_flags, u32 pitch,
                  bool cube) {
    u8 header[HeaderSize] = {};
    streambytes::store_le32(header + offSize, HeaderSize);
    streambytes::store_le32(header + offFlags,
                            DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_MIPMAPCOUNT | extra_flags);
    streambytes::store_le32(header + offHeight, height);
    streambytes::store_le32(header + offWidth, width);
    streambytes::store_le32(header + offPitch, pitch);
    streambytes::store_le32(header + offMipCount, levels);
    pixel_format_block(format, header + offPixelFormat);
    streambytes::store_le32(header + offCaps,
                            levels == 0 ? DDSCAPS_TEXTURE : DDSCAPS_TEXTURE | DDSCAPS_COMPLEX | DDSCAPS_MIPMAP);
    if (cube)
        streambytes::store_le32(header + offCaps2, DDSCAPS2_CUBEMAP | DDSCAPS2_CUBEMAP_ALLFACES);
    out.write(Magic, MagicSize);
    out.write(header, HeaderSize);
}

bool is_float_target(u32 format) {
    return format == D3DFMT_A16B16G16R16 || format == D3DFMT_A16B16G16R16F || format == D3DFMT_R16F ||
           format == D3DFMT_G16R16F || format == D3DFMT_R32F || format == D3DFMT_G32R32F;
}

// One pixel of a float render target as four floats.
void float_pixel(u32 format, const u8* p, f32 out[4]) {
    auto half = [p](u32 i) { return Mathf::half_to_float(streambytes::load_le16(p + 2 * i)); };
    auto single = [p](u32 i) { return streambytes::bits_float(streambytes::load_le32(p + 4 * i)); };
    switch (format) {
    case D3DFMT_R16F:
        out[0] = out[1] = out[2] = half(0), out[3] = 1.0f;
        break;
    case D3DFMT_G16R16F:
        out[0] = half(0), out[1] = half(1), out[2] = 0.0f, out[3] = 1.0f;
        break;
    case D3DFMT_R32F:
        out[0] = out[1] = out[2] = single(0), out[3] = 1.0f;
        break;
    case D3DFMT_G32R32F:
        out[0] = single(0), out[1] = single(1), out[2] = 0.0f, out[3] = 1.0f;
        break;
    default: // the two four-channel formats of 16-bit halves
        for (u32 i = 0; i < 4; ++i)
            out[i] = half(i);
        break;
    }
}

u32 pixel_bytes(u32 format) {
    switch (format) {
    case D3DFMT_R16F:
        return 2;
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_G32R32F:
    default:
        return 8;
    }
}

} // namespace

bool TextureDX9::save(const char* path) {
    if (is_render_target())
        return save_render_target(path);
    if (!ASSERT(_basetex9))
        return false;
    FileSystem* disk = FileSystem::Instance(0);
    OutStream* out = disk ? disk->open_output(path) : nullptr;
    if (!out)
        return false;
    const bool saved = save_texture(*out);
    disk->close(out);
    return saved;
}

bool TextureDX9::save_texture(OutStream& out) {
    const bool cube = _cubetex9 != nullptr;
    const u32 levels = _basetex9->GetLevelCount();
    const bool dxt = is_dxt(_format);
    u32 pitch0 = 0;
    void* first = cube ? lock_face(0, 0, &pitch0) : lock(0, &pitch0);
    if (first)
        cube ? unlock_face(0, 0) : unlock(0);
    write_header(out, _format, _width, _height, levels, dxt ? DDSD_LINEARSIZE : DDSD_PITCH,
                 dxt ? (_height / 4) * pitch0 : pitch0, cube);
    for (u32 face = 0; face < (cube ? 6u : 1u); ++face) {
        for (u32 level = 0; level < levels; ++level) {
            D3DSURFACE_DESC desc = {};
            const HRESULT hr = cube ? _cubetex9->GetLevelDesc(level, &desc) : _tex9->GetLevelDesc(level, &desc);
            if (FAILED(hr))
                continue;
            const u32 rows = dxt ? (desc.Height + 3) / 4 : desc.Height;
            u32 pitch = 0;
            void* bits = cube ? lock_face(face, level, &pitch) : lock(level, &pitch);
            if (!bits)
                continue;
            out.write(bits, pitch * rows);
            cube ? unlock_face(face, level) : unlock(level);
        }
    }
    return true;
}

bool TextureDX9::save_render_target(const char* path) {
    IDirect3DDevice9* d3d = device();
    if (!ASSERT_TEXT(d3d, "_render9->_device9()") || !ASSERT(_surf9))
        return false;
    D3DSURFACE_DESC desc = {};
    HRESULT hr = _surf9->GetDesc(&desc);
    if (FAILED(hr))
        return false;
    IDirect3DTexture9* copy = nullptr;
    IDirect3DSurface9* level0 = nullptr;
    hr = d3d->CreateTexture(desc.Width, desc.Height, 1, 0, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr);
    if (SUCCEEDED(hr))
        hr = copy->GetSurfaceLevel(0, &level0);
    if (SUCCEEDED(hr))
        hr = d3d->GetRenderTargetData(_surf9, level0);
    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(hr))
        hr = level0->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    bool saved = false;
    const u32 format = desc.Format;
    const bool tga = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    FileSystem* disk = FileSystem::Instance(0);
    OutStream* out = nullptr;
    if (FAILED(hr))
        Log::error(Channel, "failed to read the render target of \"%s\":\n%s\n", name().text(),
                   Direct3D9::error_text(hr));
    else if ((tga || is_float_target(format)) && disk)
        out = disk->open_output(path);
    if (out) {
        const u8* bits = static_cast<const u8*>(locked.pBits);
        const u32 bytes = pixel_bytes(format);
        if (tga) {
            u8 head[18] = {};
            head[2] = 2;
            streambytes::store_le16(head + 12, u16(desc.Width));
            streambytes::store_le16(head + 14, u16(desc.Height));
            head[16] = 24;
            head[17] = 32;
            out->write(head, sizeof(head));
            for (u32 y = 0; y < desc.Height; ++y)
                for (u32 x = 0; x < desc.Width; ++x)
                    out->write(bits + u64(y) * u32(locked.Pitch) + x * bytes, 3);
        } else {
            write_header(*out, format, desc.Width, desc.Height, copy->GetLevelCount(), 0, 0, false);
            for (u32 y = 0; y < desc.Height; ++y)
                for (u32 x = 0; x < desc.Width; ++x) {
                    f32 pixel[4];
                    float_pixel(format, bits + u64(y) * u32(locked.Pitch) + x * bytes, pixel);
                    for (f32 v : pixel)
                        out->write_float(v);
                }
        }
        disk->close(out);
        saved = true;
    }
    if (level0 && locked.pBits)
        level0->UnlockRect();
    if (level0)
        level0->Release();
    if (copy)
        copy->Release();
    return saved;
}
