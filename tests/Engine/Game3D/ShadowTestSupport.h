// What the dynamic-shadow tests share: a closed box multi-mesh "mm/box" (no skeleton) from a glTF model written here,
// spanning x in [0.25, 1.75], y in [0, 1], z in [0.25, 1] of its node, and a representation of it with the shadow
// on (black, opacity 1, size 4, a 64 x 64 texture, thickness 1), placed on a node at the test's position.
#pragma once

#include "Core/app/ValueAnimation.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "tools/multimesh_writer.h"
#include "tools/package_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace shadow_test {

constexpr f32 BoxX0 = 0.25f, BoxX1 = 1.75f, BoxZ0 = 0.25f, BoxZ1 = 1.0f;

// The box's 12 triangles, wound outwards in the left-handed frame, as 36 unshared corners.
inline std::vector<f32> box_corners() {
    const f32 x[2] = {BoxX0, BoxX1}, y[2] = {0.0f, 1.0f}, z[2] = {BoxZ0, BoxZ1};
    auto p = [&](int i, int j, int k) { return std::vector<f32>{x[i], y[j], z[k]}; };
    const int quads[6][4][3] = {
        {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}},
        {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
        {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}};
    std::vector<f32> out;
    for (const auto& q : quads)
        for (int corner : {0, 1, 2, 0, 2, 3}) {
            const std::vector<f32> v = p(q[corner][0], q[corner][1], q[corner][2]);
            out.insert(out.end(), v.begin(), v.end());
        }
    return out;
}

// The "MultiMesh2" payload of the box, its model files written into the working folder. glTF's right-handed z is the
// engine's -z (tools/gltf_reader.h): the model holds the box mirrored in z so that the engine sees the extent above.
inline bool box_mesh(std::vector<u8>& payload) {
    std::vector<f32> corners = box_corners();
    for (size_t i = 2; i < corners.size(); i += 3)
        corners[i] = -corners[i];
    std::ofstream("box.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(corners.data()), std::streamsize(corners.size() * sizeof(f32)));
    const std::string bytes = std::to_string(corners.size() * sizeof(f32));
    std::ofstream("box.gltf") << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
        "nodes":[{"name":"body","mesh":0}],
        "meshes":[{"name":"body_mesh","primitives":[{"attributes":{"POSITION":0},"material":0}]}],
        "materials":[{"name":"plain"}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":36,"type":"VEC3","min":[0.25,0,-1],"max":[1.75,1,-0.25]}],
        "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)"
                              << bytes << R"(}],
        "buffers":[{"byteLength":)"
                              << bytes << R"(,"uri":"box.bin"}]})";
    tp25::MultiMeshSource source;
    source.model = "box.gltf";
    std::string error;
    const bool ok = tp25::multimesh_payload(source, payload, error);
    EXPECT_TRUE(ok) << error;
    return ok;
}

// The descriptor's enumerations, as the application registers them at its start.
inline void register_enums() {
    game3d::VisualRepresentation::register_enums();
    MaterialEnums::register_enums();
    ValueAnimation::register_types();
}

inline void shadowed_box(game3d::VisualRepresentation::Descriptor& desc) {
    game3d::VisualRepresentation::Descriptor::set_defaults(desc);
    desc.part.set_count(1);
    desc.part[0].type.assign("MultiMesh");
    desc.part[0].rc_name.assign("mm/box");
    desc.dynamic_shadow.is_enabled = true;
    desc.dynamic_shadow.color = 0xFF000000u;
    desc.dynamic_shadow.opacity = 1.0f;
    desc.dynamic_shadow.decal_size = 4.0f;
    desc.dynamic_shadow.decal_texture_size = 64;
    desc.dynamic_shadow.thickness = 1.0f;
}

} // namespace shadow_test
