#include "ImageTestSupport.h"

#include "TestSupport.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace test {

Image image_from_bgra(const u8* bytes, u32 width, u32 height, u32 pitch, bool ignore_alpha) {
    Image image(width, height);
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            const u8* p = bytes + size_t(y) * pitch + size_t(x) * 4;
            u8* q = image.at(x, y);
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = ignore_alpha ? 255 : p[3];
        }
    return image;
}

Image image_from_depth(const float* depth, u32 width, u32 height) {
    Image image(width, height);
    for (u32 i = 0; i < width * height; ++i) {
        const float d = depth[i] < 0.0f ? 0.0f : depth[i] > 1.0f ? 1.0f : depth[i];
        const u8 grey = u8(std::lround(d * 255.0f));
        u8* q = &image.rgba[size_t(i) * 4];
        q[0] = q[1] = q[2] = grey;
        q[3] = 255;
    }
    return image;
}

bool load_png(const std::string& path, Image& out) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels)
        return false;
    out = Image(u32(w), u32(h));
    std::memcpy(out.rgba.data(), pixels, out.rgba.size());
    stbi_image_free(pixels);
    return true;
}

bool write_png(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), int(image.width), int(image.height), 4, image.rgba.data(),
                          int(image.width * 4)) != 0;
}

testing::AssertionResult matches_png(const Image& actual, const std::string& expected_png, const std::string& name,
                                     int tolerance, double outlier_fraction) {
    Image expected;
    if (!load_png(expected_png, expected))
        return testing::AssertionFailure() << "the expected image " << expected_png << " cannot be read";
    const std::string actual_path = cwd() + "/" + name + "-actual.png";
    if (actual.width != expected.width || actual.height != expected.height) {
        write_png(actual_path, actual);
        return testing::AssertionFailure()
               << name << ": " << actual.width << "x" << actual.height << " against " << expected.width << "x"
               << expected.height << " expected (" << expected_png << "); actual image: " << actual_path;
    }
    Image diff(actual.width, actual.height);
    u32 differing = 0, first_x = 0, first_y = 0;
    int worst = 0;
    for (u32 y = 0; y < actual.height; ++y)
        for (u32 x = 0; x < actual.width; ++x) {
            const u8* a = actual.at(x, y);
            const u8* e = expected.at(x, y);
            int largest = 0;
            for (int c = 0; c < 4; ++c)
                largest = std::max(largest, std::abs(int(a[c]) - int(e[c])));
            u8* d = diff.at(x, y);
            if (largest > tolerance) {
                if (differing++ == 0)
                    first_x = x, first_y = y;
                worst = std::max(worst, largest);
                d[0] = 255, d[1] = 0, d[2] = 255, d[3] = 255;
            } else {
                d[0] = e[0] / 3, d[1] = e[1] / 3, d[2] = e[2] / 3, d[3] = 255;
            }
        }
    const u32 allowed = u32(outlier_fraction * double(actual.width) * double(actual.height));
    if (differing <= allowed)
        return testing::AssertionSuccess();
    const std::string diff_path = cwd() + "/" + name + "-diff.png";
    write_png(actual_path, actual);
    write_png(diff_path, diff);
    const u8* a = actual.at(first_x, first_y);
    const u8* e = expected.at(first_x, first_y);
    char first[160];
    std::snprintf(first, sizeof(first), "first at (%u, %u): %u,%u,%u,%u against %u,%u,%u,%u", first_x, first_y, a[0],
                  a[1], a[2], a[3], e[0], e[1], e[2], e[3]);
    return testing::AssertionFailure() << name << ": " << differing << " pixels (of " << allowed
                                       << " allowed) differ by more than " << tolerance << " (up to " << worst << "), "
                                       << first << "; expected " << expected_png << ", actual " << actual_path
                                       << ", diff " << diff_path;
}

bool run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == 0)
        return true;
    std::fprintf(stderr, "command failed (status %d): %s\n", status, command.c_str());
    return false;
}

} // namespace test
