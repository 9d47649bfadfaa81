// The system mouse: devices made for GUID_SysMouse, all reading the one mouse of the process.
#include "Platform/dinput/dinput_DeviceBase.h"

#include "Core/base/Log.h"
#include "Platform/win32/win32_Messages.h"

#include <SDL.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const DIOBJECTDATAFORMAT s_mouse_objects[] = {
    {&GUID_XAxis, DIMOFS_X, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_YAxis, DIMOFS_Y, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&GUID_ZAxis, DIMOFS_Z, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON0, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON1, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON2, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON3, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
};

} // namespace

const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT),
                                  sizeof(DIOBJECTDATAFORMAT),
                                  DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE),
                                  sizeof(s_mouse_objects) / sizeof(s_mouse_objects[0]),
                                  s_mouse_objects};

namespace dinput {

using namespace detail;

namespace {

constexpr u32 MouseButtons = 4;

// The hooks and the physical mouse, shared by every mouse device.
struct MouseScript {
    Injection injections[methodCount];
    CallLog log;
    bool buttons[MouseButtons];
    DWORD subtype = DIDEVTYPEMOUSE_TRADITIONAL;
    char name[MAX_PATH] = "Mouse";
};

MouseScript s_script;
bool s_relative = false;

class MouseDevice;
MouseDevice* s_mice = nullptr;

void update_relative_mode();

class MouseDevice final : public DeviceBase {
public:
    MouseDevice() : DeviceBase(c_dfDIMouse) {
        _next = s_mice;
        s_mice = this;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override;
    HRESULT GetProperty(DIPROPERTY property, DIPROPHEADER* header) override;
    HRESULT SetProperty(DIPROPERTY property, const DIPROPHEADER* header) override;

    void on_motion(LONG dx, LONG dy, LONG dz, DWORD time);
    void on_button(u32 button, bool pressed, DWORD time);
    // Acquired exclusively with its window active: the device that wants SDL's relative mode.
    bool wants_relative() {
        refresh();
        return _acquired && (_level & DISCL_EXCLUSIVE);
    }
    HWND window() const { return _window; }

    MouseDevice* _next = nullptr;

private:
    void destroy() override;
    bool injected(Method method, HRESULT& code) override { return mouse_injected(method, code); }
    void record(const script::Call& call) override { mouse_record(call); }
    // A new acquisition starts its motion from zero; every change may move SDL's relative mode.
    void acquisition_changed() override {
        if (_acquired)
            _motion[0] = _motion[1] = _motion[2] = 0;
        update_relative_mode();
    }
    const char* describe(DIDEVICEINSTANCEA& info) override;
    void read_state(void* data) override;

    LONG _motion[3] = {0, 0, 0}; // since the last GetDeviceState
};

void update_relative_mode() {
    MouseDevice* owner = nullptr;
    for (MouseDevice* m = s_mice; m && !owner; m = m->_next)
        if (m->wants_relative())
            owner = m;
    const bool wanted = owner != nullptr;
    if (wanted == s_relative)
        return;
    s_relative = wanted;
    // SDL's relative mode works on the window with the keyboard focus, the active window here.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE) != 0 && wanted)
        Log::note(Channel, "relative mouse mode not available: %s\n", SDL_GetError());
}

void MouseDevice::destroy() {
    for (MouseDevice** d = &s_mice; *d; d = &(*d)->_next)
        if (*d == this) {
            *d = _next;
            break;
        }
    if (_acquired) {
        _acquired = false;
        update_relative_mode();
    }
    delete this;
}

void MouseDevice::on_motion(LONG dx, LONG dy, LONG dz, DWORD time) {
    refresh();
    if (!_acquired)
        return;
    const LONG moved[3] = {dx, dy, dz};
    const DWORD offsets[3] = {DIMOFS_X, DIMOFS_Y, DIMOFS_Z};
    bool changed = false;
    for (u32 i = 0; i < 3; ++i) {
        if (moved[i] == 0)
            continue;
        _motion[i] += moved[i];
        push(DIDEVICEOBJECTDATA{offsets[i], DWORD(moved[i]), time, next_sequence()});
        changed = true;
    }
    if (changed)
        signal();
}

void MouseDevice::on_button(u32 button, bool pressed, DWORD time) {
    refresh();
    if (!_acquired)
        return;
    push(DIDEVICEOBJECTDATA{DIMOFS_BUTTON0 + button, pressed ? 0x80u : 0u, time, next_sequence()});
    signal();
}

HRESULT MouseDevice::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) {
    HRESULT code = DI_OK;
    if (injected(methodEnumObjects, code))
        return done(methodEnumObjects, code);
    if (!callback)
        return done(methodEnumObjects, DIERR_INVALIDPARAM);
    static const char* const Names[] = {"X-axis", "Y-axis", "Wheel", "Button 0", "Button 1", "Button 2", "Button 3"};
    const DWORD kinds = DIDFT_GETTYPE(flags);
    for (u32 i = 0; i < 7; ++i) {
        const bool axis = i < 3;
        const DWORD type = (axis ? DIDFT_RELAXIS : DIDFT_PSHBUTTON) | DIDFT_MAKEINSTANCE(axis ? i : i - 3);
        if (kinds != DIDFT_ALL && (DIDFT_GETTYPE(type) & kinds) == 0)
            continue;
        DIDEVICEOBJECTINSTANCEA info{};
        info.dwSize = sizeof(info);
        info.guidType = axis ? *s_mouse_objects[i].pguid : GUID_Button;
        info.dwOfs = s_mouse_objects[i].dwOfs;
        info.dwType = type;
        std::snprintf(info.tszName, sizeof(info.tszName), "%s", Names[i]);
        if (callback(&info, ref) == DIENUM_STOP)
            break;
    }
    script::Call call{};
    call.how = flags;
    return done(methodEnumObjects, DI_OK, call);
}

HRESULT MouseDevice::SetProperty(DIPROPERTY property, const DIPROPHEADER* header) {
    HRESULT code = DI_OK;
    const script::Call call = set_property_call(property, header);
    if (injected(methodSetProperty, code))
        return done(methodSetProperty, code, call);
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return done(methodSetProperty, DIERR_INVALIDPARAM, call);
    const DWORD data = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE)
        return done(methodSetProperty, set_buffer_size(data), call);
    if (property == DIPROP_AXISMODE) {
        const HRESULT r = data == DIPROPAXISMODE_REL   ? DI_OK
                          : data == DIPROPAXISMODE_ABS ? DIERR_UNSUPPORTED
                                                       : DIERR_INVALIDPARAM;
        return done(methodSetProperty, r, call);
    }
    if (property == DIPROP_CALIBRATIONMODE)
        return done(methodSetProperty, data <= DIPROPCALIBRATIONMODE_RAW ? DI_OK : DIERR_INVALIDPARAM, call);
    return done(methodSetProperty, DIERR_UNSUPPORTED, call);
}

HRESULT MouseDevice::GetProperty(DIPROPERTY property, DIPROPHEADER* header) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.property = reinterpret_cast<uintptr_t>(property);
    if (injected(methodGetProperty, code))
        return done(methodGetProperty, code, call);
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return done(methodGetProperty, DIERR_INVALIDPARAM, call);
    DWORD& data = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE)
        data = buffer_size();
    else if (property == DIPROP_AXISMODE)
        data = DIPROPAXISMODE_REL;
    else
        return done(methodGetProperty, DIERR_UNSUPPORTED, call);
    return done(methodGetProperty, DI_OK, call);
}

void MouseDevice::read_state(void* data) {
    DIMOUSESTATE state{_motion[0], _motion[1], _motion[2], {}};
    for (u32 b = 0; b < MouseButtons; ++b)
        state.rgbButtons[b] = s_script.buttons[b] ? 0x80 : 0;
    _motion[0] = _motion[1] = _motion[2] = 0;
    std::memcpy(data, &state, sizeof(state));
}

const char* MouseDevice::describe(DIDEVICEINSTANCEA& info) {
    info.guidInstance = GUID_SysMouse;
    info.guidProduct = GUID_SysMouse;
    info.dwDevType = DIDEVTYPE_MOUSE | (s_script.subtype << 8);
    info.wUsage = 0x02; // mouse
    return s_script.name;
}

DWORD now_or(DWORD time) {
    return time ? time : GetTickCount();
}

} // namespace

namespace detail {

IDirectInputDevice7A* create_mouse() {
    return new (std::nothrow) MouseDevice();
}

bool mouse_injected(Method method, HRESULT& code) {
    if (method >= methodCount)
        return false;
    return take(s_script.injections[method], code);
}

void mouse_record(const script::Call& call) {
    s_script.log.add(call);
}

void deliver_mouse_event(const SDL_Event& event, DWORD time) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        if (event.motion.which != SDL_TOUCH_MOUSEID)
            mouse::move(event.motion.xrel, event.motion.yrel, 0, time);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        if (event.button.which == SDL_TOUCH_MOUSEID)
            break;
        const int b = event.button.button;
        const u32 button = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2 : 3;
        if (b == SDL_BUTTON_LEFT || b == SDL_BUTTON_RIGHT || b == SDL_BUTTON_MIDDLE || b == SDL_BUTTON_X1)
            mouse::set_button(button, event.type == SDL_MOUSEBUTTONDOWN, time);
        break;
    }
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID)
            break;
        double steps = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        const long distance = std::lround(steps * 120);
        if (distance != 0)
            mouse::move(0, 0, LONG(distance), time);
        break;
    }
    default:
        break;
    }
}

} // namespace detail

namespace mouse {

void move(LONG dx, LONG dy, LONG wheel, DWORD time) {
    time = now_or(time);
    for (MouseDevice* m = s_mice; m; m = m->_next)
        m->on_motion(dx, dy, wheel, time);
}

bool set_button(u32 button, bool pressed, DWORD time) {
    if (button >= MouseButtons)
        return false;
    time = now_or(time);
    const bool changed = s_script.buttons[button] != pressed;
    s_script.buttons[button] = pressed;
    if (changed)
        for (MouseDevice* m = s_mice; m; m = m->_next)
            m->on_button(button, pressed, time);
    return true;
}

void queue_record(DWORD offset, DWORD data, DWORD time) {
    const DIDEVICEOBJECTDATA record{offset, data, time, next_sequence()};
    for (MouseDevice* m = s_mice; m; m = m->_next)
        m->on_record(record);
}

void set_description(DWORD subtype, const char* name) {
    s_script.subtype = subtype & 0xFF;
    std::snprintf(s_script.name, sizeof(s_script.name), "%s", name ? name : "");
}

bool relative_mode() {
    return s_relative;
}

bool inject(Method method, HRESULT code, u32 count, u32 after) {
    if (method >= methodCount || SUCCEEDED(code))
        return false;
    s_script.injections[method] = Injection{after, count, code};
    return true;
}

u32 calls(const script::Call** out) {
    if (out)
        *out = s_script.log.calls;
    return s_script.log.total;
}

u32 call_count(Method method) {
    return method < methodCount ? s_script.log.counts[method] : 0;
}

void clear_calls() {
    s_script.log.clear();
}

void reset() {
    s_script = MouseScript{};
}

} // namespace mouse
} // namespace dinput
