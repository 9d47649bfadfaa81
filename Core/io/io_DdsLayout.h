// The layout of a DDS file's start: the four-byte magic "DDS " and the 124-byte header after it, with the
// 32-byte pixel-format block inside the header. Offsets count from the header's first byte (the byte after
// the magic); every field is a little-endian u32. The one description the texture readers, the texture
// writer and the tools that write or check DDS files share.
#pragma once

#include "Core/base/Types.h"

namespace dds {

constexpr char Magic[4] = {'D', 'D', 'S', ' '};
constexpr u32 MagicSize = 4;
// The header's size, which its first field repeats.
constexpr u32 HeaderSize = 124;
// The magic and the header: where the image data starts.
constexpr u32 FileHeaderSize = MagicSize + HeaderSize;

// Header fields, as byte offsets into the 124 bytes.
constexpr u32 offSize = 0, offFlags = 4, offHeight = 8, offWidth = 12, offPitch = 16, offDepth = 20, offMipCount = 24;
// The pixel-format block and its fields.
constexpr u32 offPixelFormat = 72, PixelFormatSize = 32;
constexpr u32 offPfSize = 72, offPfFlags = 76, offFourCC = 80, offBitCount = 84, offRedMask = 88, offGreenMask = 92,
              offBlueMask = 96, offAlphaMask = 100;
constexpr u32 offCaps = 104, offCaps2 = 108;

// The header's flags field: which fields hold values.
constexpr u32 DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
              DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000;
// The pixel format's flags field.
constexpr u32 DDPF_ALPHAPIXELS = 0x1, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40;
// The caps fields.
constexpr u32 DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
constexpr u32 DDSCAPS2_CUBEMAP = 0x200;
// The cube faces a file holds: +X, -X, +Y, -Y, +Z, -Z.
constexpr u32 DDSCAPS2_CUBEMAP_FACES[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
constexpr u32 DDSCAPS2_CUBEMAP_ALLFACES = 0xFC00;

// A four-character code as the u32 the FourCC field holds.
constexpr u32 fourcc(const char (&text)[5]) {
    return u32(u8(text[0])) | u32(u8(text[1])) << 8 | u32(u8(text[2])) << 16 | u32(u8(text[3])) << 24;
}
constexpr u32 FourCCDXT1 = fourcc("DXT1"), FourCCDXT3 = fourcc("DXT3"), FourCCDXT5 = fourcc("DXT5");
// The FourCC field's value for 128-bit float pixels (a D3D format number, not four characters).
constexpr u32 FourCCFloatRGBA = 116;

} // namespace dds
