#include "Engine/Animation/ani_Channel.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ani2 {

namespace {

// The number of floats a data type's value holds; 0 for an unknown type.
u32 value_width(u32 data_type) {
    switch (data_type) {
    case Channel::dataFloat1:
    case Channel::dataInt1:
        return 1;
    case Channel::dataFloat3:
        return 3;
    case Channel::dataFloat4:
        return 4;
    default:
        return 0;
    }
}

// The evaluation helpers are inlined into the per-frame path: every bone evaluates them every frame.
[[gnu::always_inline]] inline void normalise4(f32* q) {
    const f32 length = Mathf::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > Mathf::Epsilon)
        for (u32 i = 0; i < 4; ++i)
            q[i] /= length;
}

// The part of a spherical blend between two unit quaternions that does not depend on the blend factor.
struct SlerpSegment {
    f32 sign;
    f32 angle;
    f32 inv_sin;
    bool near; // the two are too close for the spherical weights: they blend linearly
};

[[gnu::always_inline]] inline SlerpSegment slerp_segment(const f32* q1, const f32* q2) {
    SlerpSegment g{1.0f, 0.0f, 0.0f, true};
    f32 d = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
    if (d < 0.0f) {
        g.sign = -1.0f;
        d = -d;
    }
    if (1.0f - d > Mathf::Epsilon) {
        g.near = false;
        g.angle = std::max(std::acos(std::min(d, 1.0f)), Mathf::Epsilon);
        g.inv_sin = 1.0f / std::sin(g.angle);
    }
    return g;
}

// Spherical blend of two unit quaternions along the shorter way, their segment worked out; the result
// normalised.
[[gnu::always_inline]] inline void slerp_unit(const f32* q1, const f32* q2, const SlerpSegment& g, f32 u, f32* out) {
    // The quaternion slerp's rule in single precision: a channel evaluates it for every bone every frame.
    const f32 s = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    f32 wa = 1.0f - s, wb = s;
    if (!g.near) {
        wa = std::sin((1.0f - s) * g.angle) * g.inv_sin;
        wb = std::sin(s * g.angle) * g.inv_sin;
    }
    wb *= g.sign;
    // Blended and normalised in registers, then stored once.
    f32 r[4];
    for (u32 i = 0; i < 4; ++i)
        r[i] = q1[i] * wa + q2[i] * wb;
    normalise4(r);
    std::memcpy(out, r, sizeof(r));
}

// The same for two keys, each normalised first.
[[gnu::always_inline]] inline void slerp4(const f32* a, const f32* b, f32 u, f32* out) {
    f32 q1[4], q2[4];
    std::memcpy(q1, a, sizeof(q1));
    std::memcpy(q2, b, sizeof(q2));
    normalise4(q1);
    normalise4(q2);
    slerp_unit(q1, q2, slerp_segment(q1, q2), u, out);
}

// Normalised linear blend toward the nearer sign of q2; the keys are taken as they are.
[[gnu::always_inline]] inline void nlerp4(const f32* q1, const f32* q2, f32 u, f32* out) {
    const f32 d = q1[0] * q2[0] + q1[1] * q2[1] + q1[2] * q2[2] + q1[3] * q2[3];
    const f32 sign = d > 0.0f ? 1.0f : -1.0f;
    for (u32 i = 0; i < 4; ++i)
        out[i] = q1[i] + u * (sign * q2[i] - q1[i]);
    normalise4(out);
}

} // namespace

void Channel::normalise(f32* q) {
    normalise4(q);
}

void Channel::slerp(const f32* a, const f32* b, f32 u, f32* out) {
    slerp4(a, b, u, out);
}

void Channel::nlerp(const f32* q1, const f32* q2, f32 u, f32* out) {
    nlerp4(q1, q2, u, out);
}

i32 Channel::Key::int_value() const {
    i32 v;
    std::memcpy(&v, &value[0], sizeof(v));
    return v;
}

const char* Channel::Key::type_name(u32 type) {
    switch (type) {
    case typeTCB:
        return "TCB";
    case typeSpline:
        return "Spline";
    case typeStep:
        return "Step";
    case typeLinear:
        return "Linear";
    case typeBezier:
        return "Bezier";
    case typeSlerp:
        return "Slerp";
    case typeLinearBlend:
        return "LinearBlend";
    default:
        return "<unknown>";
    }
}

i32 Channel::State::int1() const {
    i32 v;
    std::memcpy(&v, &value[0], sizeof(v));
    return v;
}

Channel::~Channel() {
    release_keys();
}

void Channel::release_keys() {
    if (_owns_keys && _key)
        MemoryManager::std_allocator()->free(_key);
    release_unit();
    _key = nullptr;
    _last_key = nullptr;
    _key_count = 0;
    _owns_keys = false;
}

void Channel::release_unit() {
    if (_unit)
        MemoryManager::std_allocator()->free(_unit);
    _unit = nullptr;
}

void Channel::extend_unit(u32 first) {
    if (_data_type != dataFloat4 || _key_count == 0 || (first > 0 && !_unit)) {
        release_unit();
        return;
    }
    void* block = MemoryManager::std_allocator()->realloc(_unit, _key_count * u32(sizeof(UnitKey)));
    if (!block) {
        // Evaluation works from the keys themselves.
        release_unit();
        return;
    }
    _unit = static_cast<UnitKey*>(block);
    for (u32 i = first; i < _key_count; ++i) {
        UnitKey& k = _unit[i];
        std::memcpy(k.q, _key[i].value, sizeof(k.q));
        normalise4(k.q);
        k.sign = 1.0f;
        k.angle = k.inv_sin = 0.0f;
        k.near = 1;
        if (i > 0) {
            UnitKey& previous = _unit[i - 1];
            const SlerpSegment g = slerp_segment(previous.q, k.q);
            previous.sign = g.sign;
            previous.angle = g.angle;
            previous.inv_sin = g.inv_sin;
            previous.near = g.near;
        }
    }
}

void Channel::reset(u32 data_type, u32 interp_type) {
    release_keys();
    _data_type = data_type;
    _interp_type = interp_type;
    _data_stride = sizeof(Key);
}

f32 Channel::duration() const {
    return _last_key ? _last_key->time : 0.0f;
}

bool Channel::append_key(f32 time, const f32* value, u32 width) {
    if (!ASSERT(_data_stride))
        return false;
    if (!_owns_keys) {
        release_unit();
        _key = nullptr;
        _last_key = nullptr;
        _key_count = 0;
        _owns_keys = true;
    }
    const u64 size = (u64(_key_count) + 1) * sizeof(Key);
    if (size > 0xFFFFFFFFu)
        return false;
    void* block = MemoryManager::std_allocator()->realloc(_key, u32(size));
    if (!block) {
        Log::error(LogChannel, "no memory for key [%u]\n", _key_count);
        return false;
    }
    _key = static_cast<Key*>(block);
    Key& key = _key[_key_count];
    key.type = Key::typeLinear;
    key.time = time;
    std::memset(key.value, 0, sizeof(key.value));
    std::memcpy(key.value, value, width * sizeof(f32));
    _last_key = &key;
    ++_key_count;
    extend_unit(_key_count - 1);
    return true;
}

bool Channel::add_float_key(f32 time, f32 value) {
    if (_data_type != dataFloat1)
        return false;
    return append_key(time, &value, 1);
}

void Channel::add_vector_key(f32 time, const Vector3& value) {
    if (_data_type != dataFloat3)
        return;
    const f32 v[3] = {value.x, value.y, value.z};
    append_key(time, v, 3);
}

void Channel::apply_mode(u32 mode, const Key& key, State& s) const {
    const u32 width = value_width(_data_type);
    if (mode == 1)
        std::memcpy(s.value, key.value, width * sizeof(f32));
    else if (mode == 0)
        std::memset(s.value, 0, width * sizeof(f32));
}

[[gnu::always_inline]] inline void Channel::advance_state(f32 dt, State& s) const {
    // The search runs on locals and is stored once: the keys cannot alias the state through them.
    const f32 time = s.time + dt;
    const u32 last = _key_count - 1;
    // A state that does not belong to this channel is brought into its range.
    u32 key1 = s.key1 > last ? last : s.key1;
    u32 k = s.key2 > last ? last : s.key2;
    while (time > _key[k].time) {
        key1 = k;
        if (k >= last)
            break;
        ++k;
    }
    s.time = time;
    s.key1 = key1;
    s.key2 = k;
    evaluate_value(s);
}

[[gnu::always_inline]] inline void Channel::evaluate_value(State& s) const {
    const Key* key1 = &_key[s.key1];
    if (s.key1 + 1 >= _key_count) {
        apply_mode(_post_mode, *_last_key, s);
        return;
    }
    // The segment's end follows its start (the search keeps key2 = key1 + 1).
    const Key* key2 = &_key[s.key1 + 1];
    ASSERT(key1->time < key2->time);
    if (s.time <= key1->time) {
        apply_mode(_pre_mode, _key[0], s);
        return;
    }
    const f32 u = (s.time - key1->time) / (key2->time - key1->time);
    switch (_data_type) {
    case dataFloat1:
        if (key2->type == Key::typeLinear)
            s.value[0] = key1->value[0] + u * (key2->value[0] - key1->value[0]);
        else if (key2->type == Key::typeTCB || key2->type == Key::typeSpline)
            s.value[0] = hermite(s.key1, u);
        else
            s.value[0] = 0.0f;
        break;
    case dataFloat3:
        if (key2->type == Key::typeLinear)
            for (u32 i = 0; i < 3; ++i)
                s.value[i] = key1->value[i] + u * (key2->value[i] - key1->value[i]);
        break;
    case dataFloat4:
        if (key2->type == Key::typeLinear)
            for (u32 i = 0; i < 4; ++i)
                s.value[i] = key1->value[i] + u * (key2->value[i] - key1->value[i]);
        else if (key2->type == Key::typeSlerp && _unit) {
            const UnitKey& k = _unit[s.key1];
            slerp_unit(k.q, _unit[s.key1 + 1].q, SlerpSegment{k.sign, k.angle, k.inv_sin, k.near != 0}, u, s.value);
        } else if (key2->type == Key::typeSlerp)
            slerp4(key1->value, key2->value, u, s.value);
        else if (key2->type == Key::typeLinearBlend)
            nlerp4(key1->value, key2->value, u, s.value);
        break;
    case dataInt1: {
        const u32 dtype = _data_type;
        ASSERT(dtype == dataInt1);
        ASSERT(key2->type == Key::typeStep);
        // A step holds the earlier key's value up to and including the next key's time.
        std::memcpy(s.value, key1->value, sizeof(f32));
        break;
    }
    default:
        break;
    }
}

void Channel::reset_state(State* state) const {
    if (!ASSERT(state))
        return;
    state->key1 = 0;
    state->key2 = _key_count >= 2 ? 1 : 0;
    state->time = _key_count ? _key[0].time : 0.0f;
    if (_key_count == 0 || _data_type == dataInt1)
        return;
    evaluate_value(*state);
}

void Channel::evaluate(f32 dt, State* state) const {
    if (!ASSERT(state))
        return;
    if (!ASSERT(_key_count))
        return;
    advance_state(dt, *state);
}

void Channel::evaluate_all(const Channel* channels, State* states, u32 count, f32 dt) {
    for (u32 i = 0; i < count; ++i)
        if (ASSERT(channels[i]._key_count))
            channels[i].advance_state(dt, states[i]);
}

// The cubic Hermite segment from key i1 to key i1 + 1 at u, with the Kochanek-Bartels tangents
// corrected for uneven key spacing. The one-sided tangents at the ends are the full difference.
f32 Channel::hermite(u32 i1, f32 u) const {
    const Key& k1 = _key[i1];
    const Key& k2 = _key[i1 + 1];
    const bool first = i1 == 0;
    const bool last = i1 + 2 >= _key_count;
    const f32 p1 = k1.value[0], p2 = k2.value[0];
    const f32 t1 = k1.time, t2 = k2.time;

    f32 m2 = 0.0f; // incoming tangent at k2
    if (k2.type == Key::typeTCB) {
        const f32 t = k2.value[1], c = k2.value[2], b = k2.value[3];
        m2 = (1 - t) * (1 - c) * (1 + b) * (p2 - p1);
        if (!last) {
            const Key& k3 = _key[i1 + 2];
            m2 = (t2 - t1) / (k3.time - t1) * (m2 + (1 - t) * (1 + c) * (1 - b) * (k3.value[0] - p2));
        }
    } else if (k2.type == Key::typeSpline) {
        m2 = k1.value[1];
        if (!last)
            m2 *= (t2 - t1) / (_key[i1 + 2].time - t1);
    }

    f32 m1 = 0.0f; // outgoing tangent at k1
    const Key* k0 = first ? nullptr : &_key[i1 - 1];
    if (k1.type == Key::typeTCB) {
        const f32 t = k1.value[1], c = k1.value[2], b = k1.value[3];
        m1 = (1 - t) * (1 - c) * (1 - b) * (p2 - p1);
        if (k0)
            m1 = (t2 - t1) / (t2 - k0->time) * ((1 - t) * (1 + c) * (1 + b) * (p1 - k0->value[0]) + m1);
    } else if (k1.type == Key::typeSpline) {
        m1 = k2.value[1];
        if (k0)
            m1 *= (t2 - t1) / (t2 - k0->time);
    } else if (k1.type == Key::typeLinear) {
        m1 = k0 ? (t2 - t1) / (t2 - k0->time) * (p2 - k0->value[0]) : p2 - p1;
    }

    const f32 u2 = u * u, u3 = u2 * u;
    const f32 h01 = 3 * u2 - 2 * u3;
    const f32 h00 = 1 - h01;
    const f32 h10 = u3 - 2 * u2 + u;
    const f32 h11 = u3 - u2;
    return h00 * p1 + h10 * m1 + h01 * p2 + h11 * m2;
}

} // namespace ani2
