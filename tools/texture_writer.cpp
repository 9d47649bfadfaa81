#include "tools/texture_writer.h"

#include "Core/io/io_DdsLayout.h"
#include "Core/io/io_Stream.h"
#include "tools/package_builder.h"

#include <cstring>

namespace tp25 {

namespace {

u32 le32(const std::vector<u8>& bytes, size_t at) {
    return streambytes::load_le32(bytes.data() + at);
}

bool write_default(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return texture_payload(source, TextureSampler(), payload, error);
}

} // namespace

bool texture_payload(const std::vector<u8>& dds, const TextureSampler& sampler, std::vector<u8>& payload,
                     std::string& error) {
    if (dds.size() < dds::FileHeaderSize || memcmp(dds.data(), dds::Magic, dds::MagicSize) != 0 ||
        le32(dds, dds::MagicSize + dds::offSize) != dds::HeaderSize) {
        error = "not a DDS file (the signature \"DDS \" and a 124-byte header)";
        return false;
    }
    const u32 pf_flags = le32(dds, dds::MagicSize + dds::offPfFlags);
    const u32 fourcc = le32(dds, dds::MagicSize + dds::offFourCC), bits = le32(dds, dds::MagicSize + dds::offBitCount);
    if (pf_flags & dds::DDPF_FOURCC) {
        if (fourcc != dds::FourCCDXT1 && fourcc != dds::FourCCDXT3 && fourcc != dds::FourCCDXT5) {
            error = "a DDS file of FourCC \"" +
                    std::string(reinterpret_cast<const char*>(&dds[dds::MagicSize + dds::offFourCC]), 4) +
                    "\" (DXT1, DXT3 or DXT5 only)";
            return false;
        }
    } else if (bits != 32) {
        error = "an uncompressed DDS file of " + std::to_string(bits) + " bits per pixel (32 only)";
        return false;
    }
    payload = dds;
    payload.insert(payload.end(), {sampler.address_u, sampler.address_v, sampler.filter, sampler.mip_filter});
    return true;
}

void register_texture_writer() {
    register_writer("Texture", 16, write_default);
}

} // namespace tp25
