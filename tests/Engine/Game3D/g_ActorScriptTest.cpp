// The script class "Actor" through the world harness's Lua: finding actors by tag, label and proximity, their
// identity and geometry, lines of sight against Bullet bodies and a clip mesh, variables, tags and deferred kills,
// and what every function answers for an actor that does not exist. Expected texts are the class's documented
// messages; numbers that need computing come from Python (noted where used).
#include "ActorScriptSupport.h"

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace game3d;

namespace {

using Lines = std::vector<std::string>;
using world_test::ActorScript;

TEST_F(ActorScript, EveryFunctionAnswersAMissingActorWithItsDefaultAndWarning) {
    struct Case {
        const char* call;
        const char* result;
        const char* warning; // null: no message
    };
    const Case cases[] = {
        {"return Actor.IsAlive(999)", "false", nullptr},
        {"return Actor.Class(999)", "", "actor with UID 999 not found, returning class \"\"\n"},
        {"return Actor.SubClass(999)", "", "actor with UID 999 not found, returning subclass \"\"\n"},
        {"return Actor.Label(999)", "", "actor with UID 999 not found, returning empty label"},
        {"return Actor.DefaultBehaviour(999)", "", nullptr},
        {"return Actor.Dump(999)", "nil", "actor with UID 999 not found, ignoring Dump\n"},
        {"return Actor.KillDeferred(999)", "nil", "actor with UID 999 not found, ignoring Kill\n"},
        {"local p = Actor.Position(999) return p.x .. ',' .. p.y .. ',' .. p.z", "0,0,0",
         "actor with UID 999 not found, returning position (0,0,0)\n"},
        {"local p = Actor.ForwardDirection(999) return p.x .. ',' .. p.y .. ',' .. p.z", "0,0,1",
         "actor with UID 999 not found, returning position (0,0,1)\n"},
        {"return Actor.Distance(999, 998)", "0", "actor with UID 999 not found, returning distance 0\n"},
        {"return Actor.HitTestActor(999, 998)", "0", "actor with UID 999 not found, returning hitUnknown\n"},
        {"return Actor.HasNumberVar(999, 'hp')", "false", "actor with UID 999 not found, returning false for \"hp\"\n"},
        {"return Actor.HasBooleanVar(999, 'hp')", "false",
         "actor with UID 999 not found, returning false for \"hp\"\n"},
        {"return Actor.HasStringVar(999, 'hp')", "false", "actor with UID 999 not found, returning false for \"hp\"\n"},
        {"return Actor.NumberVar(999, 'hp')", "0", "actor with UID 999 not found, returning 0.000000 for \"hp\"\n"},
        {"return Actor.BooleanVar(999, 'hp')", "false", "actor with UID 999 not found, returning false for \"hp\"\n"},
        {"return Actor.StringVar(999, 'hp')", "", "actor with UID 999 not found, returning  for \"hp\"\n"},
        {"return Actor.SetNumberVar(999, 'hp', 1)", "nil",
         "actor with UID 999 not found, ignoring SetNumberVar \"hp\"\n"},
        {"return Actor.SetBooleanVar(999, 'hp', true)", "nil",
         "actor with UID 999 not found, ignoring SetBooleanVar \"hp\"\n"},
        {"return Actor.SetStringVar(999, 'hp', 'x')", "nil",
         "actor with UID 999 not found, ignoring SetStringVar \"hp\"\n"},
        {"return Actor.HasTag(999, 'enemy')", "false", "actor with UID 999 not found, ignoring HasTag \"enemy\"\n"},
        {"return Actor.SetTag(999, 'enemy')", "nil", "actor with UID 999 not found, ignoring SetTag \"enemy\"\n"},
        {"return Actor.ClearTag(999, 'enemy')", "nil", "actor with UID 999 not found, ignoring ClearTag \"enemy\"\n"},
        {"return Actor.AllAttachedActors(999).count", "0",
         "actor with uid 999 not found, empty attachable-list returned\n"},
        {"return Actor.AttachedActors(999, 'hand').count", "0",
         "actor with uid 999 not found, empty attachable-list returned\n"},
        {"return Actor.DetachActorByLocator(999, 'hand')", "nil",
         "actor with UID 999 not found, ignoring DetachActorByLocator\n"},
    };
    spawn(0, 0, 0);
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(lua(c.call), c.result) << c.call;
        EXPECT_EQ(lines("warning", "game3d::Actor"), c.warning ? Lines{c.warning} : Lines{}) << c.call;
        EXPECT_EQ(lines("error", "ScriptStack"), Lines{}) << c.call;
    }
}

TEST_F(ActorScript, UidListsHaveACountAndZeroBasedKeys) {
    Actor* a = spawn(0, 0, 0);
    spawn(1, 0, 0);
    Actor* c = spawn(2, 0, 0);
    a->set_tag(mask("enemy"));
    c->set_tag(mask("enemy|door"));
    EXPECT_EQ(list("Actor.AliveTagged('enemy')"), "2: " + uid(a) + " " + uid(c));
    EXPECT_EQ(list("Actor.AliveTagged('door')"), "1: " + uid(c));
    // An empty list holds nothing but its count.
    EXPECT_EQ(lua("local t = Actor.AliveTagged('door;nosuch') local n = 0 for _ in pairs(t) do n = n + 1 end"
                  " return t.count .. ' ' .. n"),
              "1 2");
    EXPECT_EQ(lua("local t = Actor.AliveTagged('nosuch') local n = 0 for _ in pairs(t) do n = n + 1 end"
                  " return t.count .. ' ' .. n"),
              "0 1");
}

TEST_F(ActorScript, TagsStarMatchesOnlyTaggedActorsAndEmptyOrUnknownNamesMatchNone) {
    Actor* a = spawn(0, 0, 0);
    spawn(1, 0, 0);
    Actor* c = spawn(2, 0, 0);
    a->set_tag(mask("door"));
    c->set_tag(mask("enemy"));
    EXPECT_EQ(list("Actor.AliveTagged('*')"), "2: " + uid(a) + " " + uid(c));
    EXPECT_EQ(list("Actor.AliveTagged('')"), "0:");
    EXPECT_EQ(list("Actor.AliveTagged('nosuch,other')"), "0:");

    // HasTag, SetTag and ClearTag work on the same masks.
    EXPECT_EQ(lua("Actor.SetTag(" + uid(a) + ", 'enemy') return Actor.HasTag(" + uid(a) + ", 'enemy')"), "true");
    EXPECT_EQ(lua("Actor.ClearTag(" + uid(a) + ", 'door|enemy') return Actor.HasTag(" + uid(a) + ", '*')"), "false");
    EXPECT_EQ(a->tags().mask(), 0u);
}

TEST_F(ActorScript, DistanceWithOneArgumentReportsNilAndWarnsForUidZero) {
    Actor* a = spawn(0, 0, 0);
    Actor* b = spawn(3, 4, 12);
    EXPECT_EQ(lua("return Actor.Distance(" + uid(a) + ")"), "0");
    EXPECT_EQ(lines("error", "ScriptStack"), Lines{"expected numeric value (nil)\n"});
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{"actor with UID 0 not found, returning distance 0\n"});
    log.clear();
    // 3-4-12-13: sqrt(9 + 16 + 144) = 13.
    EXPECT_EQ(lua("return Actor.Distance(" + uid(a) + ", " + uid(b) + ")"), "13");
    EXPECT_EQ(lua("return Actor.Distance(" + uid(b) + ", " + uid(b) + ")"), "0");
    EXPECT_EQ(lua("local p = Actor.Position(" + uid(b) + ") return p.x .. ',' .. p.y .. ',' .. p.z"), "3,4,12");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ActorScript, AUidAsADigitStringIsReportedAndThenWorks) {
    Actor* a = spawn(0, 0, 0, "gate");
    EXPECT_EQ(lua("return Actor.Label('" + uid(a) + "')"), "gate");
    EXPECT_EQ(lines("error", "ScriptStack"), Lines{"expected numeric value (string)\n"});
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{});
    log.clear();
    EXPECT_EQ(lua("return Actor.Class(" + uid(a) + ") .. '.' .. Actor.SubClass(" + uid(a) + ")"), "Probe.plain");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ActorScript, ForwardDirectionIsTheWorldZAxisWithoutScale) {
    Actor* a = spawn(0, 0, 0);
    Matrix4 m;
    // Turned so that its Z axis lies along +X, scaled by 3.
    m.set_column(0, Vector3(0, 0, -3));
    m.set_column(1, Vector3(0, 3, 0));
    m.set_column(2, Vector3(3, 0, 0));
    m.set_column(3, Vector3(5, 6, 7));
    a->set_world_matrix(m, false);
    EXPECT_EQ(lua("local p = Actor.ForwardDirection(" + uid(a) +
                  ") return math.abs(p.x - 1) < 1e-5 and math.abs(p.y) < 1e-5 and math.abs(p.z) < 1e-5"),
              "true");
}

TEST_F(ActorScript, NearestAliveTaggedKeepsTheTaggedAmongThe32NearestNearestFirst) {
    // Forty actors at distances 1 to 40 on the X axis, created farthest first; every fourth one (3, 7, ... 39) tagged.
    std::vector<Actor*> at(41, nullptr);
    for (int i = 40; i >= 1; --i) {
        at[i] = spawn(f32(i), 0, 0);
        if (i % 4 == 3)
            at[i]->set_tag(mask("enemy"));
    }
    // The brute-force answer: the 32 nearest, then the tagged among them.
    std::string expected;
    u32 n = 0;
    for (int i = 1; i <= 32; ++i)
        if (i % 4 == 3) {
            expected += " " + uid(at[i]);
            ++n;
        }
    EXPECT_EQ(list("Actor.NearestAliveTagged({x = 0, y = 0, z = 0}, 100, 'enemy')"),
              std::to_string(n) + ":" + expected);
    EXPECT_EQ(n, 8u);
    // The radius is strict: 3 is not below 3.
    EXPECT_EQ(list("Actor.NearestAliveTagged({x = 0, y = 0, z = 0}, 3, 'enemy')"), "0:");

    // An actor created in the same frame is found.
    Actor* fresh = spawn(0.5f, 0, 0);
    fresh->set_tag(mask("enemy"));
    EXPECT_EQ(list("Actor.NearestAliveTagged({x = 0, y = 0, z = 0}, 4, 'enemy')"),
              "2: " + uid(fresh) + " " + uid(at[3]));
}

TEST_F(ActorScript, KillDeferredHidesTheActorFromLookupsButNotFromTheTagWalkUntilTheStep) {
    Actor* a = spawn(0, 0, 0);
    a->set_tag(mask("enemy"));
    const std::string u = uid(a);
    EXPECT_EQ(lua("Actor.KillDeferred(" + u + ") return Actor.IsAlive(" + u + ")"), "false");
    EXPECT_EQ(lua("return Actor.Class(" + u + ")"), "");
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{"actor with UID " + u + " not found, returning class \"\"\n"});
    EXPECT_EQ(list("Actor.AliveTagged('enemy')"), "1: " + u);
    log.clear();
    lua("Actor.KillDeferred(" + u + ")");
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{"actor with UID " + u + " not found, ignoring Kill\n"});
    EXPECT_EQ(ActorList::deferred().count(), 1u);
    step();
    EXPECT_EQ(list("Actor.AliveTagged('enemy')"), "0:");
}

TEST_F(ActorScript, VariablesRoundTripWithNumbersNarrowedToFloats) {
    Actor* a = spawn(0, 0, 0);
    const std::string u = uid(a);
    // Python: struct.unpack('f', struct.pack('f', 0.1))[0] = 0.10000000149011612.
    EXPECT_EQ(lua("Actor.SetNumberVar(" + u + ", 'ratio', 0.1) return Actor.NumberVar(" + u + ", 'ratio')"),
              "0.10000000149011612");
    EXPECT_EQ(lua("Actor.SetBooleanVar(" + u + ", 'open', true) return Actor.BooleanVar(" + u + ", 'open')"), "true");
    EXPECT_EQ(lua("Actor.SetStringVar(" + u + ", 'who', 'kit') return Actor.StringVar(" + u + ", 'who')"), "kit");
    EXPECT_EQ(lua("return tostring(Actor.HasNumberVar(" + u + ", 'ratio')) .. tostring(Actor.HasBooleanVar(" + u +
                  ", 'ratio')) .. tostring(Actor.HasStringVar(" + u + ", 'who'))"),
              "truefalsetrue");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ActorScript, AliveLabeledIsCaseBlindAndNeverMatchesAnEmptyLabel) {
    spawn(0, 0, 0);
    Actor* door = spawn(1, 0, 0, "door");
    EXPECT_EQ(lua("return Actor.AliveLabeled('DOOR')"), uid(door));
    EXPECT_EQ(lua("return Actor.AliveLabeled('')"), "0");
    EXPECT_EQ(lua("return Actor.AliveLabeled('window')"), "0");
}

TEST_F(ActorScript, HitTestActorSeesTheClipMeshAndThirdActorsButNotTheTwoActorsThemselves) {
    // The level: a floor at y = 0 for x below 0 and a wall at x = -1 from y = 0 to 2.
    assign_level();
    Actor* a = spawn(-10, 1, 0, nullptr, "BodyProbe");
    Actor* b = spawn(-4, 1, 0, nullptr, "BodyProbe");
    Actor* behind_wall = spawn(2, 1, 0, nullptr, "BodyProbe");
    const std::string hit = "return Actor.HitTestActor(";
    EXPECT_EQ(lua(hit + uid(a) + ", " + uid(b) + ") == Actor.hitNone"), "true");
    EXPECT_EQ(lua(hit + uid(b) + ", " + uid(behind_wall) + ") == Actor.hitWorld"), "true");
    Actor* between = spawn(-7, 1, 0, nullptr, "BodyProbe");
    EXPECT_EQ(lua(hit + uid(a) + ", " + uid(b) + ") == Actor.hitActor"), "true");
    EXPECT_EQ(lua(hit + uid(between) + ", 12345)"), "0");
    EXPECT_EQ(lua("return Actor.hitUnknown .. Actor.hitNone .. Actor.hitActor .. Actor.hitWorld"), "0123");
}

TEST_F(ActorScript, TheRecordListsEveryFunctionInItsOrderWithAWrapperOfItsParameterCount) {
    // The documented record: every function with its argument count, in record order.
    const std::string documented =
        "AliveTagged 1,NearestAliveTagged 3,AliveLabeled 1,IsAlive 1,Class 1,SubClass 1,Label 1,Position 1,"
        "ForwardDirection 1,Distance 2,SetLinearVelocityMagnitude 2,HitTestActor 2,DefaultBehaviour 1,"
        "HasActiveWaypoint 1,ActiveWaypoint 1,LastWaypointIsReached 1,ClearWaypoints 1,SetWaypoint 3,AddWaypoint 3,"
        "SetWaypointActor 3,SetWaypointMotiveForce 2,LimitWaypointMotiveForceByDirection 2,IgnoreWaypointY 2,"
        "AddDynResponceImpulse 2,LimitLinearVelocity 2,SetTargetPoint 2,SetTargetActor 2,SetTargettingTorque 2,"
        "SetTargettingVelocity 2,LockOnTarget 2,TargettingIsActive 1,LockZ 3,RotateToDirection 2,SnapToGround 1,"
        "AutoSnapToGround 2,SetVisualSkin 2,Hide 2,ActivateRepresentationPart 3,HideRepresentationPart 3,"
        "DeactivateRepresentationPartDelayed 3,SetRepresentationPartRanges 4,StartRepresentationPartAnimation 3,"
        "StartRepresentationPartAnimationLooped 3,StopRepresentationPartAnimation 2,StartRepresentationAnimation 2,"
        "StartRepresentationAnimationLooped 2,StopRepresentationAnimation 2,StartAnimation 2,StartAnimationLooped 2,"
        "StopAnimation 2,AnimationIsComplete 2,SetRepresentationPartEmitterFloatProp 4,"
        "SetRepresentationPartEmitterColorProp 4,SetRepresentationPartEmitterBoolProp 4,HasNumberVar 2,"
        "HasBooleanVar 2,HasStringVar 2,NumberVar 2,BooleanVar 2,StringVar 2,AllAttachedActors 1,AttachedActors 2,"
        "SetNumberVar 3,SetBooleanVar 3,SetStringVar 3,HasTag 2,SetTag 2,ClearTag 2,SpawnAtPos 3,KillDeferred 1,"
        "AttachActor 3,DetachActorByLocator 2,ActivateCollision 1,DeactivateCollision 1,SetCollisionMask 2,"
        "AddCollisionMask 2,RemoveCollisionMask 2,SetCollisionGroup 2,AddCollisionGroup 2,RemoveCollisionGroup 2,"
        "SetBodyKinematicType 1,RestoreBodyType 1,DisablePhysics 1,EnableWorldBouncing 2,Dump 1";
    std::vector<char> buffer(1u << 17);
    ASSERT_TRUE(ScriptableBase::format_class_text(Actor::type_info(), buffer.data(), u32(buffer.size())));
    const std::string text = buffer.data();
    std::string record;
    for (const ScriptableBase::Entry* e = Actor::type_info().entries; e->kind != ScriptableBase::kindEnd; ++e) {
        if (e->kind != ScriptableBase::kindFunction)
            continue;
        const std::string name = e->name;
        record += (record.empty() ? "" : ",") + name + " " + std::to_string(int(e->value));
        std::string wrapper = "Actor." + name + " = function(";
        for (int i = 0; i < int(e->value); ++i)
            wrapper += std::string(i == 0 ? " " : " ,") + "a" + std::to_string(i) + " ";
        wrapper += ")\n";
        EXPECT_NE(text.find(wrapper), std::string::npos) << wrapper;
        EXPECT_EQ(lua("return type(Actor." + name + ") .. type(Actor__" + name + ")"), "functionfunction") << name;
    }
    EXPECT_EQ(record, documented);
    // A call with fewer arguments passes nil for the missing ones, and extra ones are dropped.
    EXPECT_EQ(lua("return Actor.Distance(1, 1, 5)"), "0");
    EXPECT_EQ(lines("error", "ScriptStack"), Lines{});
}

TEST_F(ActorScript, LookupsByUidFindActorsInAnyListOrderAndMissDeferredKills) {
    std::vector<Actor*> made;
    for (int i = 0; i < 7; ++i)
        made.push_back(spawn(f32(i), 0, 0));
    // Killed in place (its entry goes null) and deferred: both missed, every other one found.
    const u32 killed = made[3]->uid();
    Actor::kill(made[3]);
    ASSERT_EQ(ActorList::deferred().push_back(made[5]), 0u);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass ? "reversed list" : "creation order");
        for (int i = 0; i < 7; ++i) {
            const std::string alive = i == 3 || i == 5 ? "false" : "true";
            EXPECT_EQ(lua("return Actor.IsAlive(" + std::to_string(i == 3 ? killed : made[size_t(i)]->uid()) + ")"),
                      alive)
                << i;
        }
        std::reverse(ActorList::live().begin(), ActorList::live().end());
    }
    EXPECT_EQ(ActorList::find_by_uid(0), nullptr);
    EXPECT_EQ(ActorList::find_by_uid(0xFFFFFFFFu), nullptr);
}

TEST_F(ActorScript, AttachedListsFollowTheRecordsAndDetachByLocatorTakesTheFirstMatch) {
    std::ifstream in(TARVOS_HERO_PACKAGE, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << TARVOS_HERO_PACKAGE;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->read_package(stream, "hero.tp25"));
    packages.push_back("hero");
    Actor* host = spawn(0, 0, 0);
    VisualRepresentation::Descriptor desc;
    VisualRepresentation::Descriptor::set_defaults(desc);
    desc.part.set_count(1);
    desc.part[0].type.assign("MultiMesh");
    desc.part[0].rc_name.assign("hero/body");
    ASSERT_TRUE(host->build_visual_representation(desc));
    Actor* sword = spawn(1, 0, 0);
    Actor* shield = spawn(2, 0, 0);
    Actor* dagger = spawn(3, 0, 0);
    const std::string h = uid(host);
    lua("Actor.AttachActor(" + h + ", " + uid(sword) + ", 'weapon1') Actor.AttachActor(" + h + ", " + uid(shield) +
        ", 'weapon2') Actor.AttachActor(" + h + ", " + uid(dagger) + ", 'weapon1')");
    EXPECT_EQ(list("Actor.AllAttachedActors(" + h + ")"), "3: " + uid(sword) + " " + uid(shield) + " " + uid(dagger));
    EXPECT_EQ(list("Actor.AttachedActors(" + h + ", 'WEAPON1')"), "2: " + uid(sword) + " " + uid(dagger));
    EXPECT_EQ(list("Actor.AttachedActors(" + h + ", 'hand')"), "0:");
    lua("Actor.DetachActorByLocator(" + h + ", 'Weapon1') Actor.DetachActorByLocator(" + h + ", 'hand')");
    EXPECT_EQ(sword->parent_actor(), nullptr);
    EXPECT_EQ(list("Actor.AllAttachedActors(" + h + ")"), "2: " + uid(shield) + " " + uid(dagger));
    EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{});
}

TEST_F(ActorScript, ANativeCalledWithTooFewValuesReportsTheAssertionAndReadsNil) {
    Actor* a = spawn(0, 0, 0);
    test::AssertRecorder asserts;
    EXPECT_EQ(lua("return Actor__SetNumberVar(" + uid(a) + ", 'x')"), "nil");
    // The check is heard of every time (its line is logged only the first time in the program's run).
    EXPECT_TRUE(asserts.fired("stack.size() == 3"));
    // The values are taken from the top down: 'x' as the value, the UID as the name, nil as the UID.
    EXPECT_EQ(lines("error", "ScriptStack"),
              (Lines{"expected numeric value (string)\n", "expected string value (number)\n",
                     "expected numeric value (nil)\n"}));
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              Lines{"actor with UID 0 not found, ignoring SetNumberVar \"" + uid(a) + "\"\n"});
}

} // namespace
