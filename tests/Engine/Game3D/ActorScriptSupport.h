// What the tests of the script class "Actor" share: the world harness with the actor classes "Probe" and "BodyProbe"
// of ProbeClass.h, the tag names "enemy" and "door", the level clip mesh of DecalTestSupport.h on demand, and readers
// of script results.
#pragma once

#include "DecalTestSupport.h"
#include "ProbeClass.h"

#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Physics20/phys_World.h"

#include <memory>
#include <string>
#include <vector>

namespace world_test {

class ActorScript : public WorldHarness {
protected:
    using Lines = std::vector<std::string>;

    void SetUp() override {
        WorldHarness::SetUp();
        game3d::Actor::register_class(&probe);
        game3d::Actor::register_class(&bodies);
        TagSet::register_tag(game3d::Actor::TagTypeName, "enemy");
        TagSet::register_tag(game3d::Actor::TagTypeName, "door");
        log.clear();
    }
    void TearDown() override {
        game3d::Actor::kill_all();
        game3d::ActorList::update_list();
        game3d::Actor::unregister_class(&probe);
        game3d::Actor::unregister_class(&bodies);
        PhysWorld::Instance()->release_clipmesh();
        WorldHarness::TearDown();
    }
    game3d::Actor* spawn(f32 x, f32 y, f32 z, const char* label = nullptr, const char* cls = "Probe",
                         const char* subclass = "plain") {
        game3d::Actor* actor = game3d::Actor::spawn_at(cls, subclass, x, y, z, label);
        EXPECT_NE(actor, nullptr) << (log.lines().empty() ? "" : log.lines().back());
        return actor;
    }
    BodyProbe* spawn_body(f32 x, f32 y, f32 z, const char* subclass = "plain") {
        return static_cast<BodyProbe*>(spawn(x, y, z, nullptr, "BodyProbe", subclass));
    }
    static std::string uid(const game3d::Actor* actor) { return std::to_string(actor->uid()); }
    // A UID list as "n: k0 k1 ...", read through its "count" and the keys from 0; "+extra" when key n is set.
    std::string list(const std::string& call) {
        return lua("local t = " + call +
                   " local s = t.count .. ':' for i = 0, t.count - 1 do s = s .. ' ' .. t[i] end"
                   " if t[t.count] ~= nil then s = s .. ' +extra' end return s");
    }
    // A vector result as "x,y,z".
    std::string vector(const std::string& call) {
        return lua("local p = " + call + " return p.x .. ',' .. p.y .. ',' .. p.z");
    }
    static u32 mask(const char* names) { return game3d::Actor::tag_mask(names); }
    // The warnings and errors logged, of every channel.
    Lines problems() {
        Lines out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The collision groups "A", "B" and "Level" (bits 1, 2 and 4; the bodies' default group is 1), and the level of
    // DecalTestSupport.h as the physics world's clip mesh in the group "Level" with the user type 20 (released by
    // TearDown).
    void assign_level() {
        const auto groups = test::parse("PhysWorld { collision-group-list { group { name = \"A\" } "
                                        "group { name = \"B\" } group { name = \"Level\" } } }");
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
        ASSERT_TRUE(PhysWorld::Instance()->assign_clipmesh("level", "Level", 20));
    }

    ProbeClass probe;
    BodyProbeClass bodies;
};

} // namespace world_test
