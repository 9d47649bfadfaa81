// The script table "Character" through the world harness's Lua on the demo hero's skeleton: its rows, what every
// function answers for a missing actor or one of another class, the tracker functions' slots, weights and limits,
// turning towards a point, spawning with a rotation, the action functions' aliases and ranges, and the phantom's
// groups. The quaternion's matrix and the facing come from charscript_ref.py.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/MultiPartObject3D.h"

#include "KindTestSupport.h"
#include "ProbeClass.h"

#include <cmath>
#include <tuple>
#include <sstream>
#include <sys/stat.h>

namespace character_script_test {

using game3d::Actor;
using game3d::Character;
using game3d::CharacterActions;
using Lines = std::vector<std::string>;
using Slot = Character::TrackerSlot;

std::vector<f64> ref_numbers(const std::string& key) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_CHARSCRIPT_REF_SCRIPT);
    std::istringstream in(sections.at(key));
    std::vector<f64> out;
    for (f64 v; in >> v;)
        out.push_back(v);
    return out;
}

// The hero's skeleton and clips on a still box (so with a ground phantom), its idle and one alias.
constexpr const char* Hero = R"(actor { class = "Character" subclass = "t_hero"
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } }
    action_map { entry { alias = "idle" name = "t_idle" } entry { alias = "swing" name = "t_hold" } } })";
// The same without aliases: nothing starts at its spawn.
constexpr const char* Still = R"(actor { class = "Character" subclass = "t_still"
    visual { part { uid = "body" type = MultiMesh rc_name = "hero/body" } }
    physics { part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } } } })";

class CharacterScriptTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Character::actor_class().prototypes().clear();
        Actor::register_class(&probe);
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                        "group { name = \"player\" } group { name = \"world\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        mkdir((root + "/config").c_str(), 0755);
        ASSERT_EQ(mkdir((root + "/config/action").c_str(), 0755), 0);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        load_program_package("hero.tp25");
        ASSERT_TRUE(
            action("t_idle", "is_continuous = yes motion { type = Animation node { rc_name = \"hero/idle\" } }"));
        ASSERT_TRUE(action("t_hold", "is_attack = yes hold_last_pose = yes time_range { usage = \"strike\" "
                                     "begin = 0.5 end = 1.0 } motion { type = Animation node { rc_name = "
                                     "\"hero/melee\" } }"));
        ASSERT_TRUE(action("t_short", "motion { type = Animation node { rc_name = \"hero/melee\" } }"));
        ASSERT_TRUE(describe(Hero));
        ASSERT_TRUE(describe(Still));
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        step();
        Actor::unregister_class(&probe);
        delete FileSystem::set_slot(3, previous);
        KindHarness::TearDown();
    }
    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return CharacterActions::load_file(path.c_str());
    }
    Character* make(const char* subclass = "t_hero", const Matrix4& world = Matrix4()) {
        Actor* actor = spawn("Character", subclass, world, Actor::NoBehaviour);
        return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
    }
    // Runs "Character.<call>" with the UID put in front of the other arguments.
    std::string call(const Actor* a, const std::string& function, const std::string& rest = "") {
        return lua("return Character." + function + "(" + std::to_string(a->uid()) + (rest.empty() ? "" : ", ") + rest +
                   ")");
    }
    // The warnings and errors logged, of every channel.
    Lines problems() {
        Lines out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }

    world_test::ProbeClass probe;
    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
};

// ---- the table ----

TEST_F(CharacterScriptTest, TheTableHoldsItsThirtyFourFunctionsInOrderWithTheirArgumentCounts) {
    const std::pair<const char*, u32> rows[] = {{"Spawn", 3},
                                                {"SetPrimaryIdleAction", 2},
                                                {"SetPrimaryAction", 2},
                                                {"ForceSetPrimaryAction", 2},
                                                {"EnqueuePrimaryAction", 2},
                                                {"EnablePrimaryActionAutoDeactivation", 2},
                                                {"DisablePrimaryActionAutoDeactivation", 2},
                                                {"SetAdditiveAction", 2},
                                                {"EnsurePoseValid", 1},
                                                {"PrimaryActionIsActive", 2},
                                                {"PrimaryAttackActionIsActive", 1},
                                                {"AnyActionIsInRange", 2},
                                                {"RotateToPoint", 2},
                                                {"AddTracker", 3},
                                                {"RemoveTracker", 2},
                                                {"EnableTracker", 2},
                                                {"DisableTracker", 2},
                                                {"FreezeTracker", 2},
                                                {"UnfreezeTracker", 2},
                                                {"SetTrackerWeight", 3},
                                                {"SetTrackerTime", 3},
                                                {"SetTrackerBlendTime", 3},
                                                {"SetTrackerTarget", 3},
                                                {"SetTrackerAsPrimaryTarget", 3},
                                                {"LimitTrackerAngle", 3},
                                                {"RemoveTrackerAngleLimit", 2},
                                                {"UpdateTracker", 3},
                                                {"AddImpulse", 2},
                                                {"SetLocalImpulsiveTorque", 3},
                                                {"AddDynResponseInpulse", 2},
                                                {"AddDynResponseForce", 3},
                                                {"EnableCharacterCollision", 2},
                                                {"EnablePartCollision", 2},
                                                {"SetPhantomCollisionGroups", 3}};
    const ScriptableBase::TypeInfo& info = Character::type_info();
    EXPECT_STREQ(info.class_name, "Character");
    u32 n = 0;
    for (; info.entries[n].kind != ScriptableBase::kindEnd; ++n) {
        ASSERT_LT(n, std::size(rows));
        EXPECT_EQ(info.entries[n].kind, u32(ScriptableBase::kindFunction));
        EXPECT_STREQ(info.entries[n].name, rows[n].first);
        EXPECT_EQ(info.entries[n].value, f64(rows[n].second)) << rows[n].first;
        // The Lua side forwards to the global C function of the row.
        EXPECT_EQ(lua(std::string("return type(Character__") + rows[n].first + ")"), "function") << rows[n].first;
    }
    EXPECT_EQ(n, std::size(rows));
    bool registered = false;
    for (u32 i = 0; i < ScriptableBase::registry().count(); ++i)
        registered = registered || ScriptableBase::registry().at(i) == &info;
    EXPECT_TRUE(registered) << "registered when the program starts";
}

TEST_F(CharacterScriptTest, EveryLookupFailureNamesItsFunctionAndAnswersItsDefault) {
    struct Case {
        const char* function;
        const char* rest;
        const char* result;
    };
    const Case cases[] = {
        {"SetPrimaryIdleAction", "'idle'", "nil"},
        {"SetPrimaryAction", "'idle'", "false"},
        {"ForceSetPrimaryAction", "'idle'", "false"},
        {"EnqueuePrimaryAction", "'idle'", "nil"},
        {"EnablePrimaryActionAutoDeactivation", "'idle'", "nil"},
        {"DisablePrimaryActionAutoDeactivation", "'idle'", "nil"},
        {"SetAdditiveAction", "'idle'", "nil"},
        {"EnsurePoseValid", "", "nil"},
        {"PrimaryActionIsActive", "'idle'", "false"},
        {"PrimaryAttackActionIsActive", "", "false"},
        {"AnyActionIsInRange", "'strike'", "false"},
        {"RotateToPoint", "{x = 1, y = 0, z = 0}", "nil"},
        {"AddTracker", "'head', 4", "4294967295"},
        {"RemoveTracker", "0", "nil"},
        {"EnableTracker", "0", "nil"},
        {"DisableTracker", "0", "nil"},
        {"FreezeTracker", "0", "nil"},
        {"UnfreezeTracker", "0", "nil"},
        {"SetTrackerWeight", "0, 1", "nil"},
        {"SetTrackerTime", "0, 1", "nil"},
        {"SetTrackerBlendTime", "0, 1", "nil"},
        {"SetTrackerTarget", "0, 1", "nil"},
        {"SetTrackerAsPrimaryTarget", "0, true", "nil"},
        {"LimitTrackerAngle", "0, 45", "nil"},
        {"RemoveTrackerAngleLimit", "0", "nil"},
        {"UpdateTracker", "0, {x = 1, y = 0, z = 0}", "nil"},
        {"AddImpulse", "{x = 1, y = 0, z = 0}", "nil"},
        {"SetLocalImpulsiveTorque", "{x = 1, y = 0, z = 0}, 1", "nil"},
        {"AddDynResponseInpulse", "{x = 1, y = 0, z = 0}", "nil"},
        {"AddDynResponseForce", "{x = 1, y = 0, z = 0}, 1", "nil"},
        {"EnableCharacterCollision", "false", "nil"},
        {"EnablePartCollision", "false", "nil"},
        {"SetPhantomCollisionGroups", "'player', 'world'", "nil"},
    };
    Actor* other = Actor::spawn_at("Probe", "plain", 0, 0, 0, nullptr);
    ASSERT_NE(other, nullptr);
    const std::string id = std::to_string(other->uid());
    for (const Case& c : cases) {
        const std::string rest = c.rest[0] ? std::string(", ") + c.rest : "";
        log.clear();
        EXPECT_EQ(lua(std::string("return Character.") + c.function + "(999" + rest + ")"), c.result) << c.function;
        EXPECT_EQ(problems(), Lines{std::string("error|game3d.Character|actor with uid 999 not found, ignoring ") +
                                    c.function + "\n"});
        log.clear();
        EXPECT_EQ(lua(std::string("return Character.") + c.function + "(" + id + rest + ")"), c.result) << c.function;
        EXPECT_EQ(problems(), Lines{"error|game3d.Character|actor with uid " + id +
                                    " is not Character (\"Probe\"), ignoring " + c.function + "\n"});
    }
}

// ---- trackers ----

// Every field of a slot (padding aside).
auto fields(const Slot& s) {
    return std::make_tuple(s.index, s.weight, s.time, s.progress, s.previous_target.x, s.previous_target.y,
                           s.previous_target.z, s.new_target.x, s.new_target.y, s.new_target.z, s.blend_time,
                           s.blend_timer, s.target_uid, s.cos_limit, s.flags);
}

TEST_F(CharacterScriptTest, AddTrackerTakesTheLowestFreeSlotAndAnswersNoSlotWhenNoneIsTaken) {
    Character* c = make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(call(c, "AddTracker", "'head', 4"), "0");
    EXPECT_EQ(call(c, "AddTracker", "'neck', 4"), "1");
    EXPECT_EQ(call(c, "AddTracker", "'nose', 4"), "4294967295") << "an unknown bone";
    EXPECT_EQ(c->tracker(2).index, -1) << "the slot stays free";
    EXPECT_EQ(call(c, "AddTracker", "'chest', 4"), "2");
    EXPECT_EQ(call(c, "AddTracker", "'pelvis', 4"), "3");
    EXPECT_EQ(call(c, "AddTracker", "'spine', 4"), "4294967295") << "a fifth";
    // A UID of 3.9 addresses actor 3: the fraction is dropped.
    EXPECT_EQ(lua("Character.RemoveTracker(" + std::to_string(c->uid()) + ".9, 1) return Character.AddTracker(" +
                  std::to_string(c->uid()) + ".9, 'spine', 4)"),
              "1");
    for (const std::string& line : problems())
        EXPECT_EQ(line.find("game3d.Character"), std::string::npos) << line;

    // Without a skeleton: the assertion, then no slot.
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "t_bare" physics { part { rigid_body {
        gravity = 0 } } } })"));
    Actor* bare = Actor::spawn_at("Character", "t_bare", 0, 0, 0, nullptr);
    ASSERT_NE(bare, nullptr);
    asserts.clear();
    EXPECT_EQ(call(bare, "AddTracker", "'head', 4"), "4294967295");
    EXPECT_TRUE(asserts.fired("_skeleton"));
}

TEST_F(CharacterScriptTest, SlotFunctionsWriteTheirFieldsAndSlotsFromFourOnAreIgnoredSilently) {
    Character* c = make();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(call(c, "AddTracker", "'head', 4"), "0");
    // The weight within 0.001 outside [0, 1] is kept, further out it is clamped.
    for (const auto& [given, stored] :
         {std::pair<const char*, f32>{"-0.0005", -0.0005f}, {"-0.002", 0.0f}, {"1.0009", 1.0009f}, {"1.5", 1.0f}}) {
        call(c, "SetTrackerWeight", std::string("0, ") + given);
        EXPECT_FLOAT_EQ(c->tracker(0).weight, stored) << given;
    }
    call(c, "SetTrackerTime", "0, 2.5");
    call(c, "SetTrackerBlendTime", "0, 0.25");
    call(c, "SetTrackerTarget", "0, 77.8");
    call(c, "SetTrackerAsPrimaryTarget", "0, true");
    call(c, "FreezeTracker", "0");
    EXPECT_FLOAT_EQ(c->tracker(0).time, 2.5f);
    EXPECT_FLOAT_EQ(c->tracker(0).blend_time, 0.25f);
    EXPECT_EQ(c->tracker(0).target_uid, 77u);
    EXPECT_EQ(c->tracker(0).flags & (Slot::flagPrimary | Slot::flagFrozen), Slot::flagPrimary | Slot::flagFrozen);
    call(c, "UnfreezeTracker", "0");
    call(c, "SetTrackerAsPrimaryTarget", "0, false");
    EXPECT_EQ(c->tracker(0).flags & (Slot::flagPrimary | Slot::flagFrozen), 0);

    Slot before[Character::MaxTrackers];
    for (u32 i = 0; i < Character::MaxTrackers; ++i)
        before[i] = c->tracker(i);
    log.clear();
    for (const char* slot : {"7", "4", "-1"}) {
        call(c, "SetTrackerTime", std::string(slot) + ", 9");
        call(c, "SetTrackerWeight", std::string(slot) + ", 0.5");
        call(c, "FreezeTracker", slot);
        call(c, "LimitTrackerAngle", std::string(slot) + ", 10");
        call(c, "RemoveTracker", slot);
    }
    for (u32 i = 0; i < Character::MaxTrackers; ++i)
        EXPECT_EQ(fields(before[i]), fields(c->tracker(i))) << i;
    EXPECT_EQ(log.lines(), Lines{});
}

TEST_F(CharacterScriptTest, RemovingTheAngleLimitLeavesATargetBehindUnclamped) {
    Character* c = make();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(call(c, "AddTracker", "'head', 4"), "0");
    const Vector3 behind(0.0f, 1.0f, -3.0f); // the character faces +Z from the origin
    call(c, "LimitTrackerAngle", "0, 45");
    EXPECT_NEAR(c->tracker(0).cos_limit, std::cos(45.0 * M_PI / 180.0), 1e-6);
    call(c, "UpdateTracker", "0, {x = 0, y = 1, z = -3}");
    const Vector3 clamped = c->tracker(0).new_target;
    EXPECT_GT(clamped.z, 0.0f) << "moved onto the limit in front";
    call(c, "RemoveTrackerAngleLimit", "0");
    EXPECT_EQ(c->tracker(0).flags & Slot::flagLimited, 0);
    EXPECT_FALSE(c->skeleton()->tracker(0)->limit_on);
    call(c, "UpdateTracker", "0, {x = 0, y = 1, z = -3}");
    EXPECT_EQ(c->tracker(0).new_target, behind);
}

// ---- placing ----

TEST_F(CharacterScriptTest, RotateToPointFacesThePointPitchedUpAndKeepsThePosition) {
    Matrix4 world;
    world.set_column(3, Vector3(2.0f, 0.5f, -3.0f));
    Character* c = make("t_hero", world);
    ASSERT_NE(c, nullptr);
    call(c, "RotateToPoint", "{x = 3, y = 1.5, z = -3}");
    const std::vector<f64> forward = ref_numbers("facing_up_x");
    const Matrix4 m = c->world_xform();
    for (u32 r = 0; r < 3; ++r)
        EXPECT_NEAR(m(r, 2), forward[r], 1e-5) << r;
    EXPECT_EQ(c->world_position(), Vector3(2.0f, 0.5f, -3.0f));
}

TEST_F(CharacterScriptTest, SpawnPlacesTheCharacterWithTheQuaternionsRotationOrAnswersZero) {
    const std::vector<f64> q = ref_numbers("quaternion");
    const std::vector<f64> rows = ref_numbers("quaternion_rows");
    ASSERT_EQ(q.size(), 4u);
    ASSERT_EQ(rows.size(), 9u);
    char text[256];
    std::snprintf(text, sizeof(text),
                  "return Character.Spawn('t_still', {x = 1, y = 2, z = 3}, {x = %.9g, y = %.9g, z = %.9g, w = %.9g})",
                  q[0], q[1], q[2], q[3]);
    const std::string uid = lua(text);
    Actor* actor = Actor::find_by_uid(u32(std::stoul(uid)));
    ASSERT_NE(actor, nullptr) << uid;
    EXPECT_EQ(actor->class_id(), Character::ClassName.hash());
    const Matrix4 m = actor->world_xform();
    for (u32 r = 0; r < 3; ++r)
        for (u32 k = 0; k < 3; ++k)
            EXPECT_NEAR(m(r, k), rows[3 * r + k], 1e-5) << r << "," << k;
    EXPECT_EQ(actor->world_position(), Vector3(1, 2, 3));

    log.clear();
    EXPECT_EQ(lua("return Character.Spawn('t_nosuch', {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0, w = 1})"), "0");
    EXPECT_EQ(lines("error", "Character"), Lines{"can't create Character of unknown sub-class \"t_nosuch\"\n"});
}

// ---- actions ----

TEST_F(CharacterScriptTest, AnEmptyAliasWarnsAndTheLayersAnswerIsReturned) {
    Character* c = make();
    ASSERT_NE(c, nullptr);
    log.clear();
    EXPECT_EQ(call(c, "SetPrimaryAction", "''"), "false");
    EXPECT_EQ(lines("warning", "game3d.Character"), Lines{"empty alias\n"});
    EXPECT_EQ(call(c, "SetPrimaryAction", "'swing'"), "true") << "the alias names t_hold";
    EXPECT_EQ(call(c, "PrimaryActionIsActive", "'swing'"), "true");
    EXPECT_EQ(call(c, "PrimaryAttackActionIsActive"), "true");
    EXPECT_EQ(call(c, "ForceSetPrimaryAction", "'idle'"), "true");
    EXPECT_EQ(call(c, "PrimaryActionIsActive", "'idle'"), "true");
    EXPECT_EQ(call(c, "PrimaryActionIsActive", "'swing'"), "false");
}

TEST_F(CharacterScriptTest, AnInactivePrimaryLayerHasNoActiveActionWhateverItLastRan) {
    Character* c = make("t_still");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(call(c, "ForceSetPrimaryAction", "'t_short'"), "true");
    EXPECT_EQ(call(c, "PrimaryActionIsActive", "'t_short'"), "true");
    for (u32 i = 0; i < 240 && c->layer(0)->is_active(); ++i)
        c->step(Character::FixedStep);
    ASSERT_FALSE(c->layer(0)->is_active());
    EXPECT_STREQ(c->layer(0)->current_action(), "t_short");
    EXPECT_EQ(call(c, "PrimaryActionIsActive", "'t_short'"), "false");
}

TEST_F(CharacterScriptTest, AHeldPoseCountsAsTheEndOfItsAction) {
    Character* c = make();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(call(c, "SetPrimaryAction", "'swing'"), "true");
    EXPECT_EQ(call(c, "AnyActionIsInRange", "'strike'"), "false") << "before 0.5";
    for (u32 i = 0; i < 240; ++i)
        c->step(Character::FixedStep);
    ASSERT_TRUE(c->layer(0)->is_active());
    ASSERT_GT(c->layer(0)->state.time, c->layer(0)->state.duration);
    EXPECT_EQ(call(c, "AnyActionIsInRange", "'strike'"), "true");
    EXPECT_EQ(call(c, "AnyActionIsInRange", "'other'"), "false");
    EXPECT_EQ(call(c, "AnyActionIsInRange"), "false") << "a missing usage is the no-name value";
}

// ---- physics and collision ----

TEST_F(CharacterScriptTest, ImpulsesTorquesAndCollisionSwitchesReachTheCharacter) {
    Character* c = make();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->ground_phantom(), nullptr);
    call(c, "AddImpulse", "{x = 1, y = 2, z = 3}");
    call(c, "AddImpulse", "{x = 1, y = 0, z = 0}");
    EXPECT_EQ(c->pending_impulse(), Vector3(2, 2, 3));
    call(c, "SetLocalImpulsiveTorque", "{x = 0, y = 4, z = 0}, 0.5");
    EXPECT_EQ(c->impulsive_torque(), Vector3(0, 4, 0));
    EXPECT_FLOAT_EQ(c->impulsive_torque_remaining(), 0.5f);
    const u8 flags = c->collision_flags();
    call(c, "EnableCharacterCollision", "false");
    call(c, "EnablePartCollision", "false");
    EXPECT_EQ(c->collision_flags(), flags & ~(Character::collisionCharacters | Character::collisionParts));
    call(c, "EnableCharacterCollision", "true");
    call(c, "EnablePartCollision", "true");
    EXPECT_EQ(c->collision_flags(), flags | Character::collisionCharacters | Character::collisionParts);

    log.clear();
    call(c, "SetPhantomCollisionGroups", "'player', 'world;nosuch'");
    EXPECT_EQ(problems(), Lines{"warning|CollisionObject|ignoring unknown collision-group \"nosuch\"\n"});
    // The known names still count: "player" is the second group of the list (bit 2), "world" the third (bit 4).
    EXPECT_EQ(c->ground_phantom()->group(), 2);
    EXPECT_EQ(c->ground_phantom()->mask(), 4);
}

} // namespace character_script_test
