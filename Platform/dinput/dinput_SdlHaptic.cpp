// SDL's haptic backend: the effects of a controller's SDL_Haptic. SDL2 has no square wave, so square effects
// are never offered.
#include "Platform/dinput/dinput_Haptic.h"

#include "Core/base/Log.h"

#include <SDL.h>
#include <new>

namespace dinput::detail {

namespace {

constexpr const char* Channel = "DirectInput7";

bool s_haptic_started = false;

class SdlHaptic final : public Haptic {
public:
    explicit SdlHaptic(SDL_Haptic* haptic) : _haptic(haptic) {}
    ~SdlHaptic() override { SDL_HapticClose(_haptic); }

    u32 waves() override {
        const unsigned int query = SDL_HapticQuery(_haptic);
        u32 waves = 0;
        const struct {
            unsigned int sdl;
            HapticWave wave;
        } Map[] = {{SDL_HAPTIC_CONSTANT, waveConstant},
                   {SDL_HAPTIC_RAMP, waveRamp},
                   {SDL_HAPTIC_SINE, waveSine},
                   {SDL_HAPTIC_TRIANGLE, waveTriangle},
                   {SDL_HAPTIC_SAWTOOTHUP, waveSawtoothUp},
                   {SDL_HAPTIC_SAWTOOTHDOWN, waveSawtoothDown}};
        for (const auto& m : Map)
            if (query & m.sdl)
                waves |= wave_bit(m.wave);
        return waves;
    }
    u32 axes() override {
        const int n = SDL_HapticNumAxes(_haptic);
        return n > 0 ? u32(n) : 0;
    }
    int new_effect(const HapticEffect& effect) override {
        SDL_HapticEffect e{};
        if (!convert(effect, e))
            return -1;
        const int id = SDL_HapticNewEffect(_haptic, &e);
        if (id < 0)
            Log::warning(Channel, "SDL_HapticNewEffect: %s\n", SDL_GetError());
        return id;
    }
    bool update_effect(int id, const HapticEffect& effect) override {
        SDL_HapticEffect e{};
        return convert(effect, e) && SDL_HapticUpdateEffect(_haptic, id, &e) == 0;
    }
    void destroy_effect(int id) override { SDL_HapticDestroyEffect(_haptic, id); }
    bool run_effect(int id, u32 iterations) override { return SDL_HapticRunEffect(_haptic, id, iterations) == 0; }
    bool stop_effect(int id) override { return SDL_HapticStopEffect(_haptic, id) == 0; }

private:
    static void direction(const HapticEffect& from, SDL_HapticDirection& to) {
        to.type = SDL_HAPTIC_CARTESIAN;
        for (int i = 0; i < 3; ++i)
            to.dir[i] = from.direction[i];
    }
    template <class Effect> static void envelope(const HapticEffect& from, Effect& to) {
        to.attack_length = from.attack_length;
        to.attack_level = from.attack_level;
        to.fade_length = from.fade_length;
        to.fade_level = from.fade_level;
    }
    static bool convert(const HapticEffect& from, SDL_HapticEffect& to) {
        switch (from.wave) {
        case waveConstant:
            to.type = SDL_HAPTIC_CONSTANT;
            direction(from, to.constant.direction);
            to.constant.length = from.length;
            to.constant.delay = from.delay;
            to.constant.level = from.level;
            envelope(from, to.constant);
            return true;
        case waveRamp:
            to.type = SDL_HAPTIC_RAMP;
            direction(from, to.ramp.direction);
            to.ramp.length = from.length;
            to.ramp.delay = from.delay;
            to.ramp.start = from.start;
            to.ramp.end = from.end;
            envelope(from, to.ramp);
            return true;
        case waveSine:
        case waveTriangle:
        case waveSawtoothUp:
        case waveSawtoothDown:
            to.type = from.wave == waveSine         ? SDL_HAPTIC_SINE
                      : from.wave == waveTriangle   ? SDL_HAPTIC_TRIANGLE
                      : from.wave == waveSawtoothUp ? SDL_HAPTIC_SAWTOOTHUP
                                                    : SDL_HAPTIC_SAWTOOTHDOWN;
            direction(from, to.periodic.direction);
            to.periodic.length = from.length;
            to.periodic.delay = from.delay;
            to.periodic.period = from.period;
            to.periodic.magnitude = from.magnitude;
            to.periodic.offset = from.offset;
            to.periodic.phase = from.phase;
            envelope(from, to.periodic);
            return true;
        default:
            return false;
        }
    }

    SDL_Haptic* _haptic;
};

} // namespace

Haptic* open_sdl_haptic(void* joystick) {
    SDL_Joystick* stick = static_cast<SDL_Joystick*>(joystick);
    if (!stick || SDL_JoystickIsHaptic(stick) != SDL_TRUE)
        return nullptr;
    if (!s_haptic_started) {
        if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) {
            Log::warning(Channel, "cannot start SDL's haptics: %s\n", SDL_GetError());
            return nullptr;
        }
        s_haptic_started = true;
    }
    SDL_Haptic* haptic = SDL_HapticOpenFromJoystick(stick);
    if (!haptic)
        return nullptr;
    Haptic* made = new (std::nothrow) SdlHaptic(haptic);
    if (!made)
        SDL_HapticClose(haptic);
    return made;
}

} // namespace dinput::detail
