// The names of the pixel formats the render device meets, for its log output.
#pragma once

#include "Core/base/Types.h"

namespace PixelFormat {

// The engine's own values for formats Direct3D 9 does not have.
enum EngineFormat : u32 {
    formatPalette8bit = 1001,
    formatPalette4bit = 1002,
    formatPVRTC4bppRGB = 1003,
    formatPVRTC4bppRGBA = 1004,
    formatPVRTC2bppRGB = 1005,
    formatPVRTC2bppRGBA = 1006,
};

// The name of a D3DFORMAT value or of an engine format ("A8R8G8B8", "DXT5", "Palette8bit"); "<unknown>"
// for any other value.
const char* name(u32 format);

} // namespace PixelFormat
