// The haptic backends under the DirectInput stand-in's effects: an open haptic device of a controller that
// plays effects given in SDL's units. SDL's backend (dinput_SdlHaptic.cpp) plays on SDL_Haptic; the fake one
// (dinput_FakeHaptic.cpp) keeps a log for tests. Included only by the stand-in's sources.
#pragma once

#include "Core/base/Types.h"

namespace dinput::detail {

// The waveforms, in the order of the engine's effect kinds.
enum HapticWave : u32 {
    waveConstant = 0,
    waveRamp,
    waveSquare,
    waveSine,
    waveTriangle,
    waveSawtoothUp,
    waveSawtoothDown,
    waveCount
};
constexpr u32 wave_bit(HapticWave wave) {
    return 1u << wave;
}

// SDL's infinite length and iteration count.
constexpr u32 HapticInfinity = 0xFFFFFFFFu;

// One effect in SDL's units: levels -32767 to 32767 (magnitudes and envelope levels 0 to 32767), times in
// milliseconds, phase in hundredths of a degree, direction Cartesian.
struct HapticEffect {
    HapticWave wave;
    u32 length; // HapticInfinity: until stopped
    u16 delay;
    i32 direction[3];
    i16 level;         // constant
    i16 start, end;    // ramp
    i16 magnitude;     // periodic
    i16 offset;        // periodic
    u16 phase, period; // periodic
    u16 attack_length, attack_level, fade_length, fade_level;
};

// An open haptic device. Effect ids are the backend's, -1 for none; every call answers false (or -1) when
// the device refuses it.
class Haptic {
public:
    virtual ~Haptic() = default; // closes the device
    virtual u32 waves() = 0;     // wave_bit of each wave it plays
    virtual u32 axes() = 0;
    virtual int new_effect(const HapticEffect& effect) = 0;
    virtual bool update_effect(int id, const HapticEffect& effect) = 0;
    virtual void destroy_effect(int id) = 0;
    virtual bool run_effect(int id, u32 iterations) = 0;
    virtual bool stop_effect(int id) = 0;
};

// SDL's haptic device of an open joystick (an SDL_Joystick*); null when it has none.
Haptic* open_sdl_haptic(void* joystick);
// The fake haptic device of a scripted pad; null when the test gave the pad none.
Haptic* open_fake_haptic(u32 pad_id);

} // namespace dinput::detail
