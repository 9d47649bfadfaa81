// The game module on the world harness, in a working folder of its own: the rules fixture's level (levels/: its
// marker, graph and spawn-point sets made by the level-logic writers, its prototypes of the probe class) and its
// variants, a world configuration with the game's tags, scripts, a post-effect file, the program's fire preset and
// music files under recording streams. Expected figures come from rules_ref.py (the documented rules over the
// fixture's sources).
#include "Game/Rules/kt_Game.h"

#include "Core/script/script_ScriptThread.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/DbgDrawReadback.h"
#include "Engine/Game3D/Kinds/g_Character.h"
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
    Lines calls;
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
                                    "tag { name = \"Pickup\" } } } }\n");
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

    // Everything the demo's world configuration names, the program's names too.
    auto named = [](const std::string& path) {
        std::vector<std::string> out;
        const std::unique_ptr<DataTree> tree = test::parse(read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + path));
        EXPECT_TRUE(tree) << path;
        if (!tree)
            return out;
        std::function<void(const DataTree::Node*, const std::string&)> walk = [&](const DataTree::Node* node,
                                                                                  const std::string& at) {
            for (const DataTree::Attribute* a : node->attributes())
                if (a->type() == DataTree::typeString && at.find("/class") == std::string::npos)
                    out.push_back(at + "." + a->name() + "=" + a->get_string());
            for (const DataTree::Node* child : node->children())
                walk(child, at + "/" + child->name());
        };
        walk(tree->node(u32(tree->root())), "");
        return out;
    };
    const std::vector<std::string> program = named("/Kitewing01-Game.tc");
    const std::vector<std::string> demo = named("/config/world.tc");
    EXPECT_GE(demo.size(), 5u) << "events, variable, tag and autorun";
    for (const std::string& entry : demo)
        EXPECT_NE(std::find(program.begin(), program.end(), entry), program.end()) << entry;
}

} // namespace
