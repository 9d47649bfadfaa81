// The SDL source: each SDL game controller is a joystick of subtype gamepad in a Windows layout, read from
// the controller events that the window stand-in's event tap passes on.
//  - vendor 054C: X, Y the left stick; Z, Rz the right stick; Rx, Ry the left and right triggers (resting
//    at 0); buttons Square, Cross, Circle, Triangle, L1, R1, L2, R2 (pressed while the trigger is past an
//    eighth of its travel), Share, Options, L3, R3, PS, Touchpad;
//  - any other pad: X, Y the left stick; Z both triggers (the left one towards 65535, the right one
//    towards 0, centred at rest); Rx, Ry the right stick; buttons A, B, X, Y, LB, RB, Back, Start, LS, RS;
//  - hat 0 the d-pad. guidProduct is the vendor-and-product GUID of SDL's vendor and product ids.
#include "Platform/dinput/dinput_Internal.h"

#include "Core/base/Log.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"

#include <SDL.h>
#include <cstdio>
#include <cstring>

namespace dinput {

using namespace detail;

namespace {

constexpr u32 MaxOpenPads = 16;
constexpr u16 SonyVendor = 0x054C;
constexpr i32 TriggerPressed = 32767 / 8;
constexpr u32 Unmapped = ObjectCount;

// The objects of SDL's axes and buttons in each layout.
constexpr u32 Ds4Axes[SDL_CONTROLLER_AXIS_MAX] = {axisX, axisY, axisZ, axisRz, axisRx, axisRy};
constexpr u32 FiveAxes[SDL_CONTROLLER_AXIS_MAX] = {axisX, axisY, axisRx, axisRy, axisZ, axisZ};
constexpr u32 B(u32 n) {
    return ObjectButton0 + n;
}
constexpr u32 Ds4Buttons[SDL_CONTROLLER_BUTTON_MAX] = {
    B(1),     B(2),     B(0),     B(3),     B(8),     B(12),    B(9),     B(10),    B(11),    B(4), B(5),
    Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, B(13)};
constexpr u32 FiveButtons[SDL_CONTROLLER_BUTTON_MAX] = {
    B(0),     B(1),     B(2),     B(3),     B(6),     Unmapped, B(7),     B(8),     B(9),     B(4),    B(5),
    Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped, Unmapped};

struct Pad {
    SDL_GameController* controller;
    SDL_JoystickID id;
    u32 opens;
    bool ds4;
    bool attached;
    u8 dpad; // bits: up, right, down, left
    i32 triggers[2];
};

Pad s_pads[MaxOpenPads];
bool s_started = false;

u32 key_of(SDL_JoystickID id) {
    return u32(id) + 1;
}

GUID instance_guid(u32 key) {
    return GUID{key, 0x5D15, 0x11EE, {'S', 'D', 'L', 'P', 'A', 'D', 0, 0}};
}

Pad* open_pad(SDL_JoystickID id) {
    for (Pad& p : s_pads)
        if (p.opens && p.id == id)
            return &p;
    return nullptr;
}

// The SDL device index of a controller, -1 when it is not attached.
int device_index(u32 key) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i) && key_of(SDL_JoystickGetDeviceInstanceID(i)) == key)
            return i;
    return -1;
}

void describe(int index, DeviceDesc& desc) {
    const u16 vendor = SDL_JoystickGetDeviceVendor(index);
    const bool ds4 = vendor == SonyVendor;
    desc = DeviceDesc{};
    desc.instance = instance_guid(key_of(SDL_JoystickGetDeviceInstanceID(index)));
    desc.product = product_guid(vendor, SDL_JoystickGetDeviceProduct(index));
    desc.dev_type = DIDEVTYPE_JOYSTICK | (DIDEVTYPEJOYSTICK_GAMEPAD << 8) | DIDEVTYPE_HID;
    const char* name = SDL_GameControllerNameForIndex(index);
    std::snprintf(desc.name, sizeof(desc.name), "%s", name ? name : "Game Controller");
    desc.axes = axis_bit(axisX) | axis_bit(axisY) | axis_bit(axisZ) | axis_bit(axisRx) | axis_bit(axisRy) |
                (ds4 ? axis_bit(axisRz) : 0);
    desc.hats = 1;
    desc.buttons = ds4 ? 14 : 10;
}

u32 stick(i32 value) {
    return u32(value + 32768);
}

u32 trigger(i32 value) {
    return value <= 0 ? 0 : u32((i64(value) * RawAxisMax + 16383) / 32767);
}

u32 combined_z(const Pad& p) {
    const i32 z = i32(RawAxisCentre) + p.triggers[0] - p.triggers[1];
    return u32(z < 0 ? 0 : z > i32(RawAxisMax) ? i32(RawAxisMax) : z);
}

DWORD hat_of(u8 dpad) {
    const int x = ((dpad >> 1) & 1) - ((dpad >> 3) & 1);
    const int y = (dpad & 1) - ((dpad >> 2) & 1);
    static const DWORD Angles[3][3] = {// [y + 1][x + 1]
                                       {22500, 18000, 13500},
                                       {27000, HatCentred, 9000},
                                       {31500, 0, 4500}};
    return Angles[y + 1][x + 1];
}

// The changes an SDL axis or button makes, handed to emit(object, value).
template <class Emit> void axis_changes(Pad& p, int axis, i32 value, Emit emit) {
    if (axis < 0 || axis >= SDL_CONTROLLER_AXIS_MAX)
        return;
    const bool is_trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    if (!is_trigger) {
        emit(p.ds4 ? Ds4Axes[axis] : FiveAxes[axis], stick(value));
        return;
    }
    const int side = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
    const bool was_pressed = p.triggers[side] > TriggerPressed;
    p.triggers[side] = value < 0 ? 0 : value;
    if (!p.ds4) {
        emit(axisZ, combined_z(p));
        return;
    }
    emit(Ds4Axes[axis], trigger(p.triggers[side]));
    const bool pressed = p.triggers[side] > TriggerPressed;
    if (pressed != was_pressed)
        emit(B(6 + side), pressed ? 0x80u : 0u);
}

template <class Emit> void button_changes(Pad& p, int button, bool pressed, Emit emit) {
    if (button >= SDL_CONTROLLER_BUTTON_DPAD_UP && button <= SDL_CONTROLLER_BUTTON_DPAD_RIGHT) {
        static const u8 Bits[4] = {1, 4, 8, 2}; // up, down, left, right
        const u8 bit = Bits[button - SDL_CONTROLLER_BUTTON_DPAD_UP];
        const DWORD before = hat_of(p.dpad);
        p.dpad = u8(pressed ? p.dpad | bit : p.dpad & ~bit);
        if (hat_of(p.dpad) != before)
            emit(ObjectHat0, hat_of(p.dpad));
        return;
    }
    if (button < 0 || button >= SDL_CONTROLLER_BUTTON_MAX)
        return;
    const u32 object = p.ds4 ? Ds4Buttons[button] : FiveButtons[button];
    if (object != Unmapped)
        emit(object, pressed ? 0x80u : 0u);
}

Source* self();

void on_event(const SDL_Event& event, void*) {
    const DWORD now = GetTickCount();
    const Uint32 age = SDL_GetTicks() - event.common.timestamp;
    const DWORD time = DWORD(now - (age < 0x80000000u ? age : 0));
    switch (event.type) {
    case SDL_CONTROLLERAXISMOTION:
        if (Pad* p = open_pad(event.caxis.which))
            axis_changes(*p, event.caxis.axis, event.caxis.value,
                         [&](u32 object, u32 value) { deliver_change(self(), key_of(p->id), object, value, time); });
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        if (Pad* p = open_pad(event.cbutton.which))
            button_changes(*p, event.cbutton.button, event.cbutton.state == SDL_PRESSED,
                           [&](u32 object, u32 value) { deliver_change(self(), key_of(p->id), object, value, time); });
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        deliver_mouse_event(event, time);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (Pad* p = open_pad(event.cdevice.which)) {
            p->attached = false;
            deliver_removed(self(), key_of(p->id));
        }
        break;
    default:
        break;
    }
}

class SdlSource final : public Source {
public:
    bool start() override {
        if (!s_started) {
            SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
            // Whether a device reads while its window is in the background is its cooperative level's
            // business, so SDL reports every change.
            SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
                Log::error(Channel, "cannot start SDL's game controllers: %s\n", SDL_GetError());
                return false;
            }
            s_started = true;
        }
        win32::set_event_tap(on_event, nullptr);
        return true;
    }
    void stop() override {
        win32::set_event_tap(nullptr, nullptr);
        for (Pad& p : s_pads) {
            if (p.opens)
                SDL_GameControllerClose(p.controller);
            p = Pad{};
        }
        if (s_started)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        s_started = false;
    }
    u32 count() override {
        u32 n = 0;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            n += SDL_IsGameController(i) ? 1 : 0;
        return n;
    }
    bool device(u32 index, u32& key, DeviceDesc& desc) override {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (!SDL_IsGameController(i) || index-- != 0)
                continue;
            key = key_of(SDL_JoystickGetDeviceInstanceID(i));
            describe(i, desc);
            return true;
        }
        return false;
    }
    u32 find(const GUID& instance) override {
        const u32 key = instance.Data1;
        return key != 0 && instance == instance_guid(key) && device_index(key) >= 0 ? key : 0;
    }
    bool open(u32 key, DeviceDesc& desc, RawState& state) override {
        const int index = device_index(key);
        if (index < 0)
            return false;
        Pad* p = open_pad(SDL_JoystickID(key - 1));
        if (!p) {
            for (Pad& free : s_pads)
                if (!free.opens && !p)
                    p = &free;
            if (!p) {
                Log::error(Channel, "cannot open controller %u: %u controllers open\n", key, MaxOpenPads);
                return false;
            }
            SDL_GameController* controller = SDL_GameControllerOpen(index);
            if (!controller) {
                Log::error(Channel, "cannot open controller %u: %s\n", key, SDL_GetError());
                return false;
            }
            *p = Pad{controller, SDL_JoystickID(key - 1), 0, SDL_JoystickGetDeviceVendor(index) == SonyVendor, true, 0,
                     {0, 0}};
        }
        ++p->opens;
        describe(index, desc);
        centre(state);
        // The positions as they are now.
        const auto set = [&state](u32 object, u32 value) { state.values[object] = value; };
        Pad probe = *p;
        probe.dpad = 0;
        probe.triggers[0] = probe.triggers[1] = 0;
        for (int a = 0; a < SDL_CONTROLLER_AXIS_MAX; ++a)
            axis_changes(probe, a, SDL_GameControllerGetAxis(p->controller, SDL_GameControllerAxis(a)), set);
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            button_changes(probe, b, SDL_GameControllerGetButton(p->controller, SDL_GameControllerButton(b)) != 0, set);
        if (p->opens == 1) {
            p->dpad = probe.dpad;
            p->triggers[0] = probe.triggers[0];
            p->triggers[1] = probe.triggers[1];
        }
        return true;
    }
    void close(u32 key) override {
        Pad* p = open_pad(SDL_JoystickID(key - 1));
        if (p && --p->opens == 0) {
            SDL_GameControllerClose(p->controller);
            *p = Pad{};
        }
    }
    Haptic* open_haptic(u32 key) override {
        const Pad* p = open_pad(SDL_JoystickID(key - 1));
        return p ? open_sdl_haptic(SDL_GameControllerGetJoystick(p->controller)) : nullptr;
    }
    bool attached(u32 key) override {
        const Pad* p = open_pad(SDL_JoystickID(key - 1));
        if (p)
            return p->attached && SDL_GameControllerGetAttached(p->controller);
        return device_index(key) >= 0;
    }
};

SdlSource s_source;

Source* self() {
    return &s_source;
}

} // namespace

namespace detail {
Source* sdl_source() {
    return &s_source;
}
} // namespace detail

} // namespace dinput
