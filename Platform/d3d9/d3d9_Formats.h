// The formats of the subset and their storage: bytes per pixel (or per 4x4 block), what each may be
// used for, and the sizes of levels.
#pragma once

#include "Platform/d3d9/d3d9_Types.h"

namespace d3d9 {

struct FormatInfo {
    D3DFORMAT format;
    const char* name; // "A8R8G8B8"
    u8 block_bytes;   // bytes of a pixel, or of a 4x4 block
    u8 block_size;    // 1, or 4 for the block-compressed formats
    bool texture;     // allowed for textures
    bool render_target;
    bool depth;
    bool stencil;
    bool back_buffer;
};

// The format's description, or null outside the subset.
const FormatInfo* format_info(D3DFORMAT format);

// Pitch (bytes from one row of pixels or blocks to the next) and rows of a level of that size; false when
// the format is outside the subset or the sizes overflow 32 bits.
bool level_layout(D3DFORMAT format, u32 width, u32 height, u32& pitch, u32& rows);

// The number of levels of a full chain down to 1x1.
u32 full_level_count(u32 width, u32 height);

// The display format a back-buffer format shows in (A8R8G8B8 in X8R8G8B8, A1R5G5B5 in X1R5G5B5).
D3DFORMAT display_format(D3DFORMAT back_buffer_format);

} // namespace d3d9
