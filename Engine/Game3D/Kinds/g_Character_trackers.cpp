// The character's tracker slots over its skeleton's look-at trackers, bone transforms, the debug drawing of its
// collision parts and the forced pose update by UID.
//
// A slot's skeleton tracker index equals the slot index: both are taken lowest-free-first and freed together.
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_ScriptBinding.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Visual/MeshSkeleton.h"

#include <cmath>

namespace game3d {

namespace {

using Slot = Character::TrackerSlot;
constexpr f32 Eps = 0.000001f;
// "Character.CollisionPartType" Box; every other value is a Sphere.
constexpr u32 PartBox = 1;

Vector3 normalised(const Vector3& v) {
    const f32 length = v.length();
    return length > Eps ? v * (1.0f / length) : v;
}

// The skeleton tracker exists and is enabled.
bool tracker_on(MultiPartObject3D* skeleton, i32 index) {
    const MultiPartObject3D::Tracker* t = skeleton && index >= 0 ? skeleton->tracker(u32(index)) : nullptr;
    return t && t->used && t->enabled;
}

Vector3 current_aim(MultiPartObject3D* skeleton, i32 index) {
    return skeleton && index >= 0 ? skeleton->tracker_target(u32(index)) : Vector3(0, 0, 0);
}

} // namespace

// ---- the slots ----

i32 Character::add_tracker(const char* bone_name, i32 axis) {
    if (!ASSERT_TEXT(_skeleton, "_skeleton") || !_skeleton)
        return -1;
    u32 i = 0;
    while (i < MaxTrackers && _trackers[i].index != -1)
        ++i;
    if (i == MaxTrackers)
        return -1;
    const i32 bone = _skeleton->find_part(bone_name);
    const Matrix4 reference = bone >= 0 ? _skeleton->part_xform(u32(bone)) : Matrix4();
    const i32 index = _skeleton->add_tracker(bone_name, reference, axis);
    // An unknown bone leaves the skeleton's tracker free; the slot stays free with it.
    const MultiPartObject3D::Tracker* taken = index >= 0 ? _skeleton->tracker(u32(index)) : nullptr;
    if (!taken || !taken->used)
        return -1;
    Slot& slot = _trackers[i];
    slot.index = index;
    slot.weight = 1.0f;
    slot.time = 1.0f;
    slot.progress = 0.0f;
    slot.previous_target = slot.new_target = current_aim(_skeleton, index);
    slot.blend_time = 0.1f;
    slot.blend_timer = 0.3f;
    slot.target_uid = 0;
    slot.flags = u8((slot.flags & (Slot::flagPrimary | 0xC0)) | Slot::flagTakeAtOnce);
    return i32(i);
}

void Character::remove_tracker(u32 i) {
    if (i >= MaxTrackers)
        return;
    if (_skeleton)
        _skeleton->remove_tracker(u32(_trackers[i].index)); // -1 names no tracker
    _trackers[i].index = -1;
}

void Character::remove_first_tracker() {
    for (u32 i = 0; i < MaxTrackers; ++i)
        if (_trackers[i].index != -1) {
            remove_tracker(i);
            return;
        }
}

void Character::enable_tracker(u32 i) {
    if (!ASSERT_TEXT(_skeleton, "_skeleton") || !_skeleton || i >= MaxTrackers || _trackers[i].index == -1)
        return;
    Slot& slot = _trackers[i];
    _skeleton->enable_tracker(u32(slot.index));
    if (!(slot.flags & Slot::flagBlending))
        slot.blend_timer = 0.0f;
    else if (!(slot.flags & Slot::flagFadingIn))
        slot.blend_timer = slot.blend_time - slot.blend_timer;
    slot.flags |= Slot::flagBlending | Slot::flagFadingIn;
    slot.progress = 1.0f;
    slot.previous_target = current_aim(_skeleton, slot.index);
}

void Character::disable_tracker(u32 i) {
    if (!ASSERT_TEXT(_skeleton, "_skeleton") || !_skeleton || i >= MaxTrackers)
        return;
    Slot& slot = _trackers[i];
    if (!tracker_on(_skeleton, slot.index))
        return;
    if (!(slot.flags & Slot::flagBlending))
        slot.blend_timer = 0.0f;
    else if (slot.flags & Slot::flagFadingIn)
        slot.blend_timer = slot.blend_time - slot.blend_timer;
    slot.flags = u8((slot.flags & ~Slot::flagFadingIn) | Slot::flagBlending);
}

void Character::disable_trackers() {
    for (u32 i = 0; i < MaxTrackers; ++i)
        if (_trackers[i].index != -1)
            disable_tracker(i);
}

void Character::set_tracker_time(u32 i, f32 seconds) {
    if (i < MaxTrackers)
        _trackers[i].time = seconds;
}

void Character::set_tracker_blend_time(u32 i, f32 seconds) {
    if (i < MaxTrackers)
        _trackers[i].blend_time = seconds;
}

void Character::set_tracker_weight(u32 i, f32 weight) {
    if (i < MaxTrackers)
        _trackers[i].weight = weight;
}

void Character::set_tracker_target(u32 i, u32 uid) {
    if (i < MaxTrackers)
        _trackers[i].target_uid = uid;
}

void Character::set_tracker_as_primary_target(u32 i, bool on) {
    if (i < MaxTrackers)
        _trackers[i].flags =
            on ? u8(_trackers[i].flags | Slot::flagPrimary) : u8(_trackers[i].flags & ~Slot::flagPrimary);
}

void Character::freeze_tracker(u32 i, bool frozen) {
    if (i < MaxTrackers)
        _trackers[i].flags =
            frozen ? u8(_trackers[i].flags | Slot::flagFrozen) : u8(_trackers[i].flags & ~Slot::flagFrozen);
}

void Character::limit_tracker_angle(u32 i, f32 angle) {
    if (!ASSERT_TEXT(_skeleton, "_skeleton") || !_skeleton || i >= MaxTrackers)
        return;
    _trackers[i].cos_limit = std::cos(angle);
    _trackers[i].flags |= Slot::flagLimited;
}

void Character::remove_tracker_angle_limit(u32 i) {
    if (!ASSERT_TEXT(_skeleton, "_skeleton") || !_skeleton || i >= MaxTrackers)
        return;
    _skeleton->remove_tracker_angle_limit(u32(_trackers[i].index)); // -1 names no tracker
    _trackers[i].flags &= u8(~Slot::flagLimited);
}

void Character::update_tracker(u32 i, const Vector3& target) {
    if (!ASSERT_TEXT(_skeleton, "_skeleton") || !_skeleton || i >= MaxTrackers)
        return;
    Slot& slot = _trackers[i];
    Vector3 p = target;
    if (slot.flags & Slot::flagLimited) {
        Matrix4 r = world_xform();
        r.normalized_axes();
        (void)world_orientation(); // the cached rotation follows
        const Vector3 pos = world_position();
        const f32 dx = p.x - pos.x, dz = p.z - pos.z;
        const f32 dist = std::sqrt(dx * dx + dz * dz);
        const Vector3 axis = r.column(2);
        const Vector3 f = normalised(Vector3(axis.x, 0.0f, axis.z));
        const Vector3 t = normalised(Vector3(dx, 0.0f, dz));
        const f32 c = slot.cos_limit;
        if (c > f.dot(t)) {
            const f32 s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
            const f32 side = t.x * f.z - f.x * t.z < 0.0f ? -1.0f : 1.0f;
            p = pos + r.transform_vector(Vector3(side * s * dist, 0.0f, c * dist));
        }
    }
    if (slot.flags & Slot::flagTakeAtOnce) {
        slot.previous_target = p;
        slot.flags &= u8(~Slot::flagTakeAtOnce);
    } else {
        slot.previous_target = current_aim(_skeleton, slot.index);
    }
    slot.new_target = p;
    slot.progress = 0.0f;
}

void Character::advance_trackers(f32 dt) {
    if (!_skeleton)
        return;
    static const u32 published[3] = {SharedData::name_hash("target.x"), SharedData::name_hash("target.y"),
                                     SharedData::name_hash("target.z")};
    for (u32 i = 0; i < MaxTrackers; ++i) {
        Slot& slot = _trackers[i];
        if (!tracker_on(_skeleton, slot.index))
            continue;
        if (!(slot.flags & Slot::flagFrozen) && slot.target_uid && find_by_uid)
            if (Actor* followed = find_by_uid(slot.target_uid))
                update_tracker(i, followed->world_position());

        slot.progress = std::fmin(std::fmax(slot.progress + dt, 0.0f), slot.time);
        // A time of at most 1e-6 aims at the new target at once.
        const Vector3 aim = slot.time > Eps ? slot.previous_target +
                                                  (slot.new_target - slot.previous_target) * (slot.progress / slot.time)
                                            : slot.new_target;

        f32 b = 1.0f;
        if (slot.flags & Slot::flagBlending) {
            slot.blend_timer += dt;
            // A blend time of at most 1e-6 ends the fade at once.
            const f32 u = slot.blend_time > Eps ? slot.blend_timer / slot.blend_time : 2.0f;
            if (slot.flags & Slot::flagFadingIn) {
                b = u;
                if (b > 1.0f) {
                    b = 1.0f;
                    slot.flags &= u8(~Slot::flagBlending);
                }
            } else {
                b = 1.0f - u;
                if (b < Eps) {
                    slot.flags &= u8(~Slot::flagBlending);
                    _skeleton->disable_tracker(u32(slot.index));
                }
            }
        }
        if (tracker_on(_skeleton, slot.index))
            _skeleton->solve_trackers(u32(slot.index), world_xform(), aim, slot.weight * b * b * (3.0f - 2.0f * b));
        if (slot.flags & Slot::flagPrimary) {
            SharedData::actors().set_number_var(uid(), published[0], aim.x);
            SharedData::actors().set_number_var(uid(), published[1], aim.y);
            SharedData::actors().set_number_var(uid(), published[2], aim.z);
        }
    }
}

// ---- bones, drawing, poses ----

Matrix4 Character::bone_transform(const char* bone_name) {
    if (!_skeleton)
        return Matrix4();
    const i32 bone = _skeleton->part_count() ? _skeleton->find_part(bone_name) : -1;
    if (bone < 0) {
        Log::warning(ModuleChannel, "{%u} character-skeleton has no bone named \"%s\", returning identity-xform\n",
                     uid(), bone_name ? bone_name : "");
        return Matrix4();
    }
    Matrix4 out;
    Matrix4::multiply(&out, world_xform(), _skeleton->part_xform(u32(bone)));
    return out;
}

void Character::draw(RenderDX9& device, u32 pass) {
    if (pass == 2) {
        const u32 n = _collision_parts ? _part_count : 0;
        for (u32 e = 0; e < n && e < _part_xforms.count(); ++e) {
            const CharacterPrototype::Primitive& primitive = _collision_parts->part[e].primitive;
            f32 g = f32(e) / f32(n) * 0.9f + 0.1f;
            g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
            const u32 colour = 0xFFFF0000u | u32(255.0f * g);
            const CharacterPrototype::Ext& ext = primitive.ext;
            if (primitive.type.value() == PartBox)
                DbgDraw::box(Vector3(ext.x, ext.y, ext.z), _part_xforms[e], colour);
            else
                DbgDraw::sphere(_part_xforms[e], ext.x, colour);
        }
        (void)world_xform();
        (void)world_position();
        draw_motion_controls();
    }
    Actor::draw(device, pass);
}

void Character::ensure_pose_valid_by_uid(u32 uid) {
    if (Character* c = script_binding::find_kind<Character>(uid, ClassName, ModuleChannel, "EnsurePoseValid"))
        c->step(0.001f);
}

} // namespace game3d
