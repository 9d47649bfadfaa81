#include "Platform/dinput/dinput_DeviceBase.h"

#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Sync.h"
#include "Platform/win32/win32_Window.h"

#include <cstring>
#include <new>

namespace dinput::detail {

namespace {

constexpr u32 MaxBufferRecords = 65536;

} // namespace

script::Call DeviceBase::set_property_call(DIPROPERTY property, const DIPROPHEADER* header) {
    script::Call call{};
    call.property = reinterpret_cast<uintptr_t>(property);
    if (header) {
        call.how = header->dwHow;
        call.object = header->dwObj;
        if (header->dwSize == sizeof(DIPROPDWORD))
            call.values[0] = i32(reinterpret_cast<const DIPROPDWORD*>(header)->dwData);
    }
    return call;
}

void DeviceBase::refresh() {
    if (!_acquired)
        return;
    if (!present())
        lose();
    else if ((_level & DISCL_FOREGROUND) && GetForegroundWindow() != _window)
        lose();
}

void DeviceBase::lose() {
    if (_acquired) {
        _acquired = false;
        _lost = true;
        acquisition_changed();
    }
}

HRESULT DeviceBase::readable() {
    refresh();
    if (_lost) {
        _lost = false;
        return DIERR_INPUTLOST;
    }
    if (!present())
        return DIERR_UNPLUGGED;
    return _acquired ? DI_OK : DIERR_NOTACQUIRED;
}

void DeviceBase::push(const DIDEVICEOBJECTDATA& record) {
    if (_capacity == 0)
        return;
    if (_count == _capacity) {
        _overflow = true;
        return;
    }
    _records[(_first + _count) % _capacity] = record;
    ++_count;
}

void DeviceBase::signal() {
    if (_event)
        SetEvent(_event);
}

void DeviceBase::on_record(const DIDEVICEOBJECTDATA& record) {
    refresh();
    if (!_acquired || _capacity == 0)
        return;
    push(record);
    signal();
}

HRESULT DeviceBase::set_buffer_size(DWORD size) {
    if (_acquired)
        return DIERR_ACQUIRED;
    const u32 capacity = size < MaxBufferRecords ? size : MaxBufferRecords;
    DIDEVICEOBJECTDATA* records = capacity ? new (std::nothrow) DIDEVICEOBJECTDATA[capacity] : nullptr;
    if (capacity && !records)
        return DIERR_OUTOFMEMORY;
    delete[] _records;
    _records = records;
    _capacity = capacity;
    _first = _count = 0;
    _overflow = false;
    _buffer_size = size;
    return DI_OK;
}

HRESULT DeviceBase::Acquire() {
    HRESULT code = DI_OK;
    if (injected(methodAcquire, code))
        return done(methodAcquire, code);
    refresh();
    _lost = false;
    if (_acquired)
        return done(methodAcquire, DI_NOEFFECT);
    if (!present())
        return done(methodAcquire, DIERR_UNPLUGGED);
    if (!_format)
        return done(methodAcquire, DIERR_INVALIDPARAM);
    if ((_level & DISCL_FOREGROUND) && GetForegroundWindow() != _window)
        return done(methodAcquire, DIERR_OTHERAPPHASPRIO);
    _acquired = true;
    _first = _count = 0;
    _overflow = false;
    acquisition_changed();
    return done(methodAcquire, DI_OK);
}

HRESULT DeviceBase::Unacquire() {
    HRESULT code = DI_OK;
    if (injected(methodUnacquire, code))
        return done(methodUnacquire, code);
    _lost = false;
    if (!_acquired)
        return done(methodUnacquire, DI_NOEFFECT);
    _acquired = false;
    acquisition_changed();
    return done(methodUnacquire, DI_OK);
}

HRESULT DeviceBase::GetDeviceState(DWORD size, void* data) {
    HRESULT code = DI_OK;
    if (injected(methodGetDeviceState, code))
        return done(methodGetDeviceState, code);
    if (!data || !_format || size != _data_format.dwDataSize)
        return done(methodGetDeviceState, DIERR_INVALIDPARAM);
    const HRESULT ready = readable();
    if (FAILED(ready))
        return done(methodGetDeviceState, ready);
    read_state(data);
    return done(methodGetDeviceState, DI_OK);
}

HRESULT DeviceBase::GetDeviceData(DWORD record_size, DIDEVICEOBJECTDATA* records, DWORD* count, DWORD flags) {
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

HRESULT DeviceBase::SetDataFormat(const DIDATAFORMAT* format) {
    HRESULT code = DI_OK;
    if (injected(methodSetDataFormat, code))
        return done(methodSetDataFormat, code);
    if (_acquired)
        return done(methodSetDataFormat, DIERR_ACQUIRED);
    if (format != &_data_format)
        return done(methodSetDataFormat, DIERR_INVALIDPARAM);
    _format = true;
    return done(methodSetDataFormat, DI_OK);
}

HRESULT DeviceBase::SetCooperativeLevel(HWND window, DWORD flags) {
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

HRESULT DeviceBase::GetDeviceInfo(DIDEVICEINSTANCEA* instance) {
    HRESULT code = DI_OK;
    if (injected(methodGetDeviceInfo, code))
        return done(methodGetDeviceInfo, code);
    if (!instance || instance->dwSize != sizeof(DIDEVICEINSTANCEA))
        return done(methodGetDeviceInfo, DIERR_INVALIDPARAM);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    const char* name = describe(info);
    std::memcpy(info.tszInstanceName, name, sizeof(info.tszInstanceName));
    std::memcpy(info.tszProductName, name, sizeof(info.tszProductName));
    info.wUsagePage = 0x01; // generic desktop
    *instance = info;
    return done(methodGetDeviceInfo, DI_OK);
}

HRESULT DeviceBase::Poll() {
    HRESULT code = DI_OK;
    if (injected(methodPoll, code))
        return done(methodPoll, code);
    const HRESULT ready = readable();
    return done(methodPoll, FAILED(ready) ? ready : DI_NOEFFECT);
}

HRESULT DeviceBase::SetEventNotification(HANDLE event) {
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

} // namespace dinput::detail
