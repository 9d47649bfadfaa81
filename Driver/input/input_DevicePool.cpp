#include "Driver/input/input_DevicePool.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Driver/input/input_InputDX7.h"

namespace {

constexpr const char* Channel = "DevicePool";

struct Lists {
    Array<IDirectInputDevice7A*> gamepads;
    Array<IDirectInputDevice7A*> simple_gamepads;
    Array<IDirectInputDevice7A*> joysticks;
};

// Kept for the whole process: the joysticks stay referenced until it ends.
Lists& lists() {
    static Lists* s_lists = new Lists;
    return *s_lists;
}

void release(Array<IDirectInputDevice7A*>& list) {
    for (IDirectInputDevice7A*& device : list) {
        if (device)
            device->Release();
        device = nullptr;
    }
}

IDirectInputDevice7A* entry(Array<IDirectInputDevice7A*>& list, u32 i) {
    return i < list.count() ? list[i] : nullptr;
}

BOOL count_axis(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
    static const GUID* const Kinds[] = {&GUID_XAxis,  &GUID_YAxis,  &GUID_ZAxis, &GUID_RxAxis,
                                        &GUID_RyAxis, &GUID_RzAxis, &GUID_Slider};
    u32& mask = *static_cast<u32*>(ref);
    for (u32 k = 0; k < sizeof(Kinds) / sizeof(Kinds[0]); ++k)
        if (object->guidType == *Kinds[k])
            mask |= 1u << k;
    return DIENUM_CONTINUE;
}

BOOL count_hat(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
    if (object->guidType == GUID_POV)
        ++*static_cast<u32*>(ref);
    return DIENUM_CONTINUE;
}

// Sorts one attached controller into a list, or releases it.
BOOL classify(const DIDEVICEINSTANCEA* instance, void*) {
    IDirectInput7A* input = InputDX7::object();
    void* made = nullptr;
    if (!input || FAILED(input->CreateDeviceEx(instance->guidInstance, IID_IDirectInputDevice7A, &made, nullptr)) ||
        !made)
        return DIENUM_CONTINUE;
    IDirectInputDevice7A* device = static_cast<IDirectInputDevice7A*>(made);
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    if (FAILED(device->GetDeviceInfo(&info))) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    const DWORD subtype = GET_DIDEVICE_SUBTYPE(info.dwDevType);
    Lists& l = lists();
    if (subtype == DIDEVTYPEJOYSTICK_GAMEPAD) {
        l.gamepads.push_back(device);
        return DIENUM_CONTINUE;
    }
    if (subtype == DIDEVTYPEJOYSTICK_FLIGHTSTICK) {
        l.joysticks.push_back(device);
        return DIENUM_CONTINUE;
    }
    u32 axes = 0;
    HRESULT hr = DevicePool::axis_kinds(device, axes);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to get device axis information:\n%s\n", InputDX7::error_text(hr));
        device->Release();
        return DIENUM_CONTINUE;
    }
    const bool x = axes & DevicePool::axisX, y = axes & DevicePool::axisY;
    const bool z = axes & DevicePool::axisZ, rz = axes & DevicePool::axisRz;
    if (!x || !y) {
        device->Release();
    } else if (z && rz) {
        l.gamepads.push_back(device);
    } else if (rz) {
        u32 hats = 0;
        hr = device->EnumObjects(count_hat, &hats, DIDFT_POV);
        if (FAILED(hr)) {
            Log::error(Channel, "FAILED to get device POV information:\n%s\n", InputDX7::error_text(hr));
            device->Release();
        } else if (hats > 0) {
            l.joysticks.push_back(device);
        } else {
            device->Release();
        }
    } else {
        l.simple_gamepads.push_back(device);
    }
    return DIENUM_CONTINUE;
}

} // namespace

HRESULT DevicePool::axis_kinds(IDirectInputDevice7A* device, u32& mask) {
    mask = 0;
    return device->EnumObjects(count_axis, &mask, DIDFT_AXIS);
}

bool DevicePool::enumerate(HRESULT* out) {
    Lists& l = lists();
    release(l.gamepads);
    l.gamepads.clear();
    release(l.simple_gamepads);
    l.simple_gamepads.clear();
    IDirectInput7A* input = InputDX7::object();
    const HRESULT hr =
        input ? input->EnumDevices(DIDEVTYPE_JOYSTICK, classify, nullptr, DIEDFL_ATTACHEDONLY) : DIERR_NOTINITIALIZED;
    if (out)
        *out = hr;
    return SUCCEEDED(hr);
}

void DevicePool::release_all() {
    release(lists().gamepads);
    release(lists().simple_gamepads);
}

u32 DevicePool::gamepad_count() {
    return lists().gamepads.count();
}

u32 DevicePool::simple_gamepad_count() {
    return lists().simple_gamepads.count();
}

u32 DevicePool::joystick_count() {
    return lists().joysticks.count();
}

IDirectInputDevice7A* DevicePool::gamepad(u32 i) {
    return entry(lists().gamepads, i);
}

IDirectInputDevice7A* DevicePool::simple_gamepad(u32 i) {
    return entry(lists().simple_gamepads, i);
}
