// The game module on the world harness, in a working folder of its own: the rules fixture's level (levels/: its
// marker, graph and spawn-point sets made by the level-logic writers, its prototypes of the probe class) and its
// variants, a world configuration with the game's tags, scripts, a post-effect file, the program's fire preset and
// music files under recording streams. Expected figures come from rules_ref.py (the documented rules over the
// fixture's sources).
#include "Game/Rules/kt_Game.h"

#include "Core/script/script_ScriptThread.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/DbgDrawReadback.h"
#include "Core/script/script_ScriptEnv.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Visual/v_Material.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Game/Hud/kt_Notification.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/ProbeClass.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Render2D/Font.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Game/Music/MusicTestSupport.h"
#include "Game/Particles/kt_ParticlePresets.h"
#include "ReferenceScript.h"
#include "Driver/audio/audio_Device.h"
#include "Driver/audio/audio_System.h"
#include "tools/clipmesh2_writer.h"
#include "tools/level_logic_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using game3d::Actor;
using ktw1::Game;
using Lines = std::vector<std::string>;

const std::string LevelDir = std::string(TARVOS_RULES_FIXTURE_DIR) + "/levels/";

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_RULES_REF_SCRIPT);
    return sections;
}
std::vector<std::string> ref_lines(const std::string& name) {
    std::vector<std::string> out;
    std::istringstream in(reference().count(name) ? reference().at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

// The level text with the lines of the given keys dropped and the extra lines put in before its closing brace.
std::string level_variant(const std::vector<std::string>& drop, const std::string& extra = "") {
    std::istringstream in(read_text(LevelDir + "level-Rules.tc"));
    std::string out, line;
    while (std::getline(in, line)) {
        const size_t key = line.find_first_not_of(' ');
        bool dropped = false;
        for (const std::string& d : drop)
            dropped = dropped || (key != std::string::npos && line.compare(key, d.size() + 1, d + " ") == 0);
        if (line == "}")
            out += extra;
        if (!dropped)
            out += line + "\n";
    }
    return out;
}

// What the application would do for the game; records the controls' lock.
struct RecordingServices : ktw1::GameServices {
    bool respawn_player(u32, const Vector3&, const Quaternion&) override { return false; }
    void activate_player_controller(u32, bool) override {}
    u32 max_retry_count() override { return 0; }
    void lock_player_controls(bool locked) override { calls.push_back(locked ? "lock" : "unlock"); }
    bool is_retail() override { return retail; }
    Lines calls;
    bool retail = false;
};

class GameModule : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(root);
        for (const char* dir : {"config/particles", "scripts", "music"})
            std::filesystem::create_directories(root + "/" + dir);
        file("Kitewing01-Game.tcb", "game { actor { tag-list { tag { name = \"Enemy\" } tag { name = \"Hostile\" } "
                                    "tag { name = \"HumanControlled\" } tag { name = \"PlayerControlled\" } "
                                    "tag { name = \"Pickup\" } tag { name = \"NonAttackable\" } "
                                    "tag { name = \"Respawning\" } tag { name = \"Immovable\" } "
                                    "tag { name = \"Trash\" } tag { name = \"PlayerFriendly\" } "
                                    "tag { name = \"Poisoned\" } tag { name = \"Stunned\" } "
                                    "tag { name = \"Falling\" } } } }\n");
        file("config/def-post-effect.tc",
             "pe_Default { bloom { threshold = 0.125 } tonemap { toe_strength = 0.5 } }\n");
        std::filesystem::copy_file(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles/Fire--default.tc",
                                   root + "/config/particles/Fire--default.tc");
        file("scripts/rules-mission.lua", "Rules_Mission = function() rules_ran = 'level' end\n"
                                          "Rules_Override = function() rules_ran = 'override' end\n");
        file("music/bgm.ogg", "bgm");
        file("music/tense.ogg", "tense");

        Actor::register_class(&probes);
        game3d::Character::actor_class().prototypes().clear();
        ps_Manager::Instance()->register_class(&ktw1::ParticlePreset::create<ktw1::FirePreset>,
                                               ktw1::FirePreset::ClassName);
        ps_Manager::Instance()->register_subclass(ktw1::FirePreset::ClassName, "default",
                                                  "config/particles/Fire--default.tc");

        game = std::make_unique<Game>(&streams);
        game->set_services(&services);
        // As Core's registration does: the module joins the update pass.
        game->activate();
        ASSERT_TRUE(game->initialize(nullptr));
        const std::unique_ptr<DataTree> prototypes = test::parse(read_text(LevelDir + "prototypes.tc"));
        ASSERT_TRUE(prototypes);
        for (const DataTree::Node* node : prototypes->node(u32(prototypes->root()))->children())
            ASSERT_TRUE(Actor::add_prototype(node));

        tp25::Package package;
        const std::string markers = read_text(LevelDir + "markers.tc");
        std::string no_start = markers;
        no_start.erase(no_start.find("    marker { name = \"start\""),
                       no_start.find("\n", no_start.find("\"start\"")) -
                           no_start.find("    marker { name = \"start\"") + 1);
        package.add(l3d::MarkerSet::ClassName, "rules/markers", tp25::MarkerSetVersion,
                    payload(tp25::marker_set_payload, markers));
        package.add(l3d::MarkerSet::ClassName, "rules/markers-nostart", tp25::MarkerSetVersion,
                    payload(tp25::marker_set_payload, no_start));
        package.add(l3d::GraphSet::ClassName, "rules/graphs", tp25::GraphSetVersion,
                    payload(tp25::graph_set_payload, read_text(LevelDir + "graphs.tc")));
        package.add(game3d::SpawnPoint::Set::ClassName, "rules/spawn-points", tp25::SpawnPointSetVersion,
                    payload(tp25::spawn_point_set_payload, read_text(LevelDir + "spawn-points.tc")));
        // The level's ground: a flat square of 60 x 60 at y = 0, its normal up, in the location's default group.
        std::vector<u8> ground;
        std::string error;
        ASSERT_TRUE(tp25::clipmesh2_payload("ClipMesh2 { mesh = \"ground.obj\" material { name = \"ground\" tags = "
                                            "\"0\" } }",
                                            "v -30 0 -30\nv -30 0 30\nv 30 0 30\nv 30 0 -30\nf 1 2 3\nf 1 3 4\n",
                                            ground, error))
            << error;
        package.add("ClipMesh2", "rules/ground", 1, ground);
        if (!TagSet::is_registered("CollisionGroup"))
            TagSet::register_type("CollisionGroup");
        if (!TagSet::is_tag_registered("CollisionGroup", "world"))
            TagSet::register_tag("CollisionGroup", "world");
        ASSERT_TRUE(load_package("rules-level", package));
        log.clear();
    }
    void TearDown() override {
        if (game) {
            if (game->is_initialized())
                game->uninitialize();
            game.reset();
        }
        Actor::kill_all();
        game3d::ActorList::update_list();
        Actor::unregister_class(&probes);
        ps_Manager::Instance()->release_pools();
        ps_Manager::destroy_instance();
        std::filesystem::current_path(previous_dir);
        WorldHarness::TearDown();
    }

    static std::vector<u8> payload(bool (*writer)(const std::vector<u8>&, std::vector<u8>&, std::string&),
                                   const std::string& text) {
        std::vector<u8> out;
        std::string error;
        EXPECT_TRUE(writer(std::vector<u8>(text.begin(), text.end()), out, error)) << error;
        return out;
    }
    // Writes the level text and loads it; the module's answer.
    bool load(const std::string& text) { return game->load_level(file("level.tc", text).c_str()); }
    bool load_fixture() { return load(level_variant({})); }

    std::filesystem::path previous_dir;
    world_test::ProbeClass probes;
    music_test::RecordingStreams streams{{"bgm", "tense"}};
    RecordingServices services;
    std::unique_ptr<Game> game;
};

TEST_F(GameModule, TheLevelTypeFollowsItsAttributeAndALevelWithoutStartLoadsWithTheError) {
    struct Case {
        const char* level_type; // null: no attribute
        bool start;
        u32 type;
        const char* line; // the raw line, or none
    };
    const Case cases[] = {
        {"ARENA", true, 2, "level-type is 'arena'\n"},
        {"race ", true, 2, nullptr}, // kept from the case before, silently
        {nullptr, true, 1, "level-type is 'adventure'\n"},
        {"Race", false, 3, "level-type is 'race'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level_type ? c.level_type : "(none)");
        std::string extra;
        if (c.level_type)
            extra += std::string("    level_type = \"") + c.level_type + "\"\n";
        if (!c.start)
            extra += "    markers = \"rules/markers-nostart\"\n";
        log.clear();
        ASSERT_TRUE(load(level_variant({"level_type", c.start ? "" : "markers"}, extra)));
        EXPECT_EQ(game->level_type(), c.type);
        EXPECT_EQ(log.raw_text().find("level-type is"), c.line ? log.raw_text().find(c.line) : std::string::npos);
        if (c.line) {
            EXPECT_NE(log.raw_text().find(c.line), std::string::npos);
        }
        const Lines errors = lines("error", Game::Channel);
        EXPECT_EQ(errors, c.start ? Lines{} : Lines{"missing \"start\" marker\n"});
        const Lines notes = lines("note", Game::Channel);
        ASSERT_GE(notes.size(), 2u);
        EXPECT_EQ(notes.front(), "loading \"" + root + "/level.tc\"\n");
        EXPECT_EQ(notes.back(), "loaded \"" + root + "/level.tc\"\n");
        EXPECT_EQ(game->start_markers().count(), c.start ? 1u : 0u);
        game->unload_level();
    }
}

TEST_F(GameModule, CheckpointsAreIndexedInMarkerOrderAndTheNearestOneIsTheModels) {
    ASSERT_TRUE(load_fixture());
    const std::vector<std::string> checkpoints = ref_lines("checkpoints");
    ASSERT_EQ(game->checkpoint_info().count(), checkpoints.size());
    for (u32 i = 0; i < checkpoints.size(); ++i) {
        std::istringstream in(checkpoints[i]);
        u32 index;
        Vector3 p;
        in >> index >> p.x >> p.y >> p.z;
        EXPECT_EQ(game->checkpoint_info()[i].index, index);
        EXPECT_EQ(game->checkpoint_info()[i].marker->position.x, p.x) << i;
        EXPECT_EQ(game->checkpoint_info()[i].marker->position.z, p.z) << i;
    }
    EXPECT_EQ(game->waypoint_info().count(), 1u);
    EXPECT_EQ(game->fly_info().count(), 1u);
    EXPECT_EQ(game->enemy_spawn_info().count(), 3u);
    EXPECT_EQ(game->fly_tree().node(0)->radius, 3.0f);
    EXPECT_EQ(game->checkpoint_tree().node(1)->radius, 1.0f);
    EXPECT_EQ(game->level_markers().count(), 9u);
    ASSERT_NE(game->camera_marker(), nullptr);
    EXPECT_EQ(game->camera_marker()->position.z, -15.0f);
    ASSERT_NE(game->path(), nullptr);
    ASSERT_NE(game->enemy_path(), nullptr);
    EXPECT_STREQ(game->enemy_path()->name(), "enemy_path");
    // The listener stands at the start, facing along its turn (45 degrees about y).
    AudioListener* listener = AudioSystem::Instance()->device()->get_listener();
    ASSERT_NE(listener, nullptr);
    const Vector3 heard = listener->get_position();
    EXPECT_NEAR(heard.x, 0.0f, 1e-5f);
    EXPECT_NEAR(heard.z, 0.0f, 1e-5f);
    Vector3 at, up;
    ASSERT_TRUE(listener->get_orientation(at, up));
    EXPECT_NEAR(at.x, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(at.z, std::sqrt(0.5f), 1e-4f);
    EXPECT_NEAR(up.y, 1.0f, 1e-4f);

    for (const std::string& line : ref_lines("nearest")) {
        std::istringstream in(line);
        Vector3 q;
        f32 radius;
        u32 expected;
        in >> q.x >> q.y >> q.z >> radius >> expected;
        u32 index = 7;
        const l3d::Marker* m = game->nearest_checkpoint(q, radius, index);
        EXPECT_EQ(index, expected) << line;
        EXPECT_EQ(m, expected == Game::NoIndex ? nullptr : game->checkpoint_info()[expected].marker) << line;
    }
}

TEST_F(GameModule, TheTopDownBoxBillboardLightingAndMusicConfigurationComeFromTheirNodesAndFiles) {
    DynamicBillboard::set_pbs_enabled(true);
    ASSERT_TRUE(load_fixture());
    EXPECT_TRUE(DynamicBillboard::pbs_enabled()) << "no viz2: unchanged";
    EXPECT_EQ(game->topdown_origin(), Vector3(1, 2, 3));
    EXPECT_EQ(game->topdown_extent(), Vector3(40, 5, 30));
    EXPECT_STREQ(game->minimap_texture(), "rules/minimap");
    game->unload_level();
    ASSERT_TRUE(load(level_variant({}, "    viz2 { billboard { pbs_enabled = false } }\n")));
    EXPECT_FALSE(DynamicBillboard::pbs_enabled());
    game->unload_level();

    // A music file: its tracks replace the level's and "bgm" starts; a file without the node changes nothing.
    file("config/map-music.tc", "kt_MusicPlayerConfig { track { semantics = \"bgm\"  file = \"music/tense.ogg\" } }\n");
    file("config/none.tc", "other { }\n");
    streams.log.take();
    game->load_music_config("config/map-music.tc");
    const Lines commands = streams.log.take();
    ASSERT_FALSE(streams.live.empty());
    const std::string tune = streams.live.back()->name;
    EXPECT_EQ(streams.live.size(), 1u) << "the level's tracks are gone";
    EXPECT_NE(std::find(commands.begin(), commands.end(), tune + " play"), commands.end());
    game->load_music_config("config/none.tc");
    game->load_music_config("config/missing.tc");
    EXPECT_TRUE(streams.log.take().empty());
    game->stop_music();
    const Lines stopped = streams.log.take();
    EXPECT_NE(std::find(stopped.begin(), stopped.end(), tune + " stop"), stopped.end());
}

TEST_F(GameModule, TheWorldCountsOfEnemiesGoldAndRespawnsAreTheModels) {
    game3d::SharedData::world().set_number_var(game3d::World::VarOwner, "RespawnCount", 7.0f);
    ASSERT_TRUE(load_fixture());
    for (const std::string& line : ref_lines("counts")) {
        std::istringstream in(line);
        std::string name;
        f32 value;
        in >> name >> value;
        EXPECT_EQ(game3d::World::number_var(name.c_str()), value) << name;
    }
    EXPECT_FALSE(game3d::World::boolean_var("BossLevel"));
}

TEST_F(GameModule, AnOverrideReplacesTheLevelsMissionScriptAndALevelWithoutOneRunsNone) {
    struct Case {
        const char* override_text;
        bool names_script;
        const char* ran; // rules_ran after a frame
    };
    const Case cases[] = {{"", true, "level"}, {"Rules_Override", true, "override"}, {"Rules_Override", false, "nil"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.override_text) + (c.names_script ? " script" : " none"));
        lua("rules_ran = nil");
        log.clear();
        game->set_mission_script_override(c.override_text);
        EXPECT_EQ(lines("note", Game::Channel).at(0),
                  std::string("mission-script override set to \"") + c.override_text + "\"\n");
        ASSERT_TRUE(load(c.names_script ? level_variant({}) : level_variant({"mission_script"})));
        EXPECT_EQ(game->mission_script() != -1, c.names_script);
        step();
        EXPECT_EQ(lua("return rules_ran"), c.ran);
        game->unload_level();
        EXPECT_EQ(game->mission_script(), -1);
    }
    EXPECT_STREQ(game->mission_script_override(), "Rules_Override") << "the override outlives the levels";
}

TEST_F(GameModule, AMissionScriptThatReachesForTheSystemGetsNilOrAnErrorAndTheLevelGoesOn) {
    // The level's mission script calls each function that would reach the system, notes what it got (the type
    // of the result, "nil" or "error"), then runs on frame after frame.
    file("scripts/rules-reach.lua", R"lua(
local calls = {
    { "os.execute", function() return os.execute("touch '" .. reach_root .. "/executed'") end },
    { "io.popen", function() return io.popen("touch '" .. reach_root .. "/popened'") end },
    { "io.open", function() return io.open(reach_root .. "/written", "w") end },
    { "os.remove", function() return os.remove(reach_root .. "/kept") end },
    { "loadfile", function() return loadfile(reach_root .. "/outside.lua") end },
    { "dofile", function() return dofile(reach_root .. "/outside.lua") end },
    { "require", function() return require("io") end },
    { "package.loadlib", function() return package.loadlib("liblua5.2.so.0", "luaopen_io") end },
    { "debug.getregistry", function() return debug.getregistry() end },
    { "debug.sethook", function() return debug.sethook(function() end, "l") end },
    { "load(string.dump(f))", function() return load(string.dump(function() return 1 end)) end },
}
function Rules_Reach(thread_id)
    local got = {}
    for _, call in ipairs(calls) do
        local ok, value = pcall(call[2])
        got[#got + 1] = call[1] .. "=" .. (ok and type(value) or "error")
    end
    reach_got = table.concat(got, " ")
    reach_frames = 0
    while true do
        coroutine.yield()
        reach_frames = reach_frames + 1
    end
end
)lua");
    file("kept", "kept\n");
    file("outside.lua", "outside_ran = true\n");
    lua("reach_root = '" + root + "'");
    log.clear();
    ASSERT_TRUE(load(level_variant({"mission_script"}, "    mission_script = \"Rules_Reach\"\n")));
    ASSERT_NE(game->mission_script(), -1);
    step(4);
    std::istringstream got(lua("return reach_got"));
    u32 calls = 0;
    for (std::string call; got >> call; ++calls) {
        const std::string outcome = call.substr(call.find('=') + 1);
        EXPECT_TRUE(outcome == "error" || outcome == "nil") << call;
    }
    EXPECT_EQ(calls, 11u);
    EXPECT_EQ(lua("return reach_frames"), "3");
    EXPECT_EQ(lua("return outside_ran"), "nil");
    for (const char* made : {"executed", "popened", "written"})
        EXPECT_FALSE(std::filesystem::exists(root + "/" + made)) << made;
    EXPECT_TRUE(std::filesystem::exists(root + "/kept"));
    EXPECT_TRUE(lines("error", "ScriptEnv").empty());
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}

TEST_F(GameModule, EnvironmentParticlesNeedClassAndVariantAndHangAheadOfTheCamera) {
    ASSERT_TRUE(load(level_variant({"env_particle_system"}, "    env_particle_system = \"fx\"\n")));
    EXPECT_EQ(game->env_particles(), nullptr);
    EXPECT_EQ(ps_Manager::Instance()->system_count(StringUtil::hash(ktw1::FirePreset::ClassName)), 0u);
    game->unload_level();

    ASSERT_TRUE(load_fixture());
    vfx::ParticleSystem* system = game->env_particles();
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->run_state() & vfx::ParticleSystem::runRunning);
    EXPECT_EQ(system->remaining_run_time(), 86400000u);
    EXPECT_NE(log.raw_text().find("ps_cls[1] = "), std::string::npos);
    EXPECT_NE(log.raw_text().find("Game::spawn_env_particles"), std::string::npos);
    // Without a camera the system stays where it was spawned.
    step();
    EXPECT_EQ(system->world_xform().translation().y, 10.0f);

    std::istringstream eye_target(ref_lines("camera").at(0));
    Vector3 eye, target;
    eye_target >> eye.x >> eye.y >> eye.z >> target.x >> target.y >> target.z;
    cam::Camera camera;
    camera.set_position(eye);
    camera.look_at(target);
    game->set_camera(camera.handle());
    step();
    std::istringstream expected(ref_lines("particles").at(0));
    const Matrix4& world = system->world_xform();
    for (u32 i = 0; i < 16; ++i) {
        f32 value;
        expected >> value;
        EXPECT_NEAR(world.m[i], value, 1e-5f) << i;
    }

    game->unload_level();
    EXPECT_EQ(game->env_particles(), nullptr);
    EXPECT_TRUE(system->run_state() & vfx::ParticleSystem::runReleased) << "handed back to the manager";

    // A retail build spawns them the same, without the developer traces.
    services.retail = true;
    log.clear();
    ASSERT_TRUE(load_fixture());
    EXPECT_NE(game->env_particles(), nullptr);
    EXPECT_EQ(log.raw_text().find("ps_cls["), std::string::npos);
    EXPECT_EQ(log.raw_text().find("spawn_env_particles"), std::string::npos);
    game->unload_level();
}

TEST_F(GameModule, UnloadingEmptiesEveryIndexAndKeepsTheSceneAndTheOverride) {
    game->set_mission_script_override("Rules_Override");
    ASSERT_TRUE(load_fixture());
    VisualWorld3D::Scene* scene = game->scene();
    ASSERT_NE(scene, nullptr);
    game->add_temp_ground_decal("ui.text_plate2", 2.0f, 1.0f, 0.0f, 1.0f, 0.5f, 10.0f);
    ASSERT_EQ(game->decals().clusters().count(), 1u);
    EXPECT_GT(game->decals().clusters()[0]->used(), 0u) << "a mark on the ground";
    log.clear();
    ASSERT_TRUE(game->unload_level());
    EXPECT_EQ(lines("note", Game::Channel), (Lines{"unloading current level\n", "unloaded\n"}));
    for (const auto* info :
         {&game->checkpoint_info(), &game->waypoint_info(), &game->fly_info(), &game->enemy_spawn_info()})
        EXPECT_EQ(info->count(), 0u);
    for (const game3d::KDTree* tree :
         {&game->checkpoint_tree(), &game->waypoint_tree(), &game->fly_tree(), &game->enemy_spawn_tree()})
        EXPECT_EQ(tree->count(), 0u);
    EXPECT_EQ(game->level_markers().count(), 0u);
    EXPECT_EQ(game->start_markers().count(), 0u);
    EXPECT_EQ(game->camera_marker(), nullptr);
    EXPECT_EQ(game->path(), nullptr);
    EXPECT_EQ(game->enemy_path(), nullptr);
    ASSERT_EQ(game->decals().clusters().count(), 1u);
    EXPECT_EQ(game->decals().clusters()[0]->used(), 0u);
    u32 index = 0;
    EXPECT_EQ(game->nearest_checkpoint(Vector3(10, 0, 0), 100.0f, index), nullptr);
    EXPECT_EQ(index, Game::NoIndex);
    EXPECT_EQ(game->scene(), scene);
    EXPECT_STREQ(game->mission_script_override(), "Rules_Override");
    EXPECT_EQ(game->level_type(), 2u);

    // The next load takes the same scene.
    ASSERT_TRUE(load_fixture());
    EXPECT_EQ(game->scene(), scene);
}

TEST_F(GameModule, AHostileEnemyNearThePlayerMakesTheMusicTenseAndItsDeathBringsTheTuneBack) {
    ASSERT_TRUE(Actor::add_prototype(test::parse("actor { class = \"Character\" subclass = \"rules-hero\" "
                                                 "tags = \"HumanControlled,PlayerControlled\" physics { part { "
                                                 "collision { shape { type = \"Box\" } } rigid_body { gravity = 0 } "
                                                 "} } }")
                                         ->get_node("/actor")));
    ASSERT_TRUE(load_fixture());
    Actor* hero = Actor::spawn_at("Character", "rules-hero", 0, 0, 0, nullptr);
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(game->players().count(), 1u);
    EXPECT_EQ(game->players()[0].uid, hero->uid());
    Actor* enemy = Actor::spawn_at("Probe", "grunt", 10, 0, 0, nullptr);
    ASSERT_NE(enemy, nullptr);
    enemy->set_tag(Actor::tag_mask("Enemy,Hostile"));
    step();
    streams.log.take();

    f32 time = 0.0f;
    auto frame = [&] {
        step();
        game->update_music_tension(0.016f);
        time += 0.016f;
        return streams.log.take();
    };
    const Lines first = frame();
    EXPECT_NE(std::find(first.begin(), first.end(), "tense play"), first.end()) << "the first check runs at once";

    // The checks come every 0.6 s: 37 frames later the next one is one frame away. Dead just before it, the check
    // finds the calm, and the tune is asked for 1.5 s after that check.
    for (int i = 0; i < 37; ++i) {
        const Lines commands = frame();
        EXPECT_EQ(std::find(commands.begin(), commands.end(), "bgm play"), commands.end()) << i;
    }
    game3d::SharedData::actors().set_boolean_var(enemy->uid(), StringUtil::hash("is_dead"), true);
    const f32 died = time;
    f32 asked = -1.0f;
    while (time - died < 3.0f && asked < 0.0f) {
        const Lines commands = frame();
        if (std::find(commands.begin(), commands.end(), "bgm play") != commands.end())
            asked = time;
    }
    ASSERT_GE(asked, 0.0f);
    EXPECT_GE(asked - died, 1.5f);
    EXPECT_LE(asked - died, 1.5f + 2.0f * 0.016f + 1e-4f);

    // Killed: the player leaves the list.
    Actor::kill(hero);
    EXPECT_EQ(game->players().count(), 0u);
}

TEST_F(GameModule, TheMarkersDrawInMode2OnlyInThePartsColours) {
    ASSERT_TRUE(load_fixture());
    RenderDX9* render = VideoSystem::Instance()->render();
    ASSERT_NE(render, nullptr);
    DbgDraw::initialize(render);
    cam::Camera camera;
    camera.set_position(Vector3(0, 40, -30));
    camera.look_at(Vector3(0, 0, 0));
    struct Drawn {
        std::vector<dd_readback::DrawnPC> lines, tris;
        std::vector<dd_readback::DrawnPTC> glyphs;
    };
    auto draw = [&](u32 mode) {
        for (int i = 0; i < 3; ++i) // settle the batches' sizes
            DbgDraw::render(render, Matrix4(), Matrix4());
        game->debug_draw_markers(&camera, mode);
        const DbgDraw::BatchView views[3] = {DbgDraw::batch_view(DbgDraw::batchLine3D),
                                             DbgDraw::batch_view(DbgDraw::batchTri2D),
                                             DbgDraw::batch_view(DbgDraw::batchTextSmall)};
        DbgDraw::render(render, Matrix4(), Matrix4());
        return Drawn{dd_readback::read_view<dd_readback::DrawnPC>(views[0]),
                     dd_readback::read_view<dd_readback::DrawnPC>(views[1]),
                     dd_readback::read_view<dd_readback::DrawnPTC>(views[2])};
    };
    for (u32 mode : {0u, 1u, 3u}) {
        const Drawn d = draw(mode);
        EXPECT_TRUE(d.lines.empty() && d.tris.empty() && d.glyphs.empty()) << mode;
    }
    const Drawn d = draw(2);
    u32 box_vertices = 0;
    for (const auto& v : d.lines)
        box_vertices += v.colour == 0x7FFFFFFFu;
    EXPECT_EQ(box_vertices, 2u * 24u) << "two wire boxes of twelve edges";
    const auto texts = dd_readback::small_texts(d.glyphs);
    auto label = [&](const std::string& text, u32 colour, const Vector3& at) {
        Vector2 pixel;
        ASSERT_TRUE(camera.world_to_screen(at.x, at.y + 1.0f, at.z, pixel)) << text;
        const int x = int(std::floor(pixel.x)), y = int(std::floor(pixel.y));
        bool found = false;
        for (const auto& t : texts)
            found = found || (t.text == text && t.colour == colour && t.x == x && t.y == y);
        EXPECT_TRUE(found) << text;
        const auto fills = dd_readback::fills(d.tris);
        EXPECT_NE(std::find(fills.begin(), fills.end(), dd_readback::Box{x - 2, y - 2, x + 30, y + 13, 0x7F000000u}),
                  fills.end())
            << text;
    };
    label("CP 0", 0xFFB2E5FFu, game->checkpoint_info()[0].marker->position);
    label("CP 1", 0xFFB2E5FFu, game->checkpoint_info()[1].marker->position);
    label("e 0", 0xFFFFCC4Cu, game->enemy_spawn_info()[0].marker->position);
}

TEST_F(GameModule, TheLevelsPostEffectValuesOrTheDefaultFileAreLoaded) {
    const pe_Default::Config defaults;
    ASSERT_TRUE(load_fixture());
    EXPECT_EQ(game->post_effect_params().bloom.threshold, 0.75f);
    EXPECT_EQ(game->post_effect_params().bloom.strength, 2.5f);
    EXPECT_EQ(game->post_effect_params().tonemap.linear_white_point, 4.0f);
    EXPECT_EQ(game->post_effect_params().tonemap.toe_strength, defaults.tonemap.toe_strength);
    game->unload_level();

    ASSERT_TRUE(load(level_variant({"pe_Default"})));
    EXPECT_EQ(game->post_effect_params().bloom.threshold, 0.125f);
    EXPECT_EQ(game->post_effect_params().tonemap.toe_strength, 0.5f);
    EXPECT_EQ(game->post_effect_params().bloom.strength, defaults.bloom.strength) << "reset before the file";
    EXPECT_EQ(game->post_effect_params().tonemap.linear_white_point, defaults.tonemap.linear_white_point);
}

TEST_F(GameModule, ThePopupIsTheHudsAndItsClosingUnfreezesTheTimeLine) {
    const ktw1::Popup& popup = game->popup();
    EXPECT_TRUE(ResourceCache::Instance()->is_package_loaded("KT-UI"));
    EXPECT_EQ(popup.font(), FontList::get_font("font'hud"));
    EXPECT_FALSE(popup.font().is_null());
    EXPECT_GE(popup.background().frame_count(), 1u);
    EXPECT_EQ(std::vector<f32>(popup.color(), popup.color() + 4), (std::vector<f32>{1.0f, 0.7f, 0.0f, 1.0f}));
    EXPECT_EQ(popup.margin(), 60.0f);

    game->popup().set_text("halt");
    game->popup().set_active(true);
    freeze(true);
    step(200); // 3.2 s while frozen
    EXPECT_FALSE(game->popup_is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(services.calls, Lines{"unlock"});

    // Hidden by the game: no closing event, the freeze stays.
    services.calls.clear();
    game->popup().set_active(true);
    freeze(true);
    game->deactivate_popup();
    EXPECT_FALSE(game->popup_is_active());
    step(200);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(services.calls, Lines{"unlock"});
    freeze(false);
}

// The program's own game configuration: the game's tags, and the collision groups the game module names.
TEST_F(GameModule, TheProgramsConfigurationsCarryTheGamesTagsAndCollisionGroups) {
    std::filesystem::current_path(TARVOS_PROGRAM_DATA_DIR);
    ASSERT_TRUE(world->process_config(Game::ConfigFile));
    std::filesystem::current_path(root);
    for (const char* tag : {"Enemy", "Hostile", "HumanControlled", "PlayerControlled", "Pickup", "Stunned", "Poisoned",
                            "Falling", "Respawning", "NonAttackable", "PlayerFriendly", "Immovable", "Trash"})
        EXPECT_NE(Actor::tag_mask(tag), 0u) << tag;
    const std::unique_ptr<DataTree> app =
        test::parse(read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + "/Kitewing01-app.tc"));
    ASSERT_TRUE(app);
    Array<DataTree::Node*> groups;
    app->get_node("/config/module/PhysWorld/collision-group-list")->find_children("group", groups);
    std::vector<std::string> names;
    for (const DataTree::Node* g : groups)
        names.push_back(g->find_attribute("name")->get_string());
    for (const char* group : {"trigger", "player", "grabbable", "enemy", "aoe"})
        EXPECT_NE(std::find(names.begin(), names.end(), group), names.end()) << group;

    // The demo's world configuration (config/world.tc, which the engine's and the stages' tests process in place of
    // the program's) in step with the program's: the same events, variables, tags, effects and autoruns in the same
    // order, and the same descriptor folders once the demo's actor folders, named relative to its own folder, are
    // resolved as the world resolves them (effect folders are always named from the content folder).
    auto named = [](const std::string& path, const std::string& folder) {
        std::vector<std::string> out;
        const std::unique_ptr<DataTree> tree = test::parse(read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + path));
        EXPECT_TRUE(tree) << path;
        if (!tree)
            return out;
        std::function<void(const DataTree::Node*, const std::string&)> walk = [&](const DataTree::Node* node,
                                                                                  const std::string& at) {
            for (const DataTree::Attribute* a : node->attributes()) {
                std::string value;
                if (a->type() == DataTree::typeString)
                    value = a->get_string();
                else if (a->type() == DataTree::typeNumber)
                    value = std::to_string(a->get_number());
                else if (a->type() == DataTree::typeBool)
                    value = a->get_bool() ? "true" : "false";
                else
                    value = "?";
                if (at == "/game/actor/class" && !folder.empty() && value[0] != '/')
                    value = folder + "/" + value;
                out.push_back(at + "." + a->name() + "=" + value);
            }
            for (const DataTree::Node* child : node->children())
                walk(child, at + "/" + child->name());
        };
        walk(tree->node(u32(tree->root())), "");
        return out;
    };
    const std::vector<std::string> program = named("/Kitewing01-Game.tc", "");
    const std::vector<std::string> demo = named("/config/world.tc", "config");
    EXPECT_EQ(demo, program);
    for (const char* section :
         {"/game/event-list/event.name=", "/game/var-list/number/var.name=", "/game/actor/tag-list/tag.name=",
          "/game/actor/class.prototype_url=", "/game/effect/class.prototype_url=", "/game/autorun/script.url="})
        EXPECT_TRUE(std::any_of(program.begin(), program.end(), [&](const std::string& entry) {
            return entry.rfind(section, 0) == 0;
        })) << section;
    for (const char* tag : {"Poisoned", "Destructible", "Gang2", "Treasure"})
        EXPECT_NE(std::find(demo.begin(), demo.end(), std::string("/game/actor/tag-list/tag.name=") + tag), demo.end())
            << tag;
}

// ---- damage, death and status ----

const std::map<std::string, std::string>& damage_reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_DAMAGE_REF_SCRIPT);
    return sections;
}
Lines damage_ref(const std::string& name) {
    Lines out;
    std::istringstream in(damage_reference().count(name) ? damage_reference().at(name) : "");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    EXPECT_FALSE(out.empty()) << name;
    return out;
}

// The hit points the program's rule script gives a melee action, as the lua5.2 interpreter reads its table.
f32 rules_melee_damage(const char* action) {
    const std::string command = "lua5.2 -e \"KTW1 = {} dofile('" + std::string(TARVOS_PROGRAM_DATA_DIR) +
                                "/scripts/ktw1-rules.lua') print(KTW1_MeleeDamage." + action + ")\"";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[64] = {};
    const bool read = pipe && fgets(buffer, sizeof(buffer), pipe);
    EXPECT_TRUE(pipe && pclose(pipe) == 0 && read) << command;
    return read ? std::stof(buffer) : -1.0f;
}

// The fighters on the hero's skeleton and body, with the program's actions of the hero (config/action/hero_*.tc),
// the rule scripts (scripts/ktw1-rules.lua), the damage styles (config/ui-notification.tc) and a camera for them,
// and a script table "ScriptedBehaviour" that records what the behaviours hear.
class Rules : public GameModule {
protected:
    static constexpr f32 FrameMs = 1000.0f / 60.0f;
    void SetUp() override {
        GameModule::SetUp();
        if (HasFatalFailure())
            return;
        load_program_package("hero.tp25");
        std::filesystem::create_directories(root + "/config/action");
        std::filesystem::create_directories(root + "/config/anim");
        const std::string data = TARVOS_PROGRAM_DATA_DIR;
        for (const auto& item : std::filesystem::directory_iterator(data + "/config/action"))
            std::filesystem::copy_file(item.path(), root + "/config/action/" + item.path().filename().string());
        for (const auto& item : std::filesystem::directory_iterator(data + "/config/anim"))
            std::filesystem::copy_file(item.path(), root + "/config/anim/" + item.path().filename().string());
        std::filesystem::copy_file(data + "/scripts/ktw1-rules.lua", root + "/scripts/ktw1-rules.lua");
        std::filesystem::copy_file(data + "/config/ui-notification.tc", root + "/config/ui-notification.tc");
        ASSERT_GE(game3d::Character::load_actions("config/action/hero_*.tc"), 8u);
        for (const char* text : {Fighter, Skeleton, Armed, Trash})
            ASSERT_TRUE(Actor::add_prototype(test::parse(text)->get_node("/actor"))) << text;
        for (const char* name : {"ActorStartDying", "PlayerDeathAndRetry"})
            game3d::EventRegistry::world().register_event(name);
        ASSERT_EQ(lua("behaviour_heard = {} "
                      "ScriptedBehaviour = { CreateByDesc = function(uid, name) end, "
                      "Delete = function(uid) behaviour_heard[#behaviour_heard + 1] = 'delete' end, "
                      "Freeze = function(uid) end, UnFreeze = function(uid) end, "
                      "FireEvent = function(uid, name) behaviour_heard[#behaviour_heard + 1] = name end } "
                      "return 1"),
                  "1");
        ScriptEnv::Instance()->load_module("scripts/ktw1-rules.lua", false);
        ktw1::Notification::load_config("config/ui-notification.tc");
        camera.set_position(Vector3(0, 2, -12));
        camera.look_at(Vector3(0, 1, 0));
        ktw1::Notification::set_camera(camera.handle().value());
        game->set_camera(camera.handle());
        log.clear();
    }
    void TearDown() override {
        ktw1::Notification::shutdown();
        GameModule::TearDown();
    }

    game3d::Character* spawn(const char* subclass, f32 x = 0.0f) {
        Actor* actor = Actor::spawn_at("Character", subclass, x, 0, 0, nullptr);
        EXPECT_NE(actor, nullptr) << subclass;
        return actor && actor->class_id() == game3d::Character::ClassName.hash()
                   ? static_cast<game3d::Character*>(actor)
                   : nullptr;
    }
    static f32 number(const Actor* a, const char* name) {
        return game3d::SharedData::actors().number_var(a->uid(), name);
    }
    static void set_number(const Actor* a, const char* name, f32 value) {
        game3d::SharedData::actors().set_number_var(a->uid(), name, value);
    }
    static bool boolean(const Actor* a, const char* name) {
        return game3d::SharedData::actors().has_boolean_var(a->uid(), StringUtil::hash(name)) &&
               game3d::SharedData::actors().boolean_var(a->uid(), name);
    }
    static std::string primary(const game3d::Character* c) {
        const char* name = c->layer(0) ? c->layer(0)->current_action() : nullptr;
        return name ? name : "<none>";
    }
    // The colour the body's selected skin draws with.
    static std::vector<f32> colour(const Actor* a) {
        const game3d::VisualRepresentation* v = a->visual_representation();
        const auto* mesh = v && v->part(0) ? static_cast<const VisualMultiMesh*>(v->part(0)->object) : nullptr;
        const VisualMaterialGroup* group = mesh ? mesh->skin_materials(mesh->skin_index()) : nullptr;
        if (!group || !group->count())
            return {1, 1, 1, 1};
        const f32* c = (*group)[0].tex_factor();
        return {c[0], c[1], c[2], c[3]};
    }
    Lines messages() {
        Lines out;
        for (u32 i = 0; i < ktw1::Notification::message_count(); ++i) {
            const ktw1::Notification::Message* m = ktw1::Notification::message(i);
            out.push_back(std::string(m->style->name.text()) + " " +
                          std::string(m->text.text(), m->text.text() + m->text.length()));
        }
        return out;
    }

    static constexpr const char* Fighter = R"(actor { class = "Character" subclass = "rules-fighter"
        tags = "HumanControlled,PlayerControlled"
        visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
        physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } }
        action_map { entry { alias = "fall-down" name = "hero_fall_down" } }
        vars { number { var { name = "max_hp" value = 100 } } } })";
    static constexpr const char* Skeleton = R"(actor { class = "Character" subclass = "skeleton" tags = "Enemy,Hostile"
        visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
        physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } }
        action_map { entry { alias = "death1" name = "hero_death1" } }
        vars { number { var { name = "max_hp" value = 100 } } } })";
    static constexpr const char* Armed = R"(actor { class = "Character" subclass = "rules-armed" tags = "Enemy"
        visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
        physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } }
        vars { string { var { name = "weapon_cls" value = "Probe" } var { name = "weapon_subcls" value = "coin;grunt" }
                        var { name = "weapon_socket" value = "hand_r" } } } })";
    static constexpr const char* Trash = R"(actor { class = "Pawn" subclass = "rules-trash" tags = "Trash"
        visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } } })";

    cam::Camera camera;
};

TEST_F(Rules, TheDamageTableFollowsEnergyOwnDamageExtraMegaDamageAndTheThreshold) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    game3d::Character* enemy = spawn("skeleton", 2.0f);
    ASSERT_TRUE(hero && enemy);
    EXPECT_EQ(number(enemy, "cur_hp"), 100.0f) << "from max_hp";
    EXPECT_FALSE(boolean(enemy, "is_dying"));
    const Lines factors = damage_ref("factor");
    ASSERT_EQ(factors.size(), 3u);
    struct Case {
        const char* what;
        f32 energy; // < 0: none
        f32 own;    // < 0: no "damage"
        f32 extra;
        f32 hp_before;
        f32 hp_after; // < 0: the reference's 100 - factor x 10
        const char* shown;
    };
    const Case cases[] = {
        {"energy 0", 0.0f, 10.0f, 0.0f, 100.0f, -1.0f, "npc_damage 1"},
        {"energy 0.5", 0.5f, 10.0f, 0.0f, 100.0f, -1.0f, "npc_damage 5"},
        {"energy 1", 1.0f, 10.0f, 0.0f, 100.0f, -1.0f, "npc_damage 10"},
        {"no damage: the extra only", -1.0f, -1.0f, 7.0f, 100.0f, 93.0f, "npc_damage 7"},
        {"below the threshold: nothing shown", -1.0f, -1.0f, 0.0000005f, 100.0f, 99.9999995f, nullptr},
    };
    for (u32 i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Actor* attacker = spawn("rules-fighter", 4.0f + f32(i));
        if (c.energy >= 0.0f)
            set_number(attacker, "energy", c.energy);
        if (c.own >= 0.0f)
            set_number(attacker, "damage", c.own);
        set_number(enemy, "cur_hp", c.hp_before);
        ktw1::Notification::shutdown();
        ktw1::Notification::load_config("config/ui-notification.tc");
        ktw1::Notification::set_camera(camera.handle().value());
        game->apply_damage(attacker, enemy, c.extra);
        f32 expected = c.hp_after;
        if (expected < 0.0f) {
            std::istringstream in(factors.at(i));
            f32 e, f;
            in >> e >> f;
            expected = 100.0f - f * 10.0f;
        }
        EXPECT_FLOAT_EQ(number(enemy, "cur_hp"), expected);
        EXPECT_EQ(messages(), c.shown ? Lines{c.shown} : Lines{});
    }

    // inflict_damage: the actor hits itself, its own "damage" 10 and the amount 5.
    set_number(enemy, "cur_hp", 100.0f);
    set_number(enemy, "damage", 10.0f);
    game->inflict_damage(enemy->uid(), 5.0f);
    EXPECT_EQ(number(enemy, "cur_hp"), 85.0f);
    log.clear();
    game->inflict_damage(999999u, 5.0f);
    EXPECT_EQ(lines("warning", "KTW1"), Lines{"actor with uid 999999 not found, ignoring InflictDamage\n"});

    // Mega damage: the hero's hit kills the enemy, the enemy's leaves the hero standing.
    game->set_mega_damage(true);
    game->apply_damage(enemy, hero, 1.0f);
    EXPECT_EQ(number(hero, "cur_hp"), 89.0f) << "the enemy's own 10 and the extra 1";
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    game->apply_damage(hero, enemy, 0.0f);
    EXPECT_EQ(number(enemy, "cur_hp"), 0.0f);
    EXPECT_TRUE(boolean(enemy, "is_dying"));
    game->set_mega_damage(false);

    // 0.0000005 left kills; a dying one takes no more.
    game3d::Character* other = spawn("skeleton", -3.0f);
    set_number(other, "cur_hp", 1.0f);
    game->apply_damage(other, other, 0.9999995f);
    EXPECT_TRUE(boolean(other, "is_dying"));
    EXPECT_EQ(number(other, "cur_hp"), 0.0f);
    game->apply_damage(hero, other, 50.0f);
    EXPECT_EQ(number(other, "cur_hp"), 0.0f);
}

// A hit inflicted on behalf of another actor (the melee rule's source, a missile) takes the target's own figures as
// before, but that actor is the attacker: the gameplay log names it, and the mega damage asks whether it is an enemy.
TEST_F(Rules, DamageInflictedOnBehalfOfASourceNamesItAsTheAttacker) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    game3d::Character* enemy = spawn("skeleton", 2.0f);
    ASSERT_TRUE(hero && enemy);
    const auto count = [](const std::string& text, const std::string& what) {
        u32 n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    struct Case {
        const char* what;
        const char* call; // Lua, with {H} and {E} for the two uids
        f32 hero_hp;      // before
        f32 expected_hp;
        const char* line; // the gameplay log's line about the hero
    };
    const Case cases[] = {
        {"the binding's third argument", "KTW1.InflictDamage({H}, 30, {E})", 100.0f, 70.0f,
         "player hit by \"skeleton\""},
        {"the melee rule passes its source",
         "KTW1_HandleMeleeDamage('skeleton_slash', {x=0,y=1,z=0}, "
         "{x=1,y=0,z=0}, {H}, {E})",
         100.0f, 100.0f - rules_melee_damage("skeleton_slash"), "player hit by \"skeleton\""},
        {"the death", "KTW1.InflictDamage({H}, 30, {E})", 20.0f, 1.0f, "player death by \"skeleton\""},
        {"no source: the target itself", "KTW1.InflictDamage({H}, 5)", 100.0f, 95.0f,
         "player hit by \"rules-fighter\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero->clear_tag(Actor::tag_mask("NonAttackable"));
        set_number(hero, "cur_hp", c.hero_hp);
        log.clear();
        std::string call = c.call;
        for (size_t at; (at = call.find("{H}")) != std::string::npos;)
            call.replace(at, 3, std::to_string(hero->uid()));
        for (size_t at; (at = call.find("{E}")) != std::string::npos;)
            call.replace(at, 3, std::to_string(enemy->uid()));
        ASSERT_EQ(lua(call + " return 1"), "1");
        EXPECT_EQ(number(hero, "cur_hp"), c.expected_hp);
        const std::string raw = log.raw_text();
        EXPECT_EQ(count(raw, c.line), 1u) << raw;
        EXPECT_EQ(count(raw, "player death by"), c.expected_hp == 1.0f ? 1u : 0u) << raw;
    }

    // Mega damage: the enemy's blow leaves the hero standing, the hero's kills the enemy.
    hero->clear_tag(Actor::tag_mask("NonAttackable"));
    set_number(hero, "cur_hp", 100.0f);
    game->set_mega_damage(true);
    game->inflict_damage(hero->uid(), 10.0f, enemy->uid());
    EXPECT_EQ(number(hero, "cur_hp"), 90.0f);
    game->inflict_damage(enemy->uid(), 10.0f, hero->uid());
    EXPECT_EQ(number(enemy, "cur_hp"), 0.0f);
    EXPECT_TRUE(boolean(enemy, "is_dying"));
    game->set_mega_damage(false);
}

TEST_F(Rules, TheHeroAtZeroKeepsOnePointFallsAndAsksForTheRetry) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    game3d::Character* enemy = spawn("skeleton", 2.0f);
    ASSERT_TRUE(hero && enemy);
    set_number(hero, "cur_hp", 10.0f);
    listener.lines.clear();
    log.clear();
    game->apply_damage(enemy, hero, 25.0f);
    EXPECT_EQ(number(hero, "cur_hp"), 1.0f);
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    EXPECT_EQ(primary(hero), "hero_fall_down");
    EXPECT_EQ(listener.lines, Lines{std::to_string(frame) + " PlayerDeathAndRetry"});
    const std::string raw = log.raw_text();
    EXPECT_NE(raw.find("player hit by \"skeleton\""), std::string::npos) << raw;
    EXPECT_NE(raw.find("player death by \"skeleton\""), std::string::npos) << raw;
    EXPECT_EQ(messages(), Lines{"pc_damage 25"});
    // Later hits are ignored while it stays non-attackable.
    game->apply_damage(enemy, hero, 25.0f);
    EXPECT_EQ(number(hero, "cur_hp"), 1.0f);
    EXPECT_EQ(listener.lines.size(), 1u);

    // The program's hero maps the rules' actions onto action files of the program.
    const std::unique_ptr<DataTree> desc =
        test::parse(read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/actor/hero.tc"));
    ASSERT_TRUE(desc);
    std::map<std::string, std::string> aliases;
    for (const DataTree::Node* entry : desc->get_node("/actor/action_map")->children())
        aliases[entry->find_attribute("alias")->get_string()] = entry->find_attribute("name")->get_string();
    for (const char* alias : {"fall-down", "death1", "take-damage1", "take-damage2"}) {
        ASSERT_EQ(aliases.count(alias), 1u) << alias;
        EXPECT_TRUE(
            std::filesystem::exists(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/action/" + aliases[alias] + ".tc"))
            << alias;
    }
}

TEST_F(Rules, AnEnemysDeathPlaysItsActionThenFadesAsAGhostAndIsKilled) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    game3d::Character* enemy = spawn("skeleton", 2.0f);
    ASSERT_TRUE(hero && enemy);
    const u32 uid = enemy->uid();
    game3d::ScriptedBehaviour::create_by_desc(uid, "rules");
    set_number(enemy, "hit.nx", 1.0f);
    set_number(enemy, "hit.ny", 0.0f);
    set_number(enemy, "hit.nz", 0.0f);
    // As the mission does: a character starting to die gets its death queued.
    Lines golden;
    listener.then = [&](const game3d::Event& event) {
        if (event.id == StringUtil::hash("ActorStartDying"))
            game->start_death(event.get_actor(StringUtil::hash("actor"))->uid());
    };
    listener.lines.clear();
    game->apply_damage(hero, enemy, 150.0f);
    EXPECT_EQ(listener.lines, Lines{std::to_string(frame) + " ActorStartDying actor=<actor>"});
    EXPECT_EQ(lua("return table.concat(behaviour_heard, ',')"), "die,delete");
    EXPECT_TRUE(boolean(enemy, "is_dying"));
    EXPECT_TRUE(boolean(enemy, "ignored_target"));
    ASSERT_EQ(game->dying().count(), 1u);
    EXPECT_NE(primary(enemy), "hero_death1") << "the death waits for the next step";
    step(1, FrameMs);
    EXPECT_EQ(primary(enemy), "hero_death1");
    EXPECT_TRUE(enemy->targeting_control().flags & Actor::TargetingControl::targetLocked) << "turned from the blow";
    EXPECT_EQ(enemy->targeting_control().target_point, enemy->world_position() - Vector3(5, 0, 0));

    // The world's actor-died handling: a 6 s ghost fade, opaque for 3 s.
    game->start_ghost_fade(uid, 6.0f);
    ASSERT_EQ(game->dying().count(), 1u) << "the same entry";
    const Lines expected = damage_ref("ghost");
    Lines seen;
    const std::vector<f32> opaque = colour(enemy);
    for (u32 f = 1; f <= 400; ++f) {
        const std::vector<f32> before = colour(enemy);
        step(1, FrameMs);
        if (!game3d::ActorList::find_by_uid(uid)) {
            seen.push_back("kill " + std::to_string(f));
            break;
        }
        const std::vector<f32> now = colour(enemy);
        if (now != before || (now != opaque && f > 1)) {
            char line[64];
            std::snprintf(line, sizeof(line), "%u %.9g", f, now[3]);
            seen.push_back(line);
            EXPECT_EQ(now[0], now[3]) << f;
        }
    }
    ASSERT_EQ(seen.size(), expected.size());
    EXPECT_EQ(seen.front(), expected.front());
    EXPECT_EQ(seen.back(), expected.back());
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << i;
    EXPECT_EQ(game->dying().count(), 0u);

    // An "Immovable" actor gets no fade and stays.
    game3d::Character* statue = spawn("skeleton", -2.0f);
    statue->set_tag(Actor::tag_mask("Immovable"));
    game->start_ghost_fade(statue->uid(), 6.0f);
    EXPECT_EQ(game->dying().count(), 0u);
    step(400, FrameMs);
    EXPECT_NE(game3d::ActorList::find_by_uid(statue->uid()), nullptr);
    EXPECT_EQ(colour(statue), opaque);
}

TEST_F(Rules, PoisonDealsWholePointsAtTheModelsTimesAndStunAndCureClearTheirTags) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    ASSERT_NE(hero, nullptr);
    hero->set_tag(Actor::tag_mask("Poisoned"));
    set_number(hero, "poison_speed", 2.5f);
    set_number(hero, "poison_ttw", 3.0f);
    Lines seen;
    for (u32 f = 1; f <= 240 && hero->has_tag(Actor::tag_mask("Poisoned")); ++f) {
        const f32 before = number(hero, "cur_hp");
        step(1, FrameMs);
        if (number(hero, "cur_hp") != before) {
            EXPECT_EQ(before - number(hero, "cur_hp"), 1.0f) << f;
            seen.push_back(std::to_string(f));
        }
        if (!hero->has_tag(Actor::tag_mask("Poisoned")))
            seen.push_back("end " + std::to_string(f));
    }
    EXPECT_EQ(seen, damage_ref("poison"));
    EXPECT_EQ(game->players().at(0).poison_shown, 0u);

    // Stun wears off; cure clears poison, falling and stun at once.
    hero->set_tag(Actor::tag_mask("Stunned"));
    set_number(hero, "stun_ttw", 0.11f);
    step(6, FrameMs);
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("Stunned")));
    step(1, FrameMs);
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("Stunned")));
    hero->set_tag(Actor::tag_mask("Poisoned,Stunned,Falling"));
    set_number(hero, "poison_ttw", 10.0f);
    set_number(hero, "stun_ttw", 10.0f);
    step(1, FrameMs);
    EXPECT_EQ(game->players().at(0).poison_shown, 1u);
    game->cure_player(hero->uid());
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("Poisoned,Stunned,Falling")));
    EXPECT_EQ(game->players().at(0).poison_shown, 0u);
    EXPECT_EQ(game->players().at(0).poison_acc, 0.0f);
}

TEST_F(Rules, CreatedActorsGetHitPointsWeaponsAndTrashColoursAndKilledOnesLeaveThePlayers) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* armed = spawn("rules-armed");
    ASSERT_NE(armed, nullptr);
    u32 count = 0;
    const Actor::AttachedActor* attached = armed->attached_actors(count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(attached[0].locator.text(), "hand_r");
    const std::string weapon = attached[0].actor->subclass_name().text();
    EXPECT_TRUE(weapon == "coin" || weapon == "grunt") << weapon;
    EXPECT_FALSE(boolean(armed, "is_invincible"));

    std::vector<Vector3> corrections;
    for (int i = 0; i < 3; ++i) {
        Actor* trash = Actor::spawn_at("Pawn", "rules-trash", f32(i), 0, 3, nullptr);
        ASSERT_NE(trash, nullptr);
        const auto* mesh = static_cast<const VisualMultiMesh*>(trash->visual_representation()->part(0)->object);
        const Vector3 hsv = mesh->hsv();
        EXPECT_GE(hsv.x, -30.0f);
        EXPECT_LT(hsv.x, 30.0f);
        EXPECT_GE(hsv.y, 0.8f);
        EXPECT_LT(hsv.y, 1.1f);
        EXPECT_GE(hsv.z, 0.9f);
        EXPECT_LT(hsv.z, 1.0f);
        for (const Vector3& other : corrections)
            EXPECT_FALSE(other.x == hsv.x && other.y == hsv.y && other.z == hsv.z);
        corrections.push_back(hsv);
    }

    // A hero without "PlayerControlled" leaves the players when killed, too.
    game3d::Character* hero = spawn("rules-fighter", 3.0f);
    hero->clear_tag(Actor::tag_mask("PlayerControlled"));
    ASSERT_EQ(game->players().count(), 1u);
    Actor::kill(hero);
    EXPECT_EQ(game->players().count(), 0u);
}

TEST_F(Rules, TheRuleScriptsDealMeleeDamageAndSetTheHerosHitPoints) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    game3d::Character* skeleton = spawn("skeleton", 2.0f);
    ASSERT_TRUE(hero && skeleton);
    EXPECT_EQ(game->handle_melee_damage("hero_melee", Vector3(2, 1, 0), Vector3(4, 0, 0), skeleton->uid(), hero->uid()),
              1);
    EXPECT_EQ(number(skeleton, "cur_hp"), 75.0f);
    EXPECT_EQ(
        game->handle_melee_damage("skeleton_slash", Vector3(0, 1, 0), Vector3(-2, 0, 0), hero->uid(), skeleton->uid()),
        1);
    // The slash's damage of scripts/ktw1-rules.lua.
    EXPECT_EQ(number(hero, "cur_hp"), 100.0f - rules_melee_damage("skeleton_slash"));
    game->process_hero_params(hero->uid(), 1, 3, 1);
    EXPECT_EQ(number(hero, "cur_hp"), 140.0f);
    EXPECT_EQ(number(hero, "max_hp"), 140.0f);
    // The direction arrives normalised.
    ASSERT_EQ(lua("function KTW1_HandleMeleeDamage(a, p, d, t, s) seen = string.format('%s %g %g %g %g %g %d %d', "
                  "a, p.x, p.y, p.z, d.x, d.y, t, s) end return 1"),
              "1");
    ScriptEnv::Instance()->refresh_functions();
    game->handle_melee_damage("x", Vector3(1, 2, 3), Vector3(0, 3, 4), 7, 8);
    EXPECT_EQ(lua("return seen"), "x 1 2 3 0 0.6 7 8");
}

// The nearest spawn points of the crowded markers, by lua5.2's brute-force search of the same file.
std::string lua_nearest(f32 x, f32 y, f32 z, f32 radius) {
    char command[1024];
    std::snprintf(command, sizeof(command), "lua5.2 '%s' '%s' %g %g %g %g", TARVOS_NEAREST_REF_SCRIPT,
                  (LevelDir + "markers-crowd.tc").c_str(), x, y, z, radius);
    FILE* pipe = popen(command, "r");
    std::string text;
    if (!pipe)
        return text;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe))
        text += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST_F(Rules, TheKTW1TableAnswersEveryFunctionFromLua) {
    ASSERT_TRUE(load_fixture());
    game3d::Character* hero = spawn("rules-fighter");
    game3d::Character* enemy = spawn("skeleton", 6.0f);
    ASSERT_TRUE(hero && enemy);
    const std::string h = std::to_string(hero->uid()), e = std::to_string(enemy->uid());
    auto v = [](const std::string& expr) {
        return "local v = " + expr + " return string.format('%g %g %g', v.x, v.y, v.z)";
    };
    struct Case {
        std::string script;
        std::string result;
        const char* warning; // on "ktw1::Game", or null
    };
    const std::vector<Case> cases = {
        {v("KTW1.MarkerPosition('checkpoint')"), "10.3 0 0.7", nullptr},
        {v("KTW1.MarkerPosition('Checkpoint')"), "0 0 0", "marker named \"Checkpoint\" not found, returning {0,0,0}\n"},
        {v("KTW1.CameraPosition()"), "0 2 -12", nullptr},
        {"local x, z = KTW1.CameraGroundPosition() return string.format('%g %g', x, z)", "0 -12", nullptr},
        {"return KTW1.EnemySpawnPointCount()", "3", nullptr},
        {v("KTW1.EnemySpawnPointPosition(1)"), "20 0 10", nullptr},
        {v("KTW1.EnemySpawnPointPosition(-1)"), "0 0 0",
         "invalid enemy-spawnpoint index (4294967295 >= 3), returning (0,0,0)\n"},
        {"local q = KTW1.EnemySpawnPointOrientation(7) return string.format('%g %g %g %g', q.x, q.y, q.z, q.w)",
         "0 0 0 1", "invalid enemy-spawnpoint index (7 >= 3), returning (0,0,0,1)\n"},
        {"local l = KTW1.NearestEnemySpawnPoints({x = 19, y = 0, z = 2}, 30) "
         "return l.count .. ':' .. l[0] .. ',' .. l[1] .. ':' .. tostring(l[2])",
         "2:0,1:nil", nullptr},
        // The camera at (0, 2, -12) looks along +z: (20, 0, 10) lies 42 degrees aside, 30 away, its sphere
        // reaching into the view; (20, 0, 0) lies 59 degrees aside and (-20, 0, -10) 84 degrees.
        {"local l = KTW1.NearestInvisibleEnemySpawnPoints({x = 0, y = 0, z = 0}, 30) "
         "return l.count .. ':' .. l[0] .. ',' .. l[1]",
         "2:0,2", nullptr},
        {v("KTW1.WaypointPosition(0)"), "5 0 5", nullptr},
        {v("KTW1.WaypointPosition(3)"), "0 0 0", "invalid waypoint index (3 >= 1), returning (0,0,0)\n"},
        {v("KTW1.NearestWaypointToMoveToTarget({x = 20, y = 0, z = -1}, {x = 20, y = 0, z = 11}, 0.5)"), "20 0 0",
         nullptr},
        {v("KTW1.NearestWaypointToMoveToTarget({x = 20, y = 0, z = -1}, {x = 20, y = 0, z = 11}, 2)"), "20 0 10",
         nullptr},
        {v("KTW1.NearestWaypointToMoveToTarget({x = 20, y = 0, z = -1}, {x = 20, y = 0, z = 11}, 20)"), "20 0 11",
         nullptr},
        {"return KTW1.PointIsReachable({x = 20, y = 0, z = -1}, {x = 20, y = 0, z = 11}, 2)", "true", nullptr},
        {"return KTW1.PointIsReachable({x = 20, y = 0, z = -1}, {x = 20, y = 0, z = 11}, 0.5)", "false", nullptr},
        {"return KTW1.NearestCheckPoint({x = 9, y = 0, z = 0}, 5)", "0", nullptr},
        {"return KTW1.NearestCheckPoint({x = 100, y = 0, z = 0}, 5)", "4294967295", nullptr},
        {"local l = KTW1.EnemyPathToTarget({x = 20, y = 0, z = -1}, {x = 20, y = 0, z = 11}) "
         "return l.count .. ':' .. l[0] .. ',' .. l[1]",
         "2:0,1", nullptr},
        {v("KTW1.EnemyPathPoint(1)"), "20 0 10", nullptr},
        // (5 x 10.3 + 0.35 x 0.7) / |(10.3, 0, 0.7)| along the path's one straight edge.
        {"return string.format('%.4g', KTW1.ClosestPointToPath({x = 5, y = 3, z = 0.35}))", "5.012", nullptr},
        {v("KTW1.PathPosition(0)"), "0 0 0", nullptr},
        {v("KTW1.FlyPoint(0)"), "0 12 0", nullptr},
        {v("KTW1.FlyPoint(1)"), "0 0 0", nullptr},
        {"local l = KTW1.NearestFlyPoints({x = 0, y = 10, z = 0}, 3) return l.count .. ':' .. l[0]", "1:0", nullptr},
        {v("KTW1.FitIntoCameraFrustum({x = 0, y = 1, z = 0}, {x = 1, y = 0, z = 0}, 0.5)"), "0 1 0", nullptr},
        {v("KTW1.AttackPosition(" + h + ", " + h + ", 2, 99)"), "0 0 0", nullptr},
        {v("KTW1.AttackPosition(" + h + ", " + e + ", 2, 99)"), "4 0 0", nullptr},
        {v("KTW1.AttackPosition(" + h + ", 999999, 2, 99)"), "0 0 0", nullptr},
        {"return KTW1.RespawnPlayer(0, 5)", "false", nullptr},
        {"return KTW1.PopupIsActive()", "false", nullptr},
        {"KTW1.ActivatePopup('one\\ntwo') return KTW1.PopupIsActive()", "true", nullptr},
        {"KTW1.DeactivatePopup() return KTW1.PopupIsActive()", "false", nullptr},
        {"KTW1.LogGameplay('100%s sure') return 1", "1", nullptr}, // "100%s sure" in the log, below
        {"KTW1.InflictDamage(" + e + ", 30) return Actor.NumberVar(" + e + ", 'cur_hp')", "70", nullptr},
        {"KTW1.KillAllEnemies() return Actor.NumberVar(" + e + ", 'cur_hp')", "0", nullptr},
        {"KTW1.ActivatePlayerController(0, true) return 1", "1", nullptr},
        {"KTW1.AddGroundDecal('ui.text_plate2', 2, {x = 1, y = 0, z = 1}, 0.5) "
         "KTW1.AddTempGroundDecal('ui.text_plate2', 2, {x = -1, y = 0, z = 1}, 0.5, 3) return 1",
         "1", nullptr},
    };
    bool logged_literally = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        log.clear();
        EXPECT_EQ(lua(c.script), c.result);
        EXPECT_EQ(lines("warning", Game::Channel), c.warning ? Lines{c.warning} : Lines{});
        logged_literally = logged_literally || log.raw_text().find("100%s sure") != std::string::npos;
    }
    EXPECT_TRUE(logged_literally);
    EXPECT_EQ(game->decals().clusters().count(), 1u);
    u32 functions = 0;
    for (const ScriptableBase::Entry* entry = Game::type_info().entries; entry->kind; ++entry, ++functions)
        EXPECT_EQ(lua(std::string("return type(KTW1.") + entry->name + ")"), "function") << entry->name;
    EXPECT_EQ(functions, 32u);

    // Without a camera: its position is the origin, nothing is in view, a position is not moved.
    game->set_camera(Handle());
    EXPECT_EQ(lua(v("KTW1.CameraPosition()")), "0 0 0");
    EXPECT_EQ(lua("return select('#', KTW1.CameraGroundPosition())"), "0");
    EXPECT_EQ(lua("return KTW1.NearestInvisibleEnemySpawnPoints({x = 0, y = 0, z = 0}, 30).count"), "3");
    EXPECT_EQ(lua(v("KTW1.FitIntoCameraFrustum({x = 0, y = 50, z = 0}, {x = 1, y = 0, z = 0}, 0.5)")), "0 50 0");
    game->set_camera(camera.handle());
    // From out of view the point moves along the direction until it is wholly inside.
    EXPECT_EQ(lua("local p = KTW1.FitIntoCameraFrustum({x = 0, y = 1, z = -40}, {x = 0, y = 0, z = 2}, 1) "
                  "return p.z > -12 and p.z < -5 and p.x == 0"),
              "true");

    // A wrong argument type is reported and converted.
    log.clear();
    EXPECT_EQ(lua(v("KTW1.MarkerPosition({})")), "0 0 0");
    EXPECT_EQ(lines("warning", Game::Channel), Lines{"marker named \"\" not found, returning {0,0,0}\n"});
    EXPECT_FALSE(lines("error", "ScriptStack").empty());

    // Fly waypoints: depth 0, 1 and 2 add 2, 4 and 8 points, the last one at the target.
    for (const auto& [depth, added] : {std::pair{0, 2}, {1, 4}, {2, 8}}) {
        SCOPED_TRACE(depth);
        enemy->clear_waypoints();
        lua("KTW1.AddFlyWaipoints(" + e + ", {x = 0, y = 5, z = 0}, {x = 10, y = 5, z = 0}, " + std::to_string(depth) +
            ", 0.5) return 1");
        const Actor::WaypointControl& w = enemy->waypoint_control();
        ASSERT_EQ(w.waypoints.count(), u32(added));
        EXPECT_EQ(w.waypoints[w.waypoints.count() - 1], Vector3(10, 5, 0));
    }
}

TEST_F(Rules, NearestEnemySpawnPointsAreTheBruteForceSearchsFirstSixteen) {
    tp25::Package package;
    package.add(l3d::MarkerSet::ClassName, "rules/markers-crowd", tp25::MarkerSetVersion,
                payload(tp25::marker_set_payload, read_text(LevelDir + "markers-crowd.tc")));
    ASSERT_TRUE(load_package("rules-crowd", package));
    std::string level = level_variant({"markers"}, "    markers = \"rules/markers-crowd\"\n");
    ASSERT_TRUE(load(level));
    ASSERT_EQ(game->enemy_spawn_info().count(), 24u);
    const f32 queries[][4] = {{3, 0, -2, 15.5f}, {3, 0, -2, 6.0f}, {10, 1, 4, 9.0f}, {-20, 0, 0, 2.0f}};
    for (const auto& q : queries) {
        const std::string expected = lua_nearest(q[0], q[1], q[2], q[3]);
        SCOPED_TRACE(expected);
        char script[256];
        std::snprintf(script, sizeof(script),
                      "local l = KTW1.NearestEnemySpawnPoints({x = %g, y = %g, z = %g}, %g) local t = {l.count} "
                      "for i = 0, l.count - 1 do t[#t + 1] = l[i] end return table.concat(t, ' ')",
                      q[0], q[1], q[2], q[3]);
        EXPECT_EQ(lua(script), expected);
    }
    EXPECT_EQ(lua_nearest(3, 0, -2, 15.5f).substr(0, 3), "16 ") << "20 in range, 16 kept";
}

TEST_F(Rules, AModalPopupFreezesTheGameUntilItsTimeEndsAndDeactivatingUnlocksButKeepsTheFreeze) {
    ASSERT_TRUE(load_fixture());
    services.calls.clear();
    lua("KTW1.ActivatePopupModal('wait') return 1");
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(services.calls, Lines{"lock"});
    step(150);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen()) << "2.4 s of 3";
    step(50);
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(services.calls, (Lines{"lock", "unlock"}));

    services.calls.clear();
    lua("KTW1.ActivatePopupModal('wait') KTW1.DeactivatePopup() return 1");
    EXPECT_EQ(services.calls, (Lines{"lock", "unlock"}));
    step(200);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen()) << "no closing event";
    freeze(false);
}

} // namespace
