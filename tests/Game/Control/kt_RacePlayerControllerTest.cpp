// The race controller on the world harness: a gravity-free hero of the demo's skeleton with idle, walk and jump
// actions of its own, a two-edge path the level-logic writer makes, the controller's file in the test's folder,
// and the steering keys as SDL events read through the window messages. Expected values come from race_ref.py.
#include "Game/Control/kt_RacePlayerController.h"

#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Driver/input/input_KeyboardWin32.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_CharacterAction.h"
#include "Engine/Game3D/ProbeClass.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Graph.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Game/Rules/kt_Game.h"
#include "tools/clipmesh2_writer.h"
#include "tools/level_logic_writer.h"

#include "ConfigTestSupport.h"
#include "ReferenceScript.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <utime.h>

namespace race_controller_test {

using game3d::Actor;
using game3d::Character;
using ktw1::RacePlayerController;

// A gravity-free sphere on the demo hero's skeleton, so that it stands where it is put.
constexpr const char* Racer = R"(actor { class = "Character" subclass = "racer" pivot { y = -0.5 }
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { group = "player" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { gravity = 0 restitution = 0 angular_factor { x = 0 y = 0 z = 0 } } } }
    action_map { entry { alias = "idle" name = "r_idle" } entry { alias = "walk" name = "r_walk" }
                 entry { alias = "jump" name = "r_jump" } } })";
constexpr const char* Path = "GraphSet2 { graph { name = \"path\" nodes = 3 "
                             "edge { from = 0 to = 1 points = \"0 0 0  20 0 0\" } "
                             "edge { from = 1 to = 2 points = \"20 0 0  20 0 20\" } } }\n";

struct Case {
    f32 yaw;
    Vector3 p;
    int edge;
    Vector3 target, f, s;
};
std::vector<Case> cases(const std::string& section) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_RACE_REF_SCRIPT);
    std::vector<Case> out;
    std::istringstream in(sections.at(section));
    for (std::string line; std::getline(in, line);) {
        std::istringstream v(line);
        Case c{};
        v >> c.yaw >> c.p.x >> c.p.y >> c.p.z >> c.edge >> c.target.x >> c.target.y >> c.target.z >> c.f.x >> c.f.y >>
            c.f.z >> c.s.x >> c.s.y >> c.s.z;
        if (v)
            out.push_back(c);
    }
    return out;
}

void expect_near(const Vector3& a, const Vector3& e, const std::string& what) {
    EXPECT_NEAR(a.x, e.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, e.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, e.z, 1e-5f) << what;
}

Matrix4 placed(f32 yaw, const Vector3& at) {
    const f32 c = std::cos(yaw), s = std::sin(yaw);
    return Matrix4(c, 0, s, at.x, 0, 1, 0, at.y, -s, 0, c, at.z, 0, 0, 0, 1);
}

class RaceControllerTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"player\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        mkdir((root + "/config").c_str(), 0755);
        mkdir((root + "/config/action").c_str(), 0755);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        load_program_package("hero.tp25");
        ASSERT_TRUE(
            action("r_idle", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        ASSERT_TRUE(action("r_walk", "is_continuous = yes is_locomotion = yes "
                                     "motion { type = Animation node { rc_name = \"hero/walk\" } }"));
        ASSERT_TRUE(
            action("r_jump", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        const std::unique_ptr<DataTree> tree = test::parse(Racer);
        ASSERT_TRUE(Actor::add_prototype(tree->get_node("/actor")));
        write_config(8.0f);
        load_path();
        controller = std::make_unique<RacePlayerController>();
        log.clear();
    }
    void TearDown() override {
        controller.reset();
        Core::Instance()->set_auto_reload(false);
        Actor::kill_all();
        step();
        graphs.reset();
        delete FileSystem::set_slot(3, previous);
        WorldHarness::TearDown();
    }

    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return game3d::CharacterActions::load_file(path.c_str());
    }
    void write_config(f32 look_ahead) {
        file("config/race-player-controller.tc", "racer_player_controller { targetting { torque = 80  look_ahead = " +
                                                     std::to_string(look_ahead) + " } }\n");
    }
    void load_path() {
        std::vector<u8> payload;
        std::string error;
        const std::string source = Path;
        ASSERT_TRUE(tp25::graph_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
        std::vector<u8> bytes(ResourceHeader::Size);
        ResourceHeader header;
        header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
        header.version = tp25::GraphSetVersion;
        header.payload_size = u32(payload.size());
        header.encode(bytes.data());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        graphs = std::make_unique<l3d::GraphSet>("race");
        InMemStream stream(bytes.data(), u32(bytes.size()));
        ASSERT_TRUE(static_cast<Resource&>(*graphs).load(stream));
        path = &graphs->graph(0);
    }
    Character* spawn_racer(const Matrix4& at = Matrix4()) {
        Actor::CreateDesc desc = Actor::CreateDesc::make("Character", "racer", at, nullptr);
        desc.behaviour = Actor::NoBehaviour;
        Actor* a = Actor::create(&desc);
        EXPECT_NE(a, nullptr);
        return a && a->class_id() == Character::ClassName.hash() ? static_cast<Character*>(a) : nullptr;
    }
    // The hero attached, the path set and the controller active.
    Character* race(const Matrix4& at = Matrix4()) {
        Character* c = spawn_racer(at);
        if (c) {
            controller->attach(c, &camera);
            controller->set_graph(path);
            controller->set_active(true);
        }
        return c;
    }
    static f32 param(const Character* c, u32 i) { return c->layer(0)->state.parameters[i]; }

    // A key through SDL and the window messages, as the game's main window receives it.
    void key(SDL_Scancode scancode, bool pressed) { sdl_key(scancode, pressed); }

    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
    std::unique_ptr<l3d::GraphSet> graphs;
    const l3d::Graph* path = nullptr;
    cam::Camera camera;
    std::unique_ptr<RacePlayerController> controller;
};

TEST_F(RaceControllerTest, TheQueriesAnswerNothingAndTheTypeRecordIsRegistered) {
    RacePlayerController& q = *controller;
    EXPECT_FALSE(q.has_target() || q.target_is_enemy() || q.is_grabbing() || q.walk_button_held() ||
                 q.walking_to_destination() || q.guide_active());
    EXPECT_EQ(q.target_kind(), 0);
    EXPECT_EQ(q.interactive_in_reach(), 0u);
    EXPECT_EQ(q.grabbable_in_reach(), 0u);
    EXPECT_EQ(q.cursor_position().x, 0.0f);
    EXPECT_EQ(q.cursor_position().y, 0.0f);
    EXPECT_EQ(q.target_distance(), 1000000.0f);
    EXPECT_EQ(q.destination(), Vector3(0, 0, 0));
    EXPECT_EQ(q.pick_normal(), Vector3(0, 0, 0));
    EXPECT_EQ(q.walk_time(), 0.0f);

    bool found = false;
    for (u32 i = 0; i < ScriptableBase::registry().count(); ++i) {
        const ScriptableBase::TypeInfo* info = ScriptableBase::registry().at(i);
        if (std::string(info->class_name) == "RacePlayerController") {
            EXPECT_FALSE(found) << "registered once";
            EXPECT_EQ(info->entries[0].kind, 0) << "no entries";
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // The file's values, read at construction.
    EXPECT_EQ(controller->config().targetting.look_ahead, 8.0f);
    EXPECT_EQ(controller->config().targetting.torque, 80.0f);
}

TEST_F(RaceControllerTest, TheAimAndTheFourDirectionsFollowTheModelForRandomYawsAndPlaces) {
    Character* c = race();
    ASSERT_NE(c, nullptr);
    const std::vector<Case> table = cases("steer");
    ASSERT_EQ(table.size(), 200u);
    std::vector<Case> all = table;
    for (const Case& k : cases("ahead"))
        all.push_back(k);
    for (size_t n = 0; n < all.size(); ++n) {
        const Case& k = all[n];
        const std::string what = "case " + std::to_string(n);
        c->set_world_matrix(placed(k.yaw, k.p), true);
        expect_near(c->world_position(), k.p, what + " placed");
        controller->set_graph(path);
        controller->update(16.0f);
        EXPECT_EQ(int(controller->current_edge()), k.edge) << what;
        expect_near(c->targeting_control().target_point, k.target, what + " target");
        expect_near(c->force(0).direction, k.f, what + " slot 0");
        expect_near(c->force(1).direction, -k.f, what + " slot 1");
        expect_near(c->force(2).direction, -k.s, what + " slot 2");
        expect_near(c->force(3).direction, k.s, what + " slot 3");
        for (u32 i = 0; i < 4; ++i)
            EXPECT_TRUE(c->force(i).active) << what;
    }
    EXPECT_EQ(c->targeting_control().torque, 80.0f);
    EXPECT_TRUE(c->targeting_control().flags & Actor::TargetingControl::targetLocked);
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(RaceControllerTest, EarlierEdgesAreNotSearchedAndBeyondThirtyMetresNothingChanges) {
    Character* c = race(placed(0, Vector3(20, 0, 10)));
    ASSERT_NE(c, nullptr);
    controller->update(16.0f);
    EXPECT_EQ(controller->current_edge(), 1u);
    expect_near(c->targeting_control().target_point, Vector3(20, 0, 18), "along edge 1");

    // Pushed back over edge 0: edge 1's nearest point (its start) is still the one found.
    c->set_world_matrix(placed(0, Vector3(5, 0, 1)), true);
    controller->update(16.0f);
    EXPECT_EQ(controller->current_edge(), 1u);
    expect_near(c->targeting_control().target_point, Vector3(5, 0, 9), "edge 1's direction");

    // Farther than 30 m from edge 1: nothing of the last frame changes.
    const Vector3 slot0 = c->force(0).direction;
    c->set_world_matrix(placed(1.0f, Vector3(-20, 0, -20)), true);
    controller->update(16.0f);
    EXPECT_EQ(controller->current_edge(), 1u);
    expect_near(c->targeting_control().target_point, Vector3(5, 0, 9), "kept");
    expect_near(c->force(0).direction, slot0, "slot 0 kept");
}

TEST_F(RaceControllerTest, TheKeysSetSpeedAndSideWeightsAndTheWalkStartsOnce) {
    Character* c = race(placed(0, Vector3(5, 0, 0)));
    ASSERT_NE(c, nullptr);
    log.clear();
    controller->update(16.0f);
    ASSERT_TRUE(c->primary_action_active("walk"));
    // The frame that starts the walk sees its weights cleared by the start; the next one sets them.
    controller->update(16.0f);
    const struct {
        std::vector<SDL_Scancode> keys;
        f32 speed, left, right;
    } rows[] = {
        {{}, 1.0f, 0, 0},
        {{SDL_SCANCODE_W}, 2.0f, 0, 0},
        {{SDL_SCANCODE_W, SDL_SCANCODE_S}, 2.0f, 0, 0},
        {{SDL_SCANCODE_S}, 0.5f, 0, 0},
        {{SDL_SCANCODE_A}, 1.0f, 1, 0},
        {{SDL_SCANCODE_D}, 1.0f, 0, 1},
        {{SDL_SCANCODE_A, SDL_SCANCODE_D}, 1.0f, 1, 0},
    };
    const u32 starts = c->layer(0)->state.starts;
    for (const auto& row : rows) {
        const std::string what = "keys " + std::to_string(row.keys.size()) + " speed " + std::to_string(row.speed);
        for (SDL_Scancode k : row.keys)
            key(k, true);
        controller->update(16.0f);
        EXPECT_EQ(param(c, 0), row.speed) << what;
        EXPECT_EQ(param(c, 1), 0.0f) << what;
        EXPECT_EQ(param(c, 2), row.left) << what;
        EXPECT_EQ(param(c, 3), row.right) << what;
        for (SDL_Scancode k : row.keys)
            key(k, false);
    }
    EXPECT_EQ(c->layer(0)->state.starts, starts) << "the walk keeps running";
    EXPECT_FALSE(c->layer(0)->state.auto_deactivation & Character::ActionState::autoOn);
}

TEST_F(RaceControllerTest, ActivationRegistersOnceAndDeactivationLetsGoAndDropsTheGraph) {
    InputSystem* input = InputSystem::Instance();
    Keyboard* keyboard = input->keyboard();
    Mouse* mouse = input->mouse(0);
    ASSERT_NE(keyboard, nullptr);
    const u32 keys = keyboard->listeners().count();
    const u32 mice = mouse ? mouse->listeners().count() : 0;

    Character* c = race(placed(0, Vector3(5, 0, 0)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(controller->registered_input_index(), 0);
    EXPECT_EQ(keyboard->listeners().count(), keys + 1);
    if (mouse) {
        EXPECT_EQ(mouse->listeners().count(), mice + 1);
    }
    u32 slots = 0;
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        slots += world->listener(i) == controller.get();
    EXPECT_EQ(slots, 1u);
    controller->update(16.0f);
    expect_near(c->targeting_control().target_point, Vector3(13, 0, 0), "steered");

    // Deactivation frees both and drops the graph: a new activation waits for set_graph.
    controller->set_active(false);
    EXPECT_EQ(controller->registered_input_index(), -1);
    EXPECT_EQ(keyboard->listeners().count(), keys);
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        EXPECT_NE(world->listener(i), controller.get());
    EXPECT_EQ(controller->graph(), nullptr);
    controller->set_active(true);
    c->set_world_matrix(placed(0, Vector3(5, 0, 3)), true);
    controller->update(16.0f);
    expect_near(c->targeting_control().target_point, Vector3(13, 0, 0), "unchanged since the last steering");
    controller->set_graph(path);
    controller->update(16.0f);
    expect_near(c->targeting_control().target_point, Vector3(13, 0, 3), "steered again");

    // With every world slot taken the controller gets none.
    controller->set_active(false);
    world_test::RecordingListener others[3] = {world_test::RecordingListener{&frame},
                                               world_test::RecordingListener{&frame},
                                               world_test::RecordingListener{&frame}};
    for (auto& l : others)
        world->add_listener(&l);
    controller->set_active(true);
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        EXPECT_NE(world->listener(i), controller.get());
    controller->set_active(false);
    for (auto& l : others)
        world->remove_listener(&l);

    // A destroyed active controller leaves no listener behind.
    controller->set_active(true);
    controller.reset();
    EXPECT_EQ(keyboard->listeners().count(), keys);
    if (mouse) {
        EXPECT_EQ(mouse->listeners().count(), mice);
    }
    for (u32 i = 0; i < game3d::World::MaxListeners; ++i)
        EXPECT_EQ(world->listener(i) == nullptr || world->listener(i) == &listener, true);
}

TEST_F(RaceControllerTest, AVanishedHeroOrOneThatIsNoCharacterDeactivatesTheController) {
    Character* c = race(placed(0, Vector3(5, 0, 0)));
    ASSERT_NE(c, nullptr);
    Actor::kill(c);
    controller->on__gamepad_button_pressed(0, 0);
    EXPECT_FALSE(controller->is_active());
    controller->set_active(true);
    step();
    EXPECT_FALSE(controller->is_active()) << "the control step finds no hero";

    // A probe is no character: counted as none after the assertion.
    world_test::ProbeClass probes;
    Actor::register_class(&probes);
    Actor* probe = Actor::spawn_at("Probe", "plain", 0, 0, 0, nullptr);
    ASSERT_NE(probe, nullptr);
    controller->detach();
    controller->attach(probe, &camera);
    controller->set_graph(path);
    asserts.clear();
    controller->set_active(true);
    controller->update(16.0f);
    EXPECT_FALSE(controller->is_active());
    EXPECT_FALSE(asserts.failures().empty());
    controller->detach();
    Actor::kill(probe);
    step();
    Actor::unregister_class(&probes);
}

TEST_F(RaceControllerTest, LandingFromAJumpRestartsTheWalkAndOtherLandingsDoNothing) {
    Character* c = race(placed(0, Vector3(5, 0, 0)));
    Character* other = spawn_racer(placed(0, Vector3(5, 0, 5)));
    ASSERT_TRUE(c && other);
    const u32 landed = StringUtil::hash("ActorLanded");
    const u32 actor_key = StringUtil::hash("actor");
    const auto land = [&](Actor* who) {
        game3d::Event e;
        e.id = landed;
        e.set_actor(actor_key, "actor", who);
        controller->on_event(e);
    };
    ASSERT_TRUE(c->set_primary_action("jump"));
    land(other);
    EXPECT_TRUE(c->primary_action_active("jump")) << "another actor";
    game3d::Event unrelated;
    unrelated.id = StringUtil::hash("CharacterLanded");
    unrelated.set_actor(actor_key, "actor", c);
    controller->on_event(unrelated);
    EXPECT_TRUE(c->primary_action_active("jump")) << "another event";
    land(c);
    EXPECT_TRUE(c->primary_action_active("walk"));
    // Landing while walking starts nothing.
    const u32 starts = c->layer(0)->state.starts;
    land(c);
    EXPECT_EQ(c->layer(0)->state.starts, starts);
}

TEST_F(RaceControllerTest, AReloadedFileChangesTheAimOnTheNextFrame) {
    Character* c = race(placed(0, Vector3(5, 0, 0)));
    ASSERT_NE(c, nullptr);
    controller->update(16.0f);
    expect_near(c->targeting_control().target_point, Vector3(13, 0, 0), "look_ahead 8");
    Core::Instance()->set_auto_reload(true);
    write_config(3.0f);
    const std::string path_on_disk = root + "/config/race-player-controller.tc";
    struct stat st {};
    ASSERT_EQ(stat(path_on_disk.c_str(), &st), 0);
    utimbuf later{st.st_atime + 5, st.st_mtime + 5};
    ASSERT_EQ(utime(path_on_disk.c_str(), &later), 0);
    Serializable::reload_bound_files(1.5f);
    controller->update(16.0f);
    expect_near(c->targeting_control().target_point, Vector3(8, 0, 0), "look_ahead 3");
}

// The same with a scripted gamepad attached before the input system starts, so that it counts one.
class RaceControllerPadTest : public RaceControllerTest {
protected:
    void SetUp() override {
        dinput::select_source(dinput::sourceScripted);
        dinput::script::Pad pad;
        pad.buttons = 4;
        ASSERT_NE(dinput::script::attach(pad), 0u);
        RaceControllerTest::SetUp();
    }
};

TEST_F(RaceControllerPadTest, TheGamepadOfThePlayerIndexListensAndAPressWithoutAHeroDeactivates) {
    InputSystem* input = InputSystem::Instance();
    Gamepad* pad = input->gamepad(0);
    ASSERT_NE(pad, nullptr);
    const u32 before = pad->listeners().count();
    Character* c = race(placed(0, Vector3(5, 0, 0)));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(pad->listeners().count(), before + 1);
    controller->set_active(false);
    EXPECT_EQ(pad->listeners().count(), before);

    // Player 1 has no gamepad: the mouse and keyboard still listen.
    controller->set_player_index(1);
    controller->set_active(true);
    EXPECT_EQ(controller->registered_input_index(), 1);
    EXPECT_EQ(pad->listeners().count(), before);
    controller->set_active(false);

    // A press delivered by the pad reaches the controller: with the hero gone it deactivates.
    controller->set_player_index(0);
    controller->set_graph(path);
    controller->set_active(true);
    controller->on__gamepad_button_pressed(0, 0);
    EXPECT_TRUE(controller->is_active()) << "the hero is there";
    Actor::kill(c);
    pad->listeners().dispatch(&GamepadListener::on__gamepad_button_pressed, 1, 0);
    EXPECT_FALSE(controller->is_active());
    EXPECT_EQ(pad->listeners().count(), before);
}

// A hero that walks on the ground: gravity, friction and damping, turning about Y only, pushed by its walk.
constexpr const char* Runner = R"(actor { class = "Character" subclass = "runner" pivot { y = -0.5 }
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { group = "player" mask = "world,trigger" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { gravity = 20 friction = 0.5 restitution = 0 linear_damping = 0.9
                     angular_factor { x = 0 y = 1 z = 0 } } } }
    action_map { entry { alias = "idle" name = "r_idle" } entry { alias = "walk" name = "r_run" } } })";

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The race fixture's level (levels/), its sets made by the level-logic writer, loaded by the game module.
class RaceLevelTest : public RaceControllerTest {
protected:
    void SetUp() override {
        RaceControllerTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(action("r_run",
                           "is_continuous = yes is_locomotion = yes "
                           "motion { type = Animation node { rc_name = \"hero/walk\" } } "
                           "physics { forward_force = 80 backward_force = 40 left_force = 40 right_force = 40 }"));
        if (!TagSet::is_registered("CollisionGroup"))
            TagSet::register_type("CollisionGroup");
        if (!TagSet::is_tag_registered("CollisionGroup", "world"))
            TagSet::register_tag("CollisionGroup", "world");
        // The hero in "player", the ground in "world"; the game's triggers in "trigger" see the player.
        for (const char* group : {"trigger", "grabbable", "enemy"})
            if (!TagSet::is_tag_registered("CollisionGroup", group))
                TagSet::register_tag("CollisionGroup", group);
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"player\" } "
                                        "group { name = \"world\" } group { name = \"trigger\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        // Described once its groups are the world's, so that its mask names "world" and "trigger".
        const std::unique_ptr<DataTree> tree = test::parse(Runner);
        ASSERT_TRUE(Actor::add_prototype(tree->get_node("/actor")));
        load_sets();
        if (HasFatalFailure())
            return;

        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(root);
        file("Kitewing01-Game.tcb", "game { }\n");
        game = std::make_unique<ktw1::Game>();
        game->activate();
        ASSERT_TRUE(game->initialize(nullptr));
        file("level.tc", level_text());
        ASSERT_TRUE(game->load_level((root + "/level.tc").c_str()));
        log.clear();
    }
    // The level's sets, made by the writers from the fixture's sources, and the level file's text.
    virtual void load_sets() {
        const std::string dir = std::string(TARVOS_RACE_LEVEL_DIR) + "/";
        tp25::Package package;
        package.add(l3d::MarkerSet::ClassName, "race/markers", tp25::MarkerSetVersion,
                    payload(tp25::marker_set_payload, read_text(dir + "markers.tc")));
        package.add(l3d::GraphSet::ClassName, "race/graphs", tp25::GraphSetVersion,
                    payload(tp25::graph_set_payload, read_text(dir + "graphs.tc")));
        std::vector<u8> ground;
        std::string error;
        ASSERT_TRUE(tp25::clipmesh2_payload("ClipMesh2 { mesh = \"ground.obj\" material { name = \"ground\" } }",
                                            "v -50 0 -50\nv -50 0 100\nv 50 0 100\nv 50 0 -50\nf 1 2 3\nf 1 3 4\n",
                                            ground, error))
            << error;
        package.add("ClipMesh2", "race/ground", 1, ground);
        ASSERT_TRUE(load_package("race-level", package));
    }
    virtual std::string level_text() { return read_text(std::string(TARVOS_RACE_LEVEL_DIR) + "/level-Race.tc"); }
    void TearDown() override {
        controller.reset();
        Actor::kill_all();
        game3d::ActorList::update_list();
        if (game) {
            game->unload_level();
            if (game->is_initialized())
                game->uninitialize();
            game.reset();
        }
        if (!previous_dir.empty())
            std::filesystem::current_path(previous_dir);
        RaceControllerTest::TearDown();
    }
    static std::vector<u8> payload(bool (*writer)(const std::vector<u8>&, std::vector<u8>&, std::string&),
                                   const std::string& text) {
        std::vector<u8> out;
        std::string error;
        EXPECT_TRUE(writer(std::vector<u8>(text.begin(), text.end()), out, error)) << error;
        return out;
    }
    // The hero on the path's start (facing along its first edge), attached and running.
    Character* start_run(const char* subclass = "runner") {
        const l3d::Graph* g = game->path();
        const Vector3 from = g->node_position(0), to = g->node_position(1);
        Actor::CreateDesc desc = Actor::CreateDesc::make(
            "Character", subclass,
            placed(std::atan2(to.x - from.x, to.z - from.z), Vector3(from.x, from.y + 0.05f, from.z)), nullptr);
        desc.behaviour = Actor::NoBehaviour;
        Actor* a = Actor::create(&desc);
        if (!a || a->class_id() != Character::ClassName.hash())
            return nullptr;
        controller->attach(a, &camera);
        controller->set_graph(game->path());
        controller->set_active(true);
        return static_cast<Character*>(a);
    }
    // The hero's horizontal distance from the path and on which side of it (positive: left, facing along it).
    // The nodes are the loaded path's unless given.
    std::pair<f32, f32> off_path(const Vector3& p, const std::vector<Vector3>& given = {}) const {
        f32 best = 1e9f, side = 0;
        std::vector<Vector3> nodes = given;
        if (nodes.empty())
            for (u32 i = 0; i <= game->path()->edge_count(); ++i)
                nodes.push_back(game->path()->node_position(i));
        for (u32 i = 0; i + 1 < nodes.size(); ++i) {
            const Vector3 a = nodes[i], b = nodes[i + 1];
            const f32 ex = b.x - a.x, ez = b.z - a.z;
            const f32 u = std::clamp(((p.x - a.x) * ex + (p.z - a.z) * ez) / (ex * ex + ez * ez), 0.0f, 1.0f);
            const f32 dx = p.x - (a.x + ex * u), dz = p.z - (a.z + ez * u);
            const f32 d = std::sqrt(dx * dx + dz * dz);
            if (d < best) {
                best = d;
                // Left of the direction (ex, ez) in the world's left-handed frame (facing +Z, +X is right).
                side = ex * dz - ez * dx > 0 ? d : -d;
            }
        }
        return {best, side};
    }

    std::filesystem::path previous_dir;
    std::unique_ptr<ktw1::Game> game;
};

TEST_F(RaceLevelTest, HoldingWRunsTheHeroAlongThePathToItsEndAndASecondOfAPutsItLeftOfThePath) {
    ASSERT_EQ(game->level_type(), u32(ktw1::Game::levelRace));
    ASSERT_NE(game->path(), nullptr);
    EXPECT_EQ(game->path()->edge_count(), 5u);
    Character* hero = start_run();
    ASSERT_NE(hero, nullptr);
    key(SDL_SCANCODE_W, true);
    const Vector3 end(-2, 0, 65);
    f32 worst = 0;
    u32 frames = 0;
    for (; frames < 60 * 60; ++frames) {
        step();
        const Vector3 p = hero->world_position();
        worst = std::max(worst, off_path(p).first);
        const f32 dx = p.x - end.x, dz = p.z - end.z;
        if (std::sqrt(dx * dx + dz * dz) < 2.0f)
            break;
    }
    key(SDL_SCANCODE_W, false);
    EXPECT_LT(frames, 60u * 60u) << "the end is reached within a minute, at " << hero->world_position().x << " "
                                 << hero->world_position().z;
    EXPECT_LE(worst, 3.0f) << "within 3 m of the path all the way";
    EXPECT_EQ(controller->current_edge(), 4u);
}

TEST_F(RaceLevelTest, ASecondOfAPutsTheHeroLeftOfThePath) {
    Character* hero = start_run();
    ASSERT_NE(hero, nullptr);
    step(60);
    const f32 before = off_path(hero->world_position()).second;
    key(SDL_SCANCODE_A, true);
    step(60);
    key(SDL_SCANCODE_A, false);
    const f32 after = off_path(hero->world_position()).second;
    EXPECT_GT(after, before + 0.2f) << before << " -> " << after;
    EXPECT_GT(after, 0.0f);
}

// The game's own Forest Run (data/level-Race01.tc) over the packages the build writes ("demo-level", "Forest"),
// against its sources as race_ref.py reads them: the path's nodes and the box of the end trigger.
class ForestRunTest : public RaceLevelTest {
protected:
    void SetUp() override {
        static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_RACE_REF_SCRIPT);
        std::istringstream in(sections.at("forest-run"));
        for (std::string word; in >> word;) {
            if (word == "ground") {
                in >> ground_half;
                continue;
            }
            Vector3 v;
            in >> v.x >> v.y >> v.z;
            if (word == "node")
                nodes.push_back(v);
            else if (word == "end") {
                end_centre = v;
                in >> end_half.x >> end_half.y >> end_half.z;
            }
        }
        ASSERT_GE(nodes.size(), 2u);
        RaceLevelTest::SetUp();
    }
    void load_sets() override {}
    std::string level_text() override { return read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + "/level-Race01.tc"); }

    // Whether a point lies in the end trigger's box seen from above, widened by the margin (the hero's radius).
    bool in_end(const Vector3& p, f32 margin = 0.0f) const {
        return std::fabs(p.x - end_centre.x) <= end_half.x + margin &&
               std::fabs(p.z - end_centre.z) <= end_half.z + margin;
    }

    std::vector<Vector3> nodes;
    Vector3 end_centre, end_half;
    f32 ground_half = 0;
};

TEST_F(ForestRunTest, TheRaceLoadsWithThePathOfItsSourcesAndItsStartOnThePathsFirstNode) {
    ASSERT_EQ(game->level_type(), u32(ktw1::Game::levelRace));
    const l3d::Graph* g = game->path();
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->edge_count() + 1, nodes.size());
    for (u32 i = 0; i < nodes.size(); ++i)
        expect_near(g->node_position(i), nodes[i], "node " + std::to_string(i));
    ASSERT_EQ(game->start_markers().count(), 1u);
    ASSERT_NE(game->start_markers()[0], nullptr);
    expect_near(game->start_markers()[0]->position, nodes[0], "the start");
    EXPECT_FALSE(game3d::World::boolean_var("MissionComplete")) << "the level starts it cleared";
    EXPECT_TRUE(in_end(nodes.back())) << "the path ends in the end trigger";
    // A hero stepped aside runs on past the last node parallel to the path: the finish reaches across the ground.
    EXPECT_GT(ground_half, 0.0f);
    EXPECT_LE(end_centre.x - end_half.x, -ground_half) << "the finish reaches the ground's west edge";
    EXPECT_GE(end_centre.x + end_half.x, ground_half) << "the finish reaches the ground's east edge";
    EXPECT_LT(end_centre.z + end_half.z, ground_half) << "the finish lies on the ground";
}

TEST_F(ForestRunTest, HoldingWRunsTheHeroWithinThreeMetresOfThePathIntoTheEndTrigger) {
    Character* hero = start_run();
    ASSERT_NE(hero, nullptr);
    // The player's hero, tagged as the finish's trigger asks (the game's tag "HumanControlled"): the finish is his.
    const std::string triggers = read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + "/forest/triggers-race01.tc");
    std::smatch tags;
    ASSERT_TRUE(std::regex_search(triggers, tags, std::regex("name = \"end\"[^}]*actor_tags = \"(0x[0-9A-Fa-f]+)\"")));
    hero->set_tag(u32(std::stoul(tags[1].str(), nullptr, 16)));
    key(SDL_SCANCODE_W, true);
    f32 worst = 0;
    u32 frames = 0;
    for (; frames < 60 * 60 && !game3d::World::boolean_var("MissionComplete"); ++frames) {
        step();
        worst = std::max(worst, off_path(hero->world_position(), nodes).first);
    }
    key(SDL_SCANCODE_W, false);
    const Vector3 p = hero->world_position();
    EXPECT_LT(frames, 60u * 60u) << "the end trigger fires within a minute, the hero at " << p.x << " " << p.z;
    EXPECT_TRUE(in_end(p, 0.5f + 0.1f)) << "the hero's sphere touches the trigger's box: " << p.x << " " << p.z;
    EXPECT_LE(worst, 3.0f) << "within 3 m of the path all the way";
    EXPECT_EQ(controller->current_edge(), u32(nodes.size() - 2));
}

TEST_F(ForestRunTest, ASecondOfAPutsTheHeroLeftOfThePath) {
    Character* hero = start_run();
    ASSERT_NE(hero, nullptr);
    step(60);
    const f32 before = off_path(hero->world_position(), nodes).second;
    key(SDL_SCANCODE_A, true);
    step(60);
    key(SDL_SCANCODE_A, false);
    const f32 after = off_path(hero->world_position(), nodes).second;
    EXPECT_GT(after, before + 0.2f) << before << " -> " << after;
    EXPECT_GT(after, 0.0f);
}

// Forest Run with the hero's own walk (data/config/action/hero_walk.tc, its forces) on a walker of the hero's mass,
// and the level's coins (data/config/actor/coin-*.tc) against race_ref.py's reading of the spawn points.
constexpr const char* Walker = R"(actor { class = "Character" subclass = "walker" pivot { y = -0.5 }
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { group = "player" mask = "world,trigger" shape { type = "Sphere" extent { x = 0.5 } } }
        rigid_body { mass = 70 gravity = 20 friction = 0.5 restitution = 0 linear_damping = 0.9
                     angular_factor { x = 0 y = 1 z = 0 } } } }
    action_map { entry { alias = "idle" name = "r_idle" } entry { alias = "walk" name = "hero_walk" } } })";

class ForestRunHeroTest : public ForestRunTest {
protected:
    void SetUp() override {
        static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_RACE_REF_SCRIPT);
        std::istringstream in(sections.at("forest-run-gold"));
        for (std::string word; in >> word;) {
            if (word == "coin") {
                Coin c;
                in >> c.at.x >> c.at.y >> c.at.z >> c.gold;
                coins.push_back(c);
            } else if (word == "total") {
                in >> total_gold;
            }
        }
        ForestRunTest::SetUp();
    }
    void load_sets() override {
        const std::string data = std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/";
        file("config/action/hero_walk.tc", read_text(data + "action/hero_walk.tc"));
        ASSERT_TRUE(game3d::CharacterActions::load_file("config/action/hero_walk.tc"));
        const std::unique_ptr<DataTree> walker = test::parse(Walker);
        ASSERT_TRUE(Actor::add_prototype(walker->get_node("/actor")));
        for (const char* name : {"coin-silver", "coin-gold"}) {
            const std::unique_ptr<DataTree> tree = test::parse(read_text(data + "actor/" + name + ".tc"));
            ASSERT_TRUE(Actor::add_prototype(tree->get_node("/actor"))) << name;
        }
    }
    struct Coin {
        Vector3 at;
        f32 gold = 0;
    };
    std::vector<Coin> coins;
    f32 total_gold = 0;
};

TEST_F(ForestRunHeroTest, TheRaceCarriesTheGoldOfItsCoinsEachOffThePathWithinASideStep) {
    ASSERT_FALSE(coins.empty()) << "the race has coins to steer for";
    EXPECT_GT(total_gold, 0.0f);
    EXPECT_EQ(game3d::World::number_var("MaxGold"), total_gold) << "the treasure panel counts the coins' gold";
    for (const Coin& c : coins) {
        const f32 off = off_path(c.at, nodes).first;
        // The hero's capsule (0.3) and the coin's sphere (0.5) touch within 0.8 m: beyond 2 m the run left alone
        // passes it by; within 5 m a few seconds of A or D reach it.
        EXPECT_GE(off, 2.0f) << c.at.x << " " << c.at.z;
        EXPECT_LE(off, 5.0f) << c.at.x << " " << c.at.z;
    }
}

TEST_F(ForestRunHeroTest, TheHerosOwnWalkStepsHimAsideWithAAndDAndRunsSlowerWithS) {
    // Each case a fresh run on the first edge (12 m north): half a second to start, then a second with the key.
    struct Run {
        SDL_Scancode key;
        f32 ahead = 0, aside = 0;
    };
    Run runs[] = {{SDL_SCANCODE_UNKNOWN}, {SDL_SCANCODE_A}, {SDL_SCANCODE_D}, {SDL_SCANCODE_S}};
    for (Run& run : runs) {
        Character* hero = start_run("walker");
        ASSERT_NE(hero, nullptr);
        step(30);
        const Vector3 p0 = hero->world_position();
        if (run.key != SDL_SCANCODE_UNKNOWN)
            key(run.key, true);
        step(60);
        if (run.key != SDL_SCANCODE_UNKNOWN)
            key(run.key, false);
        const Vector3 p1 = hero->world_position();
        run.ahead = p1.z - p0.z;
        run.aside = off_path(p1, nodes).second - off_path(p0, nodes).second;
        Actor::kill(hero);
        step(2);
    }
    const Run &free = runs[0], &left = runs[1], &right = runs[2], &slow = runs[3];
    EXPECT_GT(free.ahead, 1.0f) << "the hero runs by himself";
    EXPECT_NEAR(free.aside, 0.0f, 0.05f) << "and keeps his line";
    EXPECT_GT(left.aside, 0.3f) << "A steps him to the left";
    EXPECT_LT(right.aside, -0.3f) << "D steps him to the right";
    EXPECT_LT(slow.ahead, 0.75f * free.ahead) << "S slows him: " << slow.ahead << " m against " << free.ahead;
    EXPECT_GT(slow.ahead, 0.25f * free.ahead) << "and he still runs";
    EXPECT_NEAR(slow.aside, 0.0f, 0.05f);
}

// A player who steps aside from where the last edge begins to the finish, at the run's own pace and with S (the
// slowest pace steps him furthest aside), each on a fresh level: its finish fires once.
struct SideStep {
    SDL_Scancode side, pace;
    const char* name;
};

void PrintTo(const SideStep& run, std::ostream* os) {
    *os << run.name;
}

class ForestRunSideStepTest : public ForestRunHeroTest, public ::testing::WithParamInterface<SideStep> {};

TEST_P(ForestRunSideStepTest, HeldOverTheLastStretchTheFinishIsMetBeforeTheGroundEnds) {
    const SideStep run = GetParam();
    const std::string triggers = read_text(std::string(TARVOS_PROGRAM_DATA_DIR) + "/forest/triggers-race01.tc");
    std::smatch tags;
    ASSERT_TRUE(std::regex_search(triggers, tags, std::regex("name = \"end\"[^}]*actor_tags = \"(0x[0-9A-Fa-f]+)\"")));
    Character* hero = start_run("walker");
    ASSERT_NE(hero, nullptr);
    hero->set_tag(u32(std::stoul(tags[1].str(), nullptr, 16)));
    const u32 uid = hero->uid();
    const u32 falling = Actor::tag_mask("Falling");
    bool held = false, fell = false;
    f32 worst = 0;
    u32 frames = 0;
    for (; frames < 90 * 60 && !game3d::World::boolean_var("MissionComplete"); ++frames) {
        if (!held && controller->current_edge() == u32(nodes.size() - 2)) {
            key(run.side, true);
            if (run.pace != SDL_SCANCODE_UNKNOWN)
                key(run.pace, true);
            held = true;
        }
        step();
        if (game3d::ActorList::find_by_uid(uid) != hero || hero->has_tag(falling) || hero->world_position().y < -0.5f) {
            fell = true;
            break;
        }
        if (held)
            worst = std::max(worst, off_path(hero->world_position(), nodes).first);
    }
    key(run.side, false);
    if (run.pace != SDL_SCANCODE_UNKNOWN)
        key(run.pace, false);
    ASSERT_TRUE(held) << "the hero reaches the last edge";
    ASSERT_FALSE(fell) << "the hero runs off the ground, " << worst << " m aside at most";
    const Vector3 p = hero->world_position();
    EXPECT_TRUE(game3d::World::boolean_var("MissionComplete"))
        << "the finish is met, the hero at " << p.x << " " << p.z << " after " << frames << " frames";
    EXPECT_GT(worst, end_half.z) << "the side step carries him further aside than the finish's depth";
}

INSTANTIATE_TEST_SUITE_P(Keys, ForestRunSideStepTest,
                         ::testing::Values(SideStep{SDL_SCANCODE_A, SDL_SCANCODE_UNKNOWN, "A"},
                                           SideStep{SDL_SCANCODE_D, SDL_SCANCODE_UNKNOWN, "D"},
                                           SideStep{SDL_SCANCODE_A, SDL_SCANCODE_S, "AWithS"},
                                           SideStep{SDL_SCANCODE_D, SDL_SCANCODE_S, "DWithS"}),
                         [](const ::testing::TestParamInfo<SideStep>& info) { return std::string(info.param.name); });

} // namespace race_controller_test
