// The payload of a compiled "Texture" resource: a DDS file as it is (uncompressed 32-bit, DXT1, DXT3 or
// DXT5 data; 1D, 2D or cube; with or without mip-maps) followed by four sampler bytes: address U, address
// V (D3DTEXTUREADDRESS), the filter for minification and magnification and the mip filter
// (D3DTEXTUREFILTERTYPE). The streaming flags travel in the record header, not in the payload.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

struct TextureSampler {
    u8 address_u = 1; // D3DTADDRESS_WRAP
    u8 address_v = 1;
    u8 filter = 2; // D3DTEXF_LINEAR
    u8 mip_filter = 2;
};

// The payload of a DDS file; false with the reason in error for a file that is not a DDS file the
// engine reads (signature, header size, data format).
bool texture_payload(const std::vector<u8>& dds, const TextureSampler& sampler, std::vector<u8>& payload,
                     std::string& error);

// Registers the "Texture" writer (default sampler bytes) with the package builder.
void register_texture_writer();

} // namespace tp25
