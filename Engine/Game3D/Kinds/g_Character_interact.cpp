// The character's collision parts, the interaction pass between characters (anti-collision and hits), the part
// overlap test and the ground and wall events of the step.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/PointGrid.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Physics20/phys_CollisionDetection.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MultiMesh.h"

#include <cmath>
#include <cstring>

namespace game3d {

namespace {

using A = cfg_CharacterAction;
constexpr f32 Eps = 0.000001f;
constexpr u32 PartBox = 1; // "Character.CollisionPartType"; every other value is a Sphere
// The samples of a step are 1 ms apart; a step longer than this many samples takes no more.
constexpr u32 MaxSamples = 65536;

Vector3 normalised(const Vector3& v) {
    const f32 length = v.length();
    return length > Eps ? v * (1.0f / length) : v;
}

Quaternion normalised(const Quaternion& q) {
    const f32 length = q.length();
    return length > Eps ? Quaternion(q.x / length, q.y / length, q.z / length, q.w / length) : q;
}

Quaternion rotation_of(const Matrix4& m) {
    Matrix4 r = m;
    r.normalized_axes();
    Quaternion q;
    Quaternion::from_matrix(&r, &q);
    return q;
}

// The process-wide arrays of the pass, grown on first use and reused every frame.
struct PassArrays {
    Array<Character::PhaseEntry> entries;
    Array<Character::Contact> contacts;
    Array<u32> entry_of_contact;
    Character* live[Character::MaxLive];
    u32 live_count = 0;
    // The anti-collision's pair search: the positions of the live characters and the candidates of one.
    Vector3 positions[Character::MaxLive];
    PointGrid grid;
    Array<u32> candidates;
};

// Below this many characters the anti-collision walks every pair; above it, the pairs close enough on the ground
// plane to be able to overlap, from a grid, in the same order.
constexpr u32 PairSearchThreshold = 24;

PassArrays& pass_arrays() {
    static PassArrays arrays;
    return arrays;
}

// One part's pose moving from its previous to its current transform in n equal increments.
struct Sweep {
    Vector3 position;
    Vector3 step;
    Quaternion rotation;
    Quaternion rotation_step;

    Sweep(const Matrix4& from, const Matrix4& to, u32 n) {
        position = from.translation();
        step = (to.translation() - position) * (1.0f / f32(n));
        rotation = rotation_of(from);
        const Quaternion q = rotation_of(to);
        const f32 k = 1.0f / f32(n);
        rotation_step =
            Quaternion((q.x - rotation.x) * k, (q.y - rotation.y) * k, (q.z - rotation.z) * k, (q.w - rotation.w) * k);
    }
    void advance() {
        position += step;
        rotation = normalised(Quaternion(rotation.x + rotation_step.x, rotation.y + rotation_step.y,
                                         rotation.z + rotation_step.z, rotation.w + rotation_step.w));
    }
};

bool is_box(const CharacterPrototype::CollisionPart& part) {
    return part.primitive.type.value() == PartBox;
}

CollisionSphere sphere_at(const CharacterPrototype::CollisionPart& part, const Sweep& pose) {
    CollisionSphere s;
    s.centre = pose.position;
    s.radius = part.primitive.ext.x;
    return s;
}

CollisionBox box_at(const CharacterPrototype::CollisionPart& part, const Sweep& pose) {
    CollisionBox b;
    b.centre = pose.position;
    Quaternion::to_matrix3(pose.rotation.x, pose.rotation.y, pose.rotation.z, pose.rotation.w, &b.rotation);
    b.half_extents = Vector3(part.primitive.ext.x, part.primitive.ext.y, part.primitive.ext.z);
    return b;
}

// Attacking: the Primary layer plays an attack.
bool attacking(const Character& c) {
    return c.primary_attack_action_active();
}

// Takes part in the anti-collision: character collision on, and not attacking unless it pushes while attacking.
bool pushes(const Character& c) {
    const u8 flags = c.collision_flags();
    return (flags & Character::collisionCharacters) && (!attacking(c) || (flags & Character::collisionDuringAttack));
}

void raise(u32 type, const char* name, u32 name_hash, u32 uid, const Event& props) {
    if (type == A::eventGameEvent) {
        Event event = props;
        event.id = name_hash;
        World::Instance()->dispatch_event(event);
    } else if (type == A::eventBehaviourEvent && ScriptedBehaviour::has_script_behaviour(uid)) {
        // Only an actor with a scripted behaviour has anything to hand the event to.
        ScriptedBehaviour::fire_event(uid, name);
    }
}

} // namespace

// ---- the collision parts ----

void Character::update_collision_parts() {
    if (!_skeleton || !_collision_parts)
        return;
    const Matrix4& w = world_xform();
    const Vector3 position = world_position();
    VisualMultiMesh* mesh = visual_representation() ? visual_representation()->first_multi_mesh() : nullptr;
    const Matrix4 b = mesh ? mesh->world_xform() : w;
    f32 reach = 0.0f;
    const u32 n = _part_count < _part_xforms.count() ? _part_count : _part_xforms.count();
    const u32 bones = _skeleton->part_count();
    // The parts' transforms as part_xform gives them, the motive part's translation taken once.
    const i32 motive = _skeleton->motive_part();
    const bool corrected = _skeleton->motive_correction() && motive >= 0 && u32(motive) < bones;
    const Vector3 motive_at = corrected ? _skeleton->do_part_xform(u32(motive)).translation() : Vector3();
    for (u32 i = 0; i < n; ++i) {
        const CharacterPrototype::CollisionPart& part = _collision_parts->part[i];
        bool first = false;
        if (_bone_indices[i] == -1) {
            const i32 bone = _skeleton->find_part(part.bone_name.text());
            if (bone >= 0) {
                _bone_indices[i] = bone;
                first = true;
            }
        }
        const i32 bone = _bone_indices[i];
        if (bone >= 0 && u32(bone) < bones) {
            Matrix4 local = _skeleton->do_part_xform(u32(bone));
            if (corrected && bone != motive)
                local.set_column(3, local.translation() - motive_at);
            const CharacterPrototype::Offset& o = part.primitive.offset;
            local.set_column(3, local.transform_point(Vector3(o.x, o.y, o.z)));
            _previous_part_xforms[i] = _part_xforms[i];
            Matrix4::multiply(&_part_xforms[i], b, local);
            // The first pose starts the part's motion: no sweep from where the part never was.
            if (first)
                _previous_part_xforms[i] = _part_xforms[i];
        } else {
            Matrix4 feet;
            feet.set_column(3, Vector3(position.x, 0.0f, position.z));
            _part_xforms[i] = _previous_part_xforms[i] = feet;
            Log::error(ModuleChannel, "{%u} cd-part bound to non-existing part named \"%s\" (%s)\n", uid(),
                       part.bone_name.text(), subclass_name().text());
        }
        const Vector3 t = _part_xforms[i].translation();
        const f32 dx = t.x - position.x, dz = t.z - position.z;
        const f32 d = std::sqrt(dx * dx + dz * dz);
        reach = d > reach ? d : reach;
    }
    _reach_radius = reach;
}

// ---- the overlap test ----

void Character::test_part_contacts(Character* s, Character* t, u32 source_mask, u32 target_mask,
                                   Array<Contact>& contacts) {
    if (!s || !t || !s->_collision_parts || !t->_collision_parts)
        return;
    const f32 samples = std::ceil(s->_last_step_duration / 0.001f);
    if (!(samples > 0.0f))
        return;
    const u32 n = samples < f32(MaxSamples) ? u32(samples) : MaxSamples;
    const u32 sn = s->_part_count < s->_part_xforms.count() ? s->_part_count : s->_part_xforms.count();
    const u32 tn = t->_part_count < t->_part_xforms.count() ? t->_part_count : t->_part_xforms.count();
    for (u32 i = 0; i < sn; ++i) {
        const CharacterPrototype::CollisionPart& sp = s->_collision_parts->part[i];
        if ((sp.tags.mask() & source_mask) != source_mask)
            continue;
        for (u32 j = 0; j < tn; ++j) {
            const CharacterPrototype::CollisionPart& tp = t->_collision_parts->part[j];
            if ((tp.tags.mask() & target_mask) != target_mask || (is_box(sp) && is_box(tp)))
                continue;
            Sweep a(s->_previous_part_xforms[i], s->_part_xforms[i], n);
            Sweep b(t->_previous_part_xforms[j], t->_part_xforms[j], n);
            for (u32 k = 0; k < n; ++k) {
                Vector3 normal, point;
                f32 depth = 0.0f;
                bool hit;
                if (is_box(sp))
                    hit = CollisionDetection::sphere_box(box_at(sp, a), sphere_at(tp, b), normal, point, depth);
                else if (is_box(tp))
                    hit = CollisionDetection::sphere_box(box_at(tp, b), sphere_at(sp, a), normal, point, depth);
                else
                    hit = CollisionDetection::sphere_sphere(sphere_at(sp, a), sphere_at(tp, b), normal, point, depth);
                if (hit) {
                    Contact c;
                    c.source = s;
                    c.target = t;
                    c.source_part = i;
                    c.target_part = j;
                    c.position = point;
                    contacts.push_back(c);
                    break;
                }
                a.advance();
                b.advance();
            }
        }
    }
}

// ---- the phases of the running action ----

u32 Character::ActionState::collect_collision_phases(Array<PhaseEntry>* out) const {
    if (!ASSERT_TEXT(out, "info") || !out)
        return 0;
    out->clear();
    if (!action || action->time_range.count() == 0)
        return 0;
    f32 t = normalised_time();
    if (t <= -0.001f)
        t = 0.0f;
    else if (t >= 1.001f)
        t = 1.0f;
    for (const A::TimeRange& r : action->time_range) {
        if (!(r.begin - 0.001f <= t && t <= r.end + 0.001f))
            continue;
        for (const A::CollisionPhase& p : action->collision_phase) {
            if (p.usage.hash() != r.usage.hash() || fired_usages.find(p.usage.hash()))
                continue;
            PhaseEntry e;
            e.usage = r.usage;
            e.action = action->name;
            e.source_mask = p.source_part_tags.mask();
            e.source_event_type = p.source_event.type.value();
            e.source_event = p.source_event.name;
            e.target_mask = p.target_part_tags.mask();
            e.target_event_type = p.target_event.type.value();
            e.target_event = p.target_event.name;
            out->push_back(e);
        }
    }
    return out->count();
}

// ---- the pass ----

void Character::update_interactions() {
    PassArrays& arrays = pass_arrays();
    // A listener may spawn or kill characters during the pass: it works on the characters live at its start.
    arrays.live_count = 0;
    for (const LiveTable::Entry& entry : live_table())
        if (entry.value && entry.value->_collision_parts && !ActorList::is_dead(entry.value))
            arrays.live[arrays.live_count++] = entry.value;
    Character** live = arrays.live;
    const u32 count = arrays.live_count;

    // Anti-collision. Two characters overlap when their distance is less than the sum of their scaled reaches,
    // so no pair farther apart on the ground plane than twice the largest reach can: with many characters, each
    // walks only the others in the grid cells around it (cells a little larger than that, for the roundings of the
    // distance), in the order of the live list, which finds the pairs of the walk over every pair in its order.
    bool search = false;
    if (count > PairSearchThreshold) {
        // The largest reach a character can push with: its reach at the larger of its two cylinder scales.
        f32 reach = 0.0f;
        for (u32 i = 0; i < count; ++i) {
            Character& c = *live[i];
            arrays.positions[i] = c.world_position();
            const CharacterPrototype::CharCollision& d = *c._collision_parts;
            const f32 scale = d.attack_cd_cylinder_scale > d.nonattack_cd_cylinder_scale
                                  ? d.attack_cd_cylinder_scale
                                  : d.nonattack_cd_cylinder_scale;
            const f32 r = c._reach_radius * scale;
            reach = r > reach ? r : reach;
        }
        // No pair overlaps when no reach is positive (an empty grid); an infinite one leaves every pair walked.
        search = reach > 0.0f
                     ? arrays.grid.build(arrays.positions, count, 2.0f * reach * (1.0f + 1.0f / 1024.0f) + 1e-6f)
                     : arrays.grid.build(nullptr, 0, 1.0f);
    }
    for (u32 p = 0; p < count; ++p) {
        Character& cp = *live[p];
        cp._collision_flags &= u8(~collisionOverlapping);
        if (!pushes(cp))
            continue;
        if (search && !arrays.grid.near(arrays.positions[p], arrays.candidates))
            search = false;
        const u32 walked = search ? arrays.candidates.count() : count;
        for (u32 k = 0; k < walked; ++k) {
            const u32 q = search ? arrays.candidates[k] : k;
            Character& cq = *live[q];
            if (q == p || !pushes(cq))
                continue;
            const bool attack = attacking(cp) || attacking(cq);
            const CharacterPrototype::CharCollision& dp = *cp._collision_parts;
            const CharacterPrototype::CharCollision& dq = *cq._collision_parts;
            const f32 rp = cp._reach_radius * (attack ? dp.attack_cd_cylinder_scale : dp.nonattack_cd_cylinder_scale);
            const f32 rq = cq._reach_radius * (attack ? dq.attack_cd_cylinder_scale : dq.nonattack_cd_cylinder_scale);
            const Vector3 d = cq.world_position() - cp.world_position();
            if (!(d.length() < rp + rq))
                continue;
            struct Side {
                Character& c;
                Vector3 away;
            } sides[2] = {{cp, d * -1.0f}, {cq, d}};
            for (Side& side : sides) {
                Character& c = side.c;
                const CharacterPrototype::CharCollision& desc = *c._collision_parts;
                c._collision_flags |= collisionOverlapping;
                c._anti_collision = normalised(side.away) * desc.anti_cd_force;
                if (c._layers.count() > 0 && c._layers[0].is_idle()) {
                    c.set_primary_action(desc.anti_cd_action.text(), 1.0f);
                    c.set_primary_action_auto_deactivation(desc.anti_cd_action.text(), true);
                }
            }
        }
    }

    // Hits.
    static const u32 keys[7] = {StringUtil::hash("source"),   StringUtil::hash("target"),
                                StringUtil::hash("src_part"), StringUtil::hash("target_part"),
                                StringUtil::hash("action"),   StringUtil::hash("dir"),
                                StringUtil::hash("pos")};
    for (u32 si = 0; si < count; ++si) {
        Character& s = *live[si];
        if (!(s._collision_flags & collisionParts) || s._layers.count() == 0 || !s._layers[0].is_active())
            continue;
        if (s._layers[0].state.collect_collision_phases(&arrays.entries) == 0)
            continue;
        for (u32 ti = 0; ti < count; ++ti) {
            Character& t = *live[ti];
            if (ti == si || !(t._collision_flags & collisionParts))
                continue;
            arrays.contacts.clear();
            arrays.entry_of_contact.clear();
            for (u32 e = 0; e < arrays.entries.count(); ++e) {
                const u32 before = arrays.contacts.count();
                test_part_contacts(&s, &t, arrays.entries[e].source_mask, arrays.entries[e].target_mask,
                                   arrays.contacts);
                for (u32 c = before; c < arrays.contacts.count(); ++c) {
                    arrays.contacts[c].usage = arrays.entries[e].usage;
                    arrays.entry_of_contact.push_back(e);
                }
            }
            for (u32 c = 0; c < arrays.contacts.count(); ++c) {
                const Contact& contact = arrays.contacts[c];
                const PhaseEntry& entry = arrays.entries[arrays.entry_of_contact[c]];
                Character& source = *contact.source;
                // The listeners of an earlier contact may have started another action: the marks and the props
                // go to the action running now.
                ActionState& state = source._layers[0].state;
                const u32 usage = contact.usage.hash();
                if (ASSERT_TEXT(usage != 0, "key != 0") && usage != 0)
                    state.fired_usages.insert(usage, 1);

                Event props;
                props.set_actor(keys[0], "source", &source);
                props.set_actor(keys[1], "target", contact.target);
                props.set_int(keys[2], "src_part", i32(contact.source_part));
                props.set_int(keys[3], "target_part", i32(contact.target_part));
                props.set_string(keys[4], "action", entry.action.text());
                const Vector3 dir = normalised(source._part_xforms[contact.source_part].translation() -
                                               source._previous_part_xforms[contact.source_part].translation());
                props.set_vector3f(keys[5], "dir", dir.x, dir.y, dir.z);
                props.set_vector3f(keys[6], "pos", contact.position.x, contact.position.y, contact.position.z);
                if (state.action)
                    for (const A::CollisionPhase& phase : state.action->collision_phase) {
                        if (phase.usage.hash() != usage)
                            continue;
                        for (const A::Prop& prop : phase.prop) {
                            u32 raw;
                            std::memcpy(&raw, &prop.value, sizeof(raw));
                            props.set_number(prop.name.hash(), prop.name.text(), raw);
                        }
                        break;
                    }
                raise(entry.source_event_type, entry.source_event.text(), entry.source_event.hash(), source.uid(),
                      props);
                raise(entry.target_event_type, entry.target_event.text(), entry.target_event.hash(),
                      contact.target->uid(), props);
            }
        }
    }
}

// ---- ground and wall events ----

void Character::raise_ground_events() {
    static const u32 landed = StringUtil::hash("CharacterLanded");
    static const u32 actor_landed = StringUtil::hash("ActorLanded");
    static const u32 wall = StringUtil::hash("CharacterHitWall");
    static const u32 actor_key = StringUtil::hash("actor");
    static const u32 velocity_key = StringUtil::hash("linear_velocity");

    if (_ground & groundEventsEnabled) {
        PhysicalRepresentation* physical = physical_representation();
        RayHit hit;
        bool ground = false;
        if (physical && physical->part_count() > 0) {
            const AABB box = physical->part_aabb(0);
            const f32 h = 0.5f * (box.max_pt.y - box.min_pt.y);
            const f32 r = physical->part_center(0).radius;
            const f32 m = h > r ? h : r;
            const Vector3 p = world_position();
            // The ground counts where the body stands on it: within 1 cm and the ground phantom's reach (its margin
            // of the half height) below the bottom of the body's box, wherever the node sits on the body.
            const f32 reach = (p.y + 0.5f * m) - (box.min_pt.y - PhantomMargin * h);
            ground = PhysWorld::Instance()->ray_test(p.x, p.y + 0.5f * m, p.z, p.x, p.y - 1.5f * m, p.z,
                                                     i32(_ground_ray_mask), hit) &&
                     hit.distance - reach < 0.01f;
        }
        if (ground) {
            if (!(_ground & groundLandedRaised)) {
                Event event;
                event.id = landed;
                event.set_actor(actor_key, "actor", this);
                Actor* owner = hit.object && hit.object->usertype() == CollisionUserType
                                   ? static_cast<Actor*>(hit.object->owner())
                                   : nullptr;
                event.set_actor(StringUtil::hash("ground_actor"), "ground_actor", owner);
                event.set_vector3f(velocity_key, "linear_velocity", _falling_velocity.x, _falling_velocity.y,
                                   _falling_velocity.z);
                World::Instance()->dispatch_event(event);
                _ground |= groundLandedRaised;
            }
        } else {
            if (linear_velocity().y < 0.0f)
                _falling_velocity = linear_velocity();
            _ground &= u8(~groundLandedRaised);
        }
    }
    if (_ground & groundLanded) {
        Event event;
        event.id = actor_landed;
        event.set_actor(actor_key, "actor", this);
        event.set_vector3f(velocity_key, "linear_velocity", _airborne_velocity.x, _airborne_velocity.y,
                           _airborne_velocity.z);
        World::Instance()->dispatch_event(event);
        _ground &= u8(~groundLanded);
    }
    if (_ground & groundWallHit) {
        Event event;
        event.id = wall;
        event.set_actor(actor_key, "actor", this);
        event.set_vector3f(StringUtil::hash("normal"), "normal", _wall_normal.x, _wall_normal.y, _wall_normal.z);
        event.set_vector3f(StringUtil::hash("point"), "point", _wall_point.x, _wall_point.y, _wall_point.z);
        event.set_vector3f(velocity_key, "linear_velocity", _velocity_before_wall.x, _velocity_before_wall.y,
                           _velocity_before_wall.z);
        World::Instance()->dispatch_event(event);
        _ground &= u8(~groundWallHit);
    }
}

} // namespace game3d
