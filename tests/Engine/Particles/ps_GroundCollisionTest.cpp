// The ground-collision effector: the configured height kept through activation and saves, the manager's height for
// world space and the configured one for host space, bounces, kills and the collision event, and its node's reading
// and writing (two saves, the first node read, wrong-typed attributes).
#include "Engine/Particles/ps_Classes.h"

#include "Core/da/da_Parser.h"
#include "Core/str/StringUtil.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ground_collision_test {

using Ground = ps::OmniAlpha3Rotation2Ground;

struct Collision {
    u32 event_hash;
    u32 system_value;
};
std::vector<Collision>& collisions() {
    static std::vector<Collision> list;
    return list;
}
void record_collision(u32 event_hash, u32 system_value, const Vector3&) {
    collisions().push_back({event_hash, system_value});
}

struct GroundCollision : ::testing::Test {
    GroundCollision() {
        MaterialEnums::register_enums();
        ps_Render::register_enums();
        ps_Container::set_memory_size(ps_Container::DefaultMemorySize);
        ps__Effector_GroundCollision::add_listener(&record_collision);
        collisions().clear();
        ps_Render::set_ground_y(0.0f);
    }
    ~GroundCollision() override {
        ps__Effector_GroundCollision::remove_listener(&record_collision);
        ps_Render::set_ground_y(0.0f);
        ps_Container::shutdown_memory();
    }
    // The system configured from a "ground_collision_effector" body, its particles living long, in world or host
    // space, activated and started with the manager's ground at manager_y.
    void configure(Ground& s, const std::string& ground, bool host_space = false, f32 manager_y = 0.0f) {
        const auto tree = test::parse(std::string("particle_system { host_space = ") + (host_space ? "true" : "false") +
                                      " omni_emitter { particle_life_time { min = 9 max = 9 } } "
                                      "ground_collision_effector { " +
                                      ground + " } }");
        s.load_system_config(*tree);
        ps_Render::set_ground_y(manager_y);
        s.activate();
        s.start();
    }
    // One particle at height y falling with the velocity; a step of no time; its velocity, or null when it died.
    static const ps_Particle* step(Ground& s, f32 y, const Vector3& velocity) {
        s.container().kill_all();
        ps_Particle* p = s.container().append();
        EXPECT_NE(p, nullptr);
        if (!p)
            return nullptr;
        *p = ps_Particle{};
        p->alive = 1;
        p->age_rate = 1.0f;
        p->position = Vector3(0.0f, y, 0.0f);
        p->velocity = velocity;
        s.simulate(0.0f, false);
        return s.particle_count() ? &s.container()[0] : nullptr;
    }
    static const ps__Effector_GroundCollision& record(Ground& s) { return s.effector<ps_GroundCollision>().record; }

    test::LogSession log;
};

TEST_F(GroundCollision, TheConfiguredHeightIsKeptThroughActivationAndSaved) {
    Ground s;
    configure(s, "ground_y = 2.5", false, 7.0f);
    EXPECT_EQ(record(s).ground_y, 2.5f);
    EXPECT_EQ(record(s).world_ground_y, 7.0f);
    DataTree saved;
    s.save_config(saved);
    const DataTree::Attribute* a = saved.find_attribute("particle_system/ground_collision_effector/ground_y");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->get_number(), 2.5f);

    Ground back;
    back.load_config(saved);
    EXPECT_EQ(record(back).ground_y, 2.5f);
}

TEST_F(GroundCollision, WorldSpaceCollidesBelowTheManagersGroundAndHostSpaceBelowTheConfiguredOne) {
    struct Case {
        bool host_space;
        f32 y;
        bool collides;
    };
    const Case cases[] = {
        {false, 6.9f, true}, {false, 7.0f, false}, {false, 3.0f, true}, {false, 8.0f, false},
        {true, 2.4f, true},  {true, 2.5f, false},  {true, 5.0f, false}, {true, -1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host_space ? "host " : "world ") + std::to_string(c.y));
        Ground s;
        configure(s, "ground_y = 2.5", c.host_space, 7.0f);
        const ps_Particle* p = step(s, c.y, Vector3(1.0f, -2.0f, 0.5f));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->velocity.y, c.collides ? 2.0f : -2.0f);
        EXPECT_EQ(p->position.y, c.y);
    }
}

TEST_F(GroundCollision, BouncesKillsAndTheCollisionEvent) {
    Ground stop;
    configure(stop, "restitution = 0");
    const ps_Particle* p = step(stop, -1.0f, Vector3(2.0f, -3.0f, 4.0f));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->velocity.x, 0.0f);
    EXPECT_EQ(p->velocity.y, 0.0f);
    EXPECT_EQ(p->velocity.z, 0.0f);
    EXPECT_TRUE(collisions().empty()); // no event name, no event

    // The event names the system by its owner's UID.
    Ground kill;
    configure(kill, "kill_particle = true collision_event = \"splash\"");
    kill.set_owner_uid(77);
    EXPECT_EQ(step(kill, -0.5f, Vector3(0.0f, -1.0f, 0.0f)), nullptr);
    ASSERT_EQ(collisions().size(), 1u);
    EXPECT_EQ(collisions()[0].event_hash, StringUtil::hash("splash"));
    EXPECT_EQ(collisions()[0].system_value, 77u);

    // A name longer than 27 characters keeps 27; the event carries the hash of the whole name.
    const std::string name = "a_forty_character_collision_event_name_x";
    ASSERT_EQ(name.size(), 40u);
    Ground named;
    configure(named, "collision_event = \"" + name + "\"");
    EXPECT_EQ(std::string(record(named).collision_event.text()), name.substr(0, 27));
    collisions().clear();
    ASSERT_NE(step(named, -0.5f, Vector3(0.0f, -1.0f, 0.0f)), nullptr);
    ASSERT_EQ(collisions().size(), 1u);
    EXPECT_EQ(collisions()[0].event_hash, StringUtil::hash(name.c_str()));
    EXPECT_NE(collisions()[0].event_hash, StringUtil::hash(name.substr(0, 27).c_str()));
}

TEST_F(GroundCollision, TwoSavesAddTwoNodesAndALoadReadsTheFirst) {
    ps__Effector_GroundCollision g;
    g.restitution = 0.25f;
    DataTree tree;
    tree.create_root();
    ASSERT_GE(tree.add_node(0, "particle_system"), 0);
    g.save_config(tree);
    g.restitution = 0.75f;
    g.save_config(tree);
    Array<DataTree::Node*> nodes(MemoryManager::tmp_allocator());
    EXPECT_EQ(tree.get_node("/particle_system")->find_children("ground_collision_effector", nodes), 2u);

    ps__Effector_GroundCollision back;
    back.load_config(tree);
    EXPECT_EQ(back.restitution, 0.25f);
}

TEST_F(GroundCollision, AWrongTypedAttributeAssertsAndKeepsTheValue) {
    ps__Effector_GroundCollision g;
    g.ground_y = 1.5f;
    g.restitution = 0.5f;
    g.kill_particle = true;
    g.collision_event.assign("kept");
    const auto tree = test::parse("particle_system { ground_collision_effector { ground_y = \"high\" "
                                  "restitution = true kill_particle = 1 collision_event = 5 } }");
    test::AssertRecorder asserts;
    g.load_config(*tree);
    EXPECT_EQ(g.ground_y, 1.5f);
    EXPECT_EQ(g.restitution, 0.5f);
    EXPECT_TRUE(g.kill_particle);
    EXPECT_STREQ(g.collision_event.text(), "kept");
    EXPECT_EQ(asserts.count(), 4u);
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    EXPECT_TRUE(asserts.fired("_type == typeBool"));
    EXPECT_TRUE(asserts.fired("_type == typeString"));
}

} // namespace ground_collision_test
