// What tests control of the fake haptic backend: the force feedback of scripted pads. A pad given a haptic
// device before its DirectInput devices are made reports force feedback, plays the waves it is given, and
// logs what the stand-in sends it in SDL's units. Process-wide, main thread only; script::reset does not
// touch it, fake_haptic::reset does.
#pragma once

#include "Platform/dinput/dinput_Control.h"
#include "Platform/dinput/dinput_Haptic.h"

namespace dinput::fake_haptic {

using detail::HapticEffect;
using detail::HapticWave;
using detail::wave_bit;

struct Device {
    u32 waves = (1u << detail::waveCount) - 1; // wave_bit of each wave it plays: all seven unless told
    u32 axes = 2;                              // 0 to 3
};

// Gives the scripted pad (its id) a haptic device, replacing one given before; false for an id above
// script::MaxPads or more than three axes.
bool attach(u32 pad_id, const Device& device);
// Forgets every device, log entry and injected failure.
void reset();

enum Op : u32 { opNew = 0, opUpdate, opDestroy, opRun, opStop, opCount };

// One call that reached the backend.
struct Entry {
    u32 pad_id;
    Op op;
    int id;              // the effect id (the new one for opNew, -1 when it failed)
    bool ok;             // the backend's answer
    HapticEffect effect; // opNew, opUpdate
    u32 iterations;      // opRun
};

// The calls, oldest first; the count.
u32 log(const Entry** out);
void clear_log();
// After the op's next `after` calls, which run as usual, its next `count` calls fail.
void fail(Op op, u32 count = 1, u32 after = 0);
// The effects the pad's device holds now.
u32 live_effects(u32 pad_id);

} // namespace dinput::fake_haptic
