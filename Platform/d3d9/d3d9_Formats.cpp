#include "Platform/d3d9/d3d9_Formats.h"

namespace d3d9 {

namespace {

// format, name, bytes, block, texture, render target, depth, stencil, back buffer
constexpr FormatInfo s_formats[] = {
    {D3DFMT_R8G8B8, "R8G8B8", 3, 1, true, false, false, false, false},
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 4, 1, true, true, false, false, true},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 4, 1, true, true, false, false, true},
    {D3DFMT_R5G6B5, "R5G6B5", 2, 1, true, true, false, false, true},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 2, 1, true, true, false, false, true},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 2, 1, true, true, false, false, true},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 2, 1, true, false, false, false, false},
    {D3DFMT_A8, "A8", 1, 1, true, false, false, false, false},
    {D3DFMT_A8B8G8R8, "A8B8G8R8", 4, 1, true, true, false, false, false},
    {D3DFMT_A16B16G16R16, "A16B16G16R16", 8, 1, true, true, false, false, false},
    {D3DFMT_L8, "L8", 1, 1, true, false, false, false, false},
    {D3DFMT_A8L8, "A8L8", 2, 1, true, false, false, false, false},
    {D3DFMT_DXT1, "DXT1", 8, 4, true, false, false, false, false},
    {D3DFMT_DXT3, "DXT3", 16, 4, true, false, false, false, false},
    {D3DFMT_DXT5, "DXT5", 16, 4, true, false, false, false, false},
    {D3DFMT_D24S8, "D24S8", 4, 1, false, false, true, true, false},
    {D3DFMT_D24X8, "D24X8", 4, 1, false, false, true, false, false},
    {D3DFMT_D16, "D16", 2, 1, false, false, true, false, false},
    {D3DFMT_R16F, "R16F", 2, 1, true, true, false, false, false},
    {D3DFMT_G16R16F, "G16R16F", 4, 1, true, true, false, false, false},
    {D3DFMT_A16B16G16R16F, "A16B16G16R16F", 8, 1, true, true, false, false, false},
    {D3DFMT_R32F, "R32F", 4, 1, true, true, false, false, false},
    {D3DFMT_G32R32F, "G32R32F", 8, 1, true, true, false, false, false},
    {D3DFMT_A32B32G32R32F, "A32B32G32R32F", 16, 1, true, true, false, false, false},
};

} // namespace

const FormatInfo* format_info(D3DFORMAT format) {
    for (const FormatInfo& info : s_formats)
        if (info.format == format)
            return &info;
    return nullptr;
}

bool level_layout(D3DFORMAT format, u32 width, u32 height, u32& pitch, u32& rows) {
    const FormatInfo* info = format_info(format);
    if (!info || width == 0 || height == 0)
        return false;
    const u64 across = (u64(width) + info->block_size - 1) / info->block_size;
    const u64 down = (u64(height) + info->block_size - 1) / info->block_size;
    const u64 row_bytes = across * info->block_bytes;
    if (row_bytes * down > 0xFFFFFFFFull)
        return false;
    pitch = u32(row_bytes);
    rows = u32(down);
    return true;
}

u32 full_level_count(u32 width, u32 height) {
    u32 largest = width > height ? width : height;
    u32 levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

D3DFORMAT display_format(D3DFORMAT back_buffer_format) {
    switch (back_buffer_format) {
    case D3DFMT_A8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5:
        return D3DFMT_X1R5G5B5;
    default:
        return back_buffer_format;
    }
}

} // namespace d3d9
