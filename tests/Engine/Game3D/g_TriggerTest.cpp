// Triggers on the headless world harness: trigger sets from the level-logic writer, Probe actors carrying a
// Bullet collision object (user type 10) moved through the triggers' phantoms frame by frame, and the actions'
// effects written as an event log.
#include "ProbeClass.h"

#include "Core/da/da_TagSet.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Shape.h"
#include "tools/level_logic_writer.h"

#include <algorithm>
#include <cstdio>

using namespace game3d;
using world_test::ProbeClass;

namespace {

using Lines = std::vector<std::string>;

// Writes "<event> actor=<label> trigger=<id>" for the world events named "in" and "out".
class EventLog : public EventListener {
public:
    void on_event(const Event& event) override {
        const char* name = event.id == StringUtil::hash("in")    ? "in"
                           : event.id == StringUtil::hash("out") ? "out"
                                                                 : "?";
        const Actor* a = event.get_actor(StringUtil::hash("actor"));
        lines.push_back(std::string(name) + " actor=" + (a ? a->label().text() : "-") +
                        " trigger=" + std::to_string(event.get_int(StringUtil::hash("trigger"))));
    }
    Lines lines;
};

class Triggers : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        Actor::register_class(&probe);
        if (!TagSet::is_tag_registered(Actor::TagTypeName, "player"))
            TagSet::register_tag(Actor::TagTypeName, "player");
        world->add_listener(&events);
        ball = CollisionShape::create(CollisionShape::typeSphere, 0.5f, 0.5f, 0.5f);
        log.clear();
    }
    void TearDown() override {
        Trigger::destroy_all();
        for (CollisionObject* o : objects)
            CollisionObject::destroy(o);
        CollisionShape::destroy(ball);
        world->remove_listener(&events);
        Actor::unregister_class(&probe);
        WorldHarness::TearDown();
    }

    // Loads the trigger set text as "<name>" and builds its triggers; the first trigger's id.
    u32 build(const std::string& name, const std::string& text) {
        std::vector<u8> payload;
        std::string error;
        const std::string source = "TriggerSet2 { " + text + " }";
        EXPECT_TRUE(tp25::trigger_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
        tp25::Package package;
        package.add("TriggerSet2", name, tp25::TriggerSetVersion, payload);
        EXPECT_TRUE(load_package("triggers-" + name, package));
        const u32 before = Trigger::count();
        EXPECT_GT(Trigger::create_from_set(name.c_str()), 0u);
        return Trigger::get(before) ? Trigger::get(before)->id() : 0;
    }
    // A Probe actor labelled label at x on the x axis with a ball of radius 0.5 as its collision object.
    Actor* actor(const char* label, f32 x) {
        Actor* a = Actor::spawn_at("Probe", "plain", x, 0, 0, label);
        CollisionObject* o = CollisionObject::create(ball, 0x4, -1);
        o->set_usertype(10);
        o->set_owner(a);
        o->set_position(x, 0, 0);
        objects.push_back(o);
        body[a] = o;
        return a;
    }
    void move(Actor* a, f32 x) {
        body[a]->set_position(x, 0, 0);
        step();
    }

    ProbeClass probe;
    EventLog events;
    CollisionShape* ball = nullptr;
    std::vector<CollisionObject*> objects;
    std::map<Actor*, CollisionObject*> body;
};

const char* const TagsLast = R"(enter = "GameEvent" enter_string = "in" leave = "GameEvent" leave_string = "out")";
const char* const InOut =
    R"(enter = "GameEvent" enter_string = "in" leave = "GameEvent" leave_string = "out" actor_tags = "0xFFFFFFFF")";

TEST_F(Triggers, AOneShotTriggerEntersForTheFirstActorOnlyRunsItsLeaveThenFallsSilent) {
    const u32 id = build("oneshot", std::string("trigger { name = \"t\" scale = \"2 2 2\" activate_on_spawn = true ") +
                                        InOut + " }");
    Actor* a = actor("A", 5);
    Actor* b = actor("B", -5);
    step();
    move(a, 0);
    move(b, 0.2f);
    step(3);
    move(a, 5);
    move(b, -5);
    move(a, 0);
    const std::string t = " trigger=" + std::to_string(id);
    EXPECT_EQ(events.lines, (Lines{"in actor=A" + t, "out actor=A" + t}));
    EXPECT_FALSE(Trigger::get(0)->active());
}

TEST_F(Triggers, AnAutoReactivateTriggerEntersOncePerActorAndLeavesForEach) {
    const u32 id = build("auto", std::string("trigger { name = \"t\" scale = \"2 2 2\" auto_reactivate = true "
                                             "activate_on_spawn = true ") +
                                     InOut + " }");
    Actor* a = actor("A", 5);
    Actor* b = actor("B", -5);
    step();
    move(a, 0);
    step(3);
    move(b, 0.2f);
    move(a, 5);
    move(b, -5);
    const std::string t = " trigger=" + std::to_string(id);
    EXPECT_EQ(events.lines, (Lines{"in actor=A" + t, "in actor=B" + t, "out actor=A" + t, "out actor=B" + t}));
    EXPECT_EQ(Trigger::get(0)->inside().count(), 0u);
}

TEST_F(Triggers, ATagExcludedActorStillRunsTheLeaveAction) {
    const u32 player = TagSet::mask_from_names(Actor::TagTypeName, "player");
    ASSERT_NE(player, 0u);
    const u32 tagged = build("tagged", "trigger { name = \"t\" scale = \"2 2 2\" auto_reactivate = true "
                                       "activate_on_spawn = true actor_tags = \"" +
                                           std::to_string(player) + "\" " + TagsLast + " }");
    Actor* a = actor("A", 5);
    step();
    move(a, 0);
    move(a, 5);
    const std::string t = " trigger=" + std::to_string(tagged);
    EXPECT_EQ(events.lines, (Lines{"out actor=A" + t})) << "no enter for an untagged actor, its leave all the same";
}

TEST_F(Triggers, AnInactiveAutoReactivateTriggerWakesWhenNoMatchingActorOverlaps) {
    Actor* a = actor("A", 5);
    step();
    const u32 sleeper = build(
        "sleeper", std::string("trigger { name = \"s\" scale = \"2 2 2\" auto_reactivate = true ") + InOut + " }");
    EXPECT_FALSE(Trigger::get(0)->active());
    step();
    move(a, 0);
    move(a, 5);
    EXPECT_TRUE(Trigger::get(0)->active()) << "woken when the last actor left";
    move(a, 0);
    const std::string s = " trigger=" + std::to_string(sleeper);
    EXPECT_EQ(events.lines, (Lines{"out actor=A" + s, "in actor=A" + s}));
}

TEST_F(Triggers, VariableAndScriptActionsChangeTheWorldAndStartAThreadWithThreeNamedArguments) {
    ASSERT_EQ(lua("function on_trigger(thread, trigger_id, actor_uid, target_label) "
                  "got = trigger_id .. ' ' .. actor_uid .. ' ' .. target_label end return 1"),
              "1");
    build("vars", R"(trigger { name = "v" scale = "2 2 2" auto_reactivate = true activate_on_spawn = true
        enter = "GameVarInc" enter_string = "visits" leave = "GameVarSet" leave_string = "visited" actor_tags = "0xFFFFFFFF" }
        trigger { name = "s" position = "20 0 0" scale = "2 2 2" auto_reactivate = true activate_on_spawn = true
        enter = "Script" enter_string = "on_trigger" target = "gate" actor_tags = "0xFFFFFFFF" })");
    Actor* a = actor("A", 5);
    step();
    move(a, 0);
    EXPECT_EQ(SharedData::world().number_var(1, "visits"), 1.0f);
    move(a, 5);
    EXPECT_TRUE(SharedData::world().boolean_var(1, "visited"));
    move(a, 0);
    EXPECT_EQ(SharedData::world().number_var(1, "visits"), 2.0f);
    move(a, 20);
    step(2);
    EXPECT_EQ(lua("return got"), std::to_string(Trigger::get(1)->id()) + " " + std::to_string(a->uid()) + " gate");
}

TEST_F(Triggers, TheScriptTableAnswersTouchesAndVariablesAndNamesUnknownIds) {
    const u32 player = TagSet::mask_from_names(Actor::TagTypeName, "player");
    const u32 id = build("table", R"(trigger { name = "q" scale = "2 2 2" auto_reactivate = true
        activate_on_spawn = true var { name = "HitPoints" int = 5 } var { name = "speed" float = 2.5 }
        var { name = "open" bool = true } var { name = "Who" string = "boss" } })");
    Actor* a = actor("A", 0);
    actor("B", 0.2f)->set_tag(player);
    a->set_tag(0);
    step(2);
    const std::string t = std::to_string(id);
    EXPECT_EQ(lua("return Trigger.NumberVar(" + t + ", 'hitpoints')"), "5") << "an integer gives its value";
    EXPECT_EQ(lua("return Trigger.NumberVar(" + t + ", 'SPEED')"), "2.5");
    EXPECT_EQ(lua("return Trigger.BooleanVar(" + t + ", 'Open')"), "true");
    EXPECT_EQ(lua("return Trigger.StringVar(" + t + ", 'who')"), "boss");
    EXPECT_EQ(lua("return Trigger.StringVar(" + t + ", 'nobody')"), "");
    EXPECT_EQ(lua("return Trigger.IsTouchedByActor(" + t + ", 'player')"), "1");
    EXPECT_EQ(lua("return Trigger.IsTouchedByActor(" + t + ", 'nosuchtag')"), "0");
    EXPECT_EQ(lua("return Trigger.ActorIsTouchingTrigger(" + std::to_string(a->uid()) + ", " + t + ")"), "false")
        << "an actor without a physical representation";
    log.clear();
    EXPECT_EQ(lua("return Trigger.NumberVar(999, 'x')"), "0");
    EXPECT_EQ(lua("return Trigger.BooleanVar(999, 'x')"), "false");
    EXPECT_STREQ(Trigger::string_var(999, "x"), "");
    EXPECT_EQ(
        lines("error", "game3d.Trigger"),
        (Lines{"no trigger with id 999 found\n", "no trigger with id 999 found\n", "no trigger with id 999 found\n"}));
}

} // namespace

namespace {

TEST_F(Triggers, A513thTriggerIsRefusedNamingTheSetAndEntryAndGetsNoPhantom) {
    std::string text;
    for (int i = 0; i < 513; ++i)
        text += "trigger { name = \"t" + std::to_string(i) + "\" position = \"" + std::to_string(i * 3) + " 0 0\" } ";
    std::vector<u8> payload;
    std::string error;
    const std::string source = "TriggerSet2 { " + text + " }";
    ASSERT_TRUE(tp25::trigger_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
    tp25::Package package;
    package.add("TriggerSet2", "crowd", tp25::TriggerSetVersion, payload);
    ASSERT_TRUE(load_package("triggers-crowd", package));
    const u32 phantoms = Phantom::new_count();
    EXPECT_EQ(Trigger::create_from_set("crowd"), 512u);
    EXPECT_EQ(Trigger::count(), 512u);
    EXPECT_EQ(Phantom::new_count() - phantoms, 512u);
    EXPECT_EQ(lines("error", "game3d.Trigger"),
              (Lines{"trigger set \"crowd\": entry 512 (\"t512\") refused, 512 triggers exist already\n"}));
    EXPECT_EQ(Trigger::get(511)->id() - Trigger::get(0)->id(), 511u);
}

} // namespace

namespace {

TEST_F(Triggers, ActorActionsReachTheActorsListenersAndTags) {
    const u32 player = TagSet::mask_from_names(Actor::TagTypeName, "player");
    build("actor", R"(trigger { name = "tag" scale = "2 2 2" auto_reactivate = true activate_on_spawn = true
        actor_tags = "0xFFFFFFFF" enter = "ActorSetTag" enter_string = "player" leave = "ActorEvent0"
        leave_string = "gone" })");
    Actor* a = actor("A", 5);
    step();
    move(a, 0);
    EXPECT_TRUE(a->has_tag(player));
    char line[40];
    std::snprintf(line, sizeof(line), "handle_event [%08X]", StringUtil::hash("gone"));
    move(a, 5);
    const std::vector<std::string>& calls = static_cast<world_test::BoxProbe*>(a)->calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(line)), 1) << "the actor listens to itself";
}

} // namespace
