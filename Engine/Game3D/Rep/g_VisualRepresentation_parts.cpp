// VisualRepresentation: part control. Activation, hiding, delayed deactivation with its fade, restarts, the
// queries, part animations and the per-part update.
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/math/Quaternion.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_Playback.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/MultiPartPose.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_SegmentBillboard.h"
#include "Engine/Visual/v_Trail.h"

#include <new>

namespace game3d {

namespace {

constexpr u32 NeverEndingMs = 86400000;

// The pose and the transforms a part animation writes, shared by every representation and grown only.
struct PoseScratch {
    MultiPartPose pose;
    Array<Matrix4> xforms{MemoryManager::std_allocator()};
};

PoseScratch& pose_scratch() {
    static PoseScratch s;
    return s;
}

void set_opacity_of(VisualRepresentation::Part& record, f32 v) {
    switch (record.type) {
    case VisualRepresentation::partBillboard:
        static_cast<DynamicBillboard*>(record.object)->set_opacity(v);
        break;
    case VisualRepresentation::partSegmentBillboard:
        static_cast<SegmentBillboard*>(record.object)->set_opacity(v);
        break;
    case VisualRepresentation::partParticleSystem:
        static_cast<vfx::ParticleSystem*>(record.object)->set_opacity(v);
        break;
    case VisualRepresentation::partSound3D:
        static_cast<Sound3D*>(record.object)->set_gain(v);
        break;
    case VisualRepresentation::partSound:
        static_cast<Sound*>(record.object)->set_gain(v);
        break;
    default:
        break;
    }
}

} // namespace

// ---- activation and hiding ----

void VisualRepresentation::switch_on(Part& record) {
    Node3D* object = record.object;
    if (!object)
        return;
    switch (record.type) {
    case partStaticMesh:
    case partMultiMesh:
        object->set_hidden(false);
        break;
    case partBillboard:
    case partSegmentBillboard:
        object->set_hidden(false);
        set_opacity_of(record, 1.0f);
        break;
    case partParticleSystem: {
        auto* ps = static_cast<vfx::ParticleSystem*>(object);
        ps->set_running(true, NeverEndingMs);
        ps->set_opacity(1.0f);
        break;
    }
    case partSound3D: {
        auto* sound = static_cast<Sound3D*>(object);
        sound->set_gain(1.0f);
        sound->play();
        break;
    }
    case partTrail:
    case partBillboardTrail:
        static_cast<VisualTrail*>(object)->set_emitting(true);
        break;
    case partSound: {
        auto* sound = static_cast<Sound*>(object);
        sound->play();
        sound->set_gain(1.0f);
        break;
    }
    default:
        break;
    }
}

void VisualRepresentation::activate_part(u32 index, bool on) {
    if (index >= _parts.count())
        return;
    Part& record = _parts[index];
    record.flags = u8(record.flags & ~partDeactivating);
    if (on) {
        switch_on(record);
        return;
    }
    Node3D* object = record.object;
    if (!object)
        return;
    switch (record.type) {
    case partParticleSystem:
        static_cast<vfx::ParticleSystem*>(object)->set_running(false, 0);
        break;
    case partSound3D:
    case partSound:
        end_part(record);
        break;
    case partTrail:
    case partBillboardTrail:
        static_cast<VisualTrail*>(object)->set_emitting(false);
        break;
    default:
        object->set_hidden(true);
    }
}

i32 VisualRepresentation::find_part_by_hash(u32 uid_hash) const {
    for (u32 i = 0; i < _parts.count(); ++i)
        if (_parts[i].uid_hash == uid_hash)
            return i32(i);
    return -1;
}

void VisualRepresentation::activate_part_by_uid(const char* uid, bool on) {
    // A null text hashes to 0.
    const i32 index = find_part_by_hash(uid ? StringUtil::hash(uid) : 0);
    if (index < 0) {
        Log::warning(Channel, "unknown part-uid \"%s\", ignoring activation\n", uid ? uid : "(null)");
        return;
    }
    activate_part(u32(index), on);
}

void VisualRepresentation::hide_part(u32 index, bool hidden) {
    if (index >= _parts.count())
        return;
    Part& record = _parts[index];
    record.flags = u8(record.flags & ~partDeactivating);
    if (!record.object)
        return;
    record.object->set_hidden(hidden);
    if (!hidden)
        set_opacity_of(record, 1.0f);
}

void VisualRepresentation::hide_part_by_uid(const char* uid, bool hidden) {
    const i32 index = find_part_by_hash(uid ? StringUtil::hash(uid) : 0);
    if (index >= 0)
        hide_part(u32(index), hidden);
}

void VisualRepresentation::deactivate_part_delayed(u32 index, f32 delay) {
    if (index >= _parts.count())
        return;
    Part& record = _parts[index];
    if (record.flags & partDeactivating)
        return;
    record.elapsed = 0.0f;
    record.delay = delay;
    record.flags = u8(record.flags | partDeactivating);
    set_stepping(true);
}

// ---- restart and queries ----

void VisualRepresentation::start_parts() {
    for (Part& record : _parts) {
        if (!record.object)
            continue;
        switch (record.type) {
        case partBillboard:
            static_cast<DynamicBillboard*>(record.object)->start_animation();
            break;
        case partParticleSystem:
            static_cast<vfx::ParticleSystem*>(record.object)->set_running(true, u32(record.life_time * 1000.0f));
            break;
        case partSound3D:
        case partSound: {
            if (record.name_count > 1) {
                record.name_index = record.name_index + 1 >= record.name_count ? 0 : record.name_index + 1;
                const u32 hash = record.name_hashes[record.name_index < 4 ? record.name_index : 0];
                if (record.type == partSound)
                    static_cast<Sound*>(record.object)->set_buffer_by_id(hash);
                else
                    static_cast<Sound3D*>(record.object)->set_buffer_by_id(hash);
            }
            if (record.type == partSound)
                static_cast<Sound*>(record.object)->play();
            else
                static_cast<Sound3D*>(record.object)->play();
            break;
        }
        case partTrail:
        case partBillboardTrail:
            static_cast<VisualTrail*>(record.object)->set_emitting(true);
            break;
        default:
            break;
        }
    }
}

bool VisualRepresentation::part_is_active(u32 index) const {
    if (index >= _parts.count())
        return false;
    const Part& record = _parts[index];
    if (!record.object)
        return false;
    switch (record.type) {
    case partParticleSystem:
        return (static_cast<const vfx::ParticleSystem*>(record.object)->run_state() &
                vfx::ParticleSystem::runRunning) != 0;
    case partSound3D:
        return static_cast<const Sound3D*>(record.object)->is_playing();
    case partSound:
        return static_cast<const Sound*>(record.object)->is_playing();
    default:
        return !record.object->hidden();
    }
}

bool VisualRepresentation::parts_finished() const {
    for (u32 i = 0; i < _parts.count(); ++i) {
        const i32 type = _parts[i].type;
        if ((type == partParticleSystem || type == partSound3D || type == partSound) && part_is_active(i))
            return false;
    }
    return true;
}

// ---- part animations ----

void VisualRepresentation::start_part_animation(u32 index, const char* clip) {
    start_animation(index, clip, false);
}

void VisualRepresentation::start_part_animation_looped(u32 index, const char* clip) {
    start_animation(index, clip, true);
}

void VisualRepresentation::start_animation(u32 index, const char* clip, bool looped) {
    const char* name = clip ? clip : "(null)";
    if (index >= _parts.count()) {
        Log::error(Channel, "part-index out of range (%u > %u), ignoring animation-start (%s)\n", index, _parts.count(),
                   name);
        return;
    }
    Part& record = _parts[index];
    if (record.type != partMultiMesh || !record.object) {
        Log::error(Channel, "part[%u] is not MultiMesh, ignoring animation-start (%s)\n", index, name);
        return;
    }
    const MeshSkeleton* skeleton = static_cast<VisualMultiMesh*>(record.object)->skeleton();
    if (!skeleton) {
        Log::error("VisRepresentation", "multi-mesh has no skeleton, ignoring animation-start (%s)\n", name);
        return;
    }
    if (!record.animation) {
        record.animation = new (std::nothrow) ani2::Animation();
        if (!ASSERT(record.animation))
            return;
    }
    record.animation->set_clip(skeleton, name, 1.0f, false);
    record.animation->set_looped(looped);
    record.animation->rewind();
    record.flags = u8(record.flags | partAnimating | partForceActivity);
    set_stepping(true);
}

void VisualRepresentation::stop_part_animation(u32 index) {
    if (index >= _parts.count()) {
        Log::error(Channel, "part-index out of range (%u > %u), ignoring animation-stop\n", index, _parts.count());
        return;
    }
    Part& record = _parts[index];
    if (record.type != partMultiMesh) {
        Log::error(Channel, "part[%u] is not MultiMesh, ignoring animation-stop\n", index);
        return;
    }
    record.flags = u8(record.flags & ~partAnimating);
}

void VisualRepresentation::animate_part(Part& record, f32 dt) {
    auto* skeleton = const_cast<MeshSkeleton*>(static_cast<VisualMultiMesh*>(record.object)->skeleton());
    if (!ASSERT_TEXT(skeleton, "skl"))
        return;
    record.animation->advance(dt, nullptr, nullptr);
    PoseScratch& s = pose_scratch();
    record.animation->sample(&s.pose);
    const u32 n = s.pose.part_count();
    if (s.xforms.count() < n && !s.xforms.resize(n))
        return;
    for (u32 i = 0; i < n; ++i) {
        const Quaternion& q = s.pose.rotation(i);
        Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &s.xforms[i]);
        s.xforms[i].set_column(3, s.pose.translation(i));
    }
    skeleton->set_part_local_xforms(s.xforms.data(), n);
}

// ---- the per-part update ----

void VisualRepresentation::end_part(Part& record) {
    Node3D* object = record.object;
    switch (record.type) {
    case partParticleSystem:
        static_cast<vfx::ParticleSystem*>(object)->set_running(false, 0);
        break;
    case partSound3D: {
        auto* sound = static_cast<Sound3D*>(object);
        if (sound->is_playing())
            sound->stop();
        break;
    }
    case partSound: {
        auto* sound = static_cast<Sound*>(object);
        if (sound->is_playing())
            sound->stop();
        break;
    }
    case partTrail:
    case partBillboardTrail:
        static_cast<VisualTrail*>(object)->set_emitting(false);
        break;
    default:
        object->set_hidden(true);
    }
}

void VisualRepresentation::fade_part(Part& record, f32 v) {
    set_opacity_of(record, v);
}

void VisualRepresentation::step_parts(f32 dt) {
    bool stepping = false;
    for (Part& record : _parts) {
        // Most parts have nothing to step: one test passes over them.
        if (!(record.flags & (partAnimating | partDeactivating)) && record.type != partSegmentBillboard)
            continue;
        if (!record.object)
            continue;
        const bool follows_bones =
            record.type == partSegmentBillboard && record.skeleton && record.bone_a != -1 && record.bone_b != -1;
        if ((record.flags & partAnimating) && record.animation)
            animate_part(record, dt);
        if (record.flags & partDeactivating) {
            record.elapsed += dt;
            // A delay of 0 s or less has nothing to fade over: the part ends now.
            if (!(record.delay > 0.0f) || record.elapsed > record.delay) {
                record.flags = u8(record.flags & ~partDeactivating);
                end_part(record);
            } else {
                const f32 f = record.elapsed / record.delay, g = 1.0f - f;
                fade_part(record, (1.0f + 2.0f * f) * g * g);
            }
        }
        if (follows_bones) {
            auto* sb = static_cast<SegmentBillboard*>(record.object);
            const Matrix4 a = record.skeleton->part_xform(u32(record.bone_a));
            const Matrix4 b = record.skeleton->part_xform(u32(record.bone_b));
            sb->set_segment(a.translation(), b.translation(), sb->width());
        }
        stepping = stepping || follows_bones || (record.flags & (partAnimating | partDeactivating));
    }
    set_stepping(stepping);
}

} // namespace game3d
