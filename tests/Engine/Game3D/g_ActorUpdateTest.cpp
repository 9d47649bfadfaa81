// The actor's base step on the headless world harness (timed forces, the periodic update, generic animations, the
// speed limit and the Z lock), its box, the ray pick against Bullet bodies (the hit point from a Python slab
// computation), the tag names and shadow settings of the world configuration, and the scripted behaviour start.
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"

#include "Core/da/da_AttributeTable.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Physics20/phys_World.h"

#include "ConfigTestSupport.h"
#include "WorldHarness.h"

#include <cstdio>
#include <memory>

using namespace game3d;
using world_test::ProbeActor;

namespace {

using Lines = std::vector<std::string>;
using PhysDescriptor = PhysicalRepresentation::Descriptor;

// A kind that owns a physical representation, as the kinds do.
class PhysProbe : public ProbeActor {
public:
    PhysProbe() { set_physical_representation(&rep); }
    ~PhysProbe() override { rep.clear(); }
    PhysicalRepresentation rep;
};

class ActorUpdate : public world_test::WorldHarness {
protected:
    // One dynamic box of half extent 0.5, no gravity, at the position, owned by the actor with user type 10.
    void build_box(PhysProbe& actor, const Vector3& at) {
        PhysDescriptor d;
        d.set_defaults();
        const std::unique_ptr<DataTree> tree =
            test::parse("physics { part { collision { shape { type = \"Box\" } } rigid_body { gravity = 0 } } }\n");
        ASSERT_TRUE(tree);
        ASSERT_TRUE(PhysDescriptor::attribute_table().load(tree->get_node("/physics"), &d));
        ASSERT_TRUE(actor.rep.build(d, Actor::CollisionUserType, &actor));
        actor.rep.set_part_position(0, at.x, at.y, at.z);
    }
    static u32 count(const ProbeActor& actor, const std::string& call) {
        u32 n = 0;
        for (const std::string& line : actor.calls)
            n += line == call;
        return n;
    }
};

TEST_F(ActorUpdate, StepCases) {
    // Timed forces: the walk drops expired forces in place, order kept; the pending flag follows the survivors.
    {
        ProbeActor actor;
        actor.add_dyn_response_force(1, 0, 0, 0.0005f);
        actor.add_dyn_response_force(2, 0, 0, 1.0f);
        actor.add_dyn_response_force(3, 0, 0, 0.3f);
        const Actor::DynResponse& r = actor.dyn_response();
        const std::vector<std::vector<f32>> kept = {{2, 3}, {2}, {2}, {}};
        for (u32 step = 0; step < kept.size(); ++step) {
            SCOPED_TRACE(step);
            actor.update(250.0f);
            ASSERT_EQ(r.force_count, kept[step].size());
            for (u32 i = 0; i < r.force_count; ++i)
                EXPECT_EQ(r.forces[i].x, kept[step][i]);
            EXPECT_EQ(r.forces_pending, !kept[step].empty());
        }
    }
    // The periodic update: equality does not fire, the remainder carries, a period of 0 fires once a frame.
    struct Periodic {
        u32 period;
        std::vector<f32> steps;
        u32 calls;
        u32 accumulator;
    };
    for (const Periodic& c : {Periodic{20, {50}, 2, 10}, Periodic{20, {20}, 0, 20}, Periodic{20, {20, 1}, 1, 1},
                              Periodic{0, {16}, 1, 0}, Periodic{0, {16, 16, 0.5f}, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " steps " << c.steps.size());
        ProbeActor actor;
        actor.enable_behaviours(true);
        actor.set_behaviour_period(c.period);
        for (f32 dt : c.steps)
            actor.update(dt);
        EXPECT_EQ(count(actor, "periodic_update " + std::to_string(c.period)), c.calls);
        EXPECT_EQ(actor.calls.size(), c.calls);
        EXPECT_EQ(actor.behaviour_accumulator(), c.accumulator);
    }
    {
        // Behaviours off: no periodic update and nothing accumulated.
        ProbeActor actor;
        actor.update(100.0f);
        EXPECT_EQ(actor.behaviour_accumulator(), 0u);
        EXPECT_TRUE(actor.calls.empty());
    }
    // Z lock: the translation's Z is held and the kind placed there.
    {
        ProbeActor actor;
        Matrix4 at;
        at.set_column(3, Vector3(1, 2, 3));
        actor.set_world_matrix(at, false);
        actor.lock_z(true, 7.0f);
        actor.calls.clear();
        actor.update(16.0f);
        EXPECT_EQ(actor.world_position().z, 7.0f);
        EXPECT_EQ(actor.world_position().x, 1.0f);
        EXPECT_EQ(actor.calls, (Lines{"place 1 2 7"}));
    }
}

TEST_F(ActorUpdate, ANonLoopingGenericAnimationPlaysThroughItsLengthAndMovesTheActorFromItsAnchor) {
    file("slide.tc", R"(channel_set {
    channel { name = "pos_x"  data_type = "float1"  interp_type = "linear"
              key { type = "linear"  time = 0  val_0 = 0 }
              key { type = "linear"  time = 2  val_0 = 4 } }
})");
    // A prototype's tracks hold their defaults once it is reset or loaded; here each is written out.
    BasePrototype prototype{};
    prototype.actor_animation.track.set_count(1);
    prototype.actor_animation.track[0].rc_name.assign((root + "/slide.tc").c_str());
    prototype.actor_animation.track[0].auto_start = 1;
    prototype.actor_animation.track[0].looped = 0;
    prototype.actor_animation.track[0].random_start_time = 0;
    ProbeActor actor;
    actor.set_position(10, 1, -2);
    actor.on_spawned(nullptr);
    actor.bind_generic_animations(prototype);
    const GenericAnimationSet::Slot* slot = actor.generic_animations().slot(0);
    ASSERT_NE(slot, nullptr);
    ASSERT_NE(slot->animation, nullptr);
    actor.calls.clear();
    actor.update(1000.0f);
    EXPECT_NEAR(actor.world_position().x, 12.0f, 1e-5f);
    EXPECT_EQ(actor.world_position().y, 1.0f);
    EXPECT_EQ(actor.world_position().z, -2.0f);
    EXPECT_EQ(actor.calls, (Lines{"place 12 1 -2"}));
    actor.update(1000.0f);
    EXPECT_EQ(slot->animation->time(), 2.0f);
    EXPECT_TRUE(slot->playing) << "at exactly its length it keeps playing";
    EXPECT_NEAR(actor.world_position().x, 14.0f, 1e-5f);
    actor.update(1.0f);
    EXPECT_FALSE(slot->playing) << "past its length it stops";
    const f32 stopped = slot->animation->time();
    actor.update(500.0f);
    EXPECT_EQ(slot->animation->time(), stopped);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(ActorUpdate, TheSpeedLimitScalesEveryRigidBodyAndTheBoxIsPartZerosOrThePositionsOwn) {
    ProbeActor bare;
    bare.set_position(1, 2, 3);
    AABB box;
    bare.aabb(box);
    EXPECT_NEAR(box.min_pt.x, 0.9f, 1e-6f);
    EXPECT_NEAR(box.min_pt.y, 1.9f, 1e-6f);
    EXPECT_NEAR(box.min_pt.z, 2.9f, 1e-6f);
    EXPECT_NEAR(box.max_pt.x, 1.1f, 1e-6f);
    EXPECT_NEAR(box.max_pt.y, 2.1f, 1e-6f);
    EXPECT_NEAR(box.max_pt.z, 3.1f, 1e-6f);
    bare.limit_linear_velocity(true, 5.0f);
    bare.update(16.0f); // no physics: nothing to limit

    PhysProbe actor;
    build_box(actor, Vector3(4, 0, 0));
    actor.aabb(box);
    const AABB part = actor.rep.part_aabb(0);
    EXPECT_EQ(box.min_pt.x, part.min_pt.x);
    EXPECT_EQ(box.max_pt.z, part.max_pt.z);
    EXPECT_NEAR(box.min_pt.x, 3.5f, 0.05f) << "the unit box around (4, 0, 0)";
    EXPECT_NEAR(box.max_pt.x, 4.5f, 0.05f);

    actor.rep.set_linear_velocity(Vector3(6, 0, 8));
    actor.update(16.0f);
    Vector3 v = actor.rep.part_linear_velocity(0);
    EXPECT_NEAR(v.x, 6.0f, 1e-5f) << "off until switched on";
    actor.limit_linear_velocity(true, 5.0f);
    actor.update(16.0f);
    v = actor.rep.part_linear_velocity(0);
    EXPECT_NEAR(v.x, 3.0f, 1e-5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    EXPECT_NEAR(v.z, 4.0f, 1e-5f);
}

TEST_F(ActorUpdate, ARayPicksTheOwnerOfTheFirstBodyAndAMissKeepsThePoint) {
    PhysProbe near_box, far_box;
    build_box(near_box, Vector3(3.0f, 0.2f, 0.1f));
    build_box(far_box, Vector3(8.0f, 0.4f, 0.3f));
    const Vector3 origin(-1.0f, 0.1f, -0.2f);
    const Vector3 direction(2.0f, 0.1f, 0.15f); // not of unit length
    // The entry distance of the slab method into the near box, along the normalised direction.
    FILE* pipe = popen("/usr/bin/python3 -c \""
                       "import math\n"
                       "o=(-1.0,0.1,-0.2); d=(2.0,0.1,0.15); c=(3.0,0.2,0.1)\n"
                       "n=math.sqrt(sum(x*x for x in d)); u=[x/n for x in d]\n"
                       "t0=max(min((c[i]-0.5-o[i])/u[i],(c[i]+0.5-o[i])/u[i]) for i in range(3))\n"
                       "print(' '.join('%.7f'%(o[i]+u[i]*t0) for i in range(3)))\"",
                       "r");
    ASSERT_NE(pipe, nullptr);
    f32 expected[3] = {};
    ASSERT_EQ(fscanf(pipe, "%f %f %f", &expected[0], &expected[1], &expected[2]), 3);
    EXPECT_EQ(pclose(pipe), 0);

    Vector3 hit(-7, -7, -7);
    EXPECT_EQ(Actor::ray_pick(origin, direction, 0xFFFFFFFFu, &hit), &near_box);
    EXPECT_NEAR(hit.x, expected[0], 1e-4f);
    EXPECT_NEAR(hit.y, expected[1], 1e-4f);
    EXPECT_NEAR(hit.z, expected[2], 1e-4f);
    EXPECT_EQ(Actor::ray_pick(origin, direction, 0xFFFFFFFFu, nullptr), &near_box);

    hit = Vector3(-7, -7, -7);
    EXPECT_EQ(Actor::ray_pick(origin, Vector3(0, 1, 0), 0xFFFFFFFFu, &hit), nullptr);
    EXPECT_EQ(hit.x, -7.0f);
    EXPECT_EQ(hit.y, -7.0f);
    EXPECT_EQ(hit.z, -7.0f);
}

TEST_F(ActorUpdate, TheWorldConfigurationReplacesTheTagNamesAndClampsTheShadowOffset) {
    ASSERT_TRUE(world->process_config(
        file("tags1.tc", "game { actor { tag-list { tag { name = \"known\" } tag { } tag { name = \"other\" } } } }")
            .c_str()));
    EXPECT_EQ(Actor::tag_mask("*"), 0xFFFFFFFFu);
    EXPECT_EQ(Actor::tag_mask("known|unknown"), 1u);
    EXPECT_EQ(Actor::tag_mask("other, known"), 3u);
    ASSERT_TRUE(
        world->process_config(file("tags2.tc", "game { actor { tag-list { tag { name = \"other\" } } } }").c_str()));
    EXPECT_EQ(Actor::tag_mask("other"), 1u) << "the second list starts at bit 0 again";
    EXPECT_EQ(Actor::tag_mask("known"), 0u);

    struct Offset {
        const char* text;
        f32 stored;
    };
    for (const Offset& c : {Offset{"-0.5", 0.0001f}, Offset{"0.2", 0.1f}, Offset{"0.05", 0.05f}, Offset{"0", 0.0f},
                            Offset{"0.1005", 0.1005f}}) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(world->process_config(
            file("shadow.tc", std::string("game { actor { shadow { geometry_offset = ") + c.text + " } } }").c_str()));
        EXPECT_FLOAT_EQ(Actor::shadow_geometry_offset(), c.stored);
    }
    ASSERT_TRUE(world->process_config(
        file("shadow.tc", "game { actor { shadow { clipmesh_tags = \"floor|wall\" sptree_name = \"level\" } } }")
            .c_str()));
    EXPECT_STREQ(Actor::shadow_clipmesh_tags(), "floor|wall");
    EXPECT_STREQ(Actor::shadow_sptree_name(), "level");
    EXPECT_FLOAT_EQ(Actor::shadow_geometry_offset(), 0.1005f) << "an absent offset keeps the last";
    // An empty name keeps the stored one; texts keep 59 characters.
    Actor::set_shadow_sptree_name("");
    EXPECT_STREQ(Actor::shadow_sptree_name(), "level");
    const std::string long_tags(80, 't');
    Actor::set_shadow_clipmesh_tags(long_tags.c_str());
    EXPECT_EQ(std::string(Actor::shadow_clipmesh_tags()), long_tags.substr(0, 59));
    Actor::set_shadow_clipmesh_tags("");
    Actor::set_shadow_geometry_offset(0.01f);
}

TEST_F(ActorUpdate, AScriptedBehaviourStartsThroughTheBridgeOnlyWithAName) {
    ASSERT_EQ(lua("calls = {} ScriptedBehaviour = { CreateByDesc = function(uid, name) calls[#calls + 1] = "
                  "tostring(uid) .. ' ' .. name end, Delete = function(uid) end } return 0"),
              "0");
    ProbeActor actor;
    const std::string uid = std::to_string(actor.uid());
    actor.start_scripted_behaviour("");
    actor.start_scripted_behaviour(nullptr);
    actor.set_default_behaviour("");
    actor.start_scripted_behaviour("");
    EXPECT_EQ(lua("return table.concat(calls, '; ')"), "");
    actor.start_scripted_behaviour("patrol");
    actor.set_default_behaviour("guard");
    actor.start_scripted_behaviour(nullptr);
    actor.start_scripted_behaviour(Actor::NoBehaviour);
    EXPECT_EQ(lua("return table.concat(calls, '; ')"), uid + " patrol; " + uid + " guard");
    ScriptedBehaviour::remove_if_any(actor.uid());
}

} // namespace
