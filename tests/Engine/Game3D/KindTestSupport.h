// What the tests of the item and pawn kinds share: a world harness whose kind tables start empty, with the actor tags
// "loot" and "heavy" and the enumerations the application registers, descriptions read from text through the class
// registry, the demo packages (the hero's body and the demo level's rock) read into the cache, a multi-mesh of two
// skins whose names differ in case only, and the expected prototype-table order from kind_ref.py.
#pragma once

#include "Core/app/ValueAnimation.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game3D/Kinds/g_Item.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "tools/multimesh_writer.h"

#include "ConfigTestSupport.h"
#include "ReferenceScript.h"
#include "WorldHarness.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kind_test {

// The action files of a data folder ("config/action/*.tc"), one action each: what loading them all reads.
inline u32 action_files(const std::string& data) {
    u32 n = 0;
    for (const auto& item : std::filesystem::directory_iterator(data + "/config/action"))
        n += item.path().extension() == ".tc" ? 1u : 0u;
    return n;
}

// The subclass names of kind_ref.py's "order" with their hashes, in the table's order.
inline std::vector<std::pair<std::string, u32>> reference_order() {
    std::vector<std::pair<std::string, u32>> out;
    std::istringstream in(test::script_sections(TARVOS_KIND_REF_SCRIPT)["order"]);
    std::string name, hex;
    while (in >> name >> hex)
        out.emplace_back(name, u32(std::stoul(hex, nullptr, 16)));
    return out;
}

class KindHarness : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        game3d::Item::actor_class().prototypes().clear();
        game3d::Pawn::actor_class().prototypes().clear();
        const auto tags = test::parse("tag-list { tag { name = \"loot\" } tag { name = \"heavy\" } }");
        game3d::Actor::register_tags(tags->get_node("/tag-list"));
        // The enumerations the application registers at its start.
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        log.clear();
    }

    // The description text's "/actor" block through the class registry (prototype and initial variables).
    bool describe(const std::string& text) {
        const std::unique_ptr<DataTree> tree = test::parse(text);
        return game3d::Actor::add_prototype(tree->get_node("/actor"));
    }
    bool redescribe(const std::string& text) {
        const std::unique_ptr<DataTree> tree = test::parse(text);
        return game3d::Actor::reload_prototype(tree->get_node("/actor"));
    }
    game3d::Actor* spawn(const char* cls, const char* subclass, const Matrix4& world = Matrix4(),
                         const char* behaviour = nullptr) {
        game3d::Actor::CreateDesc desc = game3d::Actor::CreateDesc::make(cls, subclass, world, nullptr);
        desc.behaviour = behaviour;
        return game3d::Actor::create(&desc);
    }

    // The multi-mesh "mm/cased": one triangle, the default skin "Gold", then "silver" and "gold".
    void load_cased_mesh() {
        const f32 tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        std::ofstream(root + "/tri.bin", std::ios::binary).write(reinterpret_cast<const char*>(tri), sizeof(tri));
        tp25::MultiMeshSource source;
        source.model = file("cased.gltf", R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
            "nodes":[{"name":"body","mesh":0}],
            "meshes":[{"name":"body_mesh","primitives":[{"attributes":{"POSITION":0},"material":0}]}],
            "materials":[{"name":"plain"}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}],
            "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36}],
            "buffers":[{"byteLength":36,"uri":"tri.bin"}]})");
        source.skin_name = "Gold";
        const std::unique_ptr<DataTree> skins =
            test::parse("MultiMesh2 { skin { name = \"silver\" } skin { name = \"gold\" } }");
        source.description = skins.get();
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(tp25::multimesh_payload(source, payload, error)) << error;
        tp25::Package package;
        package.add("MultiMesh2", "mm/cased", VisualMultiMesh::Version, payload);
        ASSERT_TRUE(load_package("cased", package));
    }
};

} // namespace kind_test
