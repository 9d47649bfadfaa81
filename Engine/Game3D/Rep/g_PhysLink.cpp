#include "Engine/Game3D/Rep/g_PhysLink.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Engine/Physics20/phys_Memory.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"

#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d.PhysLink";
constexpr int HingeUserType = 2;
constexpr u32 TableStep = 16;

// Made by the first use (static initialisation reaches it at the latest) with the default allocator; freed at
// exit.
Array<PhysLink::Entry>& table() {
    static Array<PhysLink::Entry> links(MemoryManager::default_allocator());
    return links;
}

// The index of the first entry naming the body, or npos.
u32 first_entry_of(const RigidBody* body) {
    const Array<PhysLink::Entry>& links = table();
    for (u32 i = 0; i < links.count(); ++i)
        if (links[i].a == body || links[i].b == body)
            return i;
    return Array<PhysLink::Entry>::npos;
}

void tell_released(RigidBody* body) {
    if (body && body->listener())
        body->listener()->link_released();
}

[[maybe_unused]] const bool s_table_made = (table(), true);

} // namespace

PhysLink* PhysLink::create_hinge(RigidBody* a, RigidBody* b, const Vector3& pivot_a, const Vector3& pivot_b,
                                 const Vector3& axis_a, const Vector3& axis_b) {
    if (!a || !b || !a->body() || !b->body() || a == b) {
        Log::error(Channel, "hinge needs two different rigid bodies, none made\n");
        return nullptr;
    }
    btDiscreteDynamicsWorld* world = PhysWorld::Instance()->collision_world();
    if (!world) {
        Log::error(Channel, "no physics world, hinge not made\n");
        return nullptr;
    }
    PhysMemory::install();
    btHingeConstraint* hinge =
        new btHingeConstraint(*a->body(), *b->body(), phys::to_library_point(pivot_a), phys::to_library_point(pivot_b),
                              phys::to_library_unscaled(axis_a), phys::to_library_unscaled(axis_b), false);
    PhysLink* link = hinge ? new PhysLink(hinge) : nullptr;
    const Entry entry{link, a, b};
    if (!link || table().insert_raw(table().count(), 1, &entry, TableStep) == Array<Entry>::npos) {
        Log::error(Channel, "no memory for a hinge link\n");
        delete link;
        delete hinge;
        return nullptr;
    }
    hinge->setUserConstraintType(HingeUserType);
    world->addConstraint(hinge, false);
    return link;
}

void PhysLink::set_limit(PhysLink* link, f32 low, f32 high, f32 softness, f32 bias, f32 relaxation) {
    if (link && link->_constraint)
        link->_constraint->setLimit(low, high, softness, bias, relaxation);
}

void PhysLink::unlink_body(RigidBody* body) {
    if (!body)
        return;
    Array<Entry>& links = table();
    for (u32 at = first_entry_of(body); at != Array<Entry>::npos; at = first_entry_of(body)) {
        const Entry entry = links[at];
        btHingeConstraint* hinge = entry.link ? entry.link->_constraint : nullptr;
        if (hinge) {
            if (btDiscreteDynamicsWorld* world = PhysWorld::Instance()->collision_world())
                world->removeConstraint(hinge);
            delete hinge;
        }
        delete entry.link;
        links.erase(&links[at]);
        tell_released(entry.a);
        tell_released(entry.b);
    }
}

u32 PhysLink::link_count() {
    return table().count();
}

PhysLink::Entry PhysLink::link_at(u32 i) {
    if (!ASSERT(i < table().count()))
        return Entry{nullptr, nullptr, nullptr};
    return table()[i];
}

} // namespace game3d
