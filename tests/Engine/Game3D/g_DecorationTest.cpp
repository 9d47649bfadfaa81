// The decoration kind on the world harness: the collision volume a prototype builds, the script table "Decoration"
// driven from Lua 5.2, the collision reactions as logs of the world's events and the behaviour and script calls,
// the spawn animations against the shared generator of decoration_ref.py, the lifetime, the skins, and the
// program's own decorations.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Game3D/Kinds/g_Decoration.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

#include "KindTestSupport.h"

#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace decoration_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::Decoration;
using Lines = std::vector<std::string>;

Matrix4 moved_to(const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    return m;
}

// The sections of decoration_ref.py, each as its lines.
Lines reference(const char* section) {
    std::istringstream in(test::script_sections(TARVOS_DECORATION_REF_SCRIPT)[section]);
    Lines out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A toucher: a pawn with a box body of half extent 0.5 in the group "A", without gravity.
constexpr const char* Toucher = R"(actor { class = "Pawn" subclass = "toucher"
    physics { part { collision { group = "A" mask = "*" shape { type = "Box" } } rigid_body { gravity = 0 } } } })";

// A decoration with a phantom sphere of radius 0.5 in the group "B" and the collision record's other members.
std::string phantom_decoration(const std::string& subclass, const std::string& collision) {
    return R"(actor { class = "Decoration" subclass = ")" + subclass + R"(" collision { groups = "B" mask = "*" )" +
           collision + R"( shape { type = Sphere } } })";
}

class DecorationTest : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        Decoration::actor_class().prototypes().clear();
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"A\" } "
                                        "group { name = \"B\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        Decoration::reset_generator();
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        ActorList::update_list();
        KindHarness::TearDown();
    }
    Decoration* spawn_decoration(const char* subclass, const Vector3& at = Vector3(0, 0, 0)) {
        Actor* actor = spawn("Decoration", subclass, moved_to(at), Actor::NoBehaviour);
        EXPECT_NE(actor, nullptr) << subclass;
        return static_cast<Decoration*>(actor);
    }
    Actor* spawn_toucher(const Vector3& at = Vector3(0, 0, 0)) {
        if (!game3d::Pawn::actor_class().prototypes().find("toucher")) {
            EXPECT_TRUE(describe(Toucher));
        }
        return spawn("Pawn", "toucher", moved_to(at), Actor::NoBehaviour);
    }
    static std::string uid(const Actor* actor) { return std::to_string(actor->uid()); }
    static bool alive(u32 uid) { return ActorList::find_by_uid(uid) != nullptr; }
    // The world events the harness's listener received.
    Lines events() const { return listener.lines; }
    Lines problems() {
        Lines out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The hero's package and a statue of the hero's body with the variables given (the initial variables of a
    // subclass stay with the process: each test names its own).
    void describe_statue(const std::string& subclass, const std::string& vars) {
        load_program_package("hero.tp25");
        ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = ")" + subclass + R"("
            visual { part { type = MultiMesh rc_name = "hero/body" } } collision { mask = "" }
            vars { string { )" +
                             vars + R"( } } })"));
    }
};

// ---- creation ----

TEST_F(DecorationTest, CreationBuildsTheVolumeTheCollisionRecordAsksFor) {
    struct Case {
        const char* name;
        const char* collision;
        bool phantom, solid;
        f32 centre_x; // of the volume's box, the decoration at the origin
    };
    const Case cases[] = {
        {"one", R"(groups = "B" shape { type = Sphere offset { x = 3 y = 0 z = 0 } })", true, false, 0.0f},
        {"two", R"(groups = "B" shape { type = Sphere offset { x = 3 y = 0 z = 0 } }
                   shape { type = Sphere offset { x = 3 y = 0 z = 0 } })",
         true, false, 3.0f},
        {"solid", R"(collide_objects = true mask = "" shape { type = Box offset { x = 3 y = 0 z = 0 } })", false, true,
         0.0f},
        {"masked", R"(mask = "A" shape { type = Sphere })", true, false, 0.0f},
        {"none", R"(mask = "" shape { type = Sphere offset { x = 3 y = 0 z = 0 } })", false, false, 0.0f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(describe(std::string(R"(actor { class = "Decoration" subclass = ")") + c.name + "\" collision { " +
                             c.collision + " } }"))
            << c.name;
        Decoration* d = spawn_decoration(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->phantom() != nullptr, c.phantom) << c.name;
        EXPECT_EQ(d->static_object() != nullptr, c.solid) << c.name;
        EXPECT_EQ(d->collision_shape() != nullptr, c.phantom || c.solid) << c.name;
        CollisionObject* object = d->static_object() ? d->static_object() : d->phantom();
        if (object) {
            EXPECT_EQ(object->usertype(), Actor::CollisionUserType) << c.name;
            EXPECT_EQ(object->owner(), static_cast<Actor*>(d)) << c.name;
            EXPECT_NEAR(object->aabb().center().x, c.centre_x, 1e-4f) << c.name;
            AABB box;
            d->aabb(box);
            EXPECT_NEAR(box.center().x, c.centre_x, 1e-4f) << c.name;
        }
    }
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, AShapeRecordCountOtherThanOneMakesACompound) {
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "pair" collision { groups = "B"
        shape { type = Sphere offset { x = 3 y = 0 z = 0 } } shape { type = Box offset { x = 0 y = 2 z = 0 } } } })"));
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "single" collision { groups = "B"
        shape { type = Box offset { x = 0 y = 2 z = 0 } } } })"));
    Decoration* pair = spawn_decoration("pair");
    Decoration* single = spawn_decoration("single");
    ASSERT_NE(pair->collision_shape(), nullptr);
    ASSERT_NE(single->collision_shape(), nullptr);
    EXPECT_EQ(single->collision_shape()->kind(), u32(CollisionShape::typeBox));
    ASSERT_EQ(pair->collision_shape()->kind(), u32(CollisionShape::typeCompound));
    const auto* compound = static_cast<const btCompoundShape*>(pair->collision_shape()->bt_shape());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    const f32 scale = f32(compound->getChildTransform(1).getOrigin().y()) / 2.0f;
    EXPECT_GT(scale, 0.0f);
    EXPECT_NEAR(compound->getChildTransform(0).getOrigin().x(), 3.0f * scale, 1e-4f);
    EXPECT_NEAR(compound->getChildTransform(1).getOrigin().x(), 0.0f, 1e-6f);
}

TEST_F(DecorationTest, WithoutAVolumeTheCollisionFunctionsDoNothingAndTheBoundsAreTheNodes) {
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "bare" collision { mask = "" } })"));
    Decoration* d = spawn_decoration("bare", Vector3(1, 2, 3));
    ASSERT_EQ(d->collision_shape(), nullptr);
    EXPECT_EQ(lua("Decoration.EnableObjectCollision(" + uid(d) + ") Decoration.SetCollisionScale(" + uid(d) +
                  ", {x = 2, y = 2, z = 2}) Decoration.DisableObjectCollision(" + uid(d) + ") return 1"),
              "1");
    EXPECT_EQ(d->phantom(), nullptr);
    EXPECT_EQ(d->static_object(), nullptr);
    BoundingSphere sphere;
    d->center(sphere);
    EXPECT_EQ(sphere.center, Vector3(1, 2, 3));
    EXPECT_FLOAT_EQ(sphere.radius, 0.001f);
    EXPECT_NEAR(sphere.radius_sq, 0.000001f, 1e-12f);
    AABB box;
    d->aabb(box);
    EXPECT_NEAR(box.min_pt.x, 0.999f, 1e-6f);
    EXPECT_NEAR(box.max_pt.z, 3.001f, 1e-6f);
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, AnUnknownSubclassIsLoggedAndGivesNull) {
    EXPECT_EQ(spawn("Decoration", "nothing"), nullptr);
    EXPECT_EQ(lines("error", "Decoration"), Lines{"can't create Decoration of unknown sub-class \"nothing\"\n"});
}

TEST_F(DecorationTest, TheCollisionObjectsStandAPivotApartFromTheDecoration) {
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "pivoted" pivot { x = 0 y = 1 z = 0 }
        collision { groups = "B" shape { type = Sphere } } })"));
    // A quarter turn about x (y goes to z): the pivot (0, 1, 0) lies along +z in the world.
    const f32 c = std::cos(1.5707963f), s = std::sin(1.5707963f);
    const Matrix4 turned(1, 0, 0, 1, 0, c, -s, 2, 0, s, c, 3, 0, 0, 0, 1);
    Actor* actor = spawn("Decoration", "pivoted", turned, Actor::NoBehaviour);
    ASSERT_NE(actor, nullptr);
    Decoration* d = static_cast<Decoration*>(actor);
    Matrix4 m;
    d->phantom()->matrix(m);
    EXPECT_NEAR(m.translation().x, 1.0f, 1e-5f);
    EXPECT_NEAR(m.translation().y, 2.0f, 1e-5f);
    EXPECT_NEAR(m.translation().z, 2.0f, 1e-5f);
    // A position alone keeps the object's rotation.
    d->set_position(5, 5, 5);
    d->phantom()->matrix(m);
    EXPECT_NEAR(m.translation().x, 5.0f, 1e-5f);
    EXPECT_NEAR(m.translation().y, 5.0f, 1e-5f);
    EXPECT_NEAR(m.translation().z, 4.0f, 1e-5f);
}

// ---- the script table ----

TEST_F(DecorationTest, SetCollisionScaleClampsEachFactor) {
    ASSERT_TRUE(describe(phantom_decoration("scaled", "")));
    Decoration* d = spawn_decoration("scaled");
    EXPECT_EQ(lua("Decoration.SetCollisionScale(" + uid(d) + ", {x = 0.005, y = 2000, z = 0.0095}) return 1"), "1");
    const btVector3 scaling = d->collision_shape()->bt_shape()->getLocalScaling();
    EXPECT_FLOAT_EQ(f32(scaling.x()), 0.01f);
    EXPECT_FLOAT_EQ(f32(scaling.y()), 1000.0f);
    EXPECT_FLOAT_EQ(f32(scaling.z()), 0.0095f);
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, ScriptCallsOnOtherKindsOrMissingActorsAreLoggedAndChangeNothing) {
    Actor* pawn = spawn_toucher();
    ASSERT_NE(pawn, nullptr);
    log.clear();
    EXPECT_EQ(lua("Decoration.StartAnimation(" + uid(pawn) + ", 'hero/idle') return Decoration.AnimationIsComplete(" +
                  uid(pawn) + ")"),
              "true");
    EXPECT_EQ(lua("Decoration.SetSingleCollision(4000000000, true) return Decoration.AnimationIsComplete(99999)"),
              "true");
    EXPECT_EQ(lines("error", "Decoration"),
              (Lines{"Actor with uid " + uid(pawn) + " is not Decoration (Pawn), ignoring StartAnimation\n",
                     "Actor with uid " + uid(pawn) + " is not Decoration (Pawn), ignoring AnimationIsComplete\n",
                     "Actor with uid 4000000000 not found, ignoring SetSingleCollision\n",
                     "Actor with uid 99999 not found, ignoring AnimationIsComplete\n"}));
}

TEST_F(DecorationTest, WrongArgumentTypesAreReportedOnTheScriptStack) {
    ASSERT_TRUE(describe(phantom_decoration("typed", "")));
    Decoration* d = spawn_decoration("typed");
    log.clear();
    EXPECT_EQ(lua("Decoration.SetSingleCollision(" + uid(d) + ", 1) return 1"), "1");
    EXPECT_EQ(lua("Decoration.StartAnimation(" + uid(d) + ", {}) return 1"), "1");
    EXPECT_EQ(lua("Decoration.EnableObjectCollision('x') return 1"), "1");
    EXPECT_EQ(lua("Decoration.SetCollisionScale(" + uid(d) + ", 5) return 1"), "1");
    EXPECT_EQ(lines("error", "ScriptStack"),
              (Lines{"expected boolean value (number)\n", "expected string value (table)\n",
                     "expected numeric value (string)\n", "expected numeric value (number)\n"}));
    EXPECT_TRUE(d->flags() & Decoration::flagSingleCollision) << "the number 1 reads as true";
}

TEST_F(DecorationTest, SetSingleCollisionAndSetCollisionActionNoneChangeOnlyTheirPart) {
    ASSERT_TRUE(describe(phantom_decoration("plain", R"(action = GameEvent action_param = "Touched")")));
    Decoration* d = spawn_decoration("plain");
    EXPECT_EQ(lua("Decoration.SetSingleCollision(" + uid(d) + ", true) Decoration.SetCollisionActionNone(" + uid(d) +
                  ") return 1"),
              "1");
    EXPECT_EQ(d->flags(), Decoration::flagSingleCollision);
    EXPECT_EQ(d->collision_action(), 0u);
    EXPECT_STREQ(d->action_param().text(), "Touched");
    EXPECT_EQ(lua("Decoration.SetSingleCollision(" + uid(d) + ", false) return 1"), "1");
    EXPECT_EQ(d->flags(), 0);
}

// ---- animations ----

TEST_F(DecorationTest, TheSpawnLoopPlaysAnimationOverAnimationOnceAtThePhaseOfTheGenerator) {
    describe_statue(
        "looping",
        R"(var { name = "animation" value = "hero/idle" } var { name = "animation_once" value = "hero/walk" })");
    const Lines phases = reference("phases");
    ASSERT_GE(phases.size(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        Decoration* d = spawn_decoration("looping");
        ASSERT_NE(d->animated_mesh(), nullptr);
        EXPECT_NE(d->animation_target(), nullptr);
        EXPECT_EQ(d->animation_target(), static_cast<const MultiPartObject3D*>(d->animated_mesh()->skeleton()));
        EXPECT_TRUE(d->animation().looped());
        EXPECT_FLOAT_EQ(d->animation().duration(), 2.0f) << "hero/idle, not hero/walk";
        EXPECT_NEAR(d->animation().time(), std::stof(phases[i]), 1e-4f) << i;
        EXPECT_EQ(lua("return Decoration.AnimationIsComplete(" + uid(d) + ")"), "false");
    }
    step(3);
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, TheGeneratorGivesThePythonOutputs) {
    const Lines outputs = reference("outputs");
    ASSERT_EQ(outputs.size(), 100u);
    for (u32 i = 0; i < 100; ++i) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", Decoration::next_random());
        EXPECT_EQ(text, outputs[i]) << i;
    }
}

TEST_F(DecorationTest, AnimationOncePlaysOnceAndAnimationIsCompleteIsTrueBeforeAny) {
    describe_statue("walking", R"(var { name = "animation_once" value = "hero/walk" })");
    Decoration* d = spawn_decoration("walking");
    EXPECT_FALSE(d->animation().looped());
    EXPECT_FLOAT_EQ(d->animation().time(), 0.0f) << "no start phase";
    ASSERT_TRUE(describe(phantom_decoration("still", "")));
    Decoration* still = spawn_decoration("still");
    EXPECT_EQ(lua("return Decoration.AnimationIsComplete(" + uid(still) + ")"), "true");
    EXPECT_EQ(still->animated_mesh(), nullptr);
    EXPECT_EQ(lua("Decoration.StartAnimation(" + uid(still) + ", 'hero/idle') return 1"), "1");
    EXPECT_EQ(still->animation_target(), nullptr) << "without a mesh nothing happens";
}

TEST_F(DecorationTest, StartAnimationScaledTwiceOnATwoSecondClipEndsAfterOneSecondKeepingTheLastPose) {
    describe_statue("still_statue", R"(var { name = "mood" value = "calm" })");
    Decoration* d = spawn_decoration("still_statue");
    EXPECT_EQ(d->animation_target(), nullptr);
    EXPECT_EQ(lua("Decoration.StartAnimationScaled(" + uid(d) + ", 'hero/idle', 2) return 1"), "1");
    EXPECT_FLOAT_EQ(d->speed_scale(), 2.0f);
    EXPECT_FALSE(d->animation().looped());
    MultiPartObject3D* skeleton = const_cast<MeshSkeleton*>(d->animated_mesh()->skeleton());
    ASSERT_NE(skeleton, nullptr);
    // 1000 ms in frames of 40 ms: complete only after the 25th.
    step(24, 40.0f);
    EXPECT_EQ(lua("return Decoration.AnimationIsComplete(" + uid(d) + ")"), "false");
    step(1, 40.0f);
    EXPECT_EQ(lua("return Decoration.AnimationIsComplete(" + uid(d) + ")"), "true");
    EXPECT_EQ(d->animation_target(), nullptr);

    // The last pose is the clip's at its end, sampled by a playback of our own.
    ani2::Animation reference_playback;
    ASSERT_TRUE(reference_playback.set_clip(skeleton, "hero/idle", 1.0f, false));
    reference_playback.advance(2.0f, nullptr, nullptr);
    MultiPartPose pose;
    reference_playback.sample(&pose);
    std::vector<Matrix4> kept;
    for (u32 i = 0; i < skeleton->part_count(); ++i)
        kept.push_back(skeleton->part_local_xform(i));
    for (u32 i = 0; i < skeleton->part_count(); ++i) {
        const Vector3 t = kept[i].translation();
        EXPECT_NEAR(t.x, pose.translation(i).x, 1e-4f) << i;
        EXPECT_NEAR(t.y, pose.translation(i).y, 1e-4f) << i;
        EXPECT_NEAR(t.z, pose.translation(i).z, 1e-4f) << i;
    }
    step(5, 40.0f);
    for (u32 i = 0; i < skeleton->part_count(); ++i)
        EXPECT_EQ(skeleton->part_local_xform(i), kept[i]) << "part " << i << " stays";
    // An unknown clip keeps the finished one.
    EXPECT_EQ(lua("Decoration.StartAnimation(" + uid(d) + ", 'hero/none') return 1"), "1");
    EXPECT_FLOAT_EQ(d->animation().duration(), 2.0f);
    EXPECT_FLOAT_EQ(d->speed_scale(), 2.0f);
}

// ---- reactions ----

TEST_F(DecorationTest, ContinuousAndSingleTogetherReactOnceAtTheContactsBeginning) {
    game3d::EventRegistry::world().register_event("Touched");
    ASSERT_TRUE(describe(phantom_decoration(
        "once", R"(continous_collision = true single_collision = true action = GameEvent action_param = "Touched")")));
    ASSERT_TRUE(describe(phantom_decoration("every", R"(continous_collision = true action = GameEvent
        action_param = "Touched")")));
    Decoration* once = spawn_decoration("once");
    ASSERT_NE(spawn_toucher(), nullptr);
    // The phantom joins the contact pass after the first frame's step; its first pass is the second frame's.
    step(6);
    EXPECT_EQ(events(), Lines{"2 Touched decor=<actor> actor=<actor>"});
    EXPECT_FALSE(once->phantom()->enabled()) << "collision switched off";
    EXPECT_TRUE(alive(once->uid()));

    // Continuous alone: every frame reacts to the touching body too.
    listener.lines.clear();
    Decoration* every = spawn_decoration("every", Vector3(10, 0, 0));
    ASSERT_NE(spawn_toucher(Vector3(10, 0, 0)), nullptr);
    step(6);
    u32 from_frame_9 = 0;
    for (const std::string& line : events())
        if (std::stoi(line) >= 9)
            ++from_frame_9;
    EXPECT_GE(from_frame_9, 4u) << ::testing::PrintToString(events());
    EXPECT_TRUE(every->phantom()->enabled());
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, AGameEventWithDieOnCollisionIsPostedAndTheDecorationStays) {
    game3d::EventRegistry::world().register_event("Touched");
    ASSERT_TRUE(describe(phantom_decoration("post", R"(die_on_collision = true action = GameEvent
        action_param = "Touched")")));
    Decoration* d = spawn_decoration("post");
    ASSERT_NE(spawn_toucher(), nullptr);
    step(4);
    EXPECT_EQ(events(), Lines{"2 Touched decor=<actor> actor=<actor>"});
    EXPECT_TRUE(alive(d->uid()));
    EXPECT_TRUE(d->phantom()->enabled());
}

TEST_F(DecorationTest, AnUnregisteredEventIsLoggedAndNothingIsPosted) {
    ASSERT_TRUE(describe(phantom_decoration("lost", R"(action = GameEvent action_param = "NoSuchEvent")")));
    Decoration* d = spawn_decoration("lost");
    ASSERT_NE(spawn_toucher(), nullptr);
    step(4);
    EXPECT_EQ(events(), Lines{});
    EXPECT_EQ(lines("error", "game3d.Actor.Decoration"),
              Lines{"unknown event \"NoSuchEvent\" in Decoration.lost {" + uid(d) + "}\n"});
}

TEST_F(DecorationTest, ABehaviourEventSetsTargetUidThenFires) {
    ASSERT_EQ(lua("fired = {} ScriptedBehaviour = { FireEvent = function(uid, name) fired[#fired + 1] = uid .. ' ' .. "
                  "name .. ' ' .. Actor.NumberVar(uid, 'target_uid') end, CreateByDesc = function() end, "
                  "Delete = function() end } return 0"),
              "0");
    ASSERT_TRUE(describe(phantom_decoration("poke", R"(action = BehaviourEvent action_param = "Poked")")));
    Decoration* d = spawn_decoration("poke");
    Actor* toucher = spawn_toucher();
    step(4);
    EXPECT_EQ(lua("return table.concat(fired, '; ')"), uid(d) + " Poked " + uid(toucher));
    EXPECT_EQ(events(), Lines{});
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, AScriptReactionStartsTheFunctionWithBothUidsAndDiesOnCollision) {
    ASSERT_EQ(lua("picked = {} function OnPickup(thread, decor_uid, actor_uid) picked[#picked + 1] = decor_uid .. "
                  "' ' .. actor_uid end return 0"),
              "0");
    ASSERT_TRUE(describe(phantom_decoration("pickup", R"(die_on_collision = true action = Script
        action_param = "OnPickup")")));
    Decoration* d = spawn_decoration("pickup");
    const u32 decoration = d->uid();
    Actor* toucher = spawn_toucher();
    step(5);
    EXPECT_EQ(lua("return table.concat(picked, '; ')"), std::to_string(decoration) + " " + uid(toucher));
    EXPECT_FALSE(alive(decoration));
    EXPECT_EQ(problems(), Lines{});
}

TEST_F(DecorationTest, AfterASingleReactionOnlyEnableObjectCollisionSwitchesCollisionOn) {
    ASSERT_TRUE(describe(phantom_decoration("single", R"(single_collision = true)")));
    Decoration* d = spawn_decoration("single");
    ASSERT_NE(spawn_toucher(), nullptr);
    step(4);
    ASSERT_FALSE(d->phantom()->enabled()) << "the reaction (None) switched it off";
    EXPECT_EQ(lua("Decoration.SetSingleCollision(" + uid(d) + ", false) return 1"), "1");
    EXPECT_FALSE(d->phantom()->enabled());
    EXPECT_EQ(lua("Decoration.EnableObjectCollision(" + uid(d) + ") return 1"), "1");
    EXPECT_TRUE(d->phantom()->enabled());
    EXPECT_EQ(lua("Decoration.DisableObjectCollision(" + uid(d) + ") return 1"), "1");
    EXPECT_FALSE(d->phantom()->enabled());
}

// ---- lifetime, skins, dump ----

TEST_F(DecorationTest, ALimitedLifetimeOfOneSecondEndsAtTheTenthTick) {
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "brief" lifetime_limited = true lifetime = 1000
        collision { mask = "" } })"));
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "lasting" lifetime = 1000
        collision { mask = "" } })"));
    Decoration* brief = spawn_decoration("brief");
    Decoration* lasting = spawn_decoration("lasting");
    const u32 brief_uid = brief->uid();
    u32 ticks = 0;
    u32 killing_tick = 0;
    for (u32 frame = 0; frame < 40 && !killing_tick; ++frame) {
        step(1, 30.0f);
        if (!alive(brief_uid))
            killing_tick = ticks + 1;
        else
            ticks = u32(1000 - brief->remaining_lifetime()) / 100;
    }
    EXPECT_EQ(killing_tick, 10u);
    step(40, 30.0f);
    EXPECT_TRUE(alive(lasting->uid()));
    EXPECT_EQ(lasting->remaining_lifetime(), 1000);
}

TEST_F(DecorationTest, ASkinOnlyTheSecondMultiMeshHasWarnsOnceAndChangesThatPartOnly) {
    load_program_package("hero.tp25");
    load_cased_mesh();
    ASSERT_TRUE(describe(R"(actor { class = "Decoration" subclass = "two" collision { mask = "" }
        visual { part { type = MultiMesh rc_name = "hero/body" } part { type = MultiMesh rc_name = "mm/cased" } } })"));
    Decoration* d = spawn_decoration("two");
    const auto mesh = [d](u32 i) { return static_cast<VisualMultiMesh*>(d->visual_representation()->part(i)->object); };
    ASSERT_NE(mesh(0), nullptr);
    ASSERT_NE(mesh(1), nullptr);
    log.clear();
    EXPECT_TRUE(d->select_skin_by_name("SILVER"));
    EXPECT_EQ(lines("warning", "Decoration"), Lines{"ignoring unknown skin \"SILVER\"\n"});
    EXPECT_EQ(mesh(0)->skin_index(), 0u);
    EXPECT_EQ(mesh(1)->skin_index(), 1u);
    EXPECT_EQ(d->skin_count(), 1u);
    EXPECT_EQ(d->current_skin(), 0u) << "the first part's";
    EXPECT_TRUE(d->select_skin(1));
    EXPECT_EQ(mesh(0)->skin_index(), 1u);
    EXPECT_EQ(mesh(1)->skin_index(), 1u);
}

TEST_F(DecorationTest, TheDumpNamesTheCollisionActionAndRotateToOnlyWarns) {
    ASSERT_TRUE(describe(phantom_decoration("dumped", R"(action = Script action_param = "OnPickup")")));
    Decoration* d = spawn_decoration("dumped");
    log.clear();
    d->dump_details();
    d->reserved_hook3(1, 2, 3);
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "raw|  collison-action : Script \"OnPickup\"\n"),
              log.lines().end())
        << ::testing::PrintToString(log.lines());
    EXPECT_EQ(lines("warning", ""), Lines{"not-implemented function game3d::Decoration::_on__rotate_to called\n"});
}

// ---- the program's decorations ----

TEST_F(DecorationTest, TheDemoWorldConfigurationLoadsTheDecorationsAndTheirScriptQuietly) {
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    // The program's collision groups, as its application configuration names them.
    std::ifstream app(std::string(TARVOS_PROGRAM_DATA_DIR) + "/Kitewing01-app.tc");
    const std::string app_text((std::istreambuf_iterator<char>(app)), {});
    const auto app_tree = test::parse(app_text);
    PhysWorld::Instance()->configure(app_tree->get_node("/config/module/PhysWorld"));
    load_program_package("hero.tp25");
    load_program_package("demo-level.tp25");
    ASSERT_TRUE(process_program_world_config());
    EXPECT_EQ(problems(), Lines{});
    const Lines added = lines("note", "game3d::Actor");
    for (const char* name : {"statue", "pickup", "sign"})
        EXPECT_NE(std::find(added.begin(), added.end(), "added \"Decoration." + std::string(name) + "\" prototype\n"),
                  added.end())
            << name;

    Decoration* statue = spawn_decoration("statue");
    EXPECT_TRUE(statue->animation().looped());
    EXPECT_FLOAT_EQ(statue->animation().duration(), 2.0f);
    EXPECT_EQ(statue->collision_shape(), nullptr);
    Decoration* sign = spawn_decoration("sign", Vector3(20, 0, 0));
    EXPECT_NE(sign->static_object(), nullptr);
    EXPECT_TRUE(sign->flags() & Decoration::flagLifetimeLimited);
    EXPECT_EQ(sign->remaining_lifetime(), 5000);

    // A character-group body picks the pickup up through the script's OnPickup.
    ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "walker" physics { part { collision {
        group = "character" mask = "*" shape { type = "Box" } } rigid_body { gravity = 0 } } } })"));
    Decoration* pickup = spawn_decoration("pickup", Vector3(-20, 0, 0));
    const u32 pickup_uid = pickup->uid();
    ASSERT_NE(pickup->phantom(), nullptr);
    ASSERT_NE(spawn("Pawn", "walker", moved_to(Vector3(-20, 0, 0)), Actor::NoBehaviour), nullptr);
    step(5);
    EXPECT_FALSE(alive(pickup_uid));
    EXPECT_EQ(lua("return World.NumberVar('pickups')"), "1");
    EXPECT_EQ(problems(), Lines{});
    Actor::kill_all();
    step();
    world->process_config(file("empty.tc", "game { }\n").c_str());
    FileSystem::set_slot(3, previous);
    delete content;
}

} // namespace decoration_test
