// What the writers of Wavefront OBJ meshes share: the "v" and "f" lines read into vertices and triangle
// fans. A corner "i", "i/t", "i//n" or "i/t/n" gives i, counted from 1, negative counting back from the
// last vertex read.
#pragma once

#include "Core/base/Types.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace obj_source {

inline bool parse_float(const std::string& text, f32& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtof(text.c_str(), &end);
    return end && *end == '\0' && errno == 0;
}

// A face corner's vertex index, 0-based; false when it is not an index of the count vertices read.
inline bool parse_corner(const std::string& corner, size_t count, u32& index) {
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

// The rest of a "v" line appended to vertices; false with the reason (after where) in error.
inline bool read_vertex(std::istringstream& fields, const std::string& where, std::vector<f32>& vertices,
                        std::string& error) {
    std::string x, y, z;
    f32 xyz[3];
    fields >> x >> y >> z;
    if (!parse_float(x, xyz[0]) || !parse_float(y, xyz[1]) || !parse_float(z, xyz[2])) {
        error = where + "a vertex needs three numbers";
        return false;
    }
    vertices.insert(vertices.end(), xyz, xyz + 3);
    return true;
}

// The rest of an "f" line appended to triangles as the fan (1, k, k + 1) of its corners; returns the
// number of triangles added, or -1 with the reason (after where) in error.
inline int read_face(std::istringstream& fields, const std::string& where, size_t vertex_count,
                     std::vector<u32>& triangles, std::string& error) {
    std::vector<u32> corners;
    for (std::string corner; fields >> corner;) {
        u32 index = 0;
        if (!parse_corner(corner, vertex_count, index)) {
            error =
                where + "\"" + corner + "\" is not one of the " + std::to_string(vertex_count) + " vertices before it";
            return -1;
        }
        corners.push_back(index);
    }
    if (corners.size() < 3) {
        error = where + "a face needs at least three corners";
        return -1;
    }
    for (size_t k = 1; k + 1 < corners.size(); ++k)
        triangles.insert(triangles.end(), {corners[0], corners[k], corners[k + 1]});
    return int(corners.size() - 2);
}

} // namespace obj_source
