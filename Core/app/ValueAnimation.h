// ValueAnimation: one float moved from a begin value to an end value over a duration, once, in a
// loop or back and forth, advanced by update with the frame's dt in milliseconds.
//
// Owners call start and then restart (from begin) or resume (from where it is), and read current()
// every frame. The animation runs while enabled(): "Once" ends itself at the end value, "Loop" and
// "LoopBack" run until the owner stops them. A begin equal to the end (within 1e-6) is no animation
// ("None"): the value holds at begin and the next update disables it. A duration of 0 is finished at
// once: the value is the end value and the animation is not enabled. "LoopWithDelay" is accepted and
// leaves the value unchanged.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"

// The values of the enum "AnimationType".
enum AnimationType : u32 {
    animationNone = 0,
    animationOnce = 1,
    animationLoop = 2,
    animationLoopBack = 3,
    animationLoopWithDelay = 4,
};

// An Updatable: it joins the update list when constructed, and its enabled flag says whether the
// animation still runs.
class ValueAnimation : public Updatable {
public:
    // The names of the "AnimationType" values, indexed by value.
    static constexpr const char* TypeNames[] = {"None", "Once", "Loop", "LoopBack", "LoopWithDelay"};

    ValueAnimation() = default;
    ~ValueAnimation() override = default;

    // Registers the enum "AnimationType" with its five values, unless a type of that name exists.
    static void register_types();

    // Sets the animation up and puts current at begin; elapsed time and the enabled flag stay.
    // extra is kept for the owner and not used. Logs the warning "begin == end, no animation\n"
    // (channel "Animation") and makes the type "None" when begin equals end.
    void start(f32 begin, f32 end, u32 type, u32 duration, u32 extra);
    // From begin: current = begin, elapsed 0, enabled unless the type is "None" (a zero duration
    // leaves it finished at the end value instead).
    void restart();
    void resume() { set_enabled(true); }

    // Advances by dt milliseconds according to the type.
    void update(f32 dt) override;

    u32 type() const { return _type; }
    u32 duration() const { return _duration; }
    u32 extra() const { return _extra; }
    u32 elapsed() const { return _elapsed; }
    f32 current() const { return _current; }
    f32 begin() const { return _begin; }
    f32 end() const { return _end; }
    // Change per millisecond; its sign flips at every turn of "LoopBack".
    f32 speed() const { return _speed; }

private:
    bool runs_no_time() const;
    void finish();
    void update_once(f32 dt);
    void update_loop(f32 dt);
    void update_loop_back(f32 dt);

    u32 _type = animationNone;
    u32 _duration = 0;
    u32 _extra = 0;
    u32 _elapsed = 0;
    f32 _current = 0.0f;
    f32 _begin = 0.0f;
    f32 _end = 0.0f;
    f32 _speed = 0.0f;
};
