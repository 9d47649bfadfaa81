// Images for the tests that render: RGBA pixels read back from a target, PNG files, and the comparison of
// a read-back image with an expected PNG (computed by a script or made by ImageMagick, never by our own
// renderer) within a tolerance per channel.
#pragma once

#include "Core/base/Types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test {

// RGBA, 8 bits a channel, top row first.
struct Image {
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> rgba;

    Image() = default;
    Image(u32 w, u32 h) : width(w), height(h), rgba(size_t(w) * h * 4) {}
    u8* at(u32 x, u32 y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const u8* at(u32 x, u32 y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// The pixels of a surface whose bytes are B, G, R, A (Direct3D's A8R8G8B8 and X8R8G8B8), rows pitch
// bytes apart; with ignore_alpha (X8R8G8B8), alpha is 255.
Image image_from_bgra(const u8* bytes, u32 width, u32 height, u32 pitch, bool ignore_alpha);
// Depth values 0 to 1 as grey (depth * 255, rounded) with alpha 255.
Image image_from_depth(const float* depth, u32 width, u32 height);

// False when the file cannot be read or decoded.
bool load_png(const std::string& path, Image& out);
bool write_png(const std::string& path, const Image& image);

// Passes when the image has the expected PNG's size and every channel of every pixel is within
// tolerance of it. Otherwise writes <name>-actual.png and <name>-diff.png (differing pixels magenta, the
// others the expected image dimmed) into the working directory, the test's temporary folder, and the
// failure names them with the first differing pixel and the count of differing ones. With outlier_fraction, up
// to that share of the pixels may differ by more (the images of a rasteriser, whose edge pixels GL's sub-pixel
// rounding may decide otherwise); the expected file may be a PNG or a PPM.
testing::AssertionResult matches_png(const Image& actual, const std::string& expected_png, const std::string& name,
                                     int tolerance = 2, double outlier_fraction = 0.0);

// Runs a shell command; false (with its exit status in the test's output) when it fails.
bool run_command(const std::string& command);

} // namespace test
