#include "Driver/input/input_DeviceDI7.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/input/input_DevicePool.h"
#include "Driver/input/input_InputDX7.h"

#include <bit>

namespace {

constexpr const char* Channel = "DeviceDI7";

// DirectInput's vendor-and-product form of a product identifier.
constexpr GUID pidvid(u16 vendor, u16 product) {
    return GUID{(u32(product) << 16) | vendor, 0, 0, {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'}};
}

bool is_dualshock4_product(const GUID& product) {
    static constexpr GUID Products[] = {pidvid(0x054C, 0x05C4), pidvid(0x054C, 0x0BA0)};
    for (const GUID& p : Products)
        if (product == p)
            return true;
    return false;
}

} // namespace

DeviceDI7::~DeviceDI7() = default;

void DeviceDI7::on_state(const DIJOYSTATE&) {}
void DeviceDI7::on_axes(const u8[AxisCount], const i32[AxisCount], i32) {}
void DeviceDI7::on_sliders(const u8[SliderCount], const i32[SliderCount], i32) {}
void DeviceDI7::on_pov(int, u32, u32) {}
void DeviceDI7::on_button(int, u32, u32) {}

bool DeviceDI7::initialize(IDirectInputDevice7A* device) {
    if (!device)
        return false;
    if (_device)
        uninitialize();
    u32 axes = 0;
    DevicePool::axis_kinds(device, axes);
    _axis_count = u32(std::popcount(axes));

    HWND window = static_cast<HWND>(Core::Instance()->window(0));
    HRESULT hr = device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to set cooperative level:\n%s\n", InputDX7::error_text(hr));
        return false;
    }
    hr = device->SetDataFormat(&c_dfDIJoystick);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to set data-format:\n%s\n", InputDX7::error_text(hr));
        return false;
    }
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    hr = device->GetDeviceInfo(&info);
    if (FAILED(hr)) {
        Log::warning(Channel, "FAILED to get device info:\n%s\n", InputDX7::error_text(hr));
    } else {
        info.tszProductName[sizeof(info.tszProductName) - 1] = 0;
        Log::note(Channel, "device initialized, using \"%s\"\n", info.tszProductName);
    }
    _device = device;
    _device->AddRef();
    _is_dualshock4 = SUCCEEDED(hr) && is_dualshock4_product(info.guidProduct) ? 1 : 0;
    return true;
}

bool DeviceDI7::uninitialize() {
    if (_device) {
        _device->Unacquire();
        _device->Release();
        _device = nullptr;
    }
    return false;
}

bool DeviceDI7::acquire() {
    return _device && SUCCEEDED(_device->Acquire());
}

IDirectInputDevice7A* DeviceDI7::device() {
    ASSERT(_device);
    return _device;
}

void DeviceDI7::update() {
    if (!acquire())
        return;
    HRESULT hr = _device->Poll();
    if (FAILED(hr)) {
        Log::warning(Channel, "FAILED to poll device:\n%s\n", InputDX7::error_text(hr));
        return;
    }
    DIJOYSTATE state{};
    hr = _device->GetDeviceState(sizeof(state), &state);
    if (hr == DIERR_NOTACQUIRED || hr == DIERR_INPUTLOST) {
        _device->Acquire();
        return;
    }
    if (FAILED(hr)) {
        Log::warning(Channel, "FAILED to get device state:\n%s\n", InputDX7::error_text(hr));
        return;
    }
    on_state(state);
    read_buffered();
}

void DeviceDI7::read_buffered() {
    if (!_device)
        return;
    acquire();
    HRESULT hr = _device->Poll();
    if (FAILED(hr)) {
        Log::warning(Channel, "FAILED to poll device:\n%s\n", InputDX7::error_text(hr));
        return;
    }
    DIDEVICEOBJECTDATA records[MaxBufferSize];
    DWORD count = _buffer_size < MaxBufferSize ? _buffer_size : MaxBufferSize;
    hr = _device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to get device data:\n%s\n", InputDX7::error_text(hr));
        return;
    }
    u8 axis_changed[AxisCount] = {};
    i32 axis_values[AxisCount] = {};
    u8 slider_changed[SliderCount] = {};
    i32 slider_values[SliderCount] = {};
    i32 axis_time = 0;
    i32 slider_time = 0;
    if (count > MaxBufferSize)
        count = MaxBufferSize;
    for (DWORD i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA& r = records[i];
        if (r.dwOfs <= DIJOFS_RZ && r.dwOfs % 4 == 0) {
            axis_values[r.dwOfs / 4] = i32(r.dwData);
            axis_changed[r.dwOfs / 4] = 1;
            axis_time = i32(r.dwTimeStamp);
        } else if (r.dwOfs == DIJOFS_SLIDER(0) || r.dwOfs == DIJOFS_SLIDER(1)) {
            slider_values[(r.dwOfs - DIJOFS_SLIDER(0)) / 4] = i32(r.dwData);
            slider_changed[(r.dwOfs - DIJOFS_SLIDER(0)) / 4] = 1;
            slider_time = i32(r.dwTimeStamp);
        } else if (r.dwOfs >= DIJOFS_POV(0) && r.dwOfs <= DIJOFS_POV(3) && r.dwOfs % 4 == 0) {
            on_pov(int((r.dwOfs - DIJOFS_POV(0)) / 4), r.dwData, r.dwTimeStamp);
        } else if (r.dwOfs >= DIJOFS_BUTTON(0) && r.dwOfs <= DIJOFS_BUTTON(31)) {
            on_button(int(r.dwOfs - DIJOFS_BUTTON(0)), r.dwData, r.dwTimeStamp);
        }
    }
    on_axes(axis_changed, axis_values, axis_time);
    on_sliders(slider_changed, slider_values, slider_time);
}

bool DeviceDI7::set_dword(DIPROPERTY property, DWORD value, const char* failure) {
    if (!_device) {
        Log::error(Channel, "%s", failure);
        return false;
    }
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof(DIPROPDWORD);
    p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    p.diph.dwObj = 0;
    p.diph.dwHow = DIPH_DEVICE;
    p.dwData = value;
    const HRESULT hr = _device->SetProperty(property, &p.diph);
    if (FAILED(hr)) {
        Log::error(Channel, "%s\n", InputDX7::error_text(hr));
        Log::error(Channel, "%s", failure);
        return false;
    }
    return true;
}

bool DeviceDI7::set_auto_center(bool on) {
    return set_dword(DIPROP_AUTOCENTER, on ? DIPROPAUTOCENTER_ON : DIPROPAUTOCENTER_OFF,
                     "FAILED to set auto-center property\n");
}

bool DeviceDI7::set_absolute_axes(bool absolute) {
    return set_dword(DIPROP_AXISMODE, absolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL,
                     "FAILED to set axis-mode property\n");
}

bool DeviceDI7::set_buffer_size(u32 n) {
    const u32 limited = n < MaxBufferSize ? n : MaxBufferSize;
    if (!set_dword(DIPROP_BUFFERSIZE, limited, "FAILED to set buffer size property\n"))
        return false;
    _buffer_size = limited;
    return true;
}

bool DeviceDI7::set_calibrated(bool cooked) {
    return set_dword(DIPROP_CALIBRATIONMODE, cooked ? DIPROPCALIBRATIONMODE_COOKED : DIPROPCALIBRATIONMODE_RAW,
                     "FAILED to set calibration property\n");
}

bool DeviceDI7::set_dead_zone(float fraction) {
    if (fraction <= -0.001f)
        fraction = 0;
    else if (fraction >= 100.001f)
        fraction = 100;
    const float scaled = fraction * 10000.0f;
    const DWORD value = scaled > 0 ? DWORD(scaled) : 0;
    return set_dword(DIPROP_DEADZONE, value, "FAILED to set dead-zone property\n");
}

void DeviceDI7::set_axis_ranges(int range, i32* mins, i32* maxs) {
    if (!_device)
        return;
    static constexpr DWORD Offsets[AxisCount] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};
    for (u32 k = 0; k < AxisCount; ++k) {
        DIPROPRANGE p{};
        p.diph.dwSize = sizeof(DIPROPRANGE);
        p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
        p.diph.dwObj = Offsets[k];
        p.diph.dwHow = DIPH_BYOFFSET;
        p.lMin = -range;
        p.lMax = range;
        HRESULT hr = _device->SetProperty(DIPROP_RANGE, &p.diph);
        if (FAILED(hr) && hr != DIERR_OBJECTNOTFOUND)
            Log::warning(Channel, "FAILED to set axis range:\n%s\n", InputDX7::error_text(hr));
        hr = _device->GetProperty(DIPROP_RANGE, &p.diph);
        if (FAILED(hr) && hr != DIERR_OBJECTNOTFOUND)
            Log::error(Channel, "FAILED to get axis range:\n%s\n", InputDX7::error_text(hr));
        if (mins)
            mins[k] = p.lMin;
        if (maxs)
            maxs[k] = p.lMax;
    }
}
