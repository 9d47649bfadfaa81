#include "Core/app/ValueAnimation.h"

#include "Core/base/Log.h"
#include "Core/da/da_Enum.h"
#include "Core/math/Math.h"

#include <cmath>

namespace {

// A step this many times the span is reduced by whole periods first: repeated turns of a float
// that large would no longer move it.
constexpr f32 MaxPasses = 65536.0f;

} // namespace

void ValueAnimation::start(f32 begin, f32 end, u32 type, u32 duration, u32 extra) {
    _type = type;
    _duration = duration;
    _extra = extra;
    _begin = begin;
    _end = end;
    _speed = duration ? (end - begin) / f32(duration) : 0.0f;
    if (Mathf::abs(end - begin) < Mathf::Epsilon) {
        Log::warning("Animation", "begin == end, no animation\n");
        _type = animationNone;
    } else if (duration == 0 && runs_no_time()) {
        Log::warning("Animation", "duration 0, animation finished at once\n");
    }
    _current = begin;
}

bool ValueAnimation::runs_no_time() const {
    return _duration == 0 && (_type == animationOnce || _type == animationLoop || _type == animationLoopBack);
}

void ValueAnimation::finish() {
    _current = _end;
    set_enabled(false);
}

void ValueAnimation::restart() {
    _current = _begin;
    _elapsed = 0;
    set_enabled(_type != animationNone);
    if (runs_no_time())
        finish();
}

void ValueAnimation::update(f32 dt) {
    if (runs_no_time()) {
        finish();
        return;
    }
    switch (_type) {
    case animationNone:
        _current = _begin;
        set_enabled(false);
        break;
    case animationOnce:
        update_once(dt);
        break;
    case animationLoop:
        update_loop(dt);
        break;
    case animationLoopBack:
        update_loop_back(dt);
        break;
    default: // "LoopWithDelay" and unknown values leave the value as it is
        break;
    }
}

void ValueAnimation::update_once(f32 dt) {
    const u32 ms = dt > 0.0f ? (dt < 4294967040.0f ? u32(dt) : 0xFFFFFF00u) : 0;
    _elapsed = ms > 0xFFFFFFFFu - _elapsed ? 0xFFFFFFFFu : _elapsed + ms;
    if (_elapsed >= _duration) {
        finish();
        return;
    }
    _current += dt * _speed;
    if (_speed >= 0.0f ? _current > _end : _current < _end)
        _current = _end;
}

void ValueAnimation::update_loop(f32 dt) {
    _current += dt * _speed;
    if (std::isinf(_current))
        _current = _end;
    const f32 span = _end - _begin;
    if (std::isfinite(_current) && Mathf::abs(_current - _begin) > MaxPasses * Mathf::abs(span))
        _current = _begin + std::fmod(_current - _begin, span);
    if (_speed > 0.0f) {
        while (_current > _end)
            _current = _current - _end + _begin;
    } else {
        while (_current < _end)
            _current = _current + _begin - _end;
    }
}

void ValueAnimation::update_loop_back(f32 dt) {
    f32 step = dt * _speed;
    if (Mathf::abs(step) <= Mathf::Epsilon || !std::isfinite(step))
        return;
    // Two turns bring begin, end and speed back to where they were.
    const f32 period = 2.0f * Mathf::abs(_end - _begin);
    if (Mathf::abs(step) > MaxPasses * period)
        step = std::fmod(step, period);
    do {
        const f32 left = _end - _current;
        if (!(Mathf::abs(step) > Mathf::abs(left))) {
            _current += step;
            return;
        }
        step -= left;
        _current = _end;
        const f32 b = _begin;
        _begin = _end;
        _end = b;
        _speed = (_end - _begin) / f32(_duration);
        step = -step;
    } while (Mathf::abs(step) > Mathf::Epsilon);
}

void ValueAnimation::register_types() {
    if (Enum::is_registered("AnimationType"))
        return;
    Enum::register_type("AnimationType");
    for (u32 value = 0; value < sizeof(TypeNames) / sizeof(TypeNames[0]); ++value)
        Enum::register_item("AnimationType", value, TypeNames[value]);
}
