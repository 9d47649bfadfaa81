#include "Engine/Game3D/Actor/g_MissilePrototype.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstddef>

namespace game3d {

namespace {

using P = MissilePrototype;
using L = P::LockOn;
using C = P::Contact;

constexpr const char* GroupType = "CollisionGroup";

// The own members' places are taken past the base part.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// The tables from the outer record in: lock_on and contact are unnamed, known by their tables' names, asked at each
// use; physics is named.
struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Missile.Prototype", &create_derived_prototype<P>};
    AttributeTable lock_on{"lock_on", "lock_on", &create_reflected_object<L>};
    AttributeTable contact{"contact", "contact", &create_reflected_object<C>};

    Tables() {
        prototype.add_struct(offsetof(P, physics), &PhysicalRepresentation::Descriptor::attribute_table(), "physics");
        prototype.add_struct(offsetof(P, lock_on), &lock_on);
        prototype.add_struct(offsetof(P, contact), &contact);
        prototype.finish();

        lock_on.add_bool("enabled", offsetof(L, enabled), 0);
        lock_on.add_tag_set("target_cd_mask", offsetof(L, target_cd_mask), GroupType, "*");
        lock_on.add_string("target_tag", offsetof(L, target_tag), "");
        lock_on.finish();

        contact.add_bool("die_on_contact", offsetof(C, die_on_contact), 1);
        contact.add_bool("response_enabled", offsetof(C, response_enabled), 1);
        contact.add_name("object_event", offsetof(C, object_event), "MissileHitObject");
        contact.add_name("world_event", offsetof(C, world_event), "MissileHitWorld");
        contact.finish();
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

MissilePrototype::~MissilePrototype() {
    Serializable::release(&physics);
}

const AttributeTable& MissilePrototype::attribute_table() {
    return tables().prototype;
}
const AttributeTable& MissilePrototype::LockOn::attribute_table() {
    return tables().lock_on;
}
const AttributeTable& MissilePrototype::Contact::attribute_table() {
    return tables().contact;
}

Serializable* MissilePrototype::view() {
    return DerivedPrototypeInterface::get_or_create(*this, &physics, tables().prototype);
}

void MissilePrototype::reset(MissilePrototype& prototype) {
    BasePrototype::reset(prototype);
    prototype.physics.set_defaults();
    LockOn& l = prototype.lock_on;
    l.enabled = false;
    l.target_cd_mask.set_type(StringUtil::hash(GroupType));
    l.target_cd_mask.assign("*");
    l.target_tag.assign("");
    Contact& c = prototype.contact;
    c.die_on_contact = true;
    c.response_enabled = true;
    c.object_event.assign("MissileHitObject");
    c.world_event.assign("MissileHitWorld");
}

} // namespace game3d
