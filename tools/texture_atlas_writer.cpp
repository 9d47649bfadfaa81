#include "tools/texture_atlas_writer.h"

#include "tools/package_builder.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace tp25 {

namespace {

constexpr u32 MaxNames = 65535;

struct Image {
    u32 name, page;
    f32 corners[4];
    bool rotated;
};

std::string at_line(u32 line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

bool read_u32(const std::string& text, u32& value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = u32(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

// A finite decimal number, rounded to f32 from its double value.
bool read_coordinate(const std::string& text, f32& value) {
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !std::isfinite(d) || std::fabs(d) > 3.0e38)
        return false;
    value = f32(d);
    return true;
}

class Names {
public:
    // The index of the name, added when new; -1 when the table is full.
    i64 index_of(const std::string& name) {
        if (auto found = _index.find(name); found != _index.end())
            return found->second;
        if (_names.size() == MaxNames)
            return -1;
        _index.emplace(name, u32(_names.size()));
        _names.push_back(name);
        return i64(_names.size() - 1);
    }
    void write(std::vector<u8>& out) const {
        u32 bytes = 0;
        for (const std::string& name : _names)
            bytes += u32((name.size() + 4) & ~size_t(3));
        put32(out, bytes);
        put32(out, u32(_names.size()));
        for (const std::string& name : _names) {
            out.insert(out.end(), name.begin(), name.end());
            out.insert(out.end(), ((name.size() + 4) & ~size_t(3)) - name.size(), 0);
        }
    }

private:
    std::vector<std::string> _names;
    std::map<std::string, u32> _index;
};

} // namespace

bool texture_atlas_payload(const std::string& source, std::vector<u8>& payload, std::string& error) {
    error.clear();
    Names names;
    std::vector<u32> pages;
    std::vector<Image> images;
    std::vector<u32> image_lines;
    std::map<std::string, u32> image_names;
    std::istringstream lines(source);
    std::string code;
    for (u32 number = 1; std::getline(lines, code); ++number) {
        if (const size_t comment = code.find("//"); comment != std::string::npos)
            code.erase(comment);
        std::istringstream words(code);
        std::vector<std::string> f;
        for (std::string word; words >> word;)
            f.push_back(word);
        if (f.empty())
            continue;
        if (f[0] == "page") {
            if (f.size() != 2) {
                error = at_line(number, "expected \"page <texture name>\"");
                return false;
            }
            const i64 name = names.index_of(f[1]);
            if (name < 0) {
                error = at_line(number, "more than 65535 names");
                return false;
            }
            pages.push_back(u32(name));
            continue;
        }
        if (f[0] != "image") {
            error = at_line(number, "unknown entry \"" + f[0] + "\" (page, image)");
            return false;
        }
        if (f.size() != 7 && f.size() != 8) {
            error = at_line(number, "expected \"image <name> <page> <first u> <first v> <second u> <second v> "
                                    "[rotated]\"");
            return false;
        }
        Image image = {};
        if (!read_u32(f[2], image.page)) {
            error = at_line(number, "page \"" + f[2] + "\": a page number");
            return false;
        }
        for (u32 i = 0; i < 4; ++i)
            if (!read_coordinate(f[3 + i], image.corners[i])) {
                error = at_line(number, "coordinate \"" + f[3 + i] + "\": a finite number");
                return false;
            }
        if (f.size() == 8 && f[7] != "rotated") {
            error = at_line(number, "\"" + f[7] + "\": only \"rotated\" may follow the coordinates");
            return false;
        }
        image.rotated = f.size() == 8;
        if (auto [at, fresh] = image_names.emplace(f[1], number); !fresh) {
            error = at_line(number, "image \"" + f[1] + "\" listed before, on line " + std::to_string(at->second));
            return false;
        }
        const i64 name = names.index_of(f[1]);
        if (name < 0) {
            error = at_line(number, "more than 65535 names");
            return false;
        }
        image.name = u32(name);
        images.push_back(image);
        image_lines.push_back(number);
    }
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].page >= pages.size()) {
            error = at_line(image_lines[i], "page " + std::to_string(images[i].page) + " of " +
                                                std::to_string(pages.size()) + " pages");
            return false;
        }

    std::vector<u8> out = {'I', 'M', 'G', 'S'};
    names.write(out);
    put32(out, u32(pages.size()));
    for (u32 page : pages)
        put32(out, page);
    put32(out, u32(images.size()));
    for (const Image& image : images) {
        put32(out, image.name);
        put32(out, image.page);
        for (f32 c : image.corners)
            put_f32(out, c);
        put32(out, image.rotated ? 1 : 0);
    }
    payload = std::move(out);
    return true;
}

namespace {

bool write_atlas(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return texture_atlas_payload(std::string(source.begin(), source.end()), payload, error);
}

} // namespace

void register_texture_atlas_writer() {
    register_writer("TextureAtlas", TextureAtlasVersion, write_atlas);
}

} // namespace tp25
