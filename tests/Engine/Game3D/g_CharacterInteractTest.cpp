// The characters' collision parts and interactions on the world harness with the demo hero's skeleton: parts on
// their bones and the reach radius, a misspelled bone, the anti-collision push of the world's first step, attackers,
// the swing's hit events and their props, the swept overlap test, the phases an action opens, and the landing and
// wall events. Sweep samples, contact points and hit lines come from interaction_ref.py.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Visual/MeshSkeleton.h"

#include "KindTestSupport.h"

#include <cmath>
#include <map>
#include <sstream>
#include <vector>

#include <sys/stat.h>

namespace character_interact_test {

using game3d::Actor;
using game3d::Character;
using game3d::CharacterActions;
using Lines = std::vector<std::string>;

const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_INTERACTION_REF_SCRIPT);
    return sections;
}
Vector3 ref_vector(const std::string& key) {
    std::istringstream in(reference().at(key));
    Vector3 v(0, 0, 0);
    in >> v.x >> v.y >> v.z;
    return v;
}

void expect_near(const Vector3& a, const Vector3& b, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

Matrix4 at(f32 x, f32 y, f32 z) {
    Matrix4 m;
    m.set_column(3, Vector3(x, y, z));
    return m;
}

// A character on the hero's skeleton and a still box, with the given char_collision body and the aliases of the
// test actions. The test actions pose no bones: once one has started every bone rests at the character's origin
// (the pose buffer's identity bones); without the aliases nothing starts and the skeleton keeps its bind pose.
std::string describe_text(const std::string& subclass, const std::string& collision, bool actions = true) {
    return "actor { class = \"Character\" subclass = \"" + subclass +
           "\" visual { part { uid = \"body\" type = MultiMesh rc_name = \"hero/body\" } } "
           "physics { part { collision { shape { type = \"Box\" } } rigid_body { gravity = 0 } } } "
           "char_collision { " +
           collision + " } " +
           (actions ? "action_map { entry { alias = \"idle\" name = \"t_idle\" } "
                      "entry { alias = \"walk\" name = \"t_walk\" } entry { alias = \"swing\" name = \"t_swing\" } }"
                    : "") +
           " }";
}

// A part on the root bone (at the character's origin) with its offset.
std::string part(const std::string& name, const std::string& tags, const std::string& primitive) {
    return "part { name = \"" + name + "\" tags = \"" + tags + "\" bone_name = \"root\" primitive { " + primitive +
           " } } ";
}

class CharacterInteractTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Character::actor_class().prototypes().clear();
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                        "group { name = \"player\" } group { name = \"world\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        mkdir((root + "/config").c_str(), 0755);
        ASSERT_EQ(mkdir((root + "/config/action").c_str(), 0755), 0);
        content = new ArchiveFS();
        content->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, content);
        load_program_package("hero.tp25");
        for (const char* event : {"TestHit", "TestSwung"})
            game3d::EventRegistry::world().register_event(event);
        ASSERT_TRUE(action("t_idle", "is_continuous = yes hold_last_pose = yes"));
        ASSERT_TRUE(action("t_walk", "is_continuous = yes hold_last_pose = yes"));
        ASSERT_TRUE(action("t_swing", R"(is_attack = yes hold_last_pose = yes
            time_range { usage = "hit" begin = 0 end = 1 }
            collision_phase { usage = "hit" source_part_tags = "hand"
                target_event { type = GameEvent name = "TestHit" } source_event { type = GameEvent name = "TestSwung" }
                prop { name = "damage" value = 5 } })"));
        const std::string reach = part("reach", "chest", "ext { x = 0.1 } offset { x = 1 }");
        ASSERT_TRUE(describe(describe_text("t_pusher", "anti_cd_during_attack = no " + reach)));
        ASSERT_TRUE(describe(describe_text("t_pusher_att", "anti_cd_during_attack = yes " + reach)));
        ASSERT_TRUE(describe(
            describe_text("t_swinger", part("fist", "hand,attack,right", "ext { x = 0.2 } offset { y = 1 }"))));
        ASSERT_TRUE(describe(describe_text(
            "t_target", part("a", "chest", "ext { x = 0.2 } offset { x = 0.25 y = 1 }") +
                            part("b", "head", "type = Box ext { x = 0.1 y = 0.1 z = 0.1 } offset { y = 1.25 }"))));
        ASSERT_TRUE(describe(describe_text("t_ball", part("ball", "hand", "ext { x = 0.1 } offset { y = 1 }"))));
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        step();
        delete FileSystem::set_slot(3, previous);
        KindHarness::TearDown();
    }
    bool action(const std::string& name, const std::string& body) {
        const std::string path = "config/action/" + name + ".tc";
        file(path, "cfg_CharacterAction {\n    name = \"" + name + "\"\n    " + body + "\n}\n");
        return CharacterActions::load_file(path.c_str());
    }
    Character* make(const char* subclass, const Matrix4& world = Matrix4()) {
        Actor* actor = spawn("Character", subclass, world, Actor::NoBehaviour);
        return actor && actor->class_id() == Character::ClassName.hash() ? static_cast<Character*>(actor) : nullptr;
    }
    // One step of each character with its node at the place given (the parts follow their bones).
    static void step_at(Character* c, const Matrix4& world) {
        c->set_local_xform(world);
        c->step(Character::FixedStep);
    }
    // The listener's lines without their frame numbers.
    Lines events() const {
        Lines out;
        for (const std::string& line : listener.lines)
            out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }

    ArchiveFS* content = nullptr;
    FileSystem* previous = nullptr;
};

// ---- the collision parts ----

TEST_F(CharacterInteractTest, PartsFollowTheirBonesFromSpawnWithTheirOffsetsAndTheReachIsTheFarthestHorizontally) {
    ASSERT_TRUE(describe(describe_text("t_bones", R"(
        part { name = "h" tags = "head" bone_name = "head" primitive { ext { x = 0.15 } offset { z = 0.5 } } }
        part { name = "r" tags = "hand" bone_name = "hand_r" primitive { ext { x = 0.1 } } })",
                                       false)));
    Character* c = make("t_bones", at(1, 0, 2));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->reach_radius(), 1.0f) << "the reach of the first pose, not the placeholder";
    c->step(Character::FixedStep);
    for (u32 i = 0; i < 2; ++i) {
        const char* bone = i == 0 ? "head" : "hand_r";
        EXPECT_EQ(c->part_bone_index(i), c->skeleton()->find_part(bone));
        Matrix4 expected = c->bone_transform(bone);
        if (i == 0)
            expected.set_column(3, expected.transform_point(Vector3(0, 0, 0.5f)));
        expect_near(c->part_transform(i)->translation(), expected.translation(), 1e-5f, bone);
        EXPECT_EQ(*c->previous_part_transform(i), *c->part_transform(i)) << "the first pose starts the motion";
    }
    f32 reach = 0.0f;
    for (u32 i = 0; i < 2; ++i) {
        const Vector3 t = c->part_transform(i)->translation();
        reach = std::fmax(reach, std::hypot(t.x - 1.0f, t.z - 2.0f));
    }
    EXPECT_NEAR(c->reach_radius(), reach, 1e-5f);
    step_at(c, at(2, 0, 2));
    expect_near(c->part_transform(1)->translation() - c->previous_part_transform(1)->translation(), Vector3(1, 0, 0),
                1e-5f, "moved with the character");
}

TEST_F(CharacterInteractTest, APartOnAMisspelledBoneStaysAtTheFeetAndLogsEveryStep) {
    ASSERT_TRUE(describe(describe_text("t_typo", part("ok", "hand", "ext { x = 0.1 }") +
                                                     "part { name = \"bad\" bone_name = \"hnad_r\" }")));
    Character* c = make("t_typo", at(3, 1.5f, -2));
    ASSERT_NE(c, nullptr);
    const std::string message =
        "{" + std::to_string(c->uid()) + "} cd-part bound to non-existing part named " + "\"hnad_r\" (t_typo)\n";
    EXPECT_EQ(lines("error", "game3d.Character"), Lines{message}) << "the parts take their first pose at spawn";
    log.clear();
    c->step(Character::FixedStep);
    c->step(Character::FixedStep);
    EXPECT_EQ(c->part_bone_index(1), -1);
    EXPECT_EQ(c->part_transform(1)->translation(), Vector3(3, 0, -2));
    EXPECT_EQ(c->previous_part_transform(1)->translation(), Vector3(3, 0, -2));
    EXPECT_EQ(lines("error", "game3d.Character"), (Lines{message, message}));
}

// ---- anti-collision ----

TEST_F(CharacterInteractTest, TwoIdleCharactersWithinTheirScaledReachesPushApartInTheWorldStepAndStartWalking) {
    Character* p = make("t_pusher", at(0, 0, 0));
    Character* q = make("t_pusher", at(2.5f, 0, 0));
    ASSERT_TRUE(p && q);
    ASSERT_TRUE(p->primary_action_active("idle"));
    step(1, 20.0f); // the world step: reach 1.0 each, 2.5 < 1.0 x 1.3 + 1.0 x 1.3
    EXPECT_NEAR(p->reach_radius(), 1.0f, 1e-5f);
    for (Character* c : {p, q}) {
        EXPECT_TRUE(c->collision_flags() & Character::collisionOverlapping);
        EXPECT_STREQ(c->layer(0)->current_action(), "t_walk");
        EXPECT_TRUE(c->layer(0)->state.auto_deactivation & Character::ActionState::autoOn);
    }
    EXPECT_EQ(p->anti_collision_force(), Vector3(-5000, 0, 0));
    EXPECT_EQ(q->anti_collision_force(), Vector3(5000, 0, 0));
    EXPECT_EQ(listener.lines, Lines{}) << "pushing raises no event";

    // Apart again: the overlap bit clears, the force stays for the physics to ignore.
    q->set_local_xform(at(4, 0, 0));
    Character::update_interactions();
    EXPECT_FALSE(p->collision_flags() & Character::collisionOverlapping);
    EXPECT_FALSE(q->collision_flags() & Character::collisionOverlapping);

    // Frozen time skips the pass.
    q->set_local_xform(at(2.5f, 0, 0));
    freeze(true);
    step();
    EXPECT_FALSE(p->collision_flags() & Character::collisionOverlapping);
    freeze(false);

    // A killed character waiting for its deletion is still in the live table and takes no part.
    Actor::kill(q);
    ASSERT_EQ(Character::find_live(q->uid()), q);
    Character::update_interactions();
    EXPECT_FALSE(p->collision_flags() & Character::collisionOverlapping);
}

// A crowd of pushers (some on one spot, some with character collision off) overlaps as a walk over every ordered
// pair of the live characters finds it: the overlap bits, and each pushed character's force away from the last
// character it overlapped in that walk.
TEST_F(CharacterInteractTest, ACrowdOverlapsAsTheWalkOverEveryPairFindsIt) {
    std::vector<Character*> crowd;
    u32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return f32((seed >> 8) & 0xFFFF) / 65536.0f;
    };
    for (u32 i = 0; i < 100; ++i) {
        Character* c = make("t_pusher", at(0, 0, 0));
        ASSERT_NE(c, nullptr) << i;
        crowd.push_back(c);
    }
    step(1, 20.0f); // the parts and the reach of every character
    for (u32 i = 0; i < crowd.size(); ++i) {
        const f32 x = i % 10 == 9 ? 3.0f : next() * 24.0f - 12.0f, z = i % 10 == 9 ? 3.0f : next() * 24.0f - 12.0f;
        crowd[i]->set_local_xform(at(x, next() * 2.0f, z));
        crowd[i]->enable_character_collision(i % 7 != 3);
    }
    std::map<const Character*, Vector3> force;
    std::map<const Character*, bool> overlap;
    std::vector<Character*> order;
    for (const Character::LiveTable::Entry& entry : Character::live_table())
        if (entry.value) {
            order.push_back(entry.value);
            force[entry.value] = entry.value->anti_collision_force();
            overlap[entry.value] = false;
        }
    ASSERT_EQ(order.size(), crowd.size());
    const auto pushes = [](Character* c) { return (c->collision_flags() & Character::collisionCharacters) != 0; };
    const auto away = [](const Vector3& v) {
        const f32 length = v.length();
        return (length > 0.000001f ? v * (1.0f / length) : v) * 5000.0f;
    };
    for (Character* p : order) {
        if (!pushes(p))
            continue;
        for (Character* q : order) {
            if (q == p || !pushes(q))
                continue;
            const Vector3 d = q->world_position() - p->world_position();
            if (!(d.length() < p->reach_radius() * 1.3f + q->reach_radius() * 1.3f))
                continue;
            overlap[p] = overlap[q] = true;
            force[p] = away(d * -1.0f);
            force[q] = away(d);
        }
    }
    Character::update_interactions();
    u32 overlapping = 0;
    for (Character* c : order) {
        EXPECT_EQ((c->collision_flags() & Character::collisionOverlapping) != 0, overlap[c]) << c->uid();
        EXPECT_EQ(c->anti_collision_force(), force[c]) << c->uid();
        overlapping += overlap[c] ? 1 : 0;
    }
    EXPECT_GT(overlapping, 20u);
    EXPECT_LT(overlapping, 90u);
}

TEST_F(CharacterInteractTest, AnAttackerPushesOnlyWithAntiCollisionDuringAttackAndThenAtTheAttackScale) {
    const struct {
        const char* subclass;
        f32 apart;
        bool pushed;
    } cases[] = {{"t_pusher", 0.5f, false}, {"t_pusher_att", 2.5f, false}, {"t_pusher_att", 0.5f, true}};
    for (const auto& k : cases) {
        const std::string what = std::string(k.subclass) + " " + std::to_string(k.apart);
        Character* a = make(k.subclass, at(0, 0, 0));
        Character* b = make(k.subclass, at(k.apart, 0, 0));
        ASSERT_TRUE(a && b);
        a->step(Character::FixedStep);
        b->step(Character::FixedStep);
        ASSERT_TRUE(a->set_primary_action("swing")) << what;
        Character::update_interactions();
        for (Character* c : {a, b})
            EXPECT_EQ(bool(c->collision_flags() & Character::collisionOverlapping), k.pushed) << what;
        EXPECT_STREQ(a->layer(0)->current_action(), "t_swing") << what << ": an attacker is not idle";
        EXPECT_STREQ(b->layer(0)->current_action(), k.pushed ? "t_walk" : "t_idle") << what;
        EXPECT_EQ(b->anti_collision_force(), k.pushed ? Vector3(5000, 0, 0) : Vector3(0, 0, 0)) << what;
        Actor::kill(a);
        Actor::kill(b);
        step();
    }
}

// ---- hits ----

TEST_F(CharacterInteractTest, ASwingTouchingTwoPartsRaisesTwoHitsWithTheirPropsOnceForTheUsage) {
    Character* s = make("t_swinger", at(-0.1f, 0, 0));
    Character* t = make("t_target");
    ASSERT_TRUE(s && t);
    step_at(s, at(-0.1f, 0, 0));
    t->step(Character::FixedStep);
    ASSERT_TRUE(s->set_primary_action("swing"));
    step_at(s, at(0, 0, 0));
    t->step(Character::FixedStep);
    listener.lines.clear();
    Character::update_interactions();
    std::istringstream expected(reference().at("hit_lines"));
    Lines want;
    for (std::string line; std::getline(expected, line);)
        want.push_back(line);
    EXPECT_EQ(events(), want);
    EXPECT_TRUE(s->layer(0)->state.fired_usages.find(StringUtil::hash("hit")));

    listener.lines.clear();
    step_at(s, at(0.05f, 0, 0));
    t->step(Character::FixedStep);
    Character::update_interactions();
    EXPECT_EQ(listener.lines, Lines{}) << "the usage has fired";

    // A new start clears the marks; with hits off on the target nothing is raised.
    ASSERT_TRUE(s->set_primary_action("swing"));
    t->enable_part_collision(false);
    Character::update_interactions();
    EXPECT_EQ(listener.lines, Lines{});
    t->enable_part_collision(true);
    Character::update_interactions();
    EXPECT_EQ(listener.lines.size(), 4u);
}

// A behaviour event of a hit goes to the target's scripted behaviour; a target without one (a companion) is passed by
// without a word.
TEST_F(CharacterInteractTest, ABehaviourHitPassesATargetWithoutABehaviourSilently) {
    ASSERT_TRUE(action("t_poke", R"(is_attack = yes hold_last_pose = yes
        time_range { usage = "hit" begin = 0 end = 1 }
        collision_phase { usage = "hit" source_part_tags = "hand" target_event { type = BehaviourEvent name = "Poked" } })"));
    Character* s = make("t_swinger", at(-0.1f, 0, 0));
    Character* t = make("t_target");
    ASSERT_TRUE(s && t);
    step_at(s, at(-0.1f, 0, 0));
    t->step(Character::FixedStep);
    s->force_primary_action("t_poke");
    step_at(s, at(0, 0, 0));
    t->step(Character::FixedStep);
    log.clear();
    Character::update_interactions();
    EXPECT_TRUE(s->layer(0)->state.fired_usages.find(StringUtil::hash("hit"))) << "the swing touched the target";
    for (const std::string& line : log.lines())
        EXPECT_TRUE(line.rfind("warning|", 0) != 0 && line.rfind("error|", 0) != 0) << line;
}

// The script table's switch: a target whose part collision a script turns off takes no hits, and the same swing's hits
// come back when it is turned on again.
TEST_F(CharacterInteractTest, EnablePartCollisionFromAScriptStopsAndRestoresTheHits) {
    Character* s = make("t_swinger", at(-0.1f, 0, 0));
    Character* t = make("t_target");
    ASSERT_TRUE(s && t);
    step_at(s, at(-0.1f, 0, 0));
    t->step(Character::FixedStep);
    ASSERT_EQ(lua("return Character.SetPrimaryAction(" + std::to_string(s->uid()) + ", 'swing')"), "true");
    step_at(s, at(0, 0, 0));
    t->step(Character::FixedStep);
    listener.lines.clear();
    lua("Character.EnablePartCollision(" + std::to_string(t->uid()) + ", false)");
    Character::update_interactions();
    EXPECT_EQ(listener.lines, Lines{});
    lua("Character.EnablePartCollision(" + std::to_string(t->uid()) + ", true)");
    Character::update_interactions();
    std::istringstream expected(reference().at("hit_lines"));
    Lines want;
    for (std::string line; std::getline(expected, line);)
        want.push_back(line);
    EXPECT_EQ(events(), want);
}

TEST_F(CharacterInteractTest, TwoSpheresCrossingInOneStepAreFoundAtTheSampleOfBothMovingForward) {
    Character* s = make("t_ball");
    Character* t = make("t_ball");
    ASSERT_TRUE(s && t);
    step_at(s, at(-1, 0, 0));
    step_at(t, at(0.3f, 0, 0.5f));
    step_at(s, at(1, 0, 0));
    step_at(t, at(0.3f, 0, -0.5f));
    ASSERT_EQ(std::stoi(reference().at("samples")), 17);
    Array<Character::Contact> contacts;
    Character::test_part_contacts(s, t, 0, 0, contacts);
    ASSERT_EQ(contacts.count(), 1u);
    EXPECT_EQ(contacts[0].source, s);
    EXPECT_EQ(contacts[0].target, t);
    expect_near(contacts[0].position, ref_vector("cross_point"), 1e-5f,
                "the contact of sample " + reference().at("cross_sample"));
    // The mask must be carried in full; a step of no length samples nothing.
    Character::test_part_contacts(s, t, TagSet::mask_from_names("Character.CollisionTag", "hand,left"), 0, contacts);
    EXPECT_EQ(contacts.count(), 1u);
    s->step(0.0f);
    contacts.clear();
    Character::test_part_contacts(s, t, 0, 0, contacts);
    EXPECT_EQ(contacts.count(), 0u);
}

TEST_F(CharacterInteractTest, AnActionOpensThePhasesOfItsRangesUntilTheirUsageFires) {
    ASSERT_TRUE(action("t_phases", R"(motion { type = None }
        time_range { usage = "early" begin = 0 end = 0.5 } time_range { usage = "late" begin = 0.5 end = 1 }
        collision_phase { usage = "late" source_part_tags = "foot" target_event { type = BehaviourEvent name = "k" } }
        collision_phase { usage = "early" source_part_tags = "hand,left" target_part_tags = "head" }
        collision_phase { usage = "early" source_part_tags = "hand" })"));
    Character* c = make("t_pusher");
    ASSERT_NE(c, nullptr);
    c->force_primary_action("t_phases");
    Character::ActionState& state = const_cast<Character::ActionState&>(c->layer(0)->state);
    Array<Character::PhaseEntry> entries;
    const u32 hand = TagSet::mask_from_names("Character.CollisionTag", "hand");
    const struct {
        f32 time;
        std::vector<std::string> usages;
    } cases[] = {{-0.5f, {"early", "early"}}, // before the start counts as 0 (no duration: the time itself)
                 {0.5005f, {"early", "early", "late"}},
                 {0.75f, {"late"}},
                 {3.0f, {"late"}}}; // past the end counts as 1
    for (const auto& k : cases) {
        state.time = k.time;
        EXPECT_EQ(state.collect_collision_phases(&entries), u32(k.usages.size())) << k.time;
        std::vector<std::string> got;
        for (const Character::PhaseEntry& e : entries)
            got.push_back(e.usage.text());
        EXPECT_EQ(got, k.usages) << k.time;
    }
    state.time = 0.25f;
    state.collect_collision_phases(&entries);
    ASSERT_EQ(entries.count(), 2u);
    EXPECT_STREQ(entries[0].action.text(), "t_phases");
    EXPECT_EQ(entries[0].target_mask, TagSet::mask_from_names("Character.CollisionTag", "head"));
    EXPECT_EQ(entries[1].source_mask, hand);
    state.fired_usages.insert(StringUtil::hash("early"), 1);
    EXPECT_EQ(state.collect_collision_phases(&entries), 0u);
    asserts.clear();
    EXPECT_EQ(state.collect_collision_phases(nullptr), 0u);
    EXPECT_TRUE(asserts.fired("info"));
}

// ---- ground and wall events ----

TEST_F(CharacterInteractTest, LandingRaisesCharacterLandedOnceUntilTheCharacterLeavesTheGroundAndReturns) {
    ASSERT_TRUE(describe(R"(actor { class = "Character" subclass = "t_lander"
        physics { part { collision { group = "player" shape { type = "Box" } } rigid_body { angular_factor {
            x = 0 y = 0 z = 0 } } } }
        char_physics { landing { event { enabled = true tag_mask = "world" } } } })"));
    CollisionShape* shape = CollisionShape::create(CollisionShape::typeBox, 10.0f, 0.5f, 10.0f);
    RigidBody* ground = RigidBody::create(shape, RigidBody::bodyStatic, 4, -1);
    ASSERT_NE(ground, nullptr);
    ground->set_position(0.0f, -0.5f, 0.0f);
    Character* c = make("t_lander", at(0, 3, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->ground_state() & Character::groundEventsEnabled);
    const auto landings = [this] {
        u32 n = 0;
        for (const std::string& line : events())
            if (line.rfind("CharacterLanded ", 0) == 0) {
                ++n;
                EXPECT_EQ(line.rfind("CharacterLanded actor=<actor> ground_actor=<actor> linear_velocity=(", 0), 0u)
                    << line;
            }
        return n;
    };
    step(90);
    EXPECT_EQ(landings(), 1u);
    EXPECT_LT(c->falling_velocity().y, -1.0f) << "the velocity of the fall";
    EXPECT_NEAR(c->world_position().y, 0.5f, 0.05f) << "resting on the ground";
    step(30);
    EXPECT_EQ(landings(), 1u) << "standing raises nothing more";
    c->place_at(0, 4, 0);
    step(90);
    EXPECT_EQ(landings(), 2u) << "after leaving the ground and coming back";
    Actor::kill(c);
    step();
    delete ground;
    CollisionShape::destroy(shape);
}

TEST_F(CharacterInteractTest, TheLandedAndWallBitsRaiseActorLandedAndCharacterHitWallOnce) {
    Character* c = make("t_pusher");
    ASSERT_NE(c, nullptr);
    c->set_wall_contact(Vector3(1, 0, 0), Vector3(-0.5f, 1, 2));
    c->set_velocity_before_wall(Vector3(-3, 0, 1));
    c->set_airborne_velocity(Vector3(0, -4, 0));
    c->set_ground_state(u8(c->ground_state() | Character::groundLanded | Character::groundWallHit));
    listener.lines.clear();
    c->step(Character::FixedStep);
    c->step(Character::FixedStep);
    EXPECT_EQ(events(), (Lines{"ActorLanded actor=<actor> linear_velocity=(0,-4,0)",
                               "CharacterHitWall actor=<actor> normal=(1,0,0) point=(-0.5,1,2) "
                               "linear_velocity=(-3,0,1)"}));
    EXPECT_FALSE(c->ground_state() & (Character::groundLanded | Character::groundWallHit));
}

// ---- the demo ----

// The demo as the program runs it: the level's spawn points bring the dummy in front of the hero's start marker, and
// the demo's script swings the hero's melee at it (one "HeroHit", after which the dummy falls), tracks it with his
// head and walks him to the first patrol marker, where he swings again.
TEST_F(CharacterInteractTest, TheDemoHerosSwingHitsTheDummyTheLevelSpawns) {
    const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"static\" } "
                                    "group { name = \"dynamic\" } group { name = \"character\" } "
                                    "group { name = \"trigger\" } group { name = \"world\" } "
                                    "group { name = \"player\" } } }");
    PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
    auto* data = new ArchiveFS();
    data->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    delete FileSystem::set_slot(3, data);
    content = data;
    const std::string package = TARVOS_LEVEL_PACKAGE;
    ResourceCache::Instance()->search_paths().add(package.substr(0, package.rfind('/')).c_str());
    game3d::Location level;
    ASSERT_TRUE(level.load((std::string(TARVOS_PROGRAM_DATA_DIR) + "/level/level-Demo.tc").c_str()));
    load_melee_flash();
    game3d::Effect::load_desc_files("config/effects/*.tc");
    ASSERT_TRUE(process_program_world_config());
    EXPECT_EQ(Character::load_actions("config/action/*.tc"), kind_test::action_files(TARVOS_PROGRAM_DATA_DIR));
    const l3d::Marker* start = level.find_marker("start");
    ASSERT_NE(start, nullptr);
    Character* hero = static_cast<Character*>(
        Actor::spawn_at("Character", "hero", start->position.x, start->position.y, start->position.z, "hero"));
    ASSERT_NE(hero, nullptr);
    step(30);
    Character* dummy = nullptr;
    for (const auto& entry : Character::live_table())
        if (entry.value != hero)
            dummy = entry.value;
    ASSERT_NE(dummy, nullptr) << "spawned by the level";
    EXPECT_STREQ(dummy->subclass_name().text(), "dummy");
    EXPECT_STREQ(dummy->skin_name(dummy->current_skin()), "red");
    EXPECT_EQ(TagSet::mask_from_names("Character.CollisionTag", "hand,attack,right"),
              Character::actor_class().prototypes().find("hero")->char_collision.part[1].tags.mask());

    // The demo's script (the configuration's autorun) drives them: the hero's first swing hits the dummy once, which
    // then falls, and his head tracks it.
    u32 hits = 0;
    for (u32 frames = 0; frames < 120 && hits == 0; ++frames) {
        step();
        for (const std::string& line : events())
            if (line.rfind("HeroHit ", 0) == 0) {
                ++hits;
                EXPECT_NE(line.find("action=\"hero_melee\""), std::string::npos) << line;
            }
    }
    EXPECT_EQ(hits, 1u) << "one hit per swing";
    step(5);
    EXPECT_STREQ(dummy->layer(0)->current_action(), "hero_fall_down");
    EXPECT_EQ(hero->tracker(0).target_uid, dummy->uid());
    EXPECT_TRUE(hero->tracker(0).flags & Character::TrackerSlot::flagLimited);
    // After the pause he walks to the first patrol marker and swings there.
    const l3d::Marker* first = level.find_marker("patrol-1");
    ASSERT_NE(first, nullptr);
    bool reached = false;
    for (u32 frames = 0; frames < 1000 && !reached; ++frames) {
        step();
        const Vector3 d = hero->world_position() - first->position;
        reached = std::sqrt(d.x * d.x + d.z * d.z) < 0.5f;
    }
    EXPECT_TRUE(reached) << hero->world_position().x << " " << hero->world_position().z;
    bool swung = false;
    for (u32 frames = 0; frames < 60 && !swung; ++frames) {
        step();
        swung = hero->primary_attack_action_active();
    }
    EXPECT_TRUE(swung);
    for (const std::string& line : log.lines())
        EXPECT_NE(line.rfind("error|", 0), 0u) << line;
    Actor::kill_all();
    step();
    game3d::Effect::remove_all();
    level.unload();
    world->process_config(file("empty.tc", "game { }\n").c_str());
}

} // namespace character_interact_test
