// The actor class of the harness's kind "Probe" (or of any name given): its prototypes are base prototypes, one per
// subclass, read from the descriptor node; create makes a BoxProbe (a ProbeActor whose world box is its position
// plus and minus half_extent) at the transform, builds its visual representation from the prototype's "visual" when
// that has parts, and writes the subclass's initial variables into the store, as the kinds' set-up does. Every call of
// the class interface is recorded as a line ("add <subclass>", "reload <subclass>", "create <subclass>").
#pragma once

#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "WorldHarness.h"

#include <map>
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

} // namespace world_test
