// The world's event delivery, as golden logs of the recording listener: "<frame> <event> <prop>=<value> ...".
// The expected logs are written from the delivery rules: a posted event arrives in the next step's queue pass.
#include "WorldHarness.h"

using namespace game3d;
using world_test::RecordingListener;

namespace {

using WorldEvents = world_test::WorldHarness;
using Lines = std::vector<std::string>;

Event named(const char* name) {
    Event e;
    e.id = StringUtil::hash(name);
    return e;
}

const char* const Config = R"(game {
    event-list {
        event { name = "Ping" }
        event { name = "Hit" }
        event { name = "Scripted" script = "on_scripted" }
        event { name = "Missing" script = "no_such_function" }
        event { script = "on_scripted" }
    }
    var-list {
        number { var { name = "level" value = 3 } var { name = "zero" } var { value = 1 } }
        boolean { var { name = "armed" value = true } var { name = "off" } }
    }
    actor { event-list { event { name = "ActorHit" } event { } } }
}
)";

} // namespace

TEST_F(WorldEvents, TheHarnessRunsEveryModuleAndTheWorldIsRegisteredLast) {
    Core* core = Core::Instance();
    ASSERT_GE(core->module_count(), 1u);
    EXPECT_STREQ(core->module_name(core->module_count() - 1), "game3d_World");
    EXPECT_TRUE(world->run_when_frozen());
    EXPECT_EQ(lua("return type(World.PostEvent3f)"), "function");
    // Errors come back with Lua's own messages (the lua5.2 interpreter gives the same for the same chunk name).
    EXPECT_EQ(lua("error('boom')"), "error: harness:1: boom");
    EXPECT_EQ(lua("return +"), "error: harness:1: unexpected symbol near '+'");
    EXPECT_EQ(lua("return 1.5, 2"), "1.5");
}

TEST_F(WorldEvents, AnEventWithAConfiguredHandlerStartsAThreadAndNeverReachesTheListeners) {
    ASSERT_TRUE(world->process_config(file("world.tc", Config).c_str()));
    EXPECT_EQ(lua("runs = 0 function on_scripted() runs = runs + 1 end return runs"), "0");
    world->post_event(named("Scripted"));
    world->post_event(named("Ping"));
    world->post_event(named("Missing"));
    world->fire_event("Scripted");
    world->fire_event("Missing");
    world->fire_event("Hit");
    world->dispatch_event(named("Scripted"));
    step(3);
    // The events with handlers never reach the listener, even when the handler function is missing.
    EXPECT_EQ(listener.lines, (Lines{"0 Hit", "1 Ping"}));
    // Two threads ran the handler (the fired and the dispatched one at frame 0, the posted one at frame 1).
    EXPECT_EQ(lua("return runs"), "3");
}

TEST_F(WorldEvents, TheConfigurationRegistersEventsAndVariables) {
    ASSERT_TRUE(world->process_config(file("world.tc", Config).c_str()));
    EXPECT_EQ(lines("warning", "game3d::World"),
              (Lines{"ignoring unnamed number variable [2]\n", "ignoring unnamed event [4]\n"}));
    EXPECT_EQ(lines("note", "game3d::World").front(), "processing config \"" + root + "/world.tc\"...\n");
    EXPECT_STREQ(EventRegistry::world().name(StringUtil::hash("Scripted")), "Scripted");
    EXPECT_STREQ(EventRegistry::actor().name(StringUtil::hash("ActorHit")), "ActorHit");
    EXPECT_EQ(EventRegistry::actor().count(), 1u);
    EXPECT_STREQ(world->event_handler(StringUtil::hash("Scripted")), "on_scripted");
    EXPECT_EQ(world->event_handler(StringUtil::hash("Ping")), nullptr);
    EXPECT_EQ(World::number_var("level"), 3.0f);
    EXPECT_EQ(World::number_var("zero"), 0.0f);
    EXPECT_TRUE(World::boolean_var("armed"));
    EXPECT_FALSE(World::boolean_var("off"));
    // A second registration keeps the first and warns on the registry's channel.
    EXPECT_TRUE(EventRegistry::world().register_event("Ping"));
    EXPECT_EQ(lines("warning", "World").back(), "ignoring second event \"Ping\" registration\n");

    // A second configuration without an event list leaves every event to the listeners.
    ASSERT_TRUE(world->process_config(file("bare.tc", "game { }\n").c_str()));
    world->post_event(named("Scripted"));
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Scripted"}));
    EXPECT_FALSE(world->process_config((root + "/absent.tc").c_str()));
}

TEST_F(WorldEvents, AFifthListenerIsIgnoredUntilOneIsRemoved) {
    Lines log;
    RecordingListener a(&frame, "a", &log), b(&frame, "b", &log), c(&frame, "c", &log), d(&frame, "d", &log);
    world->remove_listener(&listener);
    world->add_listener(&a);
    world->add_listener(&b);
    world->add_listener(&c);
    world->add_listener(&b); // already held: nothing changes
    world->add_listener(&d);
    RecordingListener e(&frame, "e", &log);
    world->add_listener(&e);
    EventRegistry::world().register_event("Ping");
    world->post_event(named("Ping"));
    step();
    world->remove_listener(&b);
    world->remove_listener(&b); // not held any more: nothing changes
    world->add_listener(&e);
    world->post_event(named("Ping"));
    step();
    EXPECT_EQ(log,
              (Lines{"1 a:Ping", "1 b:Ping", "1 c:Ping", "1 d:Ping", "2 a:Ping", "2 e:Ping", "2 c:Ping", "2 d:Ping"}));
    for (RecordingListener* l : {&a, &c, &d, &e})
        world->remove_listener(l);
}

TEST_F(WorldEvents, AnEventPostedDuringTheQueuePassArrivesOnceInTheNextFrame) {
    EventRegistry::world().register_event("Ping");
    EventRegistry::world().register_event("Bump");
    listener.then = [this](const Event& e) {
        if (e.id == StringUtil::hash("Ping")) {
            Event bump = named("Bump");
            bump.set_int("n", i32(frame));
            world->post_event(bump);
        }
    };
    Event ping = named("Ping");
    ping.set_string("who", "hero");
    world->post_event(ping);
    world->post_event(named("NeverRegistered"));
    step(3);
    char hit[32];
    std::snprintf(hit, sizeof(hit), "1 [%08X]", StringUtil::hash("NeverRegistered"));
    EXPECT_EQ(listener.lines, (Lines{"1 Ping who=\"hero\"", hit, "2 Bump n=1"}));
    EXPECT_EQ(world->queued_events(), 0u);
}

TEST_F(WorldEvents, TheQueueIsDeliveredWhileTheTimeLineIsFrozen) {
    EventRegistry::world().register_event("Ping");
    freeze(true);
    world->post_event(named("Ping"));
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Ping"}));
}

TEST_F(WorldEvents, AnEventWithoutAnIdFailsTheAssertionAndIsQueuedAnyway) {
    world->post_event(Event());
    EXPECT_TRUE(asserts.fired("event.id != InvalidHash"));
    EXPECT_EQ(world->queued_events(), 1u);
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 [00000000]"}));
}

TEST_F(WorldEvents, TheListenersReceiveTheEventsInSlotOrderAtOnceWhenDispatched) {
    Lines log;
    RecordingListener second(&frame, "second", &log);
    listener.then = [&](const Event&) { log.push_back("first"); };
    world->add_listener(&second);
    EventRegistry::world().register_event("Ping");
    Event e = named("Ping");
    e.set_vector3f("where", 1.0f, -2.5f, 0.0f);
    world->dispatch_event(e);
    world->fire_event("Ping");
    EXPECT_EQ(log, (Lines{"first", "0 second:Ping where=(1,-2.5,0)", "first", "0 second:Ping"}));
    world->remove_listener(&second);
}
