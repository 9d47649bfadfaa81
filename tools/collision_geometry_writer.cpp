#include "tools/collision_geometry_writer.h"

#include "tools/package_builder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tp25 {

namespace {

void put_u32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

void put_f32(std::vector<u8>& out, f32 v) {
    u32 bits = 0;
    std::memcpy(&bits, &v, 4);
    put_u32(out, bits);
}

bool parse_float(const std::string& text, f32& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(text.c_str(), &end);
    return end && *end == '\0' && errno == 0;
}

// A face corner's vertex index, 0-based; false when it is not an index of the count vertices read.
bool parse_corner(const std::string& corner, size_t count, u32& index) {
    const std::string first = corner.substr(0, corner.find('/'));
    if (first.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(first.c_str(), &end, 10);
    if (!end || *end != '\0' || errno != 0 || value == 0)
        return false;
    const long long resolved = value > 0 ? value - 1 : static_cast<long long>(count) + value;
    if (resolved < 0 || resolved >= static_cast<long long>(count))
        return false;
    index = u32(resolved);
    return true;
}

bool write_obj(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return collision_geometry_payload(std::string(source.begin(), source.end()), payload, error);
}

} // namespace

bool collision_geometry_payload(const std::string& obj, std::vector<u8>& payload, std::string& error) {
    std::vector<f32> vertices;
    std::vector<u32> indices;
    std::istringstream lines(obj);
    std::string line;
    for (u32 number = 1; std::getline(lines, line); ++number) {
        std::istringstream fields(line);
        std::string keyword;
        fields >> keyword;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (keyword == "v") {
            std::string x, y, z;
            f32 xyz[3];
            fields >> x >> y >> z;
            if (!parse_float(x, xyz[0]) || !parse_float(y, xyz[1]) || !parse_float(z, xyz[2])) {
                error = where + "a vertex needs three numbers";
                return false;
            }
            vertices.insert(vertices.end(), xyz, xyz + 3);
        } else if (keyword == "f") {
            std::vector<u32> corners;
            for (std::string corner; fields >> corner;) {
                u32 index = 0;
                if (!parse_corner(corner, vertices.size() / 3, index)) {
                    error = where + "\"" + corner + "\" is not one of the " + std::to_string(vertices.size() / 3) +
                            " vertices before it";
                    return false;
                }
                corners.push_back(index);
            }
            if (corners.size() < 3) {
                error = where + "a face needs at least three corners";
                return false;
            }
            for (size_t k = 1; k + 1 < corners.size(); ++k)
                indices.insert(indices.end(), {corners[0], corners[k], corners[k + 1]});
        }
    }
    payload.clear();
    put_u32(payload, u32(vertices.size() / 3));
    for (f32 v : vertices)
        put_f32(payload, v);
    put_u32(payload, u32(indices.size()));
    for (u32 i : indices)
        put_u32(payload, i);
    return true;
}

void register_collision_geometry_writer() {
    register_writer("CollisionGeometry2", 1, write_obj);
}

} // namespace tp25
