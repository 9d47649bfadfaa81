// The effects on the world harness: life times counted down by the frame times with the fraction of a
// millisecond carried, fade-out on billboards and 3D sounds, pooling per class, unknown classes, live reload of a
// class, the interaction list and the script table "Effect". Expected counts and values are worked out by hand
// from the documented rules (whole milliseconds off the remaining time, the summed frame time against the life).
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "tools/audio_buffer_writer.h"
#include "WorldHarness.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using game3d::Effect;
using namespace world_test;

namespace {

// A 16-bit PCM mono WAV of n frames of silence at 22050 Hz, laid out from the RIFF rules.
std::vector<u8> mono_wav(u32 frames) {
    const u32 data = frames * 2;
    std::vector<u8> out;
    auto le = [&](u32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(u8(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    tag("RIFF");
    le(36 + data, 4);
    tag("WAVE");
    tag("fmt ");
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(22050, 4);
    le(44100, 4);
    le(2, 2);
    le(16, 2);
    tag("data");
    le(data, 4);
    out.resize(out.size() + data, 0);
    return out;
}

class EffectTest : public WorldHarness {
protected:
    void TearDown() override {
        WorldHarness::TearDown();
        game3d::RepAni::reset_registry();
    }
    // Writes the descriptor file and loads it; its path.
    std::string load(const std::string& name, const std::string& text) {
        const std::string path = file(name, text);
        Effect::load_desc(path.c_str());
        return path;
    }
    static std::string billboard_class(const std::string& name, const std::string& life,
                                       const std::string& extra = "") {
        return "effect { class_name = \"" + name + "\" life_time = " + life + " " + extra +
               " representation { part { uid = \"flame\" type = Billboard } } }\n";
    }
    static Effect* at(const char* name) {
        Matrix4 m;
        return Effect::spawn(name, m);
    }
};

TEST_F(EffectTest, LifeTimesCountWholeMillisecondsWithTheFractionCarried) {
    load("life.tc", billboard_class("eternal", "0") + billboard_class("half", "0.5"));
    const Effect::ClassRecord* eternal = Effect::find_class(StringUtil::hash("eternal"));
    ASSERT_NE(eternal, nullptr);
    EXPECT_EQ(eternal->prototype->life_time, 28800.0f);
    Effect* forever = at("eternal");
    ASSERT_NE(forever, nullptr);
    EXPECT_EQ(forever->remaining_ms(), 28800000);

    // 16.7 ms frames: 500, 484, 467, 450, 434, ...; the summed time passes 500 ms in frame 30 (501 ms).
    Effect* e = at("half");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->remaining_ms(), 500);
    const i32 expected[] = {484, 467, 450, 434};
    for (i32 remaining : expected) {
        step(1, 16.7f);
        EXPECT_EQ(e->remaining_ms(), remaining);
    }
    step(25, 16.7f);
    EXPECT_EQ(e->state(), u32(Effect::stateActive)) << "29 frames sum to 484.3 ms";
    step(1, 16.7f);
    EXPECT_NE(e->state(), u32(Effect::stateActive)) << "30 frames sum to 501 ms";
    EXPECT_FALSE(e->enabled());
    step(1, 16.7f);
    EXPECT_EQ(e->state(), u32(Effect::stateIdle)) << "the world step has made it idle";

    // 0.5 ms frames: 1000 of them sum to exactly 500 ms, the next one passes it.
    Effect* fast = at("half");
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast, e) << "the finished effect is reused";
    step(1000, 0.5f);
    EXPECT_EQ(fast->state(), u32(Effect::stateActive));
    EXPECT_EQ(fast->remaining_ms(), 0);
    step(1, 0.5f);
    EXPECT_NE(fast->state(), u32(Effect::stateActive));
    EXPECT_EQ(forever->state(), u32(Effect::stateActive));
}

TEST_F(EffectTest, FadeOutSetsBillboardOpacityAndSoundGainFromTheRemainingTime) {
    tp25::Package package;
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::audio_buffer_payload(mono_wav(2205), payload, error)) << error;
    package.add("AudioBuffer", "snd/puff", tp25::AudioBufferVersion, payload);
    ASSERT_TRUE(load_package("puff", package));
    load("fade.tc", "effect { class_name = \"fading\" life_time = 2 fade_out = true representation {\n"
                    "  part { uid = \"flame\" type = Billboard }\n"
                    "  part { uid = \"hiss\" type = Sound3D rc_name = \"snd/puff\" } } }\n");
    Effect* e = at("fading");
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->representation().part_count(), 2u);
    step(50, 10.0f);
    ASSERT_EQ(e->remaining_ms(), 1500);
    auto* bb = static_cast<DynamicBillboard*>(e->representation().part(0)->object);
    auto* sound = static_cast<Sound3D*>(e->representation().part(1)->object);
    ASSERT_NE(bb, nullptr);
    ASSERT_NE(sound, nullptr);
    EXPECT_FLOAT_EQ(bb->opacity(), 0.75f);
    EXPECT_FLOAT_EQ(sound->gain(), 0.75f);
}

TEST_F(EffectTest, FinishedEffectsServeTheNextSpawnOfTheirClassWithANewUid) {
    file("glow.tc", "channel_set {\n"
                    "  channel { name = \"flame'opacity\" data_type = \"float1\" interp_type = \"linear\"\n"
                    "    key { type = \"linear\" time = 0 val_0 = 1 }\n"
                    "    key { type = \"linear\" time = 1 val_0 = 0 } }\n"
                    "}\n");
    load("pool.tc", billboard_class("puff", "0.1",
                                    "representation_animation { enabled = true rc_name = \"" + root + "/glow.tc\" }"));
    Effect* first = at("puff");
    Effect* second = at("puff");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->uid(), first->uid() + 1);
    EXPECT_EQ(Effect::effect_count(), 2u);
    ASSERT_NE(first->animation(), nullptr);
    ASSERT_TRUE(first->animation()->is_bound());
    step(3);
    EXPECT_NEAR(first->animation()->time(), 0.048f, 1e-5f);
    // 7 frames of 16 ms pass the 100 ms; a world step after that makes the finished effects idle.
    step(3);
    EXPECT_EQ(first->state(), u32(Effect::stateActive));
    step(2);
    EXPECT_EQ(first->state(), u32(Effect::stateIdle));
    EXPECT_EQ(second->state(), u32(Effect::stateIdle));
    const u32 last_uid = second->uid();
    Effect* third = at("puff");
    EXPECT_EQ(third, first) << "the first idle effect of the class in list order";
    EXPECT_EQ(third->uid(), last_uid + 1);
    EXPECT_EQ(third->state(), u32(Effect::stateActive));
    EXPECT_EQ(third->animation()->time(), 0.0f) << "the animation replays from 0";
    EXPECT_EQ(Effect::effect_count(), 2u);
}

TEST_F(EffectTest, UnknownClassesWarnAndAReloadReplacesTheClassAndItsEffects) {
    EXPECT_EQ(at("nowhere"), nullptr);
    EXPECT_EQ(Effect::spawn_by_id(0x1234ABCDu, Matrix4()), nullptr);
    EXPECT_EQ(lines("warning", "game3d.Effect"),
              (std::vector<std::string>{"can't spawn Effect of unknown class \"nowhere\"\n",
                                        "can't spawn Effect of unknown class [1234ABCD]\n"}));
    const std::string path = load("reload.tc", billboard_class("flash", "1"));
    char added[80];
    std::snprintf(added, sizeof(added), "\"flash\" class added (%08X)\n", StringUtil::hash("flash"));
    EXPECT_EQ(lines("note", "game3d.Effect").back(), added);
    ASSERT_NE(at("flash"), nullptr);
    ASSERT_NE(at("flash"), nullptr);
    EXPECT_EQ(Effect::effect_count(), 2u);
    file("reload.tc", billboard_class("flash", "3", "fade_out = true"));
    Effect::reload_desc(path.c_str());
    EXPECT_EQ(Effect::effect_count(), 0u) << "the live effects of the class go at once";
    EXPECT_EQ(lines("note", "game3d.Effect").back(), "re-loaded \"flash\" class\n");
    Effect* fresh = at("flash");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->remaining_ms(), 3000);
    EXPECT_EQ(Effect::effect_count(), 1u);

    log.clear();
    Effect::reload_desc(file("empty.tc", "nothing { }\n").c_str());
    Effect::load_desc((root + "/empty.tc").c_str());
    Effect::load_desc((root + "/missing.tc").c_str());
    EXPECT_EQ(lines("warning", "game3d.Effect"),
              (std::vector<std::string>{"\"" + root + "/empty.tc\" has no any effect descriptors\n",
                                        "\"" + root + "/empty.tc\" has no any effects\n"}));
}

TEST_F(EffectTest, TheConfigurationLoadsEffectClassesAndTheInteractionList) {
    file("cfg-effects.tc", billboard_class("cfg_spark", "0.25"));
    file("interactions.tc", "interaction { effect = \"cfg_spark\" prop { } }\n"
                            "interaction { effect = \"cfg_spark\" }\n"
                            "interaction { prop { } }\n"
                            "interaction { effect = \"dust\" prop { } }\n");
    ASSERT_TRUE(world->process_config(file("game.tc", "game { effect { class { prototype_url = \"" + root +
                                                          "/cfg-effects.tc\" } interaction_config = "
                                                          "\"interactions.tc\" } }\n")
                                          .c_str()));
    EXPECT_NE(Effect::find_class(StringUtil::hash("cfg_spark")), nullptr);
    EXPECT_EQ(lines("warning", "game3d.Effect"),
              (std::vector<std::string>{"missing \"prop\" node, ignoring interaction-desc [1]\n",
                                        "missing \"effect\" field, ignoring interaccion-desc [2]\n"}));
    EXPECT_EQ(lines("note", "game3d.Effect").back(), "2 interaction-descs added\n");
    ASSERT_EQ(Effect::interaction_count(), 2u);
    EXPECT_STREQ(Effect::interaction_at(1)->effect_name.text(), "dust");
    EXPECT_EQ(Effect::interaction_at(1)->effect_hash, StringUtil::hash("dust"));
}

TEST_F(EffectTest, ScriptsSpawnAtAPointAndAlongADirection) {
    load("script.tc", billboard_class("lua_puff", "1"));
    EXPECT_EQ(lua("Effect.SpawnAt(\"lua_puff\", {x = 1, y = 2, z = 3})"), "nil");
    ASSERT_EQ(Effect::effect_count(), 1u);
    const Vector3 p = Effect::effect_at(0)->own_node()->local_xform().translation();
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.z, 3.0f);

    EXPECT_EQ(lua("Effect.SpawnDirected(\"lua_puff\", {x = 4, y = 5, z = 6}, {x = 1, y = 0, z = 0})"), "nil");
    ASSERT_EQ(Effect::effect_count(), 2u);
    const Matrix4 expected = Matrix4::from_direction_position(Vector3(1, 0, 0), 4, 5, 6);
    const Matrix4& got = Effect::effect_at(1)->own_node()->local_xform();
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(got.m[i], expected.m[i]) << i;

    log.clear();
    EXPECT_EQ(lua("Effect.SpawnAt(7, {x = 0, y = 0, z = 0})"), "nil");
    EXPECT_EQ(lua("Effect.SpawnDirected({}, {x = 0, y = 0, z = 0}, {x = 1, y = 0, z = 0})"), "nil");
    EXPECT_EQ(Effect::effect_count(), 2u);
    const std::vector<std::string> errors = lines("error", "ScriptStack");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("expected string value (number)", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("expected string value (table)", 0), 0u) << errors[1];
}

// The class table keeps its classes for the whole process, so the filling runs in a child process.
TEST_F(EffectTest, AFullClassTableRefusesANewClassWithAnErrorNamingIt) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += billboard_class("filler" + std::to_string(i), "1");
    const std::string path = file("full.tc", text);
    EXPECT_EXIT(
        {
            log.clear();
            Effect::load_desc(path.c_str());
            const std::vector<std::string> errors = lines("error", "game3d.Effect");
            u32 added = 0;
            for (const std::string& line : lines("note", "game3d.Effect"))
                added += line.find("class added") != std::string::npos ? 1 : 0;
            bool named = !errors.empty() && added + errors.size() == 200 && added <= Effect::ClassSlots;
            for (u32 i = 0; named && i < errors.size(); ++i)
                named = errors[i] == "class table full, \"filler" + std::to_string(added + i) + "\" class not added\n";
            named = named && Effect::find_class(StringUtil::hash("filler199")) == nullptr;
            std::fprintf(stderr, "%u added, %zu refused\n", added, errors.size());
            std::_Exit(named ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "added");
}

// The demo classes of data/, read through the package file system over the program's content folder.
TEST_F(EffectTest, TheDemoSparksAndDustLoadAndRunTheirLives) {
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    MaterialEnums::register_enums();
    ps_Manager* manager = ps_Manager::Instance();
    manager->register_class([]() -> vfx::ParticleSystem* { return new ps::OmniColor3(); }, "Embers");
    if (!manager->find_subclass(StringUtil::hash("Embers"), StringUtil::hash("sparks")))
        manager->register_subclass("Embers", "sparks", "config/particles/ember-sparks.tc");
    Effect::load_desc_files("config/effects/*.tc");
    const Effect::ClassRecord* sparks = Effect::find_class(StringUtil::hash("sparks"));
    const Effect::ClassRecord* dust = Effect::find_class(StringUtil::hash("dust"));
    ASSERT_NE(sparks, nullptr);
    ASSERT_NE(dust, nullptr);
    EXPECT_FLOAT_EQ(sparks->prototype->life_time, 0.6f);
    EXPECT_FLOAT_EQ(dust->prototype->life_time, 1.0f);
    EXPECT_TRUE(dust->prototype->fade_out);
    Effect* s = Effect::spawn_directed("sparks", Vector3(0, 1, 0), Vector3(0, 0, 1));
    Effect* d = Effect::spawn("dust", Matrix4());
    ASSERT_NE(s, nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(s->representation().part_count(), 1u);
    EXPECT_EQ(s->representation().part(0)->type, i32(game3d::VisualRepresentation::partParticleSystem));
    EXPECT_NE(s->representation().part(0)->object, nullptr);
    step(25, 20.0f);
    EXPECT_EQ(s->state(), u32(Effect::stateActive)) << "500 ms";
    EXPECT_FLOAT_EQ(static_cast<DynamicBillboard*>(d->representation().part(0)->object)->opacity(), 0.5f);
    step(6, 20.0f);
    EXPECT_NE(s->state(), u32(Effect::stateActive)) << "620 ms";
    Effect::remove_all();
    delete FileSystem::set_slot(3, previous);
}

} // namespace
