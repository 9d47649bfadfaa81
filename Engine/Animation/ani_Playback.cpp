#include "Engine/Animation/ani_Playback.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/MultiPartPose.h"

#include <atomic>
#include <cmath>

namespace ani2 {

namespace {

constexpr f32 Epsilon = Mathf::Epsilon;

// The most entries a binding has needed in the process.
std::atomic<u32> s_widest{0};

Quaternion normalised(const Quaternion& q) {
    const f32 len = q.length();
    return len > Epsilon ? Quaternion(q.x / len, q.y / len, q.z / len, q.w / len) : q;
}

// The rigid transform of rotation r and translation p.
Matrix4 rigid(const Quaternion& r, const Vector3& p) {
    Matrix4 m;
    Quaternion::to_matrix4(r.x, r.y, r.z, r.w, &m);
    m.set_column(3, p);
    return m;
}

} // namespace

void Animation::release() {
    _part.release();
    _spare.release();
    _entries = 0;
    _num_parts = 0;
    _duration = 0.0f;
}

void Animation::unbind() {
    _entries = 0;
    _num_parts = 0;
    _duration = 0.0f;
}

void Animation::reset() {
    unbind();
    _channel_layout = 1;
    _speed = 1.0f;
    _flags = 0;
    _start_pos = _end_pos = Vector3();
    _first_advance = true;
    _time = 0.0f;
    _motive_part = 0;
    _last_pos = _velocity = Vector3();
}

bool Animation::make_entries(u32 n) {
    // Storage for more entries serves a smaller binding as it is, so that a player bound to the parts of one object
    // and then another's does not make its entries anew at each change. Storage is made for the largest binding
    // any player has held, so that a kept player that goes from a small character to the largest one seen makes
    // none then.
    u32 widest = s_widest.load(std::memory_order_relaxed);
    while (widest < n && !s_widest.compare_exchange_weak(widest, n, std::memory_order_relaxed)) {
    }
    if (_spare.count() < n && !_spare.allocate(widest > n ? widest : n))
        return false;
    for (u32 i = 0; i < n; ++i) {
        PartBinding& e = _spare[i];
        e.set = nullptr;
        e.state.clear();
        e.rest_xform = Matrix4();
        e.rest_rotation = Quaternion();
        e.bound = false;
        e.name = "";
        e.parent = -1;
    }
    return true;
}

bool Animation::set_clip(const MultiPartObject3D* obj, const char* clip_name, f32 speed, bool mirrored) {
    if (!ASSERT(obj))
        return false;
    const Clip* clip = static_cast<const Clip*>(Handle::get(Clip::find_handle(clip_name)));
    if (!clip)
        return false;
    return bind(obj, clip, speed, mirrored);
}

bool Animation::bind(const MultiPartObject3D* obj, const Clip* clip, f32 speed, bool mirrored) {
    if (!ASSERT(obj) || !ASSERT(clip))
        return false;
    const u32 n = obj->part_count();
    const i32 motive = clip->motive_node();
    // The entries are built aside, so that a failure keeps the previous binding; the two sets of entries take
    // turns, each keeping its storage.
    if (!make_entries(n + 1)) {
        Log::error(LogChannel, "no memory to bind %u parts\n", n);
        return false;
    }
    f32 duration = 0.0f;
    i32 motive_part = motive < 0 ? 0 : motive;
    bool motive_taken = false;
    bool any = false;
    FixedArray<PartBinding>& part = _spare;
    for (u32 i = 0; i < n; ++i) {
        PartBinding& e = part[i];
        i32 node = clip->find_node(obj->part_label(i));
        const i32 counterpart = mirrored ? obj->part_mirror(i) : -1;
        if (counterpart >= 0 && u32(counterpart) < n)
            node = clip->find_node(obj->part_label(u32(counterpart)));
        e.rest_xform = obj->part_default_xform(i);
        Quaternion::from_matrix(&e.rest_xform, &e.rest_rotation);
        const char* name = obj->part_name(i);
        e.name = name ? name : "";
        e.parent = obj->part_parent(i);
        if (node < 0)
            continue;
        e.bound = true;
        e.set = &clip->node_set(u32(node));
        e.set->reset_state(&e.state);
        duration = Mathf::max(duration, e.set->duration());
        any = true;
        if (node == motive) {
            motive_part = i32(i);
            motive_taken = true;
        }
    }
    u32 entries = n;
    if (motive >= 0 && !motive_taken) {
        PartBinding& e = part[n];
        const char* name = clip->node_name(u32(motive));
        e.name = u32(motive) < clip->node_count() ? (name ? name : "") : "<non-existing node>";
        e.parent = -1;
        e.bound = true;
        e.set = &clip->node_set(u32(motive));
        motive_part = i32(n);
        entries = n + 1;
    }

    FixedArray<PartBinding> previous(static_cast<FixedArray<PartBinding>&&>(_part));
    _part = static_cast<FixedArray<PartBinding>&&>(_spare);
    _spare = static_cast<FixedArray<PartBinding>&&>(previous);
    _entries = entries;
    _channel_layout = clip->channel_layout();
    _speed = speed;
    _duration = duration;
    _motive_part = motive_part;
    _num_parts = n;
    _flags = u8((_flags & ~FlagMirrored) | (mirrored ? FlagMirrored : 0));
    if (!any)
        Log::error(LogChannel, "there's no nodes in clip affecting obj\n");

    // The motive node's translation at the start and at the end of one pass.
    _start_pos = _end_pos = Vector3();
    if (const PartBinding* m = motive_entry()) {
        ChannelSet::State& probe = _probe;
        m->set->reset_state(&probe);
        Clip::node_translation(&_start_pos, *m->set, probe, _channel_layout);
        m->set->evaluate(m->set->duration(), &probe);
        Clip::node_translation(&_end_pos, *m->set, probe, _channel_layout);
    }
    rewind();
    return true;
}

const Animation::PartBinding* Animation::motive_entry() const {
    if (_motive_part < 0 || u32(_motive_part) >= _entries)
        return nullptr;
    const PartBinding& e = _part[u32(_motive_part)];
    return e.set ? &e : nullptr;
}

Vector3 Animation::motive_translation() const {
    Vector3 p;
    if (const PartBinding* m = motive_entry())
        Clip::node_translation(&p, *m->set, m->state, _channel_layout);
    return p;
}

void Animation::rewind() {
    for (u32 i = 0; i < _entries; ++i)
        if (_part[i].bound && _part[i].set)
            _part[i].set->reset_state(&_part[i].state);
    _time = 0.0f;
    _first_advance = true;
}

void Animation::set_looped(bool on) {
    _flags = u8((_flags & ~FlagLooped) | (on ? FlagLooped : 0));
}

void Animation::advance(f32 dt, Vector3* velocity, Vector3* delta) {
    if (_duration < Epsilon || dt < Epsilon)
        return;
    const f32 step = _speed * dt;
    f32 t = _time + step;
    if (looped() && t > _duration) {
        // Wrapped into (0, duration]: an exact multiple stays at the end of the pass.
        t = std::fmod(t, _duration);
        if (t <= 0.0f)
            t = _duration;
        _time = t;
        for (u32 i = 0; i < _entries; ++i) {
            PartBinding& e = _part[i];
            if (e.bound && e.set) {
                e.set->reset_state(&e.state);
                e.set->evaluate(t, &e.state);
            }
        }
    } else {
        _time = t;
        for (u32 i = 0; i < _entries; ++i) {
            PartBinding& e = _part[i];
            if (e.bound && e.set)
                e.set->evaluate(step, &e.state);
        }
    }

    const Vector3 pos = motive_translation();
    if (_first_advance) {
        _last_pos = _start_pos;
        _velocity = Vector3();
        _first_advance = false;
    } else {
        _velocity = (pos - _last_pos) / dt;
    }
    if (delta) {
        Vector3 d = pos - _last_pos;
        const Vector3 pass = total_motion();
        if (looped() && d.dot(pass) < 0.0f)
            d += pass;
        *delta = d;
    }
    _last_pos = pos;
    if (velocity)
        *velocity = _velocity;
}

void Animation::entry_values(const PartBinding& e, Quaternion* r, Vector3* p) const {
    Clip::node_rotation(r, *e.set, e.state, _channel_layout);
    Clip::node_translation(p, *e.set, e.state, _channel_layout);
}

bool Animation::fit(MultiPartPose* pose) const {
    return ASSERT(pose) && _entries > 0 && pose->ensure(_num_parts);
}

void Animation::sample(MultiPartPose* pose) const {
    if (!fit(pose))
        return;
    for (u32 i = 0; i < _num_parts; ++i) {
        const PartBinding& e = _part[i];
        if (e.bound && e.set) {
            Quaternion r;
            Vector3 p;
            entry_values(e, &r, &p);
            if (mirrored()) {
                r = Quaternion(-r.x, r.y, r.z, -r.w);
                p.x = -p.x;
            }
            pose->rotation(i) = r;
            pose->translation(i) = p;
        } else {
            pose->rotation(i) = e.rest_rotation;
            pose->translation(i) = e.rest_xform.translation();
        }
    }
}

void Animation::apply(MultiPartPose* pose) const {
    if (!fit(pose))
        return;
    for (u32 i = 0; i < _num_parts; ++i) {
        const PartBinding& e = _part[i];
        if (!e.bound || !e.set || i32(i) == _motive_part)
            continue;
        entry_values(e, &pose->rotation(i), &pose->translation(i));
    }
}

void Animation::blend(f32 weight, MultiPartPose* pose) const {
    if (!fit(pose))
        return;
    const f32 w = Mathf::clamp(weight, 0.0f, 1.0f);
    for (u32 i = 0; i < _num_parts; ++i) {
        const PartBinding& e = _part[i];
        if (!e.bound || !e.set || i32(i) == _motive_part)
            continue;
        Quaternion r;
        Vector3 p;
        entry_values(e, &r, &p);
        // The weight is clamped once more inside; within the tolerance it passes unchanged both times.
        pose->rotation(i) = Quaternion::slerp(normalised(pose->rotation(i)), normalised(r), w);
        Vector3& p0 = pose->translation(i);
        p0 = p0 + (p - p0) * w;
    }
}

void Animation::apply_relative(MultiPartPose* pose) const {
    if (!fit(pose))
        return;
    for (u32 i = 0; i < _num_parts; ++i) {
        const PartBinding& e = _part[i];
        if (!e.bound || !e.set)
            continue;
        Quaternion r;
        Vector3 p;
        entry_values(e, &r, &p);
        Matrix4& m = pose->matrix(i);
        Matrix4::multiply(&m, rigid(r, p), rigid(pose->rotation(i), pose->translation(i)));
        pose->translation(i) = m.translation();
        Quaternion::from_matrix(&m, &pose->rotation(i));
    }
}

} // namespace ani2
