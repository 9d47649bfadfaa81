// The actor base on the headless world harness, with the harness's actor kind "Probe". Expected name hashes come
// from world_ref.py.
#include "Core/app/FrameStats.h"
#include "Core/mem/mem_Sanitizer.h"
#include "Engine/Visual/v_Scene.h"
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

using namespace game3d;
using world_test::ProbeActor;
using world_test::ref_hash;

namespace {

using ActorBase = world_test::WorldHarness;
using Calls = std::vector<std::string>;

bool has_scene(const char* name) {
    for (VisualWorld3D::Scene* scene : VisualWorld3D::Instance()->scenes())
        if (std::strcmp(scene->name(), name) == 0)
            return true;
    return false;
}

// A behaviour that logs its calls into a shared list as "<name>:<call>".
class LogBehavior : public Behavior {
public:
    LogBehavior(const char* name, std::vector<std::string>& log, u32 priority = 0, u32 period = 0, i32 answer = 0)
        : Behavior(priority, period), _name(name), _log(log), _answer(answer) {}
    const char* name() const override { return _name; }
    void update(u32 dt_ms) override { _log.push_back(std::string(_name) + ":update " + std::to_string(dt_ms)); }
    void start() override { _log.push_back(std::string(_name) + ":start"); }
    void stop() override { _log.push_back(std::string(_name) + ":stop"); }
    void reset() override { _log.push_back(std::string(_name) + ":reset"); }
    void on_inserted() override { _log.push_back(std::string(_name) + ":inserted"); }
    i32 query() override { return _answer; }
    bool can_run() override { return runnable; }
    bool runnable = true;

private:
    const char* _name;
    std::vector<std::string>& _log;
    i32 _answer;
};

} // namespace

TEST_F(ActorBase, TheWorldStartsTheActorModuleAndItsShutdownRemovesTheScene) {
    EXPECT_TRUE(has_scene("Actor"));
    ASSERT_NE(Actor::scene(), nullptr);
    EXPECT_NE(Actor::kd_tree(), nullptr);
    EXPECT_TRUE(TagSet::is_registered("game3d.Actor.Tags"));
    struct Counter {
        const char* name;
        const char* label;
    } counters[] = {{"game3d'actor-count.total", "total"},
                    {"game3d'actor-count.active", "active"},
                    {"game3d'character-count.active", "char.active"}};
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_GE(Actor::counter(i), 0);
        const u32 at = u32(Actor::counter(i));
        EXPECT_STREQ(FrameStats::name(at), counters[i].name);
        EXPECT_STREQ(FrameStats::label(at), counters[i].label);
        EXPECT_EQ(FrameStats::reset_group(at), -1);
    }
    // The script class "Actor" exists, still without rows.
    EXPECT_EQ(lua("return type(Actor)"), "table");
    // A second start reports both and keeps the scene and the tree it has.
    VisualWorld3D::Scene* scene = Actor::scene();
    KDTree* tree = Actor::kd_tree();
    const u32 scenes = VisualWorld3D::Instance()->scenes().count();
    Actor::initialize_module();
    EXPECT_TRUE(asserts.fired("!_Scene"));
    EXPECT_TRUE(asserts.fired("!_KDTree"));
    EXPECT_EQ(Actor::scene(), scene);
    EXPECT_EQ(Actor::kd_tree(), tree);
    EXPECT_EQ(VisualWorld3D::Instance()->scenes().count(), scenes);

    ASSERT_TRUE(world->uninitialize());
    EXPECT_FALSE(has_scene("Actor"));
    EXPECT_EQ(Actor::scene(), nullptr);
    EXPECT_EQ(Actor::kd_tree(), nullptr);
    // Starting again makes a fresh scene without an assertion; the harness stops the world when it goes.
    const size_t reported = asserts.count();
    ASSERT_TRUE(world->initialize(nullptr));
    EXPECT_TRUE(has_scene("Actor"));
    EXPECT_EQ(asserts.count(), reported);
}

TEST_F(ActorBase, UidsFollowConstructionOrderAndAreNeverReused) {
    const u32 before = Actor::last_uid();
    auto a = std::make_unique<ProbeActor>();
    auto b = std::make_unique<ProbeActor>();
    auto c = std::make_unique<ProbeActor>();
    EXPECT_EQ(a->uid(), before + 1);
    EXPECT_EQ(b->uid(), before + 2);
    EXPECT_EQ(c->uid(), before + 3);
    c.reset();
    b.reset();
    ProbeActor d;
    EXPECT_EQ(d.uid(), before + 4);
    // Each holds a live handle of its own to itself; the dead ones' handles resolve to null.
    EXPECT_EQ(Handle::get(a->handle()), static_cast<void*>(a.get()));
    EXPECT_EQ(Handle::get(d.handle()), static_cast<void*>(&d));
}

// Kinds of sizes no other test or kind makes (the test programs may run every test in one process), so that their
// places start empty. A place is the size rounded up to an odd number of lines of 64 bytes; a block holds about 96 KiB
// of places, at least 8 and at most 64.
template <size_t Pad> class PaddedProbe : public ProbeActor {
public:
    char pad[Pad] = {};
};
using SmallProbe = PaddedProbe<2008>;
using OtherProbe = PaddedProbe<2312>;
using LargeProbe = PaddedProbe<8000>;
using ReusedProbe = PaddedProbe<2736>;

constexpr size_t place_of(size_t size) {
    const size_t lines = (size + 63) / 64;
    return (lines % 2 ? lines : lines + 1) * 64;
}
constexpr size_t per_block(size_t size) {
    const size_t n = 96 * 1024 / place_of(size);
    return n < 8 ? 8 : n > 64 ? 64 : n;
}

uintptr_t address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

TEST_F(ActorBase, ActorsOfOneKindAreMadeOneAfterTheOtherAndAPlaceGivenBackIsTheNextOfItsSize) {
    // Two kinds made in turn with heap blocks of several sizes between them.
    std::vector<std::unique_ptr<Actor>> small, other;
    std::vector<std::unique_ptr<char[]>> between;
    for (int i = 0; i < 150; ++i) {
        small.push_back(std::make_unique<SmallProbe>());
        between.push_back(std::make_unique<char[]>(size_t(40 + 700 * (i % 3))));
        other.push_back(std::make_unique<OtherProbe>());
    }
    std::set<uintptr_t> places;
    for (const auto* kind : {&small, &other}) {
        const size_t size = kind == &small ? sizeof(SmallProbe) : sizeof(OtherProbe);
        const uintptr_t stride = place_of(size);
        u32 in_turn = 0;
        for (size_t i = 0; i < kind->size(); ++i) {
            const uintptr_t at = address((*kind)[i].get());
            EXPECT_EQ(at % 64, 0u) << i;
            EXPECT_TRUE(places.insert(at).second) << i;
            in_turn += i > 0 && at == address((*kind)[i - 1].get()) + stride ? 1 : 0;
        }
        // All but the first of each block follow the one before at the stride.
        const size_t blocks = (150 + per_block(size) - 1) / per_block(size);
        EXPECT_EQ(in_turn, 150u - blocks) << stride;
    }
    // Given back through the base (the size the deletion passes is the kind's): the next one of that kind takes the
    // last place given back, the other kind a place of its own.
    const uintptr_t freed_small = address(small[10].get()), freed_other = address(other[20].get());
    small[10].reset();
    other[20].reset();
#if TV_ADDRESS_SANITIZER
    // Under the address sanitizer a place given back is unaddressable.
    EXPECT_NE(__asan_address_is_poisoned(reinterpret_cast<const char*>(freed_small) + 64), 0);
#endif
    auto next_other = std::make_unique<OtherProbe>();
    auto next_small = std::make_unique<SmallProbe>();
    EXPECT_EQ(address(next_other.get()), freed_other);
    EXPECT_EQ(address(next_small.get()), freed_small);
#if TV_ADDRESS_SANITIZER
    EXPECT_EQ(__asan_region_is_poisoned(next_small.get(), sizeof(SmallProbe)), nullptr);
#endif
    auto after = std::make_unique<SmallProbe>();
    EXPECT_FALSE(places.count(address(after.get())));
    // Made whole: the place given back holds an actor that works as a fresh one does.
    EXPECT_EQ(next_small->uid(), Actor::last_uid() - 1);
    EXPECT_EQ(Handle::get(next_small->handle()), static_cast<void*>(next_small.get()));
    EXPECT_EQ(next_small->pad[0], 0);
    // A large kind's blocks hold fewer, the nothrow form makes them too.
    std::vector<std::unique_ptr<LargeProbe>> large;
    for (int i = 0; i < 13; ++i) {
        large.emplace_back(new (std::nothrow) LargeProbe());
        ASSERT_NE(large.back(), nullptr);
        EXPECT_EQ(address(large.back().get()) % 64, 0u);
    }
    static_assert(per_block(sizeof(LargeProbe)) < 13);
    for (size_t i = 1; i < 13; ++i)
        EXPECT_EQ(address(large[i].get()) == address(large[i - 1].get()) + place_of(sizeof(LargeProbe)),
                  i != per_block(sizeof(LargeProbe)))
            << i;
}

TEST_F(ActorBase, PlacesGivenBackAreTakenAgainInTheOrderTheyWereMadeBeforeAnyNewOne) {
    // Three blocks and a part of a fourth.
    const size_t count = 3 * per_block(sizeof(ReusedProbe)) + 5;
    std::vector<std::unique_ptr<ReusedProbe>> made(count);
    for (auto& p : made)
        p = std::make_unique<ReusedProbe>();
    std::vector<uintptr_t> first(count);
    for (size_t i = 0; i < count; ++i)
        first[i] = address(made[i].get());
    struct Case {
        const char* name;
        std::vector<size_t> given_back; // indices into the first places, in the order given back
    };
    std::vector<Case> cases;
    {
        Case all{"all, first made first", {}};
        for (size_t i = 0; i < count; ++i)
            all.given_back.push_back(i);
        Case some{"every third, across the blocks, out of order", {}};
        for (size_t i = 0; i < count; i += 3)
            some.given_back.push_back((i * 7) % count);
        Case late{"only in the later blocks, then one in the first", {count - 1, count - 3, per_block(sizeof(ReusedProbe)) + 2, 1}};
        cases = {all, some, late};
    }
    for (const Case& c : cases) {
        std::vector<size_t> order = c.given_back;
        std::sort(order.begin(), order.end());
        order.erase(std::unique(order.begin(), order.end()), order.end());
        for (size_t i : c.given_back)
            made[i].reset();
        // Taken again in the order the places were first made, whatever order they came back in, then a new one.
        std::vector<std::unique_ptr<ReusedProbe>> again;
        for (size_t k = 0; k < order.size(); ++k) {
            again.push_back(std::make_unique<ReusedProbe>());
            EXPECT_EQ(address(again.back().get()), first[order[k]]) << c.name << " " << k;
        }
        auto fresh = std::make_unique<ReusedProbe>();
        const uintptr_t fresh_place = address(fresh.get());
        EXPECT_EQ(std::count(first.begin(), first.end(), fresh_place), 0) << c.name;
        // A new place given back is taken again as the others are.
        fresh.reset();
        auto next = std::make_unique<ReusedProbe>();
        EXPECT_EQ(address(next.get()), fresh_place) << c.name;
        for (size_t k = 0; k < order.size(); ++k)
            made[order[k]] = std::move(again[k]);
    }
}

TEST_F(ActorBase, ClassNamesGiveTheirIdsAndANullNameGivesClassZero) {
    const ShortName long_name("ClassNameOfThirtyCharacters!!!");
    struct Case {
        const ShortName* class_name;
        const ShortName* subclass_name;
        const char* text;
        u32 class_id;
        u32 subclass_id;
    } cases[] = {
        {nullptr, nullptr, "", 0, 0},
        {&ProbeActor::probe_class(), nullptr, "Probe", ref_hash("Probe"), 0},
        // The class hash is recomputed from the kept 27 characters; the subclass is copied whole.
        {&long_name, &long_name, "ClassNameOfThirtyCharacters", ref_hash("ClassNameOfThirtyCharacters"),
         ref_hash("ClassNameOfThirtyCharacters!!!")},
    };
    for (const Case& c : cases) {
        ProbeActor actor(c.class_name, c.subclass_name);
        EXPECT_STREQ(actor.actor_class_name().text(), c.text);
        EXPECT_EQ(actor.class_id(), c.class_id) << c.text;
        EXPECT_EQ(actor.subclass_id(), c.subclass_id) << c.text;
    }
    ProbeActor actor;
    EXPECT_STREQ(actor.class_name().text(), "game3d.Actor");
    EXPECT_EQ(actor.tags().type()->hash, StringUtil::hash("game3d.Actor.Tags"));
    EXPECT_EQ(actor.spawn_point(), -1);
    EXPECT_EQ(actor.behaviour_period(), 20u);
    EXPECT_FALSE(actor.enabled()) << "updates run only once creation switches them on";
}

TEST_F(ActorBase, TheBaseOperationsWithoutRepresentations) {
    ProbeActor actor;
    actor.set_position(1.5f, -2.0f, 3.0f);
    BoundingSphere sphere(Vector3(9, 9, 9), 9.0f);
    actor.center(sphere);
    EXPECT_EQ(sphere.center.x, 1.5f);
    EXPECT_EQ(sphere.center.y, -2.0f);
    EXPECT_EQ(sphere.center.z, 3.0f);
    EXPECT_EQ(sphere.radius, 0.0f);
    EXPECT_EQ(sphere.radius_sq, 0.0f);
    EXPECT_EQ(actor.skin_count(), 1u);
    EXPECT_STREQ(actor.skin_name(0), "base");
    EXPECT_EQ(actor.current_skin(), 0u);
    EXPECT_FALSE(actor.select_skin(0));
    EXPECT_FALSE(actor.select_skin_by_name("base"));
    EXPECT_EQ(actor.query_behaviour(nullptr), 0);

    Matrix4 m;
    m.set_column(3, Vector3(4, 5, 6));
    actor.set_world_matrix(m, true);
    EXPECT_EQ(actor.world_position().x, 4.0f);
    // Spawning takes the spawn position and clears the pending response but keeps the queued forces.
    actor.add_dyn_response_impulse(1, 2, 3);
    actor.add_dyn_response_force(1, 0, 0, 2);
    EXPECT_TRUE(actor.has_dyn_response());
    actor.on_spawned("walk");
    EXPECT_EQ(actor.spawn_position().z, 6.0f);
    EXPECT_FALSE(actor.has_dyn_response());
    EXPECT_EQ(actor.dyn_response().impulse.x, 0.0f);
    EXPECT_EQ(actor.dyn_response().force_count, 1u);
    EXPECT_EQ(actor.calls, (Calls{"place_at 1.5 -2 3", "place 4 5 6", "on_spawned walk"}));
}

TEST_F(ActorBase, AWorldListenerSlotForwardsToHandleEvent) {
    ProbeActor actor;
    world->add_listener(&actor);
    Event event;
    event.id = ref_hash("Ping");
    world->dispatch_event(event);
    world->remove_listener(&actor);
    world->dispatch_event(event);
    char expected[40];
    std::snprintf(expected, sizeof(expected), "handle_event [%08X]", ref_hash("Ping"));
    EXPECT_EQ(actor.calls, Calls{expected});
    // The actor's own source: four slots, a held listener once.
    ProbeActor other;
    world_test::RecordingListener l[5];
    actor.add_event_listener(&l[0]);
    actor.add_event_listener(&l[0]);
    for (u32 i = 1; i < 5; ++i)
        actor.add_event_listener(&l[i]);
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(actor.event_listener(i), &l[i]);
    actor.remove_event_listener(&l[1]);
    actor.add_event_listener(&other);
    EXPECT_EQ(actor.event_listener(1), &other);
}

TEST_F(ActorBase, BehavioursQueryExclusiveFirstAndInsertByPriorityNewestFirst) {
    ProbeActor actor;
    BehaviorGroup& group = actor.behaviours();
    std::vector<std::string> log;
    LogBehavior first("first", log, 5), high("high", log, 9), second("second", log, 5);
    group.insert(&first, BehaviorGroup::listExclusive);
    group.insert(&high, BehaviorGroup::listExclusive);
    group.insert(&second, BehaviorGroup::listExclusive);
    std::vector<std::string> order;
    for (Behavior* b = group.exclusive(); b; b = b->next)
        order.push_back(b->name());
    EXPECT_EQ(order, (Calls{"high", "second", "first"}));
    EXPECT_EQ(first.owner, &group);

    LogBehavior both_ex("both", log, 0, 0, 11), both_co("both", log, 0, 0, 22), co_only("co", log, 0, 0, 33);
    group.insert(&both_ex, BehaviorGroup::listExclusive);
    group.insert(&both_co, BehaviorGroup::listConcurrent);
    group.insert(&co_only, BehaviorGroup::listConcurrent);
    EXPECT_EQ(actor.query_behaviour("both"), 11);
    EXPECT_EQ(actor.query_behaviour("co"), 33);
    EXPECT_EQ(actor.query_behaviour("Both"), 0) << "names compare case-sensitively";
    EXPECT_EQ(actor.query_behaviour(nullptr), 0);
    EXPECT_EQ(log.front(), "first:inserted");
}

TEST_F(ActorBase, TheGroupRunsOneExclusiveBehaviourAndEveryConcurrentOneByTheirPeriods) {
    BehaviorGroup group;
    std::vector<std::string> log;
    LogBehavior low("low", log, 1), top("top", log, 2), periodic("periodic", log, 0, 50);
    top.runnable = false;
    group.insert(&low, BehaviorGroup::listExclusive);
    group.insert(&top, BehaviorGroup::listExclusive);
    group.insert(&periodic, BehaviorGroup::listConcurrent);
    log.clear();
    // Period 50 at 20 ms frames: updates on frames 3 (60, remainder 10), 5 (remainder 0), 8 and 10, with dt 20.
    std::vector<u32> updated;
    for (u32 frame = 1; frame <= 10; ++frame) {
        const size_t at = log.size();
        group.update(20);
        for (size_t i = at; i < log.size(); ++i)
            if (log[i] == "periodic:update 20")
                updated.push_back(frame);
    }
    EXPECT_EQ(updated, (std::vector<u32>{3, 5, 8, 10}));
    EXPECT_EQ(periodic.accumulated_ms, 0u);
    EXPECT_EQ(log[0], "low:start");
    EXPECT_EQ(group.current(), &low);

    // The higher one becomes runnable: the current one stops, it starts and alone is updated.
    log.clear();
    top.runnable = true;
    periodic.enabled = false;
    group.update(7);
    EXPECT_EQ(log, (Calls{"low:stop", "top:start", "top:update 7"}));
    // Nothing qualifies: the current one keeps its place without an update.
    log.clear();
    top.runnable = false;
    low.enabled = false;
    group.update(7);
    EXPECT_EQ(log, Calls{});
    EXPECT_EQ(group.current(), &top);
    periodic.accumulated_ms = 30;
    group.stop_all();
    EXPECT_EQ(log, (Calls{"top:stop", "top:reset", "low:reset", "periodic:reset"}));
    EXPECT_EQ(group.current(), nullptr);
    EXPECT_EQ(periodic.accumulated_ms, 0u);
}

TEST_F(ActorBase, GroupNumberVariablesStaySortedAndAMissIsZeroWithItsMessage) {
    BehaviorGroup group;
    const u32 ids[] = {30, 10, 20, 10};
    const f32 values[] = {3, 1, 2, 1.5f};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_TRUE(group.set_number_var(ids[i], values[i]));
    EXPECT_EQ(group.number_var_count(), 3u);
    struct Case {
        u32 id;
        bool found;
        f32 value;
    } cases[] = {{10, true, 1.5f}, {20, true, 2}, {30, true, 3}, {25, false, 0}, {0xABCD1234u, false, 0}};
    for (const Case& c : cases) {
        f32 v = -1;
        EXPECT_EQ(group.number_var(c.id, v), c.found);
        EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(
        lines("error", "game3d::BehaviorGroup<game3d::Actor>"),
        (Calls{"unknown variable [00000019], returning zero\n", "unknown variable [ABCD1234], returning zero\n"}));
}

// An actor made after one has gone takes the gone one's waypoint list, and it holds none of the gone one's points.
TEST_F(ActorBase, AnActorMadeAfterAGoneOneTakesItsWaypointListEmpty) {
    const Vector3* block = nullptr;
    {
        ProbeActor gone;
        for (f32 x : {1.0f, 2.0f, 3.0f})
            gone.add_waypoint(x, 0.0f, 0.0f, 0.5f);
        ASSERT_EQ(gone.waypoint_control().waypoints.count(), 3u);
        block = gone.waypoint_control().waypoints.data();
    }
    ProbeActor next;
    const Actor::WaypointControl& w = next.waypoint_control();
    EXPECT_EQ(w.waypoints.data(), block) << "the list is taken again";
    EXPECT_EQ(w.waypoints.count(), 0u);
    EXPECT_FALSE(next.has_active_waypoint());
    next.add_waypoint(7.0f, 8.0f, 9.0f, 0.25f);
    ASSERT_EQ(w.waypoints.count(), 1u);
    EXPECT_EQ(w.waypoints[0], Vector3(7.0f, 8.0f, 9.0f));
    EXPECT_TRUE(next.has_active_waypoint());
}

TEST_F(ActorBase, MotionSettersSetTheDocumentedStateAndANinthForceIsIgnored) {
    ProbeActor actor;
    const Actor::TargetingControl& t = actor.targeting_control();
    EXPECT_EQ(t.flags, 0x01);
    EXPECT_EQ(t.yaw_rate, 3.141592f);
    // lock_on_target: bit 1 = lock, bit 2 set; bits 3 and 4 cleared only when bit 1 was off before.
    struct Case {
        u8 before;
        bool lock;
        u8 after;
    } cases[] = {{0x19, true, 0x07}, {0x1B, true, 0x1F}, {0x1B, false, 0x1D}, {0x18, false, 0x04}, {0x00, true, 0x06}};
    for (const Case& c : cases) {
        actor.targeting_control().flags = c.before;
        actor.lock_on_target(c.lock);
        EXPECT_EQ(t.flags, c.after) << int(c.before) << " " << c.lock;
    }
    actor.targeting_control().flags = 0x06;
    actor.set_targetting_torque(2.5f);
    EXPECT_EQ(t.flags, 0x07);
    EXPECT_EQ(t.torque, 2.5f);
    actor.set_targetting_velocity(1.25f);
    EXPECT_EQ(t.flags, 0x06);
    EXPECT_EQ(t.yaw_rate, 1.25f);
    EXPECT_EQ(asserts.count(), 0u);
    actor.set_targetting_torque(0.0f);
    actor.set_targetting_velocity(1e-7f);
    EXPECT_TRUE(asserts.fired("torque > Mathf::Epsilon"));
    EXPECT_TRUE(asserts.fired("velocity > Mathf::Epsilon"));
    EXPECT_EQ(t.torque, 0.0f) << "stored anyway";
    EXPECT_EQ(t.yaw_rate, 1e-7f);

    // A target actor that the lookup finds gives its world position; one it does not find keeps the point.
    static ProbeActor* target = nullptr;
    ProbeActor other;
    other.set_position(7, 8, 9);
    target = &other;
    Actor* (*saved)(u32) = Actor::find_by_uid;
    Actor::find_by_uid = [](u32 uid) -> Actor* { return target && uid == target->uid() ? target : nullptr; };
    actor.set_target_actor(other.uid());
    EXPECT_EQ(t.target_uid, other.uid());
    EXPECT_EQ(t.target_point.x, 7.0f);
    actor.set_target_actor(other.uid() + 1000);
    EXPECT_EQ(t.target_uid, other.uid() + 1000);
    EXPECT_EQ(t.target_point.z, 9.0f);
    Actor::find_by_uid = saved;
    actor.set_target_point(Vector3(1, 2, 3));
    EXPECT_EQ(t.target_uid, 0u);
    EXPECT_EQ(t.target_point.y, 2.0f);

    const Actor::WaypointControl& w = actor.waypoint_control();
    EXPECT_TRUE(w.path_changed && w.ignore_y && !w.active);
    EXPECT_EQ(w.motive_force, 200.0f);
    actor.set_waypoint(1, 2, 3, 0.5f);
    EXPECT_TRUE(actor.has_active_waypoint());
    ASSERT_EQ(w.waypoints.count(), 1u);
    EXPECT_EQ(w.waypoints[0].z, 3.0f);
    EXPECT_EQ(w.threshold, 0.5f);
    actor.clear_waypoints();
    EXPECT_FALSE(actor.has_active_waypoint());
    EXPECT_EQ(w.waypoints.count(), 0u);

    for (u32 i = 0; i < 9; ++i)
        actor.add_dyn_response_force(f32(i), 0, 0, 1);
    EXPECT_EQ(actor.dyn_response().force_count, 8u);
    EXPECT_EQ(actor.dyn_response().forces[7].x, 7.0f);
    EXPECT_FALSE(actor.has_dyn_response()) << "queued forces are not pending until a step keeps them";
    actor.add_dyn_response_impulse(1, 0, 0);
    actor.add_dyn_response_impulse(0.5f, 2, 0);
    EXPECT_EQ(actor.dyn_response().impulse.x, 1.5f);
    EXPECT_TRUE(actor.has_dyn_response());
    actor.clear_dyn_response();
    EXPECT_FALSE(actor.has_dyn_response());
}
