// The system mouse: devices made for GUID_SysMouse, all reading the one mouse of the process.
#include "Platform/dinput/dinput_Internal.h"

#include "Core/base/Log.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Sync.h"
#include "Platform/win32/win32_Window.h"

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
constexpr u32 MaxBufferRecords = 65536;

struct Injection {
    u32 after;
    u32 count;
    HRESULT code;
};

// The hooks and the physical mouse, shared by every mouse device.
struct MouseScript {
    Injection injections[methodCount];
    script::Call calls[script::MaxCalls];
    u32 call_total;
    u32 counts[methodCount];
    bool buttons[MouseButtons];
    DWORD subtype = DIDEVTYPEMOUSE_TRADITIONAL;
    char name[MAX_PATH] = "Mouse";
};

MouseScript s_script;
bool s_relative = false;

class MouseDevice;
MouseDevice* s_mice = nullptr;

void update_relative_mode();

class MouseDevice final : public IDirectInputDevice7A {
public:
    MouseDevice() {
        _next = s_mice;
        s_mice = this;
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        if (!(iid == IID_IUnknown) && !(iid == IID_IDirectInputDevice7A)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<IDirectInputDevice7A*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++_refs; }
    ULONG Release() override {
        const ULONG left = --_refs;
        if (left == 0)
            destroy();
        return left;
    }

    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override;
    HRESULT GetProperty(DIPROPERTY property, DIPROPHEADER* header) override;
    HRESULT SetProperty(DIPROPERTY property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT GetDeviceData(DWORD record_size, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override;
    HRESULT Poll() override;
    HRESULT SetEventNotification(HANDLE event) override;

    void on_motion(LONG dx, LONG dy, LONG dz, DWORD time);
    void on_button(u32 button, bool pressed, DWORD time);
    void on_record(const DIDEVICEOBJECTDATA& record);
    // Acquired exclusively with its window active: the device that wants SDL's relative mode.
    bool wants_relative() {
        refresh();
        return _acquired && (_level & DISCL_EXCLUSIVE);
    }
    HWND window() const { return _window; }

    MouseDevice* _next = nullptr;

private:
    void destroy();
    void refresh();
    void lose() {
        if (_acquired) {
            _acquired = false;
            _lost = true;
            update_relative_mode();
        }
    }
    HRESULT readable();
    void push(const DIDEVICEOBJECTDATA& record);
    void signal() {
        if (_event)
            SetEvent(_event);
    }
    HRESULT done(Method method, HRESULT result, script::Call call = {}) {
        call.method = method;
        call.result = result;
        mouse_record(call);
        return result;
    }

    ULONG _refs = 1;
    bool _format = false;
    HWND _window = nullptr;
    DWORD _level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool _acquired = false;
    bool _lost = false;
    LONG _motion[3] = {0, 0, 0}; // since the last GetDeviceState
    DWORD _buffer_size = 0;
    DIDEVICEOBJECTDATA* _records = nullptr;
    u32 _capacity = 0;
    u32 _first = 0;
    u32 _count = 0;
    bool _overflow = false;
    HANDLE _event = nullptr;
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
    delete[] _records;
    delete this;
}

void MouseDevice::refresh() {
    if (_acquired && (_level & DISCL_FOREGROUND) && GetForegroundWindow() != _window)
        lose();
}

HRESULT MouseDevice::readable() {
    refresh();
    if (_lost) {
        _lost = false;
        return DIERR_INPUTLOST;
    }
    return _acquired ? DI_OK : DIERR_NOTACQUIRED;
}

void MouseDevice::push(const DIDEVICEOBJECTDATA& record) {
    if (_capacity == 0)
        return;
    if (_count == _capacity) {
        _overflow = true;
        return;
    }
    _records[(_first + _count) % _capacity] = record;
    ++_count;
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

void MouseDevice::on_record(const DIDEVICEOBJECTDATA& record) {
    refresh();
    if (!_acquired || _capacity == 0)
        return;
    push(record);
    signal();
}

HRESULT MouseDevice::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) {
    HRESULT code = DI_OK;
    if (mouse_injected(methodEnumObjects, code))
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
    script::Call call{};
    call.property = reinterpret_cast<uintptr_t>(property);
    if (header) {
        call.how = header->dwHow;
        call.object = header->dwObj;
        if (header->dwSize == sizeof(DIPROPDWORD))
            call.values[0] = i32(reinterpret_cast<const DIPROPDWORD*>(header)->dwData);
    }
    if (mouse_injected(methodSetProperty, code))
        return done(methodSetProperty, code, call);
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return done(methodSetProperty, DIERR_INVALIDPARAM, call);
    const DWORD data = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE) {
        if (_acquired)
            return done(methodSetProperty, DIERR_ACQUIRED, call);
        const u32 capacity = data < MaxBufferRecords ? data : MaxBufferRecords;
        DIDEVICEOBJECTDATA* records = capacity ? new (std::nothrow) DIDEVICEOBJECTDATA[capacity] : nullptr;
        if (capacity && !records)
            return done(methodSetProperty, DIERR_OUTOFMEMORY, call);
        delete[] _records;
        _records = records;
        _capacity = capacity;
        _first = _count = 0;
        _overflow = false;
        _buffer_size = data;
        return done(methodSetProperty, DI_OK, call);
    }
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
    if (mouse_injected(methodGetProperty, code))
        return done(methodGetProperty, code, call);
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHow != DIPH_DEVICE || header->dwObj != 0)
        return done(methodGetProperty, DIERR_INVALIDPARAM, call);
    DWORD& data = reinterpret_cast<DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE)
        data = _buffer_size;
    else if (property == DIPROP_AXISMODE)
        data = DIPROPAXISMODE_REL;
    else
        return done(methodGetProperty, DIERR_UNSUPPORTED, call);
    return done(methodGetProperty, DI_OK, call);
}

HRESULT MouseDevice::Acquire() {
    HRESULT code = DI_OK;
    if (mouse_injected(methodAcquire, code))
        return done(methodAcquire, code);
    refresh();
    _lost = false;
    if (_acquired)
        return done(methodAcquire, DI_NOEFFECT);
    if (!_format)
        return done(methodAcquire, DIERR_INVALIDPARAM);
    if ((_level & DISCL_FOREGROUND) && GetForegroundWindow() != _window)
        return done(methodAcquire, DIERR_OTHERAPPHASPRIO);
    _acquired = true;
    _first = _count = 0;
    _overflow = false;
    _motion[0] = _motion[1] = _motion[2] = 0;
    update_relative_mode();
    return done(methodAcquire, DI_OK);
}

HRESULT MouseDevice::Unacquire() {
    HRESULT code = DI_OK;
    if (mouse_injected(methodUnacquire, code))
        return done(methodUnacquire, code);
    _lost = false;
    if (!_acquired)
        return done(methodUnacquire, DI_NOEFFECT);
    _acquired = false;
    update_relative_mode();
    return done(methodUnacquire, DI_OK);
}

HRESULT MouseDevice::GetDeviceState(DWORD size, void* data) {
    HRESULT code = DI_OK;
    if (mouse_injected(methodGetDeviceState, code))
        return done(methodGetDeviceState, code);
    if (!data || !_format || size != sizeof(DIMOUSESTATE))
        return done(methodGetDeviceState, DIERR_INVALIDPARAM);
    const HRESULT ready = readable();
    if (FAILED(ready))
        return done(methodGetDeviceState, ready);
    DIMOUSESTATE state{_motion[0], _motion[1], _motion[2], {}};
    for (u32 b = 0; b < MouseButtons; ++b)
        state.rgbButtons[b] = s_script.buttons[b] ? 0x80 : 0;
    _motion[0] = _motion[1] = _motion[2] = 0;
    std::memcpy(data, &state, sizeof(state));
    return done(methodGetDeviceState, DI_OK);
}

HRESULT MouseDevice::GetDeviceData(DWORD record_size, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.how = flags;
    if (mouse_injected(methodGetDeviceData, code)) {
        if (count)
            *count = 0;
        return done(methodGetDeviceData, code, call);
    }
    if (!count || record_size != sizeof(DIDEVICEOBJECTDATA))
        return done(methodGetDeviceData, DIERR_INVALIDPARAM, call);
    const DWORD asked = *count;
    *count = 0;
    if (_capacity == 0)
        return done(methodGetDeviceData, DIERR_NOTBUFFERED, call);
    const HRESULT ready = readable();
    if (FAILED(ready))
        return done(methodGetDeviceData, ready, call);
    const u32 n = asked < _count ? asked : _count;
    for (u32 i = 0; records && i < n; ++i)
        records[i] = _records[(_first + i) % _capacity];
    *count = n;
    const bool overflow = _overflow;
    if (!(flags & DIGDD_PEEK)) {
        _first = (_first + n) % _capacity;
        _count -= n;
        _overflow = false;
    }
    return done(methodGetDeviceData, overflow ? DI_BUFFEROVERFLOW : DI_OK, call);
}

HRESULT MouseDevice::SetDataFormat(const DIDATAFORMAT* format) {
    HRESULT code = DI_OK;
    if (mouse_injected(methodSetDataFormat, code))
        return done(methodSetDataFormat, code);
    if (_acquired)
        return done(methodSetDataFormat, DIERR_ACQUIRED);
    if (format != &c_dfDIMouse)
        return done(methodSetDataFormat, DIERR_INVALIDPARAM);
    _format = true;
    return done(methodSetDataFormat, DI_OK);
}

HRESULT MouseDevice::SetCooperativeLevel(HWND window, DWORD flags) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.how = flags;
    call.window = window;
    if (mouse_injected(methodSetCooperativeLevel, code))
        return done(methodSetCooperativeLevel, code, call);
    if (_acquired)
        return done(methodSetCooperativeLevel, DIERR_ACQUIRED, call);
    const bool exclusive = flags & DISCL_EXCLUSIVE;
    const bool foreground = flags & DISCL_FOREGROUND;
    if (exclusive == bool(flags & DISCL_NONEXCLUSIVE) || foreground == bool(flags & DISCL_BACKGROUND) ||
        (flags & ~DWORD(0x0F)))
        return done(methodSetCooperativeLevel, DIERR_INVALIDPARAM, call);
    if ((exclusive || foreground) && !win32::sdl_window(window))
        return done(methodSetCooperativeLevel, E_HANDLE, call);
    _window = window;
    _level = flags;
    return done(methodSetCooperativeLevel, DI_OK, call);
}

HRESULT MouseDevice::GetDeviceInfo(DIDEVICEINSTANCEA* instance) {
    HRESULT code = DI_OK;
    if (mouse_injected(methodGetDeviceInfo, code))
        return done(methodGetDeviceInfo, code);
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA))
        return done(methodGetDeviceInfo, DIERR_INVALIDPARAM);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    info.guidInstance = GUID_SysMouse;
    info.guidProduct = GUID_SysMouse;
    info.dwDevType = DIDEVTYPE_MOUSE | (s_script.subtype << 8);
    std::memcpy(info.tszInstanceName, s_script.name, sizeof(info.tszInstanceName));
    std::memcpy(info.tszProductName, s_script.name, sizeof(info.tszProductName));
    info.wUsagePage = 0x01; // generic desktop
    info.wUsage = 0x02;     // mouse
    *instance = info;
    return done(methodGetDeviceInfo, DI_OK);
}

HRESULT MouseDevice::Poll() {
    HRESULT code = DI_OK;
    if (mouse_injected(methodPoll, code))
        return done(methodPoll, code);
    const HRESULT ready = readable();
    return done(methodPoll, FAILED(ready) ? ready : DI_NOEFFECT);
}

HRESULT MouseDevice::SetEventNotification(HANDLE event) {
    HRESULT code = DI_OK;
    if (mouse_injected(methodSetEventNotification, code))
        return done(methodSetEventNotification, code);
    if (_acquired)
        return done(methodSetEventNotification, DIERR_ACQUIRED);
    if (event && !win32::is_event(event))
        return done(methodSetEventNotification, DIERR_INVALIDPARAM);
    _event = event;
    return done(methodSetEventNotification, DI_OK);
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
    Injection& i = s_script.injections[method];
    if (i.count == 0)
        return false;
    if (i.after > 0) {
        --i.after;
        return false;
    }
    --i.count;
    code = i.code;
    return true;
}

void mouse_record(const script::Call& call) {
    if (call.method < methodCount)
        ++s_script.counts[call.method];
    if (s_script.call_total < script::MaxCalls)
        s_script.calls[s_script.call_total++] = call;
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
        *out = s_script.calls;
    return s_script.call_total;
}

u32 call_count(Method method) {
    return method < methodCount ? s_script.counts[method] : 0;
}

void clear_calls() {
    s_script.call_total = 0;
    for (u32& c : s_script.counts)
        c = 0;
}

void reset() {
    s_script = MouseScript{};
}

} // namespace mouse
} // namespace dinput
