// The preset table: the manager's log of a first and a second registration against preset_table_ref.py (the rows
// and Python's name hash), a variant whose file is missing or broken skipped alone, the pre-allocation notes, and
// every variant spawned by name, run, saved and loaded back equal; the classes that share Fire's class.
#include "Core/base/Log.h"
#include "Engine/Particles/ps_Manager.h"
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace preset_table_test {

using ktw1::ParticlePreset;

std::vector<std::string> ref_lines(const char* mode) {
    std::vector<std::string> out;
    const std::string command = std::string("/usr/bin/python3 '") + TARVOS_PRESET_TABLE_REF_SCRIPT + "' " + mode;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::string text;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        text.append(buffer, n);
    pclose(pipe);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line + "\n");
    return out;
}

// The texts of the log lines of one kind and channel ("note|vfx.ParticleSystem|").
std::vector<std::string> texts(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

// The table run from a folder holding "config/particles" (the program's data unless told), the manager gone after.
struct PresetTableTest : preset_test::PresetFixture {
    PresetTableTest() {
        Log::set_level(5); // the registration lines are debug messages
        char here[4096];
        if (getcwd(here, sizeof(here)))
            _previous = here;
        enter(TARVOS_PROGRAM_DATA_DIR);
    }
    ~PresetTableTest() override {
        if (ps_Manager::exists()) {
            ps_Manager::Instance()->release_pools();
            ps_Manager::destroy_instance();
        }
        if (!_previous.empty()) {
            EXPECT_EQ(chdir(_previous.c_str()), 0);
        }
        if (!_scratch.empty())
            std::system(("rm -rf '" + _scratch + "'").c_str());
    }
    void enter(const std::string& dir) { ASSERT_EQ(chdir(dir.c_str()), 0) << dir; }
    // A copy of the program's variant files to spoil.
    std::string scratch_copy() {
        char name[] = "/tmp/preset-table-XXXXXX";
        if (!mkdtemp(name))
            return {};
        _scratch = name;
        const std::string command = "mkdir -p '" + _scratch + "/config' && cp -R '" +
                                    std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles' '" + _scratch +
                                    "/config/'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return _scratch;
    }
    std::string _previous;
    std::string _scratch;
};

TEST_F(PresetTableTest, TheTableRegistersTheClassesAndVariantsInOrderAndASecondRunChangesNothing) {
    ParticlePreset::register_all();
    const std::vector<std::string> first = texts(log.lines(), "note|vfx.ParticleSystem|");
    EXPECT_EQ(first, ref_lines("register"));
    EXPECT_EQ(texts(log.lines(), "error|").size(), 0u);
    ps_Manager* manager = ps_Manager::Instance();
    EXPECT_EQ(manager->pool_count(), 24u);
    const std::vector<std::string> variants = ref_lines("variants");
    ASSERT_EQ(variants.size(), 39u);
    for (const std::string& row : variants) {
        std::istringstream in(row);
        std::string class_name, variant, file;
        in >> class_name >> variant >> file;
        const ps_Manager::Subclass* sub =
            manager->find_subclass(StringUtil::hash(class_name.c_str()), StringUtil::hash(variant.c_str()));
        ASSERT_NE(sub, nullptr) << row;
        EXPECT_STREQ(sub->path.text(), file.c_str());
    }

    log.clear();
    ParticlePreset::register_all();
    EXPECT_EQ(texts(log.lines(), "note|vfx.ParticleSystem|"), std::vector<std::string>{});
    EXPECT_EQ(texts(log.lines(), "error|ParticleSystem|"), ref_lines("again"));
    EXPECT_EQ(manager->pool_count(), 24u);
}

TEST_F(PresetTableTest, AMissingOrBrokenFileSkipsOnlyItsVariant) {
    const std::string dir = scratch_copy();
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(std::remove((dir + "/config/particles/FireBall--evil.tc").c_str()), 0);
    FILE* broken = std::fopen((dir + "/config/particles/MeleeHit--enemy-hit.tc").c_str(), "w");
    ASSERT_NE(broken, nullptr);
    std::fputs("particle_system { omni_emitter { rate = 1 } }\n}\n", broken);
    std::fclose(broken);
    enter(dir);

    ParticlePreset::register_all();
    std::vector<std::string> expected;
    for (const std::string& line : ref_lines("register"))
        if (line.find("FireBall--evil") == std::string::npos && line.find("MeleeHit--enemy-hit") == std::string::npos)
            expected.push_back(line);
    EXPECT_EQ(texts(log.lines(), "note|vfx.ParticleSystem|"), expected);
    const std::vector<std::string> errors = texts(log.lines(), "error|");
    const auto told = [&](const std::string& text) {
        return std::find_if(errors.begin(), errors.end(),
                            [&](const std::string& e) { return e.find(text) != std::string::npos; }) != errors.end();
    };
    EXPECT_TRUE(told("ParticleSystem|can't open config file \"config/particles/FireBall--evil.tc\"\n"));
    EXPECT_TRUE(told("MeleeHit--enemy-hit.tc")); // the parser's own message
    ps_Manager* manager = ps_Manager::Instance();
    const u32 fireball = StringUtil::hash("ktw1'FireBall"), melee = StringUtil::hash("ktw1'MeleeHit");
    EXPECT_EQ(manager->find_subclass(fireball, StringUtil::hash("evil")), nullptr);
    EXPECT_NE(manager->find_subclass(fireball, StringUtil::hash("breath")), nullptr);
    EXPECT_NE(manager->find_subclass(fireball, StringUtil::hash("default")), nullptr);
    EXPECT_EQ(manager->find_subclass(melee, StringUtil::hash("enemy-hit")), nullptr);
    EXPECT_NE(manager->find_subclass(melee, StringUtil::hash("player-hit")), nullptr);
}

TEST_F(PresetTableTest, PreallocationKeepsFiveHitSplashAndFireBallAndWarnsOfAnUnknownClass) {
    ParticlePreset::register_all();
    log.clear();
    ps_Manager* manager = ps_Manager::Instance();
    manager->preallocate("ktw1'HitSplash", 5);
    manager->preallocate("ktw1'FireBall", 5);
    manager->preallocate("ktw1'NoSuchEffect", 5);
    EXPECT_EQ(texts(log.lines(), "note|ParticleSystem|"), ref_lines("preallocate"));
    char unknown[80];
    std::snprintf(unknown, sizeof(unknown), "can't pre-allocate PS of unknown class [%08X]\n",
                  StringUtil::hash("ktw1'NoSuchEffect"));
    EXPECT_EQ(texts(log.lines(), "warning|ParticleSystem|"), std::vector<std::string>{unknown});
    for (const char* name : {"ktw1'HitSplash", "ktw1'FireBall"}) {
        EXPECT_EQ(manager->system_count(StringUtil::hash(name)), 5u) << name;
        EXPECT_EQ(manager->free_count(StringUtil::hash(name)), 5u) << name;
    }
}

// Every variant by name: spawned at a place, started, 60 steps of 1/60 s, saved, and the saved tree loaded into a
// fresh system of its class saves the same tree.
TEST_F(PresetTableTest, EveryVariantSpawnsRunsSavesAndLoadsBackEqual) {
    ParticlePreset::register_all();
    ps_Manager* manager = ps_Manager::Instance();
    Matrix4 at;
    at.set_column(3, Vector3(1, 2, 3));
    u32 with_particles = 0;
    for (const std::string& row : ref_lines("variants")) {
        std::istringstream in(row);
        std::string class_name, variant, file;
        in >> class_name >> variant >> file;
        vfx::ParticleSystem* s = manager->spawn(class_name.c_str(), variant.c_str(), at);
        ASSERT_NE(s, nullptr) << row;
        s->start();
        for (int i = 0; i < 60; ++i)
            s->update(1.0f / 60.0f);
        with_particles += s->container().alive_count() > 0 ? 1u : 0u;
        DataTree saved;
        s->save_config(saved);
        const ps_Manager::ClassPool* pool = manager->pool(StringUtil::hash(class_name.c_str()));
        ASSERT_NE(pool, nullptr);
        vfx::ParticleSystem* fresh = pool->creator();
        ASSERT_NE(fresh, nullptr);
        fresh->load_config(saved);
        DataTree again;
        fresh->save_config(again);
        EXPECT_EQ(preset_test::describe(again), preset_test::describe(saved)) << row;
        delete fresh;
    }
    // Every variant shows something within its first second.
    EXPECT_EQ(with_particles, 39u);
    EXPECT_EQ(texts(log.lines(), "error|ParticleSystem|"), std::vector<std::string>{});
    EXPECT_EQ(texts(log.lines(), "error|vfx.ParticleSystem|"), std::vector<std::string>{});
}

// HoleSpawnLight and MeleeHit are Fire systems, each of a final class of its own deleted through ps_Disposable.
TEST_F(PresetTableTest, HoleSpawnLightAndMeleeHitRunAsFireWithTheirOwnFiles) {
    ParticlePreset::register_all();
    ps_Manager* manager = ps_Manager::Instance();
    struct Case {
        const char* class_name;
        const char* variant;
    };
    for (const Case& c : {Case{"ktw1'HoleSpawnLight", "default"}, Case{"ktw1'MeleeHit", "player-hit"}}) {
        vfx::ParticleSystem* s = manager->spawn(c.class_name, c.variant, Matrix4());
        ASSERT_NE(s, nullptr) << c.class_name;
        EXPECT_NE(dynamic_cast<ktw1::FirePreset*>(s), nullptr) << c.class_name;
        EXPECT_EQ(dynamic_cast<ktw1::ps_PresetInstance<ktw1::FirePreset>*>(s), nullptr) << c.class_name;
        EXPECT_EQ(s->container().capacity() > 0, true);
        // The system's own file: what a Fire system loads from it, it saves.
        DataTree file, from_fire, own;
        preset_test::parse_variant(std::string(c.class_name + 5) + "--" + c.variant + ".tc", file);
        vfx::ParticleSystem* fire = ParticlePreset::create<ktw1::FirePreset>();
        fire->load_config(file);
        fire->save_config(from_fire);
        s->save_config(own);
        EXPECT_EQ(preset_test::describe(own), preset_test::describe(from_fire)) << c.class_name;
        delete fire;
    }
    vfx::ParticleSystem* light = ParticlePreset::create<ktw1::HoleSpawnLightPreset>();
    vfx::ParticleSystem* melee = ParticlePreset::create<ktw1::MeleeHitPreset>();
    ASSERT_NE(light, nullptr);
    ASSERT_NE(melee, nullptr);
    EXPECT_EQ(light->container().capacity(), 1024u);
    EXPECT_EQ(melee->container().capacity(), 1024u);
    delete dynamic_cast<ktw1::ps_Disposable*>(light);
    delete dynamic_cast<ktw1::ps_Disposable*>(melee);
}

} // namespace preset_table_test
