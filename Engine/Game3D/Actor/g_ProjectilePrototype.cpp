#include "Engine/Game3D/Actor/g_ProjectilePrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

using P = ProjectilePrototype;
using C = P::Collision;

constexpr const char* GroupType = "CollisionGroup";

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The prototype's table first: the unnamed collision member is known by the collision table's name, asked at each
// use.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Projectile.Prototype", &create_derived_prototype<P>};
    AttributeTable collision{"collision", "collision", &create_reflected_object<C>};

    Tables() {
        prototype.add_float("effective_range", offsetof(P, effective_range), 1000.0f);
        prototype.add_bool("fade_by_range", offsetof(P, fade_by_range), 0);
        prototype.add_float("fadein_duration", offsetof(P, fadein_duration), 0.01f);
        prototype.add_struct(offsetof(P, collision), &collision);
        prototype.finish();

        collision.add_tag_set("mask", offsetof(C, mask), GroupType, "*");
        collision.add_float("length", offsetof(C, length), 1.0f);
        collision.add_name("object_event", offsetof(C, object_event), "");
        collision.add_name("world_event", offsetof(C, world_event), "");
        collision.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

ProjectilePrototype::~ProjectilePrototype() {
    Serializable::release(&effective_range);
}

const AttributeTable& ProjectilePrototype::attribute_table() {
    return tables().prototype;
}

const AttributeTable& ProjectilePrototype::Collision::attribute_table() {
    return tables().collision;
}

Serializable* ProjectilePrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &effective_range, tables().prototype);
}

void ProjectilePrototype::reset(ProjectilePrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.effective_range = 1000.0f;
    prototype.fade_by_range = false;
    prototype.fadein_duration = 0.01f;
    Collision& c = prototype.collision;
    c.mask.set_type(StringUtil::hash(GroupType));
    c.mask.assign("*");
    c.length = 1.0f;
    c.object_event.assign("");
    c.world_event.assign("");
}

} // namespace game3d
