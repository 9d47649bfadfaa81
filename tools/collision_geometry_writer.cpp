#include "tools/collision_geometry_writer.h"

#include "tools/obj_source.h"
#include "tools/package_builder.h"

#include <cstring>
#include <sstream>

namespace tp25 {

namespace {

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
            if (!obj_source::read_vertex(fields, where, vertices, error))
                return false;
        } else if (keyword == "f") {
            if (obj_source::read_face(fields, where, vertices.size() / 3, indices, error) < 0)
                return false;
        }
    }
    payload.clear();
    put32(payload, u32(vertices.size() / 3));
    for (f32 v : vertices)
        put_f32(payload, v);
    put32(payload, u32(indices.size()));
    for (u32 i : indices)
        put32(payload, i);
    return true;
}

void register_collision_geometry_writer() {
    register_writer("CollisionGeometry2", 1, write_obj);
}

} // namespace tp25
