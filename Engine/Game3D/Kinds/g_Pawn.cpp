#include "Engine/Game3D/Kinds/g_Pawn.h"

#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_RigidBody.h"

#include <cstring>
#include <new>

namespace game3d {

namespace {

class PawnClass : public Pawn::Class {
public:
    PawnClass() : Pawn::Class(Pawn::ClassName, Pawn::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const PawnPrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Pawn::Channel, "can't create Pawn of unknown sub-class \"%s\"\n", subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Pawn* pawn = new (std::nothrow) Pawn(&Pawn::ClassName, &subclass_name);
        if (!pawn) {
            Log::error(Pawn::Channel, "no memory for a Pawn of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        pawn->set_tag(prototype->tags.mask());
        pawn->set_offset_from_prototype(*prototype);
        pawn->build_visual_representation(prototype->visual);
        pawn->bind_rep_animations(*prototype);
        pawn->bind_generic_animations(*prototype);
        if (!StringUtil::is_empty(prototype->default_visual_skin.text()))
            pawn->select_skin_by_name(prototype->default_visual_skin.text());
        pawn->build_physics(prototype->physics);
        pawn->set_default_behaviour(prototype->default_behaviour.text());
        Actor::init_vars_from_prototype(pawn);
        pawn->set_world_matrix(world ? *world : Matrix4(), false);
        return pawn;
    }
};

} // namespace

const ShortName Pawn::ClassName("Pawn");

Pawn::Pawn(const ShortName* class_name, const ShortName* subclass_name) : Actor(class_name, subclass_name) {}

Pawn::~Pawn() {
    destroy_physics();
}

void Pawn::build_physics(const PhysicalRepresentation::Descriptor& descriptor) {
    destroy_physics();
    PhysicalRepresentation* physical = new (std::nothrow) PhysicalRepresentation();
    if (!physical) {
        Log::error(Channel, "no memory for the physical representation of {%u}\n", uid());
        return;
    }
    set_physical_representation(physical);
    if (physical->build(descriptor, CollisionUserType, static_cast<Actor*>(this)))
        physical->set_step_hook(this);
}

void Pawn::destroy_physics() {
    PhysicalRepresentation* physical = physical_representation();
    if (!physical)
        return;
    set_physical_representation(nullptr);
    physical->clear();
    delete physical;
}

void Pawn::on_spawned(const char* behaviour_name) {
    Actor::on_spawned(behaviour_name);
    start_scripted_behaviour(behaviour_name);
}

void Pawn::on_killed() {
    if (PhysicalRepresentation* physical = physical_representation())
        physical->remove_bodies();
}

void Pawn::release() {
    destroy_physics();
    release_children();
    Actor::release();
}

void Pawn::place_at(f32 x, f32 y, f32 z) {
    PhysicalRepresentation* physical = physical_representation();
    if (!physical || physical->part_count() == 0)
        return;
    Matrix4 body;
    physical->part_matrix(0, body);
    const Vector3 at = Vector3(x, y, z) - body.transform_vector(pivot());
    physical->set_part_position(0, at.x, at.y, at.z);
}

void Pawn::place(const Matrix4& world) {
    PhysicalRepresentation* physical = physical_representation();
    if (!physical)
        return;
    Matrix4 body = world;
    body.set_column(3, world.transform_point(-pivot()));
    physical->set_part_matrix(0, body);
}

void Pawn::pre_step(u32 part_index, RigidBody* body) {
    if (part_index != 0 || !body)
        return;
    waypoint_control().apply(*body);
}

void Pawn::post_step(u32 part_index, RigidBody* body, f32 dt) {
    (void)dt;
    if (part_index != 0 || !body || parent_actor())
        return;
    Matrix4 m;
    body->matrix(m);
    m.set_column(3, m.transform_point(pivot()));
    set_local_xform(m);
    set_linear_velocity(body->linear_velocity());
}

Pawn::Class& Pawn::actor_class() {
    static PawnClass object;
    return object;
}

void Pawn::initialize_module() {
    Actor::register_class(&actor_class());
}

void Pawn::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

} // namespace game3d
