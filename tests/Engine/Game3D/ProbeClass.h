// The actor class of the harness's kind "Probe" (or of any name given): its prototypes are base prototypes, one per
// subclass, read from the descriptor node; create makes a BoxProbe (a ProbeActor whose world box is its position
// plus and minus half_extent) at the transform, builds its visual representation from the prototype's "visual" when
// that has parts, and writes the subclass's initial variables into the store, as the kinds' set-up does. Every call of
// the class interface is recorded as a line ("add <subclass>", "reload <subclass>", "create <subclass>"). The class
// "BodyProbe" makes BodyProbes, Probes on a Bullet body.
#pragma once

#include "Core/da/da_AttributeTable.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "ConfigTestSupport.h"
#include "WorldHarness.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace world_test {

class BoxProbe : public ProbeActor {
public:
    BoxProbe(const ShortName* class_name, const ShortName* subclass_name, const Vector3& half)
        : ProbeActor(class_name, subclass_name), half_extent(half) {}
    void aabb(AABB& out) override {
        const Vector3 p = world_position();
        out.min_pt = Vector3(p.x - half_extent.x, p.y - half_extent.y, p.z - half_extent.z);
        out.max_pt = Vector3(p.x + half_extent.x, p.y + half_extent.y, p.z + half_extent.z);
    }
    Vector3 half_extent;
};

class ProbeClass : public game3d::ActorClass {
public:
    explicit ProbeClass(const char* name = "Probe") : _name(name) {}

    const ShortName* class_name() const override { return &_name; }
    bool add_prototype(const char* subclass, const DataTree::Node* node) override {
        calls.push_back(std::string("add ") + subclass);
        return read(subclass, node);
    }
    bool reload_prototype(const char* subclass, const DataTree::Node* node) override {
        calls.push_back(std::string("reload ") + subclass);
        return read(subclass, node);
    }
    game3d::Actor* create(const char* subclass, const Matrix4* world) override {
        calls.push_back(std::string("create ") + (subclass ? subclass : "(null)"));
        last_world = *world;
        if (refuse_create)
            return nullptr;
        const ShortName subclass_name(subclass);
        BoxProbe* actor = new BoxProbe(&_name, &subclass_name, half_extent);
        actor->set_world_matrix(*world, false);
        const auto it = prototypes.find(subclass ? subclass : "");
        if (it != prototypes.end() && it->second.visual.part.count())
            actor->build_visual_representation(it->second.visual);
        game3d::Actor::init_vars_from_prototype(actor);
        return actor;
    }
    u32 prototype_tags(const char* subclass) override {
        const auto it = prototypes.find(subclass ? subclass : "");
        return it != prototypes.end() ? it->second.tags.mask() : 0;
    }

    std::vector<std::string> calls;
    std::map<std::string, game3d::BasePrototype> prototypes;
    Matrix4 last_world;
    Vector3 half_extent{0, 0, 0};
    // add_prototype and reload_prototype answer false when set.
    bool refuse_prototypes = false;
    bool refuse_create = false;

private:
    bool read(const char* subclass, const DataTree::Node* node) {
        if (refuse_prototypes)
            return false;
        game3d::BasePrototype& prototype = prototypes[subclass];
        game3d::BasePrototype::reset(prototype);
        return game3d::BasePrototype::load(node, prototype);
    }

    ShortName _name;
};

// The kind "BodyProbe": a Probe on one box body without gravity (physics part 0, the actors' collision user type) at
// its position, of mass 1 (dynamic) or, for the subclass "static", 0; placing the actor moves the body along.
class BodyProbe : public ProbeActor {
public:
    BodyProbe(const ShortName* class_name, const ShortName* subclass_name, const Vector3& p)
        : ProbeActor(class_name, subclass_name) {
        set_physical_representation(&rep);
        game3d::PhysicalRepresentation::Descriptor d;
        d.set_defaults();
        const bool stays = subclass_name && std::string(subclass_name->text()) == "static";
        std::unique_ptr<DataTree> tree =
            test::parse(std::string("physics {\npart { collision { shape { type = \"Box\" } } rigid_body { mass = ") +
                        (stays ? "0" : "1") + " gravity = 0 } }\n}\n");
        EXPECT_TRUE(tree);
        EXPECT_TRUE(game3d::PhysicalRepresentation::Descriptor::attribute_table().load(tree->get_node("/physics"), &d));
        EXPECT_TRUE(rep.build(d, Actor::CollisionUserType, this));
        set_position(p.x, p.y, p.z);
    }
    ~BodyProbe() override { rep.clear(); }
    // Whether the library's world holds part 0's body.
    bool body_in_world() const { return rep.part_rigid_body(0)->body()->getBroadphaseHandle() != nullptr; }

    void place_at(f32 x, f32 y, f32 z) override {
        ProbeActor::place_at(x, y, z);
        rep.set_part_position(0, x, y, z);
    }
    void place(const Matrix4& world) override {
        ProbeActor::place(world);
        rep.set_part_matrix(0, world);
    }

    game3d::PhysicalRepresentation rep;
};

class BodyProbeClass : public ProbeClass {
public:
    BodyProbeClass() : ProbeClass("BodyProbe") {}
    game3d::Actor* create(const char* subclass, const Matrix4* world) override {
        const ShortName subclass_name(subclass);
        return new BodyProbe(class_name(), &subclass_name, world->translation());
    }
};

} // namespace world_test
