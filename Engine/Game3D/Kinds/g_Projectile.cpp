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
#include "Engine/Physics20/phys_World_ray.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_SegmentBillboard.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <emmintrin.h>
#include <xmmintrin.h>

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

// A coordinate nearer than this to 0 is inside the world box on its axis whatever the rounding: above -9999, c + 10000
// rounds to at least 1, above 1e-6; below 9999, c - 10000 rounds to at most -1, below 1e-6.
constexpr f32 SurelyInside = Projectile::WorldExtent - 1.0f;

// The least float at or above the square of a range above 0 (infinity past the largest float); 0 for any other
// range. A squared distance below it is below the square itself, so its root, rounded, is at most the range: such
// a projectile is within its range without taking the root.
f32 within_range_bound(f32 range) {
    if (!(range > 0.0f))
        return 0.0f;
    // Exact: the product of two 24-bit significands fits a double's.
    const double square = double(range) * double(range);
    constexpr f32 Largest = std::numeric_limits<f32>::max();
    if (square > double(Largest))
        return std::numeric_limits<f32>::infinity();
    const f32 nearest = f32(square);
    return double(nearest) < square ? std::nextafter(nearest, std::numeric_limits<f32>::infinity()) : nearest;
}

// The three coordinates in the low lanes, 0 in the fourth.
[[gnu::always_inline]] inline __m128 lanes(const Vector3& v) {
    return _mm_movelh_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&v.x)), _mm_load_ss(&v.z));
}

// Whether the projectile at p is inside the box and within its range by the quick test above: every coordinate
// nearer to 0 than SurelyInside and the squared distance from the spawn point below the range's bound (a NaN
// fails). The squared distance is summed in the order of Vector3::length_sq.
[[gnu::always_inline]] inline bool surely_stays(const Vector3& p, const Vector3& spawn, f32 range_bound) {
    const __m128 at = lanes(p);
    const __m128 d = _mm_sub_ps(lanes(spawn), at);
    const __m128 d2 = _mm_mul_ps(d, d);
    const __m128 sum = _mm_add_ss(_mm_add_ss(d2, _mm_shuffle_ps(d2, d2, 1)), _mm_movehl_ps(d2, d2));
    const __m128 magnitude = _mm_and_ps(at, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const bool in_box = _mm_movemask_ps(_mm_cmplt_ps(magnitude, _mm_set1_ps(SurelyInside))) == 0xF;
    return in_box & (_mm_cvtss_f32(sum) < range_bound);
}

// update_all's full tests of one projectile: outside the box it is killed (true), past its range it joins the list.
[[gnu::noinline]] bool check_box_and_range(Projectile* projectile, Array<Actor*>& past_range) {
    const Vector3& p = projectile->current_world_position();
    const bool inside = p.x + Projectile::WorldExtent > Epsilon && p.x - Projectile::WorldExtent < Epsilon &&
                        p.y + Projectile::WorldExtent > Epsilon && p.y - Projectile::WorldExtent < Epsilon &&
                        p.z + Projectile::WorldExtent > Epsilon && p.z - Projectile::WorldExtent < Epsilon;
    if (!inside)
        Actor::kill(projectile);
    // The length's root reports "val > -Epsilon" for a negative square.
    if ((projectile->spawn_origin() - p).length() > projectile->effective_range())
        past_range.push_back(projectile);
    return !inside;
}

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
    if (PhysWorld::Instance()->ray_test_usertypes_inline(tail, head, CollisionUserType, ClipMeshUserType,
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
    // Projectiles of one prototype share their range: its bound is worked out again only when the range changes
    // from one projectile to the next (NaN, never equal, starts it).
    f32 range_seen = std::numeric_limits<f32>::quiet_NaN();
    f32 range_bound = 0.0f;
    // Entries leave only by compaction, so every index stays below the count. Only a kill runs hooks, which may
    // grow the list: its storage is read again after each one.
    Actor* const* entries = live.data();
    // The frame's own step has long since pushed an actor's lines out of the caches for a large list: the lines the
    // check reads are asked for ahead (a hint only): the class id's line some entries ahead, and of a projectile half
    // as far ahead, whose class id has arrived by then, the node's position and flags and its own first line, where
    // its spawn point and range are. Other actors cost the check one line.
    auto ask_class_id = [&](u32 i) __attribute__((always_inline)) {
        if (const Actor* ahead = entries[i])
            __builtin_prefetch(ahead->class_id_location());
    };
    auto ask_projectile = [&](u32 i) __attribute__((always_inline)) {
        const Actor* near = entries[i];
        if (near && near->class_id() == class_id) {
            const char* bytes = reinterpret_cast<const char*>(near);
            __builtin_prefetch(bytes);
            __builtin_prefetch(bytes + sizeof(Actor));
        }
    };
    auto check = [&](u32 i) __attribute__((always_inline)) {
        Actor* actor = entries[i];
        if (!actor || actor->class_id() != class_id)
            return;
        Projectile* projectile = static_cast<Projectile*>(actor);
        const Vector3& p = projectile->current_world_position();
        const f32 range = projectile->_effective_range;
        if (range != range_seen) {
            range_seen = range;
            range_bound = within_range_bound(range);
        }
        // Well inside the box and the range, a projectile stays, as the full tests would find.
        if (!surely_stays(p, projectile->_spawn_position, range_bound) && check_box_and_range(projectile, past_range))
            entries = live.data();
    };
    u32 i = 0;
    for (; i + 2 * PrefetchAhead < count; ++i) {
        ask_class_id(i + 2 * PrefetchAhead);
        ask_projectile(i + PrefetchAhead);
        check(i);
    }
    for (; i + PrefetchAhead < count; ++i) {
        ask_projectile(i + PrefetchAhead);
        check(i);
    }
    for (; i < count; ++i)
        check(i);
    for (Actor* actor : past_range)
        kill(actor);
}

} // namespace game3d
