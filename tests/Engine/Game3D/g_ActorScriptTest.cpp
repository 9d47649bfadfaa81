// The script class "Actor" through the world harness's Lua: finding actors by tag, label and proximity, their
// identity and geometry, lines of sight against Bullet bodies and a clip mesh, variables, tags and deferred kills,
// and what every function answers for an actor that does not exist. Expected texts are the class's documented
// messages; numbers that need computing come from Python (noted where used).
#include "DecalTestSupport.h"
#include "ProbeClass.h"

#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Physics20/phys_World.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

using namespace game3d;
using world_test::ProbeClass;

namespace {

using Lines = std::vector<std::string>;

// A Probe with a static box body (physics part 0, the actors' collision user type) at its position.
class SightProbe : public world_test::ProbeActor {
public:
    SightProbe(const ShortName* class_name, const Vector3& p) : ProbeActor(class_name) {
        set_physical_representation(&rep);
        PhysicalRepresentation::Descriptor d;
        d.set_defaults();
        std::unique_ptr<DataTree> tree = test::parse("physics {\npart { collision { shape { type = \"Box\" } } "
                                                     "rigid_body { mass = 1 gravity = 0 } }\n}\n");
        EXPECT_TRUE(tree);
        EXPECT_TRUE(PhysicalRepresentation::Descriptor::attribute_table().load(tree->get_node("/physics"), &d));
        EXPECT_TRUE(rep.build(d, Actor::CollisionUserType, this));
        rep.set_part_position(0, p.x, p.y, p.z);
        set_position(p.x, p.y, p.z);
    }
    ~SightProbe() override { rep.clear(); }

    PhysicalRepresentation rep;
};

class SightProbeClass : public ProbeClass {
public:
    SightProbeClass() : ProbeClass("BodyProbe") {}
    Actor* create(const char* subclass, const Matrix4* world) override {
        (void)subclass;
        return new SightProbe(class_name(), world->translation());
    }
};

class ActorScript : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        Actor::register_class(&probe);
        Actor::register_class(&bodies);
        TagSet::register_tag(Actor::TagTypeName, "enemy");
        TagSet::register_tag(Actor::TagTypeName, "door");
        log.clear();
    }
    void TearDown() override {
        Actor::kill_all();
        ActorList::update_list();
        Actor::unregister_class(&probe);
        Actor::unregister_class(&bodies);
        WorldHarness::TearDown();
    }
    Actor* spawn(f32 x, f32 y, f32 z, const char* label = nullptr, const char* cls = "Probe") {
        Actor* actor = Actor::spawn_at(cls, "plain", x, y, z, label);
        EXPECT_NE(actor, nullptr) << (log.lines().empty() ? "" : log.lines().back());
        return actor;
    }
    static std::string uid(const Actor* actor) { return std::to_string(actor->uid()); }
    // A UID list as "n: k0 k1 ...", read through its "count" and the keys from 0; "+extra" when key n is set.
    std::string list(const std::string& call) {
        return lua("local t = " + call +
                   " local s = t.count .. ':' for i = 0, t.count - 1 do s = s .. ' ' .. t[i] end"
                   " if t[t.count] ~= nil then s = s .. ' +extra' end return s");
    }
    static u32 mask(const char* names) { return Actor::tag_mask(names); }

    ProbeClass probe;
    SightProbeClass bodies;
};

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
    const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"Level\" } } }");
    PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(
        tp25::clipmesh2_payload("ClipMesh2 { mesh = \"level.obj\" material { name = \"ground\" tags = \"0\" } }",
                                decal_test::level_obj(), payload, error))
        << error;
    tp25::Package package;
    package.add("ClipMesh2", "level", 1, payload);
    ASSERT_TRUE(load_package("script-level", package));
    // The level: a floor at y = 0 for x below 0 and a wall at x = -1 from y = 0 to 2.
    ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("level", "Level", 20));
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
    PhysWorld::Instance()->release_clipmesh();
}

TEST_F(ActorScript, EveryFunctionHasAWrapperWithItsDeclaredParameterCount) {
    std::vector<char> buffer(1u << 17);
    ASSERT_TRUE(ScriptableBase::format_class_text(Actor::type_info(), buffer.data(), u32(buffer.size())));
    const std::string text = buffer.data();
    u32 functions = 0;
    for (const ScriptableBase::Entry* e = Actor::type_info().entries; e->kind != ScriptableBase::kindEnd; ++e) {
        if (e->kind != ScriptableBase::kindFunction)
            continue;
        ++functions;
        const std::string name = e->name;
        std::string wrapper = "Actor." + name + " = function(";
        for (int i = 0; i < int(e->value); ++i)
            wrapper += std::string(i == 0 ? " " : " ,") + "a" + std::to_string(i) + " ";
        wrapper += ")\n";
        EXPECT_NE(text.find(wrapper), std::string::npos) << wrapper;
        EXPECT_EQ(lua("return type(Actor." + name + ") .. type(Actor__" + name + ")"), "functionfunction") << name;
    }
    EXPECT_EQ(functions, 31u);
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
    EXPECT_EQ(lua("return Actor__SetNumberVar(" + uid(a) + ", 'x')"), "nil");
    bool asserted = false;
    for (const std::string& line : log.lines())
        asserted = asserted || line.find("stack.size() == 3") != std::string::npos;
    EXPECT_TRUE(asserted);
    // The values are taken from the top down: 'x' as the value, the UID as the name, nil as the UID.
    EXPECT_EQ(lines("error", "ScriptStack"),
              (Lines{"expected numeric value (string)\n", "expected string value (number)\n",
                     "expected numeric value (nil)\n"}));
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              Lines{"actor with UID 0 not found, ignoring SetNumberVar \"" + uid(a) + "\"\n"});
}

} // namespace
