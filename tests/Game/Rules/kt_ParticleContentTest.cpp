// The program's particle content on the world harness: with the game's preset table registered, the world
// configuration loads the decorations quietly; every variant file of config/particles has its gallery decoration,
// which plays that variant; the coins and the gold cup sparkle, Forest Path's end glows, and the footstep effects
// raise their puffs.
#include "Core/app/ValueAnimation.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/str/StringUtil.h"
#include "Engine/Camera/CameraTestEnums.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_Decoration.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Game/Particles/kt_ParticlePreset.h"
#include "Engine/Game3D/WorldHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace particle_content_test {

using game3d::Actor;
using game3d::Decoration;
using game3d::Effect;
using game3d::VisualRepresentation;
using Lines = std::vector<std::string>;

// The preset variants the program ships, from the names of its variant files ("<Effect>--<variant>.tc").
struct Variant {
    std::string effect;
    std::string variant;
};

std::vector<Variant> shipped_variants() {
    std::vector<Variant> out;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles")) {
        const std::string name = entry.path().stem().string();
        const size_t dashes = name.find("--");
        if (dashes != std::string::npos)
            out.push_back({name.substr(0, dashes), name.substr(dashes + 2)});
    }
    std::sort(out.begin(), out.end(), [](const Variant& a, const Variant& b) {
        return a.effect + "/" + a.variant < b.effect + "/" + b.variant;
    });
    return out;
}

class ParticleContent : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        content = new ArchiveFS();
        content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        // The enumerations the application registers at its start.
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        camera_test::register_core_enums();
        // The game's start-up: the preset table reads its variant files from the program's folder.
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
        ktw1::ParticlePreset::register_all();
        ASSERT_EQ(chdir(here), 0);
        // The program's collision groups, as its application configuration names them.
        std::ifstream app(std::string(TARVOS_PROGRAM_DATA_DIR) + "/Kitewing01-app.tc");
        const std::string app_text((std::istreambuf_iterator<char>(app)), {});
        const auto app_tree = test::parse(app_text);
        PhysWorld::Instance()->configure(app_tree->get_node("/config/module/PhysWorld"));
        load_program_package("hero.tp25");
        load_program_package("demo-level.tp25");
        load_program_package("KT-FX.tp25");
        log.clear();
    }
    void TearDown() override {
        Effect::remove_all();
        Actor::kill_all();
        step();
        world->process_config(file("empty.tc", "game { }\n").c_str());
        FileSystem::set_slot(3, previous);
        delete content;
        ps_Manager::Instance()->release_pools();
        ps_Manager::destroy_instance();
        WorldHarness::TearDown();
    }
    Lines problems() {
        Lines out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The particle system of a representation's part named uid, or null.
    static const vfx::ParticleSystem* particles(const VisualRepresentation* rep, const char* uid) {
        if (!rep)
            return nullptr;
        for (u32 i = 0; i < rep->part_count(); ++i) {
            const VisualRepresentation::Part* part = rep->part(i);
            if (part->uid_hash == StringUtil::hash(uid) && part->type == i32(VisualRepresentation::partParticleSystem))
                return static_cast<const vfx::ParticleSystem*>(part->object);
        }
        return nullptr;
    }
    Decoration* spawn_decoration(const std::string& subclass, const Vector3& at) {
        Matrix4 m;
        m.set_column(3, at);
        Actor::CreateDesc desc = Actor::CreateDesc::make("Decoration", subclass.c_str(), m, nullptr);
        desc.behaviour = Actor::NoBehaviour;
        return static_cast<Decoration*>(Actor::create(&desc));
    }

    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
};

TEST_F(ParticleContent, EveryShippedVariantIsRegisteredAndItsDecorationsAndEffectsPlayIt) {
    ASSERT_TRUE(process_program_world_config());
    Effect::load_desc_files("config/effects/*.tc");
    EXPECT_EQ(problems(), Lines{});
    ps_Manager* manager = ps_Manager::Instance();

    // The gallery: one decoration "fx-<Effect>-<variant>" for every variant file, in the row of level-Test.
    const std::vector<Variant> variants = shipped_variants();
    ASSERT_EQ(variants.size(), 39u);
    struct Shown {
        std::string name;
        const vfx::ParticleSystem* system;
    };
    std::vector<Shown> shown;
    f32 x = -39.0f;
    for (const Variant& v : variants) {
        const std::string name = "fx-" + v.effect + "-" + v.variant;
        const std::string class_name = "ktw1'" + v.effect;
        EXPECT_NE(manager->find_subclass(StringUtil::hash(class_name.c_str()), StringUtil::hash(v.variant.c_str())),
                  nullptr)
            << class_name << "." << v.variant;
        Decoration* d = spawn_decoration(name, Vector3(x, 0, 6));
        x += 2.0f;
        ASSERT_NE(d, nullptr) << name;
        shown.push_back({name, particles(d->visual_representation(), "fx")});
        EXPECT_NE(shown.back().system, nullptr) << name;
    }

    // The treasures' sparkles and the glow of Forest Path's end.
    for (const char* name : {"CoinGold", "CoinSilver", "Treasure-CupGold"}) {
        Decoration* d = spawn_decoration(name, Vector3(0, 0.5f, -10));
        ASSERT_NE(d, nullptr) << name;
        shown.push_back({name, particles(d->visual_representation(), "sparkles")});
        EXPECT_NE(shown.back().system, nullptr) << name;
    }
    Decoration* end = spawn_decoration("level-end", Vector3(-10, 0, 30));
    ASSERT_NE(end, nullptr);
    shown.push_back({"level-end", particles(end->visual_representation(), "glow")});
    EXPECT_NE(shown.back().system, nullptr);

    // The footstep effects, each with its puff.
    for (const char* name : {"FootStep.default", "FootStep.grass", "FootStep.grass-dark"}) {
        Effect* e = Effect::spawn(name, Matrix4());
        ASSERT_NE(e, nullptr) << name;
        shown.push_back({name, particles(&e->representation(), "puff")});
        EXPECT_NE(shown.back().system, nullptr) << name;
    }

    // The flash of the hero's melee swing.
    Effect* flash = Effect::spawn("Hit.Melee", Matrix4());
    ASSERT_NE(flash, nullptr);
    shown.push_back({"Hit.Melee", particles(&flash->representation(), "flash")});
    EXPECT_NE(shown.back().system, nullptr);

    // Within its first second every system shows particles (a burst may be gone again by its end).
    std::vector<u32> most(shown.size(), 0u);
    for (int frame = 0; frame < 60; ++frame) {
        step();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].system)
                most[i] = std::max(most[i], shown[i].system->container().alive_count());
    }
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_GT(most[i], 0u) << shown[i].name;
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(ParticleContent, TreasuresAndCoinsKeepSparklingLongAfterTheirFirstStars) {
    ASSERT_TRUE(process_program_world_config());
    // Every sparkle variant on its gallery decoration, and the coins and the cup as the levels place them.
    std::vector<std::pair<std::string, std::string>> sparkles; // decoration, part
    for (const Variant& v : shipped_variants())
        if (v.effect == "TreasureSparkles")
            sparkles.push_back({"fx-TreasureSparkles-" + v.variant, "fx"});
    ASSERT_EQ(sparkles.size(), 6u);
    for (const char* name : {"CoinGold", "CoinSilver", "Treasure-CupGold"})
        sparkles.push_back({name, "sparkles"});
    std::vector<const vfx::ParticleSystem*> systems;
    f32 x = -8.0f;
    for (const auto& [name, part] : sparkles) {
        Decoration* d = spawn_decoration(name, Vector3(x, 0.5f, -10));
        x += 2.0f;
        ASSERT_NE(d, nullptr) << name;
        systems.push_back(particles(d->visual_representation(), part.c_str()));
        ASSERT_NE(systems.back(), nullptr) << name;
    }
    // A star lives at most 1.4 s: stars still alive in every frame from the third to the fifth second were
    // born long after the first ones.
    step(125);
    std::vector<u32> fewest(systems.size(), ~0u);
    for (int frame = 0; frame < 188; ++frame) {
        step();
        for (size_t i = 0; i < systems.size(); ++i)
            fewest[i] = std::min(fewest[i], systems[i]->container().alive_count());
    }
    for (size_t i = 0; i < systems.size(); ++i)
        EXPECT_GT(fewest[i], 0u) << sparkles[i].first;
    EXPECT_EQ(problems(), Lines{});
}

} // namespace particle_content_test
