#include "Platform/dinput/dinput_Effects.h"
#include "Platform/dinput/dinput_Internal.h"

#include "Core/base/Log.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Sync.h"
#include "Platform/win32/win32_Window.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace dinput::detail {

class Device;

namespace {

constexpr u32 MaxBufferRecords = 65536;
constexpr LONG DefaultRangeMin = 0;
constexpr LONG DefaultRangeMax = LONG(RawAxisMax);

const GUID* const AxisGuids[axisKindCount] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis,  &GUID_RxAxis,
                                              &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider, &GUID_Slider};
const char* const AxisNames[axisKindCount] = {"X Axis",     "Y Axis",     "Z Axis",   "X Rotation",
                                              "Y Rotation", "Z Rotation", "Slider 0", "Slider 1"};

// c_dfDIJoystick's offset of an object.
DWORD joystick_offset(u32 object) {
    if (object < ObjectHat0)
        return object * 4;
    if (object < ObjectButton0)
        return DIJOFS_POV(object - ObjectHat0);
    return DIJOFS_BUTTON(object - ObjectButton0);
}

// The object at a c_dfDIJoystick offset, ObjectCount for none.
u32 object_at(DWORD offset) {
    if (offset < DIJOFS_POV(0))
        return offset % 4 == 0 ? offset / 4 : ObjectCount;
    if (offset < DIJOFS_BUTTON(0))
        return offset % 4 == 0 ? ObjectHat0 + (offset - DIJOFS_POV(0)) / 4 : ObjectCount;
    if (offset < DIJOFS_BUTTON(MaxButtons))
        return ObjectButton0 + (offset - DIJOFS_BUTTON(0));
    return ObjectCount;
}

// The instance number among the objects of its class (axes, hats, buttons) that the device has.
DWORD instance_of(const DeviceDesc& desc, u32 object) {
    if (object < ObjectHat0) {
        DWORD n = 0;
        for (u32 k = 0; k < object; ++k)
            n += (desc.axes >> k) & 1;
        return n;
    }
    return object < ObjectButton0 ? object - ObjectHat0 : object - ObjectButton0;
}

DWORD type_of(const DeviceDesc& desc, u32 object) {
    const DWORD kind = object < ObjectHat0 ? DIDFT_ABSAXIS : object < ObjectButton0 ? DIDFT_POV : DIDFT_PSHBUTTON;
    return kind | DIDFT_MAKEINSTANCE(instance_of(desc, object));
}

Device* s_devices = nullptr;

} // namespace

void centre(RawState& state) {
    for (u32 i = 0; i < ObjectCount; ++i)
        state.values[i] = i < ObjectHat0 ? RawAxisCentre : i < ObjectButton0 ? HatCentred : 0;
}

bool has_object(const DeviceDesc& desc, u32 object) {
    if (object < ObjectHat0)
        return (desc.axes >> object) & 1;
    if (object < ObjectButton0)
        return object - ObjectHat0 < desc.hats;
    return object < ObjectCount && object - ObjectButton0 < desc.buttons;
}

DWORD next_sequence() {
    static DWORD s_sequence = 0;
    return ++s_sequence;
}

class Device final : public IDirectInputDevice7A, private EffectHost {
public:
    Device(Source* source, u32 key) : _source(source), _key(key) {
        for (u32 i = 0; i < axisKindCount; ++i)
            _axes[i] = Axis{DefaultRangeMin, DefaultRangeMax, 0};
        _next = s_devices;
        s_devices = this;
    }

    bool open() {
        if (!_source->open(_key, _desc, _raw))
            return false;
        _haptic = _source->open_haptic(_key);
        return true;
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
    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, void* ref, DWORD type) override {
        HRESULT code = DI_OK;
        if (injected(methodEnumEffects, code))
            return done(methodEnumEffects, code);
        return done(methodEnumEffects, enum_effects(_haptic, callback, ref, type));
    }
    HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out, IUnknown* outer) override {
        HRESULT code = DI_OK;
        if (injected(methodCreateEffect, code)) {
            if (out)
                *out = nullptr;
            return done(methodCreateEffect, code);
        }
        return done(methodCreateEffect, create_effect(*this, _haptic, type, effect, out, outer));
    }

    void on_change(u32 object, u32 value, DWORD time);
    void on_record(const DIDEVICEOBJECTDATA& record);
    void on_removed() { lose(); }

    Source* _source;
    u32 _key;
    Device* _next = nullptr;

private:
    struct Axis {
        LONG min;
        LONG max;
        DWORD dead_zone; // 0 to 10000
    };

    void destroy();
    // Ends acquisition when the controller has gone or a foreground device's window is no longer active;
    // the next call that needs acquisition reports the loss.
    void refresh();
    void lose() {
        if (_acquired) {
            _acquired = false;
            _lost = true;
        }
    }
    // DI_OK when the device may be read now.
    HRESULT readable();
    LONG cooked(u32 object, u32 raw) const;
    DWORD value_of(u32 object) const;
    void push(const DIDEVICEOBJECTDATA& record);
    // The objects a property header names: one object (its index in object), or every axis (object =
    // ObjectCount). DIERR_OBJECTNOTFOUND, or DIERR_INVALIDPARAM for a bad header.
    HRESULT target(const DIPROPHEADER& header, u32& object) const;
    HRESULT set_property(DIPROPERTY property, const DIPROPHEADER* header);
    HRESULT get_property(DIPROPERTY property, DIPROPHEADER* header);
    // The result to answer at once, S_OK to run the call.
    bool injected(Method method, HRESULT& code) override { return _source->injected(_key, method, code); }
    HRESULT done(Method method, HRESULT result, script::Call call = {}) override {
        call.method = method;
        call.result = result;
        _source->record(_key, call);
        return result;
    }

    HRESULT exclusive_access() override {
        refresh();
        if (!_source->attached(_key))
            return DIERR_UNPLUGGED;
        return _acquired && (_level & DISCL_EXCLUSIVE) ? DI_OK : DIERR_NOTEXCLUSIVEACQUIRED;
    }
    void hold() override { AddRef(); }
    void let_go() override { Release(); }

    ULONG _refs = 1;
    Haptic* _haptic = nullptr; // the controller's force feedback, null when it has none
    DeviceDesc _desc{};
    RawState _raw{};
    Axis _axes[axisKindCount];
    bool _format = false;
    bool _raw_mode = false;
    bool _auto_center = true;
    HWND _window = nullptr;
    DWORD _level = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    bool _acquired = false;
    bool _lost = false;
    DWORD _buffer_size = 0;
    DIDEVICEOBJECTDATA* _records = nullptr; // a ring of _capacity records
    u32 _capacity = 0;
    u32 _first = 0;
    u32 _count = 0;
    bool _overflow = false;
    HANDLE _event = nullptr;
};

void Device::destroy() {
    for (Device** d = &s_devices; *d; d = &(*d)->_next)
        if (*d == this) {
            *d = _next;
            break;
        }
    delete _haptic;
    _source->close(_key);
    delete[] _records;
    delete this;
}

void Device::refresh() {
    if (!_acquired)
        return;
    if (!_source->attached(_key))
        lose();
    else if ((_level & DISCL_FOREGROUND) && GetForegroundWindow() != _window)
        lose();
}

HRESULT Device::readable() {
    refresh();
    if (_lost) {
        _lost = false;
        return DIERR_INPUTLOST;
    }
    if (!_source->attached(_key))
        return DIERR_UNPLUGGED;
    return _acquired ? DI_OK : DIERR_NOTACQUIRED;
}

LONG Device::cooked(u32 object, u32 raw) const {
    if (object >= ObjectHat0 || _raw_mode)
        return LONG(raw);
    const Axis& a = _axes[object];
    double d = (double(raw) - RawAxisMax / 2.0) / (RawAxisMax / 2.0);
    const double dead = a.dead_zone / 10000.0;
    const double size = std::fabs(d);
    if (size <= dead)
        d = 0;
    else
        d = (d < 0 ? -1 : 1) * (size - dead) / (1 - dead);
    const double mid = (double(a.min) + double(a.max)) / 2.0;
    const double half = (double(a.max) - double(a.min)) / 2.0;
    const double v = std::floor(mid + d * half + 0.5);
    return LONG(v < a.min ? a.min : v > a.max ? a.max : v);
}

DWORD Device::value_of(u32 object) const {
    return DWORD(cooked(object, _raw.values[object]));
}

void Device::push(const DIDEVICEOBJECTDATA& record) {
    if (_count == _capacity) {
        _overflow = true;
        return;
    }
    _records[(_first + _count) % _capacity] = record;
    ++_count;
}

void Device::on_change(u32 object, u32 value, DWORD time) {
    if (object >= ObjectCount || !has_object(_desc, object))
        return;
    const DWORD before = value_of(object);
    _raw.values[object] = value;
    refresh();
    const DWORD after = value_of(object);
    if (!_acquired || before == after)
        return;
    if (_event)
        SetEvent(_event);
    if (_capacity == 0)
        return;
    push(DIDEVICEOBJECTDATA{joystick_offset(object), after, time, next_sequence()});
}

void Device::on_record(const DIDEVICEOBJECTDATA& record) {
    refresh();
    if (_acquired && _capacity > 0) {
        push(record);
        if (_event)
            SetEvent(_event);
    }
}

HRESULT Device::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) {
    HRESULT code = DI_OK;
    if (injected(methodEnumObjects, code))
        return done(methodEnumObjects, code);
    if (!callback)
        return done(methodEnumObjects, DIERR_INVALIDPARAM);
    const DWORD kinds = DIDFT_GETTYPE(flags);
    for (u32 object = 0; object < ObjectCount; ++object) {
        if (!has_object(_desc, object))
            continue;
        const DWORD type = type_of(_desc, object);
        if (kinds != DIDFT_ALL && (DIDFT_GETTYPE(type) & kinds) == 0)
            continue;
        DIDEVICEOBJECTINSTANCEA info{};
        info.dwSize = sizeof(info);
        info.dwOfs = joystick_offset(object);
        info.dwType = type;
        if (object < ObjectHat0) {
            info.guidType = *AxisGuids[object];
            info.dwFlags = DIDOI_ASPECTPOSITION | actuator_flags(_haptic, object);
            info.dwType |= info.dwFlags & DIDOI_FFACTUATOR ? DIDFT_FFACTUATOR : 0;
            std::strcpy(info.tszName, AxisNames[object]);
        } else if (object < ObjectButton0) {
            info.guidType = GUID_POV;
            std::snprintf(info.tszName, sizeof(info.tszName), "Hat Switch %u", object - ObjectHat0);
        } else {
            info.guidType = GUID_Button;
            std::snprintf(info.tszName, sizeof(info.tszName), "Button %u", object - ObjectButton0);
        }
        if (callback(&info, ref) == DIENUM_STOP)
            break;
    }
    script::Call call{};
    call.how = flags;
    return done(methodEnumObjects, DI_OK, call);
}

HRESULT Device::target(const DIPROPHEADER& header, u32& object) const {
    switch (header.dwHow) {
    case DIPH_DEVICE:
        if (header.dwObj != 0)
            return DIERR_INVALIDPARAM;
        object = ObjectCount;
        return DI_OK;
    case DIPH_BYOFFSET:
        object = _format ? object_at(header.dwObj) : ObjectCount;
        return object < ObjectCount && has_object(_desc, object) ? DI_OK : DIERR_OBJECTNOTFOUND;
    case DIPH_BYID:
        for (u32 i = 0; i < ObjectCount; ++i)
            if (has_object(_desc, i) && type_of(_desc, i) == header.dwObj) {
                object = i;
                return DI_OK;
            }
        return DIERR_OBJECTNOTFOUND;
    default:
        return DIERR_INVALIDPARAM;
    }
}

HRESULT Device::set_property(DIPROPERTY property, const DIPROPHEADER* header) {
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER))
        return DIERR_INVALIDPARAM;
    const bool ranged = property == DIPROP_RANGE;
    if (header->dwSize != (ranged ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD)))
        return DIERR_INVALIDPARAM;
    u32 object = ObjectCount;
    const HRESULT found = target(*header, object);
    if (FAILED(found))
        return found;
    const DWORD data = ranged ? 0 : reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    const bool axis = object == ObjectCount || object < ObjectHat0;
    if (property == DIPROP_BUFFERSIZE || property == DIPROP_AXISMODE || property == DIPROP_CALIBRATIONMODE ||
        property == DIPROP_AUTOCENTER) {
        if (object != ObjectCount)
            return DIERR_INVALIDPARAM;
    }
    if (property == DIPROP_BUFFERSIZE) {
        if (_acquired)
            return DIERR_ACQUIRED;
        const u32 capacity = data < MaxBufferRecords ? data : MaxBufferRecords;
        DIDEVICEOBJECTDATA* records = capacity ? new (std::nothrow) DIDEVICEOBJECTDATA[capacity] : nullptr;
        if (capacity && !records)
            return DIERR_OUTOFMEMORY;
        delete[] _records;
        _records = records;
        _capacity = capacity;
        _first = _count = 0;
        _overflow = false;
        _buffer_size = data;
        return DI_OK;
    }
    if (property == DIPROP_AXISMODE) {
        if (data == DIPROPAXISMODE_ABS)
            return DI_OK;
        return data == DIPROPAXISMODE_REL ? DIERR_UNSUPPORTED : DIERR_INVALIDPARAM;
    }
    if (property == DIPROP_CALIBRATIONMODE) {
        if (data > DIPROPCALIBRATIONMODE_RAW)
            return DIERR_INVALIDPARAM;
        _raw_mode = data == DIPROPCALIBRATIONMODE_RAW;
        return DI_OK;
    }
    if (property == DIPROP_AUTOCENTER) {
        if (data > DIPROPAUTOCENTER_ON)
            return DIERR_INVALIDPARAM;
        _auto_center = data == DIPROPAUTOCENTER_ON;
        return DI_OK;
    }
    if (property == DIPROP_RANGE || property == DIPROP_DEADZONE) {
        if (!axis)
            return DIERR_INVALIDPARAM;
        const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
        if (ranged && range->lMin >= range->lMax)
            return DIERR_INVALIDPARAM;
        if (!ranged && data > 10000)
            return DIERR_INVALIDPARAM;
        for (u32 k = 0; k < axisKindCount; ++k) {
            if (object != ObjectCount && k != object)
                continue;
            if (ranged) {
                _axes[k].min = range->lMin;
                _axes[k].max = range->lMax;
            } else {
                _axes[k].dead_zone = data;
            }
        }
        return DI_OK;
    }
    return DIERR_UNSUPPORTED;
}

HRESULT Device::SetProperty(DIPROPERTY property, const DIPROPHEADER* header) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.property = reinterpret_cast<uintptr_t>(property);
    if (header) {
        call.how = header->dwHow;
        call.object = header->dwObj;
        if (header->dwSize == sizeof(DIPROPRANGE)) {
            call.values[0] = reinterpret_cast<const DIPROPRANGE*>(header)->lMin;
            call.values[1] = reinterpret_cast<const DIPROPRANGE*>(header)->lMax;
        } else if (header->dwSize == sizeof(DIPROPDWORD)) {
            call.values[0] = i32(reinterpret_cast<const DIPROPDWORD*>(header)->dwData);
        }
    }
    if (injected(methodSetProperty, code))
        return done(methodSetProperty, code, call);
    return done(methodSetProperty, set_property(property, header), call);
}

HRESULT Device::get_property(DIPROPERTY property, DIPROPHEADER* header) {
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER))
        return DIERR_INVALIDPARAM;
    const bool ranged = property == DIPROP_RANGE;
    if (header->dwSize != (ranged ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD)))
        return DIERR_INVALIDPARAM;
    u32 object = ObjectCount;
    const HRESULT found = target(*header, object);
    if (FAILED(found))
        return found;
    DWORD* data = ranged ? nullptr : &reinterpret_cast<DIPROPDWORD*>(header)->dwData;
    if (property == DIPROP_BUFFERSIZE || property == DIPROP_AXISMODE || property == DIPROP_CALIBRATIONMODE ||
        property == DIPROP_AUTOCENTER) {
        if (object != ObjectCount)
            return DIERR_INVALIDPARAM;
        *data = property == DIPROP_BUFFERSIZE ? _buffer_size
                : property == DIPROP_AXISMODE ? DIPROPAXISMODE_ABS
                : property == DIPROP_CALIBRATIONMODE
                    ? (_raw_mode ? DIPROPCALIBRATIONMODE_RAW : DIPROPCALIBRATIONMODE_COOKED)
                    : (_auto_center ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF);
        return DI_OK;
    }
    if (property == DIPROP_RANGE || property == DIPROP_DEADZONE) {
        // A device-wide read answers for the first axis.
        if (object == ObjectCount) {
            for (u32 k = 0; k < axisKindCount && object == ObjectCount; ++k)
                if (has_object(_desc, k))
                    object = k;
            if (object == ObjectCount)
                return DIERR_OBJECTNOTFOUND;
        }
        if (object >= ObjectHat0)
            return DIERR_INVALIDPARAM;
        if (ranged) {
            reinterpret_cast<DIPROPRANGE*>(header)->lMin = _axes[object].min;
            reinterpret_cast<DIPROPRANGE*>(header)->lMax = _axes[object].max;
        } else {
            *data = _axes[object].dead_zone;
        }
        return DI_OK;
    }
    return DIERR_UNSUPPORTED;
}

HRESULT Device::GetProperty(DIPROPERTY property, DIPROPHEADER* header) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.property = reinterpret_cast<uintptr_t>(property);
    if (header) {
        call.how = header->dwHow;
        call.object = header->dwObj;
    }
    if (injected(methodGetProperty, code))
        return done(methodGetProperty, code, call);
    return done(methodGetProperty, get_property(property, header), call);
}

HRESULT Device::Acquire() {
    HRESULT code = DI_OK;
    if (injected(methodAcquire, code))
        return done(methodAcquire, code);
    refresh();
    _lost = false;
    if (_acquired)
        return done(methodAcquire, DI_NOEFFECT);
    if (!_source->attached(_key))
        return done(methodAcquire, DIERR_UNPLUGGED);
    if (!_format)
        return done(methodAcquire, DIERR_INVALIDPARAM);
    if ((_level & DISCL_FOREGROUND) && GetForegroundWindow() != _window)
        return done(methodAcquire, DIERR_OTHERAPPHASPRIO);
    _acquired = true;
    _first = _count = 0;
    _overflow = false;
    return done(methodAcquire, DI_OK);
}

HRESULT Device::Unacquire() {
    HRESULT code = DI_OK;
    if (injected(methodUnacquire, code))
        return done(methodUnacquire, code);
    _lost = false;
    if (!_acquired)
        return done(methodUnacquire, DI_NOEFFECT);
    _acquired = false;
    return done(methodUnacquire, DI_OK);
}

HRESULT Device::GetDeviceState(DWORD size, void* data) {
    HRESULT code = DI_OK;
    if (injected(methodGetDeviceState, code))
        return done(methodGetDeviceState, code);
    if (!data || !_format || size != sizeof(DIJOYSTATE))
        return done(methodGetDeviceState, DIERR_INVALIDPARAM);
    const HRESULT ready = readable();
    if (FAILED(ready))
        return done(methodGetDeviceState, ready);
    DIJOYSTATE state{};
    if (!_source->queued_state(_key, state)) {
        LONG* axes = &state.lX;
        for (u32 k = 0; k < axisKindCount; ++k)
            axes[k] = has_object(_desc, k) ? cooked(k, _raw.values[k]) : 0;
        for (u32 h = 0; h < MaxHats; ++h)
            state.rgdwPOV[h] = has_object(_desc, ObjectHat0 + h) ? _raw.values[ObjectHat0 + h] : HatCentred;
        for (u32 b = 0; b < MaxButtons; ++b)
            state.rgbButtons[b] = BYTE(_raw.values[ObjectButton0 + b]);
    }
    std::memcpy(data, &state, sizeof(state));
    return done(methodGetDeviceState, DI_OK);
}

HRESULT Device::GetDeviceData(DWORD record_size, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.how = flags;
    if (injected(methodGetDeviceData, code)) {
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

HRESULT Device::SetDataFormat(const DIDATAFORMAT* format) {
    HRESULT code = DI_OK;
    if (injected(methodSetDataFormat, code))
        return done(methodSetDataFormat, code);
    if (_acquired)
        return done(methodSetDataFormat, DIERR_ACQUIRED);
    if (format != &c_dfDIJoystick)
        return done(methodSetDataFormat, DIERR_INVALIDPARAM);
    _format = true;
    return done(methodSetDataFormat, DI_OK);
}

HRESULT Device::SetCooperativeLevel(HWND window, DWORD flags) {
    HRESULT code = DI_OK;
    script::Call call{};
    call.how = flags;
    call.window = window;
    if (injected(methodSetCooperativeLevel, code))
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

HRESULT Device::GetDeviceInfo(DIDEVICEINSTANCEA* instance) {
    HRESULT code = DI_OK;
    if (injected(methodGetDeviceInfo, code))
        return done(methodGetDeviceInfo, code);
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA))
        return done(methodGetDeviceInfo, DIERR_INVALIDPARAM);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    info.guidInstance = _desc.instance;
    info.guidProduct = _desc.product;
    info.dwDevType = _desc.dev_type;
    std::memcpy(info.tszInstanceName, _desc.name, sizeof(info.tszInstanceName));
    std::memcpy(info.tszProductName, _desc.name, sizeof(info.tszProductName));
    info.wUsagePage = 0x01; // generic desktop
    info.wUsage = GET_DIDEVICE_SUBTYPE(_desc.dev_type) == DIDEVTYPEJOYSTICK_GAMEPAD ? 0x05 : 0x04;
    *instance = info;
    return done(methodGetDeviceInfo, DI_OK);
}

HRESULT Device::Poll() {
    HRESULT code = DI_OK;
    if (injected(methodPoll, code))
        return done(methodPoll, code);
    const HRESULT ready = readable();
    return done(methodPoll, FAILED(ready) ? ready : DI_NOEFFECT);
}

HRESULT Device::SetEventNotification(HANDLE event) {
    HRESULT code = DI_OK;
    if (injected(methodSetEventNotification, code))
        return done(methodSetEventNotification, code);
    if (_acquired)
        return done(methodSetEventNotification, DIERR_ACQUIRED);
    if (event && !win32::is_event(event))
        return done(methodSetEventNotification, DIERR_INVALIDPARAM);
    _event = event;
    return done(methodSetEventNotification, DI_OK);
}

HRESULT Device::GetCapabilities(DIDEVCAPS* caps) {
    HRESULT code = DI_OK;
    if (injected(methodGetCapabilities, code))
        return done(methodGetCapabilities, code);
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS))
        return done(methodGetCapabilities, DIERR_INVALIDPARAM);
    DIDEVCAPS c{};
    c.dwSize = sizeof(c);
    c.dwFlags = _source->attached(_key) ? DIDC_ATTACHED : 0;
    c.dwDevType = _desc.dev_type;
    for (u32 k = 0; k < axisKindCount; ++k)
        c.dwAxes += has_object(_desc, k) ? 1 : 0;
    c.dwPOVs = _desc.hats;
    c.dwButtons = _desc.buttons;
    add_capabilities(_haptic, c);
    *caps = c;
    return done(methodGetCapabilities, DI_OK);
}

IDirectInputDevice7A* create_device(Source* source, u32 key) {
    Device* device = new (std::nothrow) Device(source, key);
    if (!device)
        return nullptr;
    if (!device->open()) {
        // Not opened: unlink without closing.
        for (Device** d = &s_devices; *d; d = &(*d)->_next)
            if (*d == device) {
                *d = device->_next;
                break;
            }
        delete device;
        return nullptr;
    }
    return device;
}

void deliver_change(Source* source, u32 key, u32 object, u32 value, DWORD time) {
    for (Device* d = s_devices; d; d = d->_next)
        if (d->_source == source && d->_key == key)
            d->on_change(object, value, time);
}

void deliver_record(Source* source, u32 key, const DIDEVICEOBJECTDATA& record) {
    for (Device* d = s_devices; d; d = d->_next)
        if (d->_source == source && d->_key == key)
            d->on_record(record);
}

void deliver_removed(Source* source, u32 key) {
    for (Device* d = s_devices; d; d = d->_next)
        if (d->_source == source && d->_key == key)
            d->on_removed();
}

} // namespace dinput::detail
