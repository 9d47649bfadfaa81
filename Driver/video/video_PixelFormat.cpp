#include "Driver/video/video_PixelFormat.h"

#include "Platform/d3d9/d3d9_Types.h"

namespace PixelFormat {

namespace {

struct Entry {
    u32 format;
    const char* name;
};

constexpr Entry s_names[] = {
    {D3DFMT_A4R4G4B4, "A4R4G4B4"},
    {D3DFMT_A8R8G8B8, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, "X8R8G8B8"},
    {D3DFMT_R5G6B5, "R5G6B5"},
    {D3DFMT_X1R5G5B5, "X1R5G5B5"},
    {D3DFMT_A1R5G5B5, "A1R5G5B5"},
    {D3DFMT_DXT1, "DXT1"},
    {D3DFMT_DXT3, "DXT3"},
    {D3DFMT_DXT5, "DXT5"},
    {D3DFMT_D24S8, "D24S8"},
    {D3DFMT_D16, "D16"},
    {formatPalette8bit, "Palette8bit"},
    {formatPalette4bit, "Palette4bit"},
    {formatPVRTC4bppRGB, "PVRT-II4bppRGB"},
    {formatPVRTC4bppRGBA, "PVRT-II4bppRGBA"},
    {formatPVRTC2bppRGB, "PVRT-II2bppRGB"},
    {formatPVRTC2bppRGBA, "PVRT-II2bppRGBA"},
};

} // namespace

const char* name(u32 format) {
    for (const Entry& entry : s_names)
        if (entry.format == format)
            return entry.name;
    return "<unknown>";
}

} // namespace PixelFormat
