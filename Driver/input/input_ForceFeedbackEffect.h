// ForceFeedbackEffect: one force-feedback effect of a gamepad, with its parameters in engine units
// (fractions of the full force, milliseconds). The setters change the effect's own copy only; download
// sends what changed to the device, start and stop play the downloaded effect. Every operation answers
// false, with a logged reason, when it cannot be done. The caller owns an effect and destroys it before
// the device that made it. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

class ForceFeedbackEffect {
public:
    // Levels are fractions of the full force, times milliseconds.
    struct Envelope {
        f32 attack_level;
        i32 attack_time;
        f32 fade_level;
        i32 fade_time;
    };

    virtual ~ForceFeedbackEffect() = default;

    virtual bool download() = 0;
    virtual bool unload() = 0;
    // Only while downloaded; iterations 0xFFFFFFFF repeats until stop.
    virtual bool start(unsigned iterations) = 0;
    virtual bool stop() = 0;
    virtual bool set_duration(int ms) = 0;
    // 0 to 1.
    virtual bool set_gain(f32 gain) = 0;
    virtual bool set_envelope(const Envelope& envelope) = 0;
    // The force pushes along (-x, z); only the ratio of the components counts, and each is truncated to a
    // whole number, so callers pass components of useful size.
    virtual bool set_direction(const Vector3& direction) = 0;
    // Ramp effects: the force at the start and at the end, -1 to 1.
    virtual bool set_magnitude(f32 start, f32 end) = 0;
    // Constant effects -1 to 1, periodic ones 0 to 1.
    virtual bool set_magnitude(f32 magnitude) = 0;
    // Periodic effects.
    virtual bool set_period(int ms) = 0;
};
