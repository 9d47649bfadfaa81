// fontbake: bakes fonts into a package of glyph pages ("Texture") and one font list ("Font10").
// Usage: fontbake [-p page size] output.tp25 list font:pixels[+stroke]:ranges:file...
//   list    the list's name; each font is found as list.font
//   stroke  an outline of that many pixels round each glyph (tools/font_baker.h)
//   ranges  character codes, "32-126,160-255"
//   file    a font file FreeType opens (TrueType, PCF, ...); the rest of the argument
//        fontbake -c WxH[+top] output.dds pixels:file
//   the fixed-cell mode: the codes 33 to 126 in W x H cells, 12 to a row, on a 128 x 128 texture written as a
//   DDS file (tools/font_baker.h), each glyph's box top rows below its cell's top
#include "tools/font_baker.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: fontbake [-p page size] output.tp25 list font:pixels[+stroke]:ranges:file...\n"
                         "       fontbake -c WxH[+top] output.dds pixels:file\n");
    return 2;
}

bool parse_font(const std::string& arg, tp25::FontSpec& spec) {
    const size_t a = arg.find(':'), b = arg.find(':', a + 1), c = arg.find(':', b + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos || a == 0 || c + 1 >= arg.size())
        return false;
    spec.name = arg.substr(0, a);
    std::string pixels = arg.substr(a + 1, b - a - 1);
    const size_t plus = pixels.find('+');
    if (plus != std::string::npos) {
        const std::string stroke = pixels.substr(plus + 1);
        char* end = nullptr;
        const unsigned long width = std::strtoul(stroke.c_str(), &end, 10);
        if (stroke.empty() || *end != 0 || stroke[0] == '-' || width == 0 || width > 64)
            return false;
        spec.stroke = u32(width);
        pixels.resize(plus);
    }
    char* end = nullptr;
    const unsigned long size = std::strtoul(pixels.c_str(), &end, 10);
    if (pixels.empty() || *end != 0 || pixels[0] == '-' || size == 0 || size > 1024)
        return false;
    spec.pixel_size = u32(size);
    spec.file = arg.substr(c + 1);
    return tp25::parse_ranges(arg.substr(b + 1, c - b - 1), spec.ranges);
}

bool parse_number(const std::string& text, u32& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || value > 1024 || text[0] == '-')
        return false;
    out = u32(value);
    return true;
}

int fixed_cells(const std::string& cells, const std::string& output, const std::string& font) {
    tp25::FixedCellOptions options;
    const size_t x = cells.find('x'), plus = cells.find('+'), colon = font.find(':');
    const std::string height = cells.substr(x + 1, plus == std::string::npos ? std::string::npos : plus - x - 1);
    if (x == std::string::npos || !parse_number(cells.substr(0, x), options.cell_width) ||
        !parse_number(height, options.cell_height) ||
        (plus != std::string::npos && !parse_number(cells.substr(plus + 1), options.glyph_top)) ||
        colon == std::string::npos || !parse_number(font.substr(0, colon), options.pixel_size) ||
        colon + 1 >= font.size())
        return usage();
    options.file = font.substr(colon + 1);
    tp25::GlyphPage page;
    std::string error;
    if (!tp25::bake_fixed_cells(options, page, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 1;
    }
    const std::vector<u8> dds = tp25::page_dds(page);
    std::FILE* file = std::fopen(output.c_str(), "wb");
    bool written = file && std::fwrite(dds.data(), 1, dds.size(), file) == dds.size();
    if (file)
        written = std::fclose(file) == 0 && written;
    if (!written) {
        std::remove(output.c_str());
        std::fprintf(stderr, "fontbake: cannot write \"%s\"\n", output.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "-c")
        return argc == 5 ? fixed_cells(argv[2], argv[3], argv[4]) : usage();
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
            std::fprintf(stderr, "fontbake: \"%s\" is not font:pixels[+stroke]:ranges:file\n", argv[i]);
            return 2;
        }
        options.fonts.push_back(spec);
    }
    tp25::BakedFontList baked;
    std::string error;
    tp25::Package package;
    package.stamp_now();
    if (!tp25::bake_fonts(options, baked, error) || !tp25::add_baked_fonts(baked, options.list, package, error) ||
        !tp25::write_file(package, output, error)) {
        std::fprintf(stderr, "fontbake: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
