// What the missile and area-damage tests share: the kind harness with those kinds' tables emptied and the actor
// tags "loot", "heavy" and "enemy", still box pawns as overlapped or touched actors, a flat clip mesh at a height,
// and the world events of one name from the harness's listener.
#pragma once

#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_AreaDamage.h"
#include "Engine/Game3D/Kinds/g_Missile.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "tools/clipmesh2_writer.h"

#include "DecalTestSupport.h"
#include "KindTestSupport.h"

#include <string>
#include <vector>

namespace missile_test {

using Lines = std::vector<std::string>;

inline Matrix4 moved_to(const Vector3& at) {
    Matrix4 m;
    m.set_column(3, at);
    return m;
}

inline void expect_near(const Vector3& actual, const Vector3& expected, f32 tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class MissileHarness : public kind_test::KindHarness {
protected:
    void SetUp() override {
        KindHarness::SetUp();
        game3d::Missile::actor_class().prototypes().clear();
        game3d::AreaDamage::actor_class().prototypes().clear();
        const auto tags =
            test::parse("tag-list { tag { name = \"loot\" } tag { name = \"heavy\" } tag { name = \"enemy\" } }");
        game3d::Actor::register_tags(tags->get_node("/tag-list"));
        // Collision groups of their own for the missiles, the boxes and the level (so that the level's rays see
        // neither), and the missile's event names for the listener's lines.
        for (const char* group : {"missile", "target", "Level"})
            if (!TagSet::is_tag_registered("CollisionGroup", group))
                TagSet::register_tag("CollisionGroup", group);
        for (const char* name : {"MissileHitObject", "MissileHitWorld"})
            game3d::EventRegistry::world().register_event(name);
        // Still boxes of half extent 0.5 as the actors that are touched or overlapped; "twin" has two of them (its
        // second part, which the pawn does not move, stays at the world origin).
        ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "box" tags = "enemy" physics { part {
            collision { group = "target" shape { type = "Box" } } rigid_body { gravity = 0 type = bodyKinematic } } } })"));
        ASSERT_TRUE(describe(R"(actor { class = "Pawn" subclass = "twin" physics {
            part { collision { shape { type = "Box" } } rigid_body { gravity = 0 type = bodyKinematic } }
            part { collision { shape { type = "Box" } } rigid_body { gravity = 0 type = bodyKinematic } }
            } })"));
        log.clear();
    }
    void TearDown() override {
        game3d::Actor::kill_all();
        step();
        if (PhysWorld::Instance()->clipmesh())
            PhysWorld::Instance()->release_clipmesh();
        KindHarness::TearDown();
    }

    game3d::Actor* box(const Vector3& at) { return spawn("Pawn", "box", moved_to(at)); }

    // A flat square clip mesh of 400 m at height y ("level" in the group "Level", user type 20).
    void flat_level(f32 y) {
        decal_test::LevelObj obj;
        obj.quad({-200, y, -200}, {-200, y, 200}, {200, y, 200}, {200, y, -200});
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(
            tp25::clipmesh2_payload("ClipMesh2 { mesh = \"level.obj\" material { name = \"ground\" tags = \"0\" } }",
                                    obj.text.str(), payload, error))
            << error;
        tp25::Package package;
        package.add("ClipMesh2", "level", 1, payload);
        ASSERT_TRUE(load_package("flat-level", package));
        ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("level", "Level", 20));
    }

    // The harness's event lines of the event name (their frame number and the event's name first).
    Lines events(const std::string& name) const {
        Lines out;
        for (const std::string& line : listener.lines) {
            const size_t space = line.find(' ');
            if (line.compare(space + 1, name.size() + 1, name + " ") == 0 || line.substr(space + 1) == name)
                out.push_back(line);
        }
        return out;
    }
};

} // namespace missile_test
