// What the visual-representation tests share: the package the writers make (the skeleton "skel/hands" laid out
// field by field with the bones root, Hand, hand and arm; the multi-mesh "mm/hands" on it and the static mesh
// "sm/tri" from a one-triangle glTF model written here; the mono buffer "snd/mono" and the stereo buffers
// "snd/stereo", "snd/a", "snd/b" and "snd/c" from WAV files laid out here), particle classes registered with a
// subclass "default" read through the package file system, the clip "clip/raise", and channel sets in their text
// form.
#pragma once

#include "Core/io/io_FileSystemArchive.h"
#include "Core/str/StringUtil.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "tools/animation_clip_writer.h"
#include "tools/audio_buffer_writer.h"
#include "tools/multimesh_writer.h"
#include "tools/package_builder.h"
#include "tools/skeleton_writer.h"
#include "tools/staticmesh_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace rep_test {

inline std::array<f32, 16> translation_rows(f32 x, f32 y, f32 z) {
    return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

// root at the origin; Hand at (1, 0, 0), hand at (-1, 0, 0) and arm at (0, 2, 0), all under root.
inline std::vector<u8> hands_skeleton() {
    tp25::SkeletonSource s;
    s.names = {"root", "Hand", "hand", "arm"};
    const f32 at[4][3] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 2, 0}};
    for (u32 i = 0; i < 4; ++i) {
        tp25::SkeletonSource::Bone b;
        b.name = b.label = i;
        b.parent = i == 0 ? -1 : 0;
        b.bind = translation_rows(at[i][0], at[i][1], at[i][2]);
        b.inv_bind = translation_rows(-at[i][0], -at[i][1], -at[i][2]);
        s.bones.push_back(b);
    }
    std::vector<u8> payload;
    tp25::skeleton_payload(s, payload);
    return payload;
}

// A 16-bit PCM WAV of n frames of silence, laid out from the RIFF rules.
inline std::vector<u8> wav(u16 channels, u32 frames) {
    const u32 rate = 22050, data = frames * channels * 2;
    std::vector<u8> out;
    auto u32le = [&](u32 v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(u8(v >> (8 * i)));
    };
    auto u16le = [&](u16 v) {
        out.push_back(u8(v));
        out.push_back(u8(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(u8(t[i]));
    };
    tag("RIFF");
    u32le(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32le(16);
    u16le(1);
    u16le(channels);
    u32le(rate);
    u32le(rate * channels * 2);
    u16le(u16(channels * 2));
    u16le(16);
    tag("data");
    u32le(data);
    out.resize(out.size() + data, 0);
    return out;
}

// One triangle in a node "body" with the material "plain", the skeleton "skel/hands" named; the model and its
// buffer are written into the folder as "hands.gltf" and "tri.bin".
inline std::vector<u8> hands_mesh(const std::string& folder) {
    const f32 tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::ofstream(folder + "/tri.bin", std::ios::binary).write(reinterpret_cast<const char*>(tri), sizeof(tri));
    tp25::MultiMeshSource source;
    source.model = folder + "/hands.gltf";
    std::ofstream(source.model, std::ios::binary) << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
        "nodes":[{"name":"body","mesh":0}],
        "meshes":[{"name":"body_mesh","primitives":[{"attributes":{"POSITION":0},"material":0}]}],
        "materials":[{"name":"plain"}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
        "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
        "buffers":[{"byteLength":36,"uri":"tri.bin"}]})";
    source.skeleton = "skel/hands";
    std::vector<u8> payload;
    std::string error;
    EXPECT_TRUE(tp25::multimesh_payload(source, payload, error)) << error;
    return payload;
}

// The package of the skeleton, the meshes and the sounds, its model files written into the folder.
inline tp25::Package hands_package(const std::string& folder) {
    tp25::Package package;
    package.add("MeshSkeleton", "skel/hands", MeshSkeleton::Version, hands_skeleton());
    package.add("MultiMesh2", "mm/hands", VisualMultiMesh::Version, hands_mesh(folder));
    std::vector<u8> tri;
    std::string tri_error;
    EXPECT_TRUE(tp25::staticmesh_payload({folder + "/hands.gltf", "", 10000.0f}, tri, tri_error)) << tri_error;
    package.add("StaticMesh2", "sm/tri", VisualStaticMesh::Version, tri);
    for (const auto& [name, channels] :
         {std::pair<const char*, u16>{"snd/mono", 1}, {"snd/stereo", 2}, {"snd/a", 2}, {"snd/b", 2}, {"snd/c", 2}}) {
        std::vector<u8> payload;
        std::string error;
        EXPECT_TRUE(tp25::audio_buffer_payload(wav(channels, 2205), payload, error)) << error;
        package.add("AudioBuffer", name, tp25::AudioBufferVersion, payload);
    }
    return package;
}

// The particle class of that name with the subclass "default" of at most 16 particles and an omni emitter of rate
// 10, its configuration "<name>.tc" written into the folder and read through the package file system. A class or
// subclass registered earlier in the process stays as it is.
inline void register_particle_class(const char* name, ps_Manager::Creator creator, const std::string& folder) {
    ps_Manager* manager = ps_Manager::Instance();
    manager->register_class(creator, name);
    if (manager->find_subclass(StringUtil::hash(name), StringUtil::hash("default")))
        return;
    const std::string config = std::string(name) + ".tc";
    std::ofstream(folder + "/" + config, std::ios::binary)
        << "particle_system {\n    max_particle_count = 16\n    omni_emitter { rate = 10 }\n}\n";
    ArchiveFS files;
    files.bind("", folder.c_str(), ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, &files);
    manager->register_subclass(name, "default", config.c_str());
    FileSystem::set_slot(3, previous);
}

// A clip of one node over 1 s (quaternion layout, no motive node): its "position" keyed linearly from `from` to `to`,
// its "rotation" the quaternion (x, y, z, w) `turn` at both ends.
inline tp25::ClipDescription one_node_clip(const std::string& node, std::array<f32, 3> from, std::array<f32, 3> to,
                                           std::array<f32, 4> turn) {
    tp25::ClipDescription clip;
    clip.layout = 2;
    tp25::ClipNode part;
    part.name = node;
    tp25::ClipChannel position;
    position.name = "position";
    position.data_type = 3;
    position.keys = {{3, 0.0f, {from[0], from[1], from[2], 0}}, {3, 1.0f, {to[0], to[1], to[2], 0}}};
    tp25::ClipChannel rotation;
    rotation.name = "rotation";
    rotation.data_type = 4;
    rotation.keys = {{3, 0.0f, {turn[0], turn[1], turn[2], turn[3]}}, {3, 1.0f, {turn[0], turn[1], turn[2], turn[3]}}};
    part.channels = {position, rotation};
    clip.nodes = {part};
    return clip;
}

// The clip "clip/raise" (quaternion layout): it moves "arm" from (0, 2, 0) to (0, 4, 0) over 1 s, unturned.
inline std::vector<u8> raise_clip() {
    return tp25::clip_payload(one_node_clip("arm", {0, 2, 0}, {0, 4, 0}, {0, 0, 0, 1}));
}

// One channel of the text form: a float1 with linear keys, or an int1 of steps.
inline std::string channel(const std::string& name, const std::vector<std::pair<f32, f32>>& keys, bool steps = false) {
    std::string text = "    channel { name = \"" + name + "\" data_type = \"" + (steps ? "int1" : "float1") +
                       "\" interp_type = \"" + (steps ? "step" : "linear") + "\"\n";
    for (const auto& [time, value] : keys)
        text += "        key { type = \"" + std::string(steps ? "step" : "linear") +
                "\" time = " + std::to_string(time) + " val_0 = " + std::to_string(value) + " }\n";
    return text + "    }\n";
}
inline std::string channel_set(const std::string& channels) {
    return "channel_set {\n" + channels + "}\n";
}

} // namespace rep_test
