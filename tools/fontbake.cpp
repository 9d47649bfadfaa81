// fontbake: bakes fonts into a package of glyph pages ("Texture") and one font list ("Font10").
// Usage: fontbake [-p page size] output.tp25 list font:pixels:ranges:file...
//   list    the list's name; each font is found as list.font
//   ranges  character codes, "32-126,160-255"
//   file    a font file FreeType opens (TrueType, PCF, ...); the rest of the argument
#include "tools/font_baker.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: fontbake [-p page size] output.tp25 list font:pixels:ranges:file...\n");
    return 2;
}

bool parse_font(const std::string& arg, tp25::FontSpec& spec) {
    const size_t a = arg.find(':'), b = arg.find(':', a + 1), c = arg.find(':', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos || a == 0 || c + 1 >= arg.size())
        return false;
    spec.name = arg.substr(0, a);
    const std::string pixels = arg.substr(a + 1, b - a - 1);
    char* end = nullptr;
    const unsigned long size = std::strtoul(pixels.c_str(), &end, 10);
    if (pixels.empty() || *end != 0 || size == 0 || size > 1024)
        return false;
    spec.pixel_size = u32(size);
    spec.file = arg.substr(c + 1);
    return tp25::parse_ranges(arg.substr(b + 1, c - b - 1), spec.ranges);
}

} // namespace

int main(int argc, char** argv) {
    tp25::FontBakeOptions options;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "-p") {
        char* end = nullptr;
        options.page_size = u32(std::strtoul(argv[i + 1], &end, 10));
        if (*end != 0)
            return usage();
        i += 2;
    }
    if (argc - i < 3)
        return usage();
    const std::string output = argv[i++];
    options.list = argv[i++];
    for (; i < argc; ++i) {
        tp25::FontSpec spec;
        if (!parse_font(argv[i], spec)) {
            std::fprintf(stderr, "fontbake: \"%s\" is not font:pixels:ranges:file\n", argv[i]);
            return 2;
        }
        options.fonts.push_back(spec);
    }
    tp25::BakedFontList baked;
    std::string error;
    tp25::Package package;
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_r(&now, &local)) {
        package.year = u16(local.tm_year + 1900);
        package.month = u8(local.tm_mon + 1), package.day = u8(local.tm_mday);
        package.hour = u8(local.tm_hour), package.minute = u8(local.tm_min);
    }
    if (!tp25::bake_fonts(options, baked, error) || !tp25::add_baked_fonts(baked, options.list, package, error) ||
        !tp25::write_file(package, output, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
