// Fuzz targets of the image loaders, one per format: TARVOS_FUZZ_IMAGE_FORMAT names the format ("tga",
// "bmp", "dds", "hdr", "jpeg", "png" or "psd"), and the first bytes of every input are set to what makes
// Image32::load choose that format's reader, so that each target spends its time in one reader. A load
// may fail; it must not crash, hang or touch memory it does not own, and a picture that loads keeps to
// the decoded-size limit. A picture that loads is resized with every filter, so the filters meet odd
// sizes too.
#include "Core/io/io_Stream.h"
#include "Engine/Utility/Image/Image32.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#ifndef TARVOS_FUZZ_IMAGE_FORMAT
#error "TARVOS_FUZZ_IMAGE_FORMAT must name the format of the target"
#endif

namespace {

constexpr std::string_view Format = TARVOS_FUZZ_IMAGE_FORMAT;

bool named(const std::vector<u8>& d, size_t at, const char* text) {
    return std::memcmp(d.data() + at, text, std::strlen(text)) == 0;
}

// Makes the detection of Image32::load pick the target's format; the input keeps every other byte.
void force_format(std::vector<u8>& d) {
    if (Format == "dds") {
        std::memcpy(d.data(), "DDS ", 4);
    } else if (Format == "hdr") {
        d[0] = '#', d[1] = '?';
    } else if (Format == "bmp") {
        d[0] = 'B', d[1] = 'M';
    } else if (Format == "jpeg") {
        d[0] = 0xFF;
        if (!named(d, 6, "JFIF") && !named(d, 6, "Exif"))
            d[1] = 0xD8, d[2] = 0xFF, d[3] = 0xDB;
    } else if (Format == "png") {
        d[0] = 0x89, d[1] = 'P', d[2] = 'N', d[3] = 'G';
    } else if (Format == "psd") {
        std::memcpy(d.data(), "8BPS", 4);
    } else if (Format == "tga") {
        static const u8 types[] = {1, 2, 3, 9, 10, 11};
        bool type_ok = false;
        for (const u8 t : types)
            type_ok = type_ok || d[2] == t;
        if (!type_ok)
            d[2] = types[d[2] % 6];
        // An ID length that would read as another format's signature.
        if ((d[0] == '#' && d[1] == '?') || (d[0] == 'B' && d[1] == 'M') ||
            (d[0] == 0xFF && (named(d, 6, "JFIF") || named(d, 6, "Exif"))))
            d[0] = 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Room for the longest header the detection looks at.
    std::vector<u8> bytes(data, data + size);
    if (bytes.size() < 18)
        bytes.resize(18, 0);
    force_format(bytes);
    InMemStream in(bytes.data(), u32(bytes.size()));
    Image32 image;
    if (!image.load(&in))
        return 0;
    if (image.width() > Image32::MaxDecodedSide || image.height() > Image32::MaxDecodedSide ||
        u64(image.width()) * image.height() > Image32::MaxDecodedPixels)
        std::abort();
    if (u64(image.width()) * image.height() > (1u << 16))
        return 0;
    Image32 out;
    image.resize(image.width() / 2 + 1, image.height() / 3 + 1, out, Image32::resizeBest);
    image.resize(image.width() + 3, 2, out, Image32::resizeBilinear);
    image.resize(5, image.height() + 1, out, Image32::resizeNearest);
    image.resize(image.width(), image.height(), image, Image32::resizeBest);
    return 0;
}
