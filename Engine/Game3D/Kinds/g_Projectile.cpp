#include "Engine/Game3D/Kinds/g_Projectile.h"

#include "Core/ct/Array.h"
#include "Core/math/Math.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_SegmentBillboard.h"

#include <cstring>
#include <new>

namespace game3d {

namespace {

constexpr f32 Epsilon = Mathf::Epsilon;

// The projectile's number variables, in the order the module registers them.
enum Var : u32 { varSpeed, varEnergy, varHitX, varHitY, varHitZ, varHitNx, varHitNy, varHitNz, varCount };
constexpr const char* VarNames[varCount] = {"speed", "energy", "hit.x", "hit.y", "hit.z", "hit.nx", "hit.ny", "hit.nz"};

// Their hashes, as the store hashes names.
const u32 VarHashes[varCount] = {SharedData::name_hash(VarNames[varSpeed]), SharedData::name_hash(VarNames[varEnergy]),
                                 SharedData::name_hash(VarNames[varHitX]),  SharedData::name_hash(VarNames[varHitY]),
                                 SharedData::name_hash(VarNames[varHitZ]),  SharedData::name_hash(VarNames[varHitNx]),
                                 SharedData::name_hash(VarNames[varHitNy]), SharedData::name_hash(VarNames[varHitNz])};

const u32 PrjKey = StringUtil::hash("prj");
const u32 ActorKey = StringUtil::hash("actor");
const u32 PosKey = StringUtil::hash("pos");
const u32 NormalKey = StringUtil::hash("normal");
const u32 FaceKey = StringUtil::hash("face");

// How many live-list entries ahead update_all asks for the lines it reads.
constexpr u32 PrefetchAhead = 8;

// update_all's projectiles past their range.
Array<Actor*>& scratch_past_range() {
    static Array<Actor*> list;
    return list;
}

} // namespace

class ProjectileClass : public Projectile::Class {
public:
    ProjectileClass() : Projectile::Class(Projectile::ClassName, Projectile::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const ProjectilePrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Projectile::Channel, "can't create Projectile of unknown sub-class \"%s\"\n",
                       subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Projectile* projectile = new (std::nothrow) Projectile(&Projectile::ClassName, &subclass_name);
        if (!projectile) {
            Log::error(Projectile::Channel, "no memory for a Projectile of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        projectile->set_tag(prototype->tags.mask());
        projectile->build_visual_representation(prototype->visual);
        projectile->_effective_range = prototype->effective_range;
        projectile->_flags = prototype->fade_by_range ? Projectile::flagFadeByRange : 0;
        projectile->_fadein_duration = prototype->fadein_duration;
        projectile->_length = prototype->collision.length;
        projectile->_collision_mask = prototype->collision.mask.mask();
        projectile->_object_event = prototype->collision.object_event.hash();
        projectile->_world_event = prototype->collision.world_event.hash();
        Actor::init_vars_from_prototype(projectile);
        projectile->set_world_matrix(world ? *world : Matrix4(), false);
        return projectile;
    }
};

const ShortName Projectile::ClassName("Projectile");

Projectile::Projectile(const ShortName* class_name, const ShortName* subclass_name)
    : Actor(class_name, subclass_name) {}

const Vector3& Projectile::flight_axis(const Matrix4& world) {
    // The rotation part row by row, compared as it is stored (bit for bit).
    const bool same = (_flags & flagAxisKnown) && std::memcmp(&world.m[0], &_axis_rotation[0], 3 * sizeof(f32)) == 0 &&
                      std::memcmp(&world.m[4], &_axis_rotation[3], 3 * sizeof(f32)) == 0 &&
                      std::memcmp(&world.m[8], &_axis_rotation[6], 3 * sizeof(f32)) == 0;
    return same ? _axis : new_flight_axis(world);
}

const Vector3& Projectile::new_flight_axis(const Matrix4& world) {
    for (u32 r = 0; r < 3; ++r)
        std::memcpy(&_axis_rotation[3 * r], &world.m[4 * r], 3 * sizeof(f32));
    const Matrix3& o = world_orientation();
    _axis = Vector3(o.m[2], o.m[5], o.m[8]);
    _flags |= flagAxisKnown;
    return _axis;
}

f32 Projectile::speed(const SharedData& store) {
    return store.number_var_at(uid(), VarHashes[varSpeed], _speed_slot);
}

f32 Projectile::flight_speed(const SharedData& store) {
    const f32 read = speed(store);
    u32 read_bits, seen_bits;
    std::memcpy(&read_bits, &read, sizeof(f32));
    std::memcpy(&seen_bits, &_speed_seen, sizeof(f32));
    if (__builtin_expect(read_bits != seen_bits, 0))
        return new_flight_speed(read);
    // The remembered value, which the compiler must not replace by the read it equals: the step would then wait for
    // the read again.
    f32 seen = _speed_seen;
    asm("" : "+x"(seen));
    return seen;
}

f32 Projectile::new_flight_speed(f32 read) {
    _speed_seen = read;
    return read;
}

Vector3 Projectile::flight_velocity() {
    // The rotation applied to (0, 0, s): s times its third column.
    return flight_axis(world_xform()) * speed(SharedData::actors());
}

void Projectile::set_own_number_var(u32 hash, f32 value) {
    SharedData::actors().set_number_var(uid(), hash, value);
}

void Projectile::center(BoundingSphere& out) {
    out = BoundingSphere(world_position(), _length);
}

void Projectile::aabb(AABB& out) {
    const Vector3 d = flight_velocity().safe_normalized() * (_length * 0.5f);
    const Vector3 p = world_position();
    const Vector3 ends[2] = {p - d, p + d};
    AABB::from_points(ends, 2, sizeof(Vector3), &out);
}

bool Projectile::select_skin_by_name(const char* name) {
    return name && std::strcmp(name, "base") == 0;
}

void Projectile::on_spawned(const char* behaviour_name) {
    (void)behaviour_name;
    _spawn_position = world_xform().translation();
    _age = 0.0f;
}

void Projectile::release() {
    release_children();
    Actor::release();
}

void Projectile::update(f32 dt_ms) {
    Actor::update(dt_ms);
    // The base step may have taken it out of play (a behaviour's kill): then it neither moves nor tests.
    if (!enabled())
        return;
    const f32 h = dt_ms * 0.001f;
    // The world transform read once; the move below replaces it.
    const Matrix4& m = world_xform();
    SharedData& store = SharedData::actors();
    const Vector3& axis = flight_axis(m);
    const f32 s = flight_speed(store);
    const Vector3 v = axis * s;
    Matrix4 t;
    t.set_column(3, v * h);
    Matrix4 moved;
    Matrix4::multiply(&moved, t, m);
    // v made unit length: the axis is, so that is the axis turned by the sign of s; at most 1e-6 long, v itself.
    const Vector3 d = s > Epsilon ? axis : s < -Epsilon ? -axis : v;
    const f32 half = _length * 0.5f;
    const Vector3 tail = m.translation() - d * half;
    // set_world_matrix(moved, false), the world transform and position taken from moved at once: both are read next.
    set_local_xform_and_world(moved);
    place(moved);
    set_linear_velocity(v);
    const Vector3 position = world_position();
    const Vector3 head = position + d * half;

    f32 energy = 1.0f;
    if (fades_by_range()) {
        // A range at or below 1e-6 has nothing to fade over: no energy is left.
        if (_effective_range > Epsilon) {
            const f32 r = (position - _spawn_position).length();
            energy = 1.0f - Mathf::clamp(r, 0.0f, _effective_range) / _effective_range;
        } else {
            energy = 0.0f;
        }
    }
    store.set_number_var_at(uid(), VarHashes[varEnergy], energy, _energy_slot);
    _age += h;

    RayHit found;
    if (PhysWorld::Instance()->ray_test_usertypes(tail, head, CollisionUserType, ClipMeshUserType,
                                                  i32(_collision_mask & 0xFFFFu), found)) {
        hit(tail, head, found);
        return;
    }
    if (fades_by_range() && visual_representation())
        fade_parts(_fadein_duration > _age ? (_age / _fadein_duration) * (_age / _fadein_duration) : energy);
}

void Projectile::hit(const Vector3& tail, const Vector3& head, const RayHit& found) {
    const Vector3 point = tail + (head - tail).safe_normalized() * found.distance;
    const Vector3& n = found.normal;
    const u32* vars = VarHashes;
    set_own_number_var(vars[varHitX], point.x);
    set_own_number_var(vars[varHitY], point.y);
    set_own_number_var(vars[varHitZ], point.z);
    set_own_number_var(vars[varHitNx], n.x);
    set_own_number_var(vars[varHitNy], n.y);
    set_own_number_var(vars[varHitNz], n.z);
    const CollisionObject* object = found.object;
    const ClipMesh* clip_mesh = PhysWorld::Instance()->clipmesh();
    if (object && object->usertype() == CollisionUserType) {
        Event event;
        event.id = _object_event;
        event.set_actor(PrjKey, "prj", this);
        event.set_actor(ActorKey, "actor", static_cast<Actor*>(object->owner()));
        event.set_vector3f(PosKey, "pos", point.x, point.y, point.z);
        event.set_vector3f(NormalKey, "normal", n.x, n.y, n.z);
        World::Instance()->dispatch_event(event);
    } else if (object && clip_mesh && (u32(object->group()) & clip_mesh->collision_group()) != 0) {
        Event event;
        event.id = _world_event;
        event.set_actor(PrjKey, "prj", this);
        event.set_vector3f(PosKey, "pos", point.x, point.y, point.z);
        event.set_vector3f(NormalKey, "normal", n.x, n.y, n.z);
        event.set_int(FaceKey, "face", found.triangle_index);
        World::Instance()->dispatch_event(event);
    }
    kill(this);
}

void Projectile::fade_parts(f32 opacity) {
    const VisualRepresentation* visual = visual_representation();
    for (u32 i = 0; i < visual->part_count(); ++i) {
        const VisualRepresentation::Part* part = visual->part(i);
        if (!part->object)
            continue;
        switch (part->type) {
        case VisualRepresentation::partBillboard:
            static_cast<DynamicBillboard*>(part->object)->set_opacity(opacity);
            break;
        case VisualRepresentation::partSegmentBillboard:
            static_cast<SegmentBillboard*>(part->object)->set_opacity(opacity);
            break;
        case VisualRepresentation::partParticleSystem:
            static_cast<vfx::ParticleSystem*>(part->object)->set_opacity(opacity);
            break;
        default:
            break;
        }
    }
}

void Projectile::draw(RenderDX9& device, u32 pass) {
    (void)device;
    if (pass != 2)
        return;
    const Vector3 d = flight_velocity().safe_normalized() * (_length * 0.5f);
    const Vector3 p = world_position();
    DbgDraw::arrow(p - d, p + d, 0xFFFFFFFFu);
}

Projectile::Class& Projectile::actor_class() {
    static ProjectileClass object;
    return object;
}

void Projectile::initialize_module() {
    Actor::register_class(&actor_class());
    SharedData& store = SharedData::actors();
    for (const char* name : VarNames)
        store.register_number_var(name);
}

void Projectile::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

void Projectile::update_all() {
    const u32 class_id = ClassName.hash();
    // Every projectile outside the box dies first, then every one past its range, in list order; a kill moves
    // nothing, so both answers come from one look at each projectile. The live list is walked in place: a kill
    // only clears its entry (and a killed one has nothing left to check), and actors its hooks add come after
    // the entries counted here.
    Array<Actor*>& past_range = scratch_past_range();
    past_range.clear();
    Array<Actor*>& live = ActorList::live();
    const u32 count = live.count();
    // Entries leave only by compaction, so every index stays below the count. Only a kill runs hooks, which may
    // grow the list: its storage is read again after each one.
    Actor* const* entries = live.data();
    for (u32 i = 0; i < count; ++i) {
        // The frame's own step has long since pushed an actor's lines out of the caches for a large list: the lines
        // this check reads are asked for ahead (a hint only): the class id's line some entries ahead, and of a
        // projectile half as far ahead, whose class id has arrived by then, the node's position and flags and its
        // own first line, where its spawn point and range are. Other actors cost the check one line.
        if (i + 2 * PrefetchAhead < count) {
            if (const Actor* ahead = entries[i + 2 * PrefetchAhead])
                __builtin_prefetch(ahead->class_id_location());
        }
        if (i + PrefetchAhead < count) {
            const Actor* near = entries[i + PrefetchAhead];
            if (near && near->class_id() == class_id) {
                const char* bytes = reinterpret_cast<const char*>(near);
                __builtin_prefetch(bytes);
                __builtin_prefetch(bytes + sizeof(Actor));
            }
        }
        Actor* actor = entries[i];
        if (!actor || actor->class_id() != class_id)
            continue;
        Projectile* projectile = static_cast<Projectile*>(actor);
        const Vector3& p = projectile->current_world_position();
        const bool inside = p.x + WorldExtent > Epsilon && p.x - WorldExtent < Epsilon && p.y + WorldExtent > Epsilon &&
                            p.y - WorldExtent < Epsilon && p.z + WorldExtent > Epsilon && p.z - WorldExtent < Epsilon;
        if (!inside) {
            kill(actor);
            entries = live.data();
        }
        // The length's root reports "val > -Epsilon" for a negative square.
        if ((projectile->_spawn_position - p).length() > projectile->_effective_range)
            past_range.push_back(actor);
    }
    for (Actor* actor : past_range)
        kill(actor);
}

} // namespace game3d
