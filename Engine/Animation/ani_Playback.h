// ani2::Animation: plays one clip ("Animation2") on an object with named parts. Binding matches the clip's
// nodes to the parts by their labels (optionally through the parts' mirror counterparts) and keeps one
// channel-set state per bound part; each frame the owner advances the time, which measures the root motion
// of the clip's motive node, and writes the evaluated transforms into a MultiPartPose by sampling,
// applying, blending or applying relative to the pose. Messages go to "ani2::Animation".
//
// Binding allocates; advancing and writing allocate nothing unless a pose of another part count has to be
// re-created. The clip must stay loaded while bound: the entries point into it.
#pragma once

#include "Core/ct/FixedArray.h"
#include "Engine/Animation/ani_ChannelSet.h"

class MultiPartObject3D;
class MultiPartPose;

namespace ani2 {

class Clip;

class Animation {
public:
    static constexpr const char* LogChannel = "ani2::Animation";

    // One entry per object part, plus one for a motive node that no part took.
    struct PartBinding {
        const ChannelSet* set = nullptr; // the clip node's channels; null when the part has none
        ChannelSet::State state;
        Matrix4 rest_xform;       // the part's rest transform relative to its parent
        Quaternion rest_rotation; // the rotation of rest_xform
        bool bound = false;
        const char* name = ""; // the part's name, or the clip node's name for the extra entry
        i32 parent = -1;
    };

    Animation() = default;
    virtual ~Animation() { release(); }
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Destroys every entry's state and frees the entries: unbound.
    void release();
    // Unbound as by release, with the storage of the entries kept for the next binding.
    void unbind();
    // Unbound, every value as a new player's, the storage kept as by unbind.
    void reset();

    // Binds the clip of that name in the "Animation2" pool to obj at speed, mirrored or not, and rewinds.
    // False (the previous binding kept) for a null object or a clip that is not loaded.
    bool set_clip(const MultiPartObject3D* obj, const char* clip_name, f32 speed, bool mirrored);
    // The same with a clip already at hand.
    bool bind(const MultiPartObject3D* obj, const Clip* clip, f32 speed, bool mirrored);

    // Every bound state back to the start, time 0; the next advance measures no velocity.
    void rewind();
    void set_looped(bool on);
    bool looped() const { return _flags & FlagLooped; }
    bool mirrored() const { return _flags & FlagMirrored; }

    // Advances the clip time by speed * dt (nothing for dt or a duration below 1e-6). A looped clip wraps
    // into (0, duration]; a clip that is not looped runs on past its end, its channels holding their last
    // values. velocity receives the motive displacement per second (0 on the first advance after binding
    // or rewinding), delta the displacement of the step, with one pass of travel added when a looped clip
    // jumped back.
    void advance(f32 dt, Vector3* velocity, Vector3* delta);

    // The motive node's travel over one pass: end position less start position.
    Vector3 total_motion() const { return _end_pos - _start_pos; }

    // Every part's rotation and translation: bound parts their channel values (reflected in the plane
    // x = 0 when mirrored), the others their rest values.
    void sample(MultiPartPose* pose) const;
    // The bound parts except the motive part, unmirrored; the others stay.
    void apply(MultiPartPose* pose) const;
    // Blends the bound parts except the motive part towards their channel values by weight (clamped to
    // [0, 1]): rotations spherically, not renormalised; translations linearly.
    void blend(f32 weight, MultiPartPose* pose) const;
    // Every bound part's pose transform becomes its channel transform times the pose's transform.
    void apply_relative(MultiPartPose* pose) const;

    u32 channel_layout() const { return _channel_layout; }
    f32 speed() const { return _speed; }
    void set_speed(f32 speed) { _speed = speed; }
    f32 duration() const { return _duration; }
    f32 time() const { return _time; }
    u32 num_parts() const { return _num_parts; }
    // The entries in use: the parts, plus the extra motive entry when there is one.
    u32 entry_count() const { return _entries; }
    const PartBinding& entry(u32 i) const { return _part[i]; }
    i32 motive_part() const { return _motive_part; }
    const Vector3& start_pos() const { return _start_pos; }
    const Vector3& end_pos() const { return _end_pos; }
    const Vector3& velocity() const { return _velocity; }
    bool is_bound() const { return _entries > 0; }

private:
    static constexpr u8 FlagLooped = 1;
    static constexpr u8 FlagMirrored = 2;

    // The motive entry's channels, or null.
    const PartBinding* motive_entry() const;
    Vector3 motive_translation() const;
    void entry_values(const PartBinding& e, Quaternion* r, Vector3* p) const;
    // Sizes the pose to the part count; false when it cannot be.
    bool fit(MultiPartPose* pose) const;
    // n unbound entries at the front of _spare, on its storage when it has n or more; false without memory.
    bool make_entries(u32 n);

    u32 _channel_layout = 1;
    f32 _speed = 1.0f;
    f32 _duration = 0.0f;
    FixedArray<PartBinding> _part;
    FixedArray<PartBinding> _spare; // the entries of the binding before, made over by the next bind
    ChannelSet::State _probe;       // the motive node's channels at the start and the end of a pass
    u32 _entries = 0;
    u32 _num_parts = 0;
    u8 _flags = 0;
    Vector3 _start_pos;
    Vector3 _end_pos;
    bool _first_advance = true;
    f32 _time = 0.0f;
    i32 _motive_part = 0;
    Vector3 _last_pos;
    Vector3 _velocity;
};

} // namespace ani2
