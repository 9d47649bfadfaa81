#include "Platform/dinput/dinput_Internal.h"

#include "Core/base/Log.h"

#include <cstring>
#include <new>

// The documented identifiers.
const IID IID_IDirectInput7A = {0x9A4CB684, 0x236D, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};
const IID IID_IDirectInputDevice7A = {0x57D7C6BC, 0x2356, 0x11D3, {0x8E, 0x9D, 0x00, 0xC0, 0x4F, 0x68, 0x44, 0xAE}};
const GUID GUID_XAxis = {0xA36D02E0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_YAxis = {0xA36D02E1, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_ZAxis = {0xA36D02E2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RxAxis = {0xA36D02F4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RyAxis = {0xA36D02F5, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_RzAxis = {0xA36D02E3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Slider = {0xA36D02E4, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Button = {0xA36D02F0, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Key = {0x55728220, 0xD33C, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_POV = {0xA36D02F2, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_Unknown = {0xA36D02F3, 0xC9F3, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

constexpr DWORD AnyOptional = DIDFT_OPTIONAL | DIDFT_ANYINSTANCE;

const DIOBJECTDATAFORMAT s_joystick_objects[] = {
    {&GUID_XAxis, DIJOFS_X, DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_YAxis, DIJOFS_Y, DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_ZAxis, DIJOFS_Z, DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_RxAxis, DIJOFS_RX, DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_RyAxis, DIJOFS_RY, DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_RzAxis, DIJOFS_RZ, DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_Slider, DIJOFS_SLIDER(0), DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_Slider, DIJOFS_SLIDER(1), DIDFT_AXIS | AnyOptional, DIDOI_ASPECTPOSITION},
    {&GUID_POV, DIJOFS_POV(0), DIDFT_POV | AnyOptional, 0},
    {&GUID_POV, DIJOFS_POV(1), DIDFT_POV | AnyOptional, 0},
    {&GUID_POV, DIJOFS_POV(2), DIDFT_POV | AnyOptional, 0},
    {&GUID_POV, DIJOFS_POV(3), DIDFT_POV | AnyOptional, 0},
#define TV_DINPUT_BUTTON(n)                                                                                            \
    { nullptr, DIJOFS_BUTTON(n), DIDFT_BUTTON | AnyOptional, 0 }
    TV_DINPUT_BUTTON(0),
    TV_DINPUT_BUTTON(1),
    TV_DINPUT_BUTTON(2),
    TV_DINPUT_BUTTON(3),
    TV_DINPUT_BUTTON(4),
    TV_DINPUT_BUTTON(5),
    TV_DINPUT_BUTTON(6),
    TV_DINPUT_BUTTON(7),
    TV_DINPUT_BUTTON(8),
    TV_DINPUT_BUTTON(9),
    TV_DINPUT_BUTTON(10),
    TV_DINPUT_BUTTON(11),
    TV_DINPUT_BUTTON(12),
    TV_DINPUT_BUTTON(13),
    TV_DINPUT_BUTTON(14),
    TV_DINPUT_BUTTON(15),
    TV_DINPUT_BUTTON(16),
    TV_DINPUT_BUTTON(17),
    TV_DINPUT_BUTTON(18),
    TV_DINPUT_BUTTON(19),
    TV_DINPUT_BUTTON(20),
    TV_DINPUT_BUTTON(21),
    TV_DINPUT_BUTTON(22),
    TV_DINPUT_BUTTON(23),
    TV_DINPUT_BUTTON(24),
    TV_DINPUT_BUTTON(25),
    TV_DINPUT_BUTTON(26),
    TV_DINPUT_BUTTON(27),
    TV_DINPUT_BUTTON(28),
    TV_DINPUT_BUTTON(29),
    TV_DINPUT_BUTTON(30),
    TV_DINPUT_BUTTON(31),
#undef TV_DINPUT_BUTTON
};

} // namespace

const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT),
                                     sizeof(DIOBJECTDATAFORMAT),
                                     DIDF_ABSAXIS,
                                     sizeof(DIJOYSTATE),
                                     sizeof(s_joystick_objects) / sizeof(s_joystick_objects[0]),
                                     s_joystick_objects};

namespace dinput {

using namespace detail;

namespace {

SourceKind s_selected = sourceSdl;

using SourceGetter = Source* (*)();
constexpr SourceGetter SourceTable[] = {sdl_source, scripted_source};
static_assert(sizeof(SourceTable) / sizeof(SourceTable[0]) == sourceCount, "one source per SourceKind");

// How many DirectInput objects use each source.
u32 s_users[sourceCount] = {};

class DirectInput final : public IDirectInput7A {
public:
    explicit DirectInput(SourceKind kind) : _kind(kind), _source(SourceTable[kind]()) {}

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out)
            return E_INVALIDARG;
        if (!(iid == IID_IUnknown) && !(iid == IID_IDirectInput7A)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<IDirectInput7A*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++_refs; }
    ULONG Release() override {
        const ULONG left = --_refs;
        if (left == 0) {
            if (--s_users[_kind] == 0)
                _source->stop();
            delete this;
        }
        return left;
    }

    HRESULT EnumDevices(DWORD dev_type, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) override;
    HRESULT CreateDeviceEx(REFGUID instance, REFIID iid, void** device, IUnknown* outer) override;

private:
    static HRESULT create_sys_mouse(REFIID iid, void** device, IUnknown* outer) {
        HRESULT code = DI_OK;
        const auto finish = [](HRESULT result) {
            script::Call call{};
            call.method = methodCreateDeviceEx;
            call.result = result;
            mouse_record(call);
            return result;
        };
        if (device)
            *device = nullptr;
        if (mouse_injected(methodCreateDeviceEx, code))
            return finish(code);
        if (!device)
            return finish(DIERR_INVALIDPARAM);
        if (outer)
            return finish(DIERR_NOAGGREGATION);
        if (!(iid == IID_IDirectInputDevice7A))
            return finish(DIERR_NOINTERFACE);
        IDirectInputDevice7A* made = create_mouse();
        if (!made)
            return finish(DIERR_OUTOFMEMORY);
        *device = made;
        return finish(DI_OK);
    }

    HRESULT done(Method method, HRESULT result) {
        script::Call call{};
        call.method = method;
        call.result = result;
        _source->record(0, call);
        return result;
    }

    ULONG _refs = 1;
    SourceKind _kind;
    Source* _source;
};

HRESULT DirectInput::EnumDevices(DWORD dev_type, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) {
    HRESULT code = DI_OK;
    if (_source->injected(0, methodEnumDevices, code))
        return done(methodEnumDevices, code);
    if (!callback || (flags & ~(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK)))
        return done(methodEnumDevices, DIERR_INVALIDPARAM);
    if (dev_type != 0 && dev_type != DIDEVTYPE_JOYSTICK)
        return done(methodEnumDevices, DI_OK);
    // Force feedback is not offered yet: no controller has it.
    if (flags & DIEDFL_FORCEFEEDBACK)
        return done(methodEnumDevices, DI_OK);
    // The controllers attached when the enumeration starts; the callback may create devices meanwhile.
    constexpr u32 MaxListed = 64;
    DIDEVICEINSTANCEA listed[MaxListed];
    u32 count = 0;
    const u32 attached = _source->count();
    for (u32 i = 0; i < attached && count < MaxListed; ++i) {
        u32 key = 0;
        DeviceDesc desc{};
        if (!_source->device(i, key, desc))
            continue;
        DIDEVICEINSTANCEA& info = listed[count++];
        info = DIDEVICEINSTANCEA{};
        info.dwSize = sizeof(info);
        info.guidInstance = desc.instance;
        info.guidProduct = desc.product;
        info.dwDevType = desc.dev_type;
        std::memcpy(info.tszInstanceName, desc.name, sizeof(info.tszInstanceName));
        std::memcpy(info.tszProductName, desc.name, sizeof(info.tszProductName));
    }
    for (u32 i = 0; i < count; ++i)
        if (callback(&listed[i], ref) == DIENUM_STOP)
            break;
    return done(methodEnumDevices, DI_OK);
}

HRESULT DirectInput::CreateDeviceEx(REFGUID instance, REFIID iid, void** device, IUnknown* outer) {
    HRESULT code = DI_OK;
    if (instance == GUID_SysMouse)
        return create_sys_mouse(iid, device, outer);
    const u32 key = _source->find(instance);
    if (device)
        *device = nullptr;
    if (_source->injected(key, methodCreateDeviceEx, code) || (key && _source->injected(0, methodCreateDeviceEx, code)))
        return done(methodCreateDeviceEx, code);
    if (!device)
        return done(methodCreateDeviceEx, DIERR_INVALIDPARAM);
    if (outer)
        return done(methodCreateDeviceEx, DIERR_NOAGGREGATION);
    if (!(iid == IID_IDirectInputDevice7A))
        return done(methodCreateDeviceEx, DIERR_NOINTERFACE);
    if (key == 0)
        return done(methodCreateDeviceEx, DIERR_DEVICENOTREG);
    IDirectInputDevice7A* made = create_device(_source, key);
    if (!made)
        return done(methodCreateDeviceEx, DIERR_OUTOFMEMORY);
    *device = made;
    return done(methodCreateDeviceEx, DI_OK);
}

} // namespace

void select_source(SourceKind kind) {
    if (kind < sourceCount)
        s_selected = kind;
}

SourceKind selected_source() {
    return s_selected;
}

const char* method_name(Method method) {
    static const char* const Names[] = {
#define TV_DINPUT_METHOD_NAME(name, text) text,
        TV_DINPUT_METHODS(TV_DINPUT_METHOD_NAME)
#undef TV_DINPUT_METHOD_NAME
    };
    return method < methodCount ? Names[method] : "?";
}

GUID product_guid(u16 vendor, u16 product) {
    return GUID{(u32(product) << 16) | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

HRESULT create_direct_input(DWORD version, REFIID iid, void** out, IUnknown* outer) {
    Source* source = SourceTable[s_selected]();
    HRESULT code = DI_OK;
    const auto done = [source](HRESULT result) {
        script::Call call{};
        call.method = methodDirectInputCreateEx;
        call.result = result;
        source->record(0, call);
        return result;
    };
    if (out)
        *out = nullptr;
    if (source->injected(0, methodDirectInputCreateEx, code))
        return done(code);
    if (!out)
        return done(DIERR_INVALIDPARAM);
    if (outer)
        return done(DIERR_NOAGGREGATION);
    if (version > DIRECTINPUT_VERSION)
        return done(DIERR_OLDDIRECTINPUTVERSION);
    if (!(iid == IID_IDirectInput7A))
        return done(DIERR_NOINTERFACE);
    if (s_users[s_selected] == 0 && !source->start())
        return done(DIERR_GENERIC);
    DirectInput* object = new (std::nothrow) DirectInput(s_selected);
    if (!object) {
        if (s_users[s_selected] == 0)
            source->stop();
        return done(DIERR_OUTOFMEMORY);
    }
    ++s_users[s_selected];
    *out = static_cast<IDirectInput7A*>(object);
    return done(DI_OK);
}

} // namespace dinput

HRESULT DirectInputCreateEx(HINSTANCE, DWORD version, REFIID iid, void** out, IUnknown* outer) {
    return dinput::create_direct_input(version, iid, out, outer);
}
