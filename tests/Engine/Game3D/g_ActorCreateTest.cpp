// Actor classes, descriptor files, prototypes, creation and kill on the headless world harness, with the class
// "Probe" of ProbeClass.h. The ground is the decal tests' level (a clip mesh the ClipMesh2 writer makes) or a flat
// static body in the collision group "ground"; the start times are laid out by a Python script from their rule.
#include "DecalTestSupport.h"
#include "ProbeClass.h"
#include "WorldRefSupport.h"

#include "Core/da/da_Serializable.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Shape.h"
#include "Engine/Visual/v_Scene.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

using namespace game3d;
using world_test::BoxProbe;
using world_test::ProbeClass;

namespace {

using Lines = std::vector<std::string>;

class Recorder : public ActorProcessor {
public:
    void on_created(Actor* actor) override { lines.push_back("created " + std::to_string(actor->uid())); }
    void on_killed(Actor* actor) override { lines.push_back("killed " + std::to_string(actor->uid())); }
    Lines lines;
};

class ActorCreate : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        Actor::register_class(&probe);
        log.clear();
    }
    void TearDown() override {
        Actor::unregister_class(&probe);
        if (Actor::processor())
            Actor::clear_processor(Actor::processor());
        Core::Instance()->set_auto_reload(false);
        WorldHarness::TearDown();
    }

    bool in_scene(const Actor* actor) const {
        for (const Node3D* node : Actor::scene()->nodes())
            if (node == actor)
                return true;
        return false;
    }
    static u32 number_entries(const char* cls, const char* subcls, const char* name) {
        const PrototypeVarSet* set = PrototypeVarSet::find(StringUtil::hash(cls), StringUtil::hash(subcls));
        u32 n = 0;
        for (u32 i = 0; set && i < set->numbers.count(); ++i)
            n += set->numbers[i].name_hash == StringUtil::hash(name);
        return n;
    }

    // A subclass name of its own for each use in the process (prototypes and their variables stay for good).
    static std::string fresh(const char* base) {
        static u32 uses = 0;
        return std::string(base) + std::to_string(++uses);
    }

    ProbeClass probe;
};

TEST_F(ActorCreate, SpawnAtBuildsTheDefaultDescriptorAndLabelsKeep27Characters) {
    Matrix4 at;
    at.set_column(3, Vector3(1, 2, 3));
    const Actor::CreateDesc desc = Actor::CreateDesc::make("Probe", "plain", at, nullptr);
    EXPECT_EQ(desc.world, at);
    EXPECT_EQ(desc.label, nullptr);
    EXPECT_EQ(desc.behaviour, nullptr);
    EXPECT_EQ(desc.spawn_point, -1);
    EXPECT_EQ(desc.priority_offset, 0);
    EXPECT_EQ(desc.flags, 0);
    EXPECT_EQ(desc.number_var_count + desc.boolean_var_count + desc.string_var_count, 0u);

    Actor* actor = Actor::spawn_at("Probe", "plain", 1, 2, 3, nullptr);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(probe.last_world, at) << "an identity rotation and the translation";
    EXPECT_STREQ(actor->subclass_name().text(), "plain");
    EXPECT_STREQ(actor->label().text(), "");
    EXPECT_EQ(actor->spawn_point(), -1);
    EXPECT_FALSE(actor->hidden());
    EXPECT_TRUE(actor->enabled());
    EXPECT_TRUE(in_scene(actor));
    EXPECT_EQ(actor->event_listener(0), static_cast<EventListener*>(actor));
    EXPECT_EQ(ActorList::live().count() ? ActorList::live()[ActorList::live().count() - 1] : nullptr, actor);
    EXPECT_EQ(static_cast<BoxProbe*>(actor)->calls, (Lines{"place 1 2 3", "on_spawned (null)"})) << "not snapped";

    const char* forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    Actor* labelled = Actor::spawn("Probe", "plain", &at, forty);
    ASSERT_NE(labelled, nullptr);
    EXPECT_STREQ(labelled->label().text(), "abcdefghijklmnopqrstuvwxyz0");
    EXPECT_EQ(Actor::spawn_at("Ghost", "plain", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(lines("error", "game3d::Actor"), (Lines{"can't create actor of unknown class \"Ghost\"\n"}));
    probe.refuse_create = true;
    const u32 live = ActorList::live().count();
    EXPECT_EQ(Actor::spawn_at("Probe", "plain", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(ActorList::live().count(), live);
}

TEST_F(ActorCreate, VariablesOfThePrototypeAndTheDescriptorReachTheStoreLaterNamesLast) {
    const std::string path = file("vars.tc", R"(actor { class = "Probe" subclass = "vars"
  vars {
    number { var { name = "hp" value = 10 } var { name = "speed" value = 5 } var { name = "hp" value = 12 } }
    boolean { var { name = "armed" value = true } }
    string { var { name = "team" value = "abcdefghijklmnopqrstuvwxyz0123456789" } }
  }
})");
    ASSERT_TRUE(Actor::load_desc(path.c_str()));
    EXPECT_EQ(Actor::prototype_number_var("Probe", "vars", "hp"), 10.0f) << "the first entry answers";
    EXPECT_TRUE(Actor::prototype_has_number_var("Probe", "vars", "speed"));
    EXPECT_FALSE(Actor::prototype_has_number_var("Probe", "vars", "armed"));

    Matrix4 at;
    Actor::CreateDesc desc = Actor::CreateDesc::make("Probe", "vars", at, "v");
    desc.number_var_count = 2;
    desc.number_vars[0] = {StringUtil::hash("speed"), 7.0f};
    desc.number_vars[1] = {StringUtil::hash("speed"), 8.0f};
    desc.boolean_var_count = 1;
    desc.boolean_vars[0] = {StringUtil::hash("fresh"), 1};
    desc.string_var_count = 1;
    desc.string_vars[0] = {StringUtil::hash("mood"), FixedString<32>("calm")};
    desc.flags = Actor::CreateDesc::flagHidden;
    desc.behaviour = "patrol";
    desc.spawn_point = 4;
    Actor* actor = Actor::create(&desc);
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->hidden());
    EXPECT_EQ(actor->spawn_point(), 4);
    EXPECT_EQ(static_cast<BoxProbe*>(actor)->calls.back(), "on_spawned patrol");
    SharedData& store = SharedData::actors();
    EXPECT_EQ(store.number_var(actor->uid(), "hp"), 12.0f);
    EXPECT_EQ(store.number_var(actor->uid(), "speed"), 8.0f) << "the descriptor's variables come last";
    EXPECT_TRUE(store.boolean_var(actor->uid(), "armed"));
    EXPECT_TRUE(store.boolean_var(actor->uid(), "fresh"));
    EXPECT_STREQ(store.string_var(actor->uid(), "team"), "abcdefghijklmnopqrstuvwxyz0");
    EXPECT_STREQ(store.string_var(actor->uid(), "mood"), "calm");
    EXPECT_STREQ(store.registered_name(StringUtil::hash("armed")), "armed");

    EXPECT_EQ(Actor::prototype_number_var("Probe", "vars", "mass"), 0.0f);
    EXPECT_EQ(Actor::prototype_number_var("Probe", "none", "hp"), 0.0f);
    EXPECT_EQ(lines("warning", "game3d::Actor"),
              (Lines{"there's no initial-value for var named \"mass\" in Probe.vars\n"}));
    EXPECT_EQ(lines("error", "game3d::Actor"), (Lines{"can't find initial var-values for Probe.none\n"}));
}

TEST_F(ActorCreate, DescriptorCasesLogTheirMessagesAndAKnownSubclassIsRecorded) {
    const std::string sub = fresh("cases");
    const std::string vars = "actor { class = \"Probe\" subclass = \"" + sub +
                             "\" vars { number { var { value = 1 } var { name = \"n\" } } boolean { var { name = "
                             "\"b\" value = true } var { } } string { var { name = \"s\" } } } }";
    struct Case {
        const char* name;
        std::string text;
        bool result;
        Lines errors;
        Lines warnings;
    } cases[] = {
        {"no-root.tc",
         "prototype { class = \"Probe\" subclass = \"x\" }",
         false,
         {"\"<path>\" has no root-node \"actor\", desc ignored\n"},
         {}},
        {"no-class.tc",
         "actor { subclass = \"x\" }",
         false,
         {"desc has no \"class\" specified, ignoring prototype\n"},
         {}},
        {"no-subclass.tc",
         "actor { class = \"Probe\" }",
         false,
         {"desc has no \"subclass\" specified, ignoring prototype (class \"Probe\")\n"},
         {}},
        {"unknown.tc",
         "actor { class = \"Ghost\" subclass = \"wisp\" }",
         false,
         {},
         {"ignoring subclass \"wisp\" of unknown class \"Ghost\"\n"}},
        {"unknown-bare.tc",
         "actor { class = \"Ghost\" }",
         false,
         {},
         {"ignoring descriptor of unknown class \"Ghost\" (no subclass)\n"}},
        {"vars.tc",
         vars,
         true,
         {"no \"name\" specified, ignoring number-var [0]\n", "no \"value\" specified, ignoring number-var \"n\"\n",
          "no \"name\" specified, ignoring boolean-var [1]\n", "no \"value\" specified, ignoring string-var \"s\"\n"},
         {}},
    };
    for (const Case& c : cases) {
        log.clear();
        const std::string path = file(c.name, c.text);
        EXPECT_EQ(Actor::load_desc(path.c_str()), c.result) << c.name;
        Lines errors;
        for (std::string e : c.errors) {
            if (const size_t at = e.find("<path>"); at != std::string::npos)
                e.replace(at, 6, path);
            errors.push_back(e);
        }
        EXPECT_EQ(lines("error", "game3d::Actor"), errors) << c.name;
        EXPECT_EQ(lines("warning", "Actor"), c.warnings) << c.name;
        // A descriptor of an unknown class is named.
        if (std::string(c.name) == "unknown.tc") {
            EXPECT_EQ(lines("warning", "game3d::Actor"), Lines{"the descriptor \"" + path + "\" is not loaded\n"});
        }
    }
    EXPECT_EQ(lines("note", "game3d::Actor").back(), "added \"Probe." + sub + "\" prototype\n");
    // Only the good one reached the class; its subclass is recorded with its file, and its one good var kept.
    EXPECT_EQ(probe.calls, (Lines{"add " + sub}));
    const PrototypeTable::Record* record =
        PrototypeTable::find_subclass(StringUtil::hash("Probe"), StringUtil::hash(sub.c_str()));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->name.text(), sub);
    EXPECT_STREQ(record->desc_path.text(), (root + "/vars.tc").c_str());
    EXPECT_EQ(PrototypeTable::find_subclass(StringUtil::hash("Ghost"), StringUtil::hash("wisp")), nullptr);
    const PrototypeVarSet* set = PrototypeVarSet::find(StringUtil::hash("Probe"), StringUtil::hash(sub.c_str()));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->numbers.count() + set->strings.count(), 0u);
    ASSERT_EQ(set->booleans.count(), 1u);
    EXPECT_EQ(set->booleans[0].name_hash, StringUtil::hash("b"));
    // A file that does not open or does not parse is refused without a message of the actors.
    log.clear();
    EXPECT_FALSE(Actor::load_desc((root + "/missing.tc").c_str()));
    EXPECT_FALSE(Actor::load_desc(file("broken.xml", "<?xml version=\"1.0\"?>\n<actor>\n<vars>\n</actor>").c_str()));
    EXPECT_EQ(lines("error", "game3d::Actor"), Lines{});
    // The class's tags answer for its subclasses; an unregistered class answers 0.
    TagSet::register_tag(Actor::TagTypeName, "probe-tag");
    ASSERT_TRUE(Actor::load_desc(
        file("tagged.tc", "actor { class = \"Probe\" subclass = \"tagged\" tags = \"probe-tag\" }").c_str()));
    EXPECT_NE(Actor::prototype_tags("Probe", "tagged"), 0u);
    EXPECT_EQ(Actor::prototype_tags("Ghost", "tagged"), 0u);
}

TEST_F(ActorCreate, FullClassAndSubclassTablesNameTheEntryTheyRefuse) {
    // The harness's Probe and the world's registered kinds hold a slot each; the rest fill the table.
    u32 held = 1;
    for (const char* kind :
         {"Pawn", "Character", "Decoration", "Projectile", "Missile", "Item", "AreaDamage", "Weapon"})
        held += Actor::find_class(StringUtil::hash(kind)) ? 1 : 0;
    const std::string refused = "Full" + std::to_string(64 - held);
    std::vector<std::unique_ptr<ProbeClass>> classes;
    for (u32 i = 0; i <= 64 - held; ++i) {
        classes.push_back(std::make_unique<ProbeClass>(("Full" + std::to_string(i)).c_str()));
        Actor::register_class(classes.back().get());
    }
    EXPECT_EQ(lines("error", "game3d::Actor"),
              (Lines{"class table is full, class \"" + refused + "\" has no prototype slot\n"}));
    EXPECT_EQ(Actor::find_class(StringUtil::hash(refused.c_str())), classes.back().get())
        << "it is registered all the same";
    for (auto& c : classes)
        Actor::unregister_class(c.get());
    EXPECT_NE(PrototypeTable::claim_class(StringUtil::hash(refused.c_str())), PrototypeTable::None);
    PrototypeTable::free_class(StringUtil::hash(refused.c_str()));

    ProbeClass crowd("Crowd");
    Actor::register_class(&crowd);
    log.clear();
    for (u32 i = 0; i < 129; ++i) {
        const auto tree = test::parse("actor { class = \"Crowd\" subclass = \"s" + std::to_string(i) + "\" }");
        EXPECT_TRUE(Actor::add_prototype(tree->get_node("/actor")));
    }
    EXPECT_EQ(lines("error", "game3d::Actor"),
              (Lines{"subclass table of class \"Crowd\" is full, subclass \"s128\" not recorded\n"}));
    EXPECT_NE(PrototypeTable::find_subclass(StringUtil::hash("Crowd"), StringUtil::hash("s127")), nullptr);
    log.clear();
    Actor::unregister_class(&crowd);
    Actor::unregister_class(&crowd);
    EXPECT_EQ(lines("note", "game3d::Actor"), (Lines{"\"Crowd\" class un-registered\n"}));
    EXPECT_EQ(lines("warning", "game3d::Actor"), (Lines{"ignoring non-registered class \"Crowd\" un-registration\n"}));
}

class ActorReload : public ActorCreate {
protected:
    static void touch(const std::string& path, int seconds) {
        namespace fs = std::filesystem;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }
    std::string desc(const char* speed) const {
        return "actor { class = \"Probe\" subclass = \"" + sub +
               "\" vars { number { var { name = \"speed\" value = " + speed +
               " } var { name = \"range\" value = 9 } } } }";
    }
    u32 reloads() const {
        u32 n = 0;
        for (const std::string& call : probe.calls)
            n += call == "reload " + sub;
        return n;
    }
    f32 speed() const { return Actor::prototype_number_var("Probe", sub.c_str(), "speed"); }

    const std::string sub = fresh("reload");
};

TEST_F(ActorReload, AnEditedDescriptorIsReloadedWithItsNewValueOnceAnOlderOneIsNot) {
    const std::string path = file("probe.tc", desc("3"));
    touch(path, -100);
    ASSERT_TRUE(
        world->process_config(file("world.tc", "game { actor { class { prototype_url = \"probe.tc\" } } }\n").c_str()));
    EXPECT_EQ(probe.calls, (Lines{"add " + sub}));
    EXPECT_EQ(speed(), 3.0f);
    Core::Instance()->set_auto_reload(true);
    // Unchanged: the checks of 1.6 s of frames reload nothing.
    step(100);
    EXPECT_EQ(reloads(), 0u);

    file("probe.tc", desc("4"));
    touch(path, 60);
    step(100);
    EXPECT_EQ(reloads(), 1u);
    EXPECT_EQ(speed(), 4.0f);
    EXPECT_EQ(number_entries("Probe", sub.c_str(), "speed"), 1u);
    EXPECT_EQ(number_entries("Probe", sub.c_str(), "range"), 1u);
    EXPECT_EQ(lines("note", "game3d::Actor").back(), "reloaded \"Probe." + sub + "\" prototype\n");

    // Older than when it was read: not reloaded.
    file("probe.tc", desc("5"));
    touch(path, -200);
    step(100);
    EXPECT_EQ(reloads(), 1u);
    EXPECT_EQ(speed(), 4.0f);
}

class ActorGround : public ActorCreate {
protected:
    void SetUp() override {
        ActorCreate::SetUp();
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"Level\" } "
                                        "group { name = \"ground\" } group { name = \"props\" } } }");
        PhysWorld::Instance()->configure(groups->get_node("/PhysWorld"));
        // The actor module keeps the bit of "ground" from its start.
        Actor::uninitialize_module();
        Actor::initialize_module();
        ASSERT_NE(Actor::ground_mask(), 0u);
        probe.half_extent = Vector3(0.5f, 0.5f, 0.5f);
    }

    // A probe with its box from y - 0.5 to y + 0.5, snapped at creation; its height after.
    f32 snapped_y(f32 y) {
        Matrix4 at;
        at.set_column(3, Vector3(-6.0f, y, 1.0f));
        Actor::CreateDesc desc = Actor::CreateDesc::make("Probe", "box", at, nullptr);
        desc.flags = Actor::CreateDesc::flagSnapToGround;
        Actor* actor = Actor::create(&desc);
        return actor ? actor->world_position().y : -1000.0f;
    }
};

TEST_F(ActorGround, ABoxBelowTheClipMeshIsLiftedOntoItAndOneAboveStays) {
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(
        tp25::clipmesh2_payload("ClipMesh2 { mesh = \"level.obj\" material { name = \"ground\" tags = \"0\" } }",
                                decal_test::level_obj(), payload, error))
        << error;
    tp25::Package package;
    package.add("ClipMesh2", "level", 1, payload);
    ASSERT_TRUE(load_package("probe-level", package));
    ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("level", "Level", 20));
    // The level's ground is y = 0 at x = -6.
    EXPECT_NEAR(snapped_y(0.2f), 0.5f, 1e-4f) << "lifted by 0.3";
    EXPECT_EQ(snapped_y(0.7f), 0.7f);
    PhysWorld::Instance()->release_clipmesh();
}

TEST_F(ActorGround, WithoutAClipMeshABoxIsLiftedOntoTheGroundGroupOnly) {
    const i32 ground = i32(Actor::ground_mask());
    CollisionShape* slab = CollisionShape::create(CollisionShape::typeBox, 20.0f, 0.5f, 20.0f);
    ASSERT_NE(slab, nullptr);
    CollisionObject* floor = CollisionObject::create(slab, ground, -1);
    CollisionShape* plate = CollisionShape::create(CollisionShape::typeBox, 20.0f, 0.05f, 20.0f);
    const i32 props = i32(TagSet::mask_from_names("CollisionGroup", "props"));
    CollisionObject* other = CollisionObject::create(plate, props, -1);
    ASSERT_TRUE(floor && other);
    floor->set_position(0.0f, -0.5f, 0.0f); // top at y = 0
    other->set_position(0.0f, 0.1f, 0.0f);  // top at y = 0.15, not ground
    EXPECT_NEAR(snapped_y(0.2f), 0.5f, 1e-4f);
    EXPECT_EQ(snapped_y(0.8f), 0.8f);
    CollisionObject::destroy(other);
    CollisionObject::destroy(floor);
    CollisionShape::destroy(plate);
    CollisionShape::destroy(slab);
}

TEST_F(ActorCreate, KillRunsItsStepsOnceAndTheProcessorSeesCreationAndKill) {
    Recorder processor;
    Actor::set_processor(&processor);
    Actor::set_processor(&processor);
    EXPECT_TRUE(asserts.fired("!_Processor"));
    Actor* actor = Actor::spawn_at("Probe", "kill", 0, 0, 0, nullptr);
    ASSERT_NE(actor, nullptr);
    const u32 uid = actor->uid();
    BoxProbe* box = static_cast<BoxProbe*>(actor);
    box->calls.clear();
    const u32 dead = ActorList::dead().count();
    Actor::kill(actor);
    Actor::kill(actor);
    Actor::kill(nullptr);
    EXPECT_EQ(box->calls, (Lines{"on_collision_activated 0", "on_killed"}));
    EXPECT_EQ(processor.lines, (Lines{"created " + std::to_string(uid), "killed " + std::to_string(uid)}));
    EXPECT_EQ(ActorList::dead().count(), dead + 1);
    EXPECT_EQ(ActorList::live_index(actor), Array<Actor*>::npos);
    EXPECT_FALSE(actor->enabled());
    EXPECT_FALSE(in_scene(actor));
    EXPECT_FALSE(ActorList::index_valid());
    // The world's shutdown kills every live actor through kill_all, once each.
    Actor* other = Actor::spawn_at("Probe", "kill", 1, 0, 0, nullptr);
    ASSERT_NE(other, nullptr);
    Actor::kill_all();
    EXPECT_EQ(processor.lines.back(), "killed " + std::to_string(other->uid()));
    EXPECT_EQ(processor.lines.size(), 4u);
    Recorder stranger;
    Actor::clear_processor(&stranger);
    EXPECT_TRUE(asserts.fired("_Processor == processor"));
    EXPECT_EQ(Actor::processor(), &processor);
}

TEST_F(ActorCreate, VisualPartsEnterTheSceneWithThePriorityOffsetAndLeaveItAtKill) {
    const std::string sub = fresh("shown");
    ASSERT_TRUE(Actor::load_desc(
        file("shown.tc", "actor { class = \"Probe\" subclass = \"" + sub + "\" visual { part { type = Billboard } } }")
            .c_str()));
    Matrix4 at;
    at.set_column(3, Vector3(50, 0, 0));
    Actor::CreateDesc desc = Actor::CreateDesc::make("Probe", sub.c_str(), at, nullptr);
    std::vector<u32> orders;
    std::vector<Actor*> actors;
    for (i32 offset : {0, 2, -20000}) {
        desc.priority_offset = offset;
        actors.push_back(Actor::create(&desc));
        ASSERT_NE(actors.back(), nullptr);
        const VisualRepresentation* visual = actors.back()->visual_representation();
        ASSERT_NE(visual, nullptr);
        ASSERT_EQ(visual->part_count(), 1u);
        Node3D* part = visual->part(0)->object;
        EXPECT_NE(std::find(Actor::scene()->nodes().begin(), Actor::scene()->nodes().end(), part),
                  Actor::scene()->nodes().end());
        orders.push_back(part->sort_order());
    }
    EXPECT_EQ(orders[1], orders[0] + 2);
    EXPECT_EQ(orders[2], 0u) << "clamped at 0";
    // With a visual representation the representation animations are bound without an error.
    log.clear();
    actors[0]->bind_rep_animations(probe.prototypes[sub]);
    EXPECT_EQ(lines("error", "game3d::Actor"), Lines{});

    const Node3D* part = actors[0]->visual_representation()->part(0)->object;
    Actor::kill(actors[0]);
    EXPECT_EQ(std::find(Actor::scene()->nodes().begin(), Actor::scene()->nodes().end(), part),
              Actor::scene()->nodes().end());
}

TEST_F(ActorCreate, BothStartTimeGeneratorsBeginAt8495AndFollowTheirRule) {
    // The draws laid out from the documented rule.
    FILE* pipe = popen("/usr/bin/python3 -c \""
                       "s=[0xABCDABCD,0xDEADBEAF,0xBEBEBEBE]\n"
                       "for i in range(5):\n"
                       "  r=s[1]; t=sum(s)&0xFFFFFFFF; s=[s[1],s[2],(2*t+(1 if t&0x70000000 else 0))&0xFFFFFFFF]\n"
                       "  print(r)\"",
                       "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<u32> expected;
    unsigned long value = 0;
    while (fscanf(pipe, "%lu", &value) == 1)
        expected.push_back(u32(value));
    EXPECT_EQ(pclose(pipe), 0);
    ASSERT_EQ(expected.size(), 5u);
    // The representation's and the generic animations' generators are two of their own, each starting from the
    // seed state of a fresh one.
    StartTimeGenerator fresh;
    EXPECT_NEAR(fresh.next_seconds(), 8.495f, 1e-5f);
    StartTimeGenerator again;
    for (u32 draw : expected)
        EXPECT_EQ(again.draw(), draw);
    EXPECT_NE(&StartTimeGenerator::representation(), &StartTimeGenerator::generic());
}

TEST_F(ActorCreate, GenericAnimationsBindFromThePrototypeAndRepresentationOnesNeedAVisual) {
    file("lift.tc", R"(channel_set {
    channel { name = "pos_y"  data_type = "float1"  interp_type = "linear"
              key { type = "linear"  time = 0  val_0 = 0 }
              key { type = "linear"  time = 20  val_0 = 20 } }
})");
    const std::string path = file("animated.tc", "actor { class = \"Probe\" subclass = \"animated\" actor_animation { "
                                                 "track { rc_name = \"" +
                                                     root +
                                                     "/lift.tc\" auto_start = false looped = true } track { "
                                                     "rc_name = \"" +
                                                     root +
                                                     "/lift.tc\" random_start_time = false } track { rc_name = "
                                                     "\"missing.tc\" } } }");
    ASSERT_TRUE(Actor::load_desc(path.c_str()));
    const BasePrototype& prototype = probe.prototypes["animated"];
    ASSERT_EQ(prototype.actor_animation.track.count(), 3u);
    Actor* actor = Actor::spawn_at("Probe", "animated", 0, 0, 0, nullptr);
    ASSERT_NE(actor, nullptr);
    StartTimeGenerator next = StartTimeGenerator::generic();
    const StartTimeGenerator rep_before = StartTimeGenerator::representation();
    actor->bind_generic_animations(prototype);
    const GenericAnimationSet& set = actor->generic_animations();
    ASSERT_EQ(set.count(), 3u);
    ASSERT_NE(set.slot(0)->animation, nullptr);
    EXPECT_FALSE(set.slot(0)->playing);
    EXPECT_TRUE(set.slot(0)->animation->looped());
    const f32 start = next.next_seconds();
    EXPECT_NEAR(set.slot(0)->animation->time(), start, 1e-5f);
    ASSERT_EQ(set.slot(0)->animation->value_count(), 3u);
    EXPECT_NEAR(set.slot(0)->animation->values()[1], start, 1e-4f) << "pos_y follows its channel";
    ASSERT_NE(set.slot(1)->animation, nullptr);
    EXPECT_TRUE(set.slot(1)->playing);
    EXPECT_EQ(set.slot(1)->animation->time(), 0.0f);
    EXPECT_EQ(set.slot(2)->animation, nullptr) << "a file that does not bind leaves an empty slot";
    EXPECT_FALSE(set.slot(2)->playing);
    // Only the generic generator moved.
    StartTimeGenerator rep_now = StartTimeGenerator::representation();
    StartTimeGenerator rep_then = rep_before;
    EXPECT_EQ(rep_now.draw(), rep_then.draw());

    log.clear();
    actor->bind_rep_animations(prototype);
    EXPECT_EQ(lines("error", "game3d::Actor"),
              (Lines{"actor {" + std::to_string(actor->uid()) +
                     "} Probe.animated has no visual representation, ignoring representation animations\n"}));
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ActorCreate, TheBasePrototypeResetsAndLoadsItsListsUpToTheirCapacities) {
    BasePrototype p;
    p.pivot.x = 4;
    p.actor_animation.track.set_count(2);
    p.actor_animation.track.data()[0].looped = 1;
    BasePrototype::reset(p);
    EXPECT_EQ(p.actor_animation.track.count(), 0u);
    EXPECT_EQ(p.pivot.x, 0.0f);
    EXPECT_EQ(p.tags.type()->hash, StringUtil::hash("game3d.Actor.Tags"));
    EXPECT_EQ(p.tags.mask(), 0u);
    std::string text = "actor { subclass = \"full\" pivot { y = 2 } representation_animation { ";
    for (u32 i = 0; i < 9; ++i)
        text += "track { rc_name = \"t" + std::to_string(i) + "\" } ";
    text += "} actor_animation { track { rc_name = \"a\" } } animation_alias { ";
    for (u32 i = 0; i < 17; ++i)
        text += "entry { alias = \"x" + std::to_string(i) + "\" name = \"y\" } ";
    text += "} vars { number { var { name = \"n\" value = 0.1 } } } }";
    const auto tree = test::parse(text);
    ASSERT_TRUE(BasePrototype::load(tree->get_node("/actor"), p));
    EXPECT_STREQ(p.subclass.text(), "full");
    EXPECT_EQ(p.pivot.y, 2.0f);
    ASSERT_EQ(p.representation_animation.track.count(), 8u);
    EXPECT_STREQ(p.representation_animation.track.data()[7].rc_name.text(), "t7");
    EXPECT_EQ(p.animation_alias.entry.count(), 16u);
    ASSERT_EQ(p.actor_animation.track.count(), 1u);
    const BasePrototype::Track& track = p.actor_animation.track.data()[0];
    EXPECT_TRUE(track.auto_start && !track.looped && track.random_start_time) << "the element defaults";
    EXPECT_EQ(p.vars.number.var.data()[0].value, 0.1f);
    EXPECT_NE(Serializable::find_class("BasePrototype"), nullptr);
}

} // namespace
