// FadeTransition darkens or brightens the whole picture over a given time: the stage that owns it draws it last
// in its frame, as a black full-screen quad whose opacity eases from a start value (0 transparent, 1 black) to an
// end value along 3t^2 - 2t^3. It is a plain value member of its stage: idle until start, running while its
// elapsed time is at most its duration (the end value is still drawn at the duration), finished afterwards, and
// restartable at any time.
//
// The quad is drawn with the vertex declaration "VDecl/PC", the vertex program "VProg/copy.vcolor" and the
// fragment shader "FShader/copy.vcolor" (KT-Render), shared by every fade of the process and looked up by the
// first draw that finds them; while they are missing a fade draws nothing and says so once ("KTW1").
//
// TimeScaleTransition eases the engine's global time scale to a target and back, on unscaled time: state 1
// ramps to the target over `ramp` seconds, state 2 holds it (for `hold` seconds when auto_release is set,
// otherwise until the owner changes the state), state 3 ramps back to 1, and state 0 is idle. An owner starts it
// by setting ramp, hold, auto_release and target, then state 1 with time 0. Destroying it sets the scale back
// to 1. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"

class RenderDX9;

namespace ktw1 {

class FadeTransition {
public:
    // One corner of the quad, as "VDecl/PC" lays it out.
    struct Vertex {
        f32 x, y, z;
        u32 colour; // A8R8G8B8
    };
    static_assert(sizeof(Vertex) == 16, "the fade's vertex is 16 bytes");

    // Starts a fade from one opacity to another over the seconds. A length of at most Mathf::Epsilon is a
    // programming error (asserted "time_s > Mathf::Epsilon"); such a fade is stored finished, so that it draws
    // nothing and its opacity never divides by zero.
    void start(f32 from, f32 to, f32 time_s);
    void update(f32 dt_s) { _elapsed += dt_s; }
    bool is_finished() const { return _elapsed > _duration; }

    // The opacity at the elapsed time: from + (3 - 2t) t^2 (to - from) with t = elapsed / duration, t and the
    // result clamped to [0, 1] with Mathf::clamp's tolerance; `to` for a fade stored finished.
    f32 opacity() const;
    // Black with the opacity's alpha byte (a x 255, truncated).
    u32 colour() const;
    // The two triangles over clip space at z = 1 in the colour: (-1, 1), (1, 1), (1, -1), (-1, 1), (1, -1),
    // (-1, -1).
    void vertices(Vertex (&out)[6]) const;

    // Draws the quad unless the fade is finished: the declaration, program and shader, no texture on stage 0,
    // depth test and writes off, blending of source alpha over inverse source alpha (D3D9 codes 5 and 6), two
    // triangles from memory; then depth test and writes on and blending off.
    void draw(RenderDX9& render);

    f32 elapsed() const { return _elapsed; }
    f32 duration() const { return _duration; }
    f32 from() const { return _from; }
    f32 to() const { return _to; }

private:
    f32 _elapsed = 0.0f;
    f32 _duration = 0.0f;
    f32 _from = 0.0f;
    f32 _to = 0.0f;
};

class TimeScaleTransition : public Updatable {
public:
    enum State : u32 { stateIdle = 0, stateRampIn = 1, stateHold = 2, stateRampOut = 3 };

    // Enabled, on unscaled time, idle.
    TimeScaleTransition();
    // Sets the global time scale back to 1.
    ~TimeScaleTransition() override;

    // One step of dt milliseconds of real time (see above).
    void update(f32 dt) override;

    f32 ramp = 1.0f;
    f32 hold = 1.0f;
    bool auto_release = false;
    u32 state = stateIdle;
    f32 time = 0.0f;
    f32 target = 1.0f;
};

} // namespace ktw1
