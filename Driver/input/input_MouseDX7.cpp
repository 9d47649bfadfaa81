#include "Driver/input/input_MouseDX7.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_InputDX7.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Sync.h"

namespace {

constexpr const char* Channel = "MouseDX7";

// The one DirectInput mouse of the process.
struct Shared {
    IDirectInputDevice7A* device = nullptr;
    HANDLE event = nullptr;
    u32 last_stamp = 0;
    float pending[2] = {0, 0};
    // Beyond the documented state: the button states last dispatched and whether the previous batch
    // overflowed, for the buttons that an overflow loses.
    u8 dispatched[Mouse::ButtonCount] = {0, 0, 0};
    bool overflowing = false;
    // The immediate state of this frame was read.
    bool state_valid = false;
};

Shared s_shared;

const char* subtype_name(DWORD dev_type) {
    switch (GET_DIDEVICE_SUBTYPE(dev_type)) {
    case DIDEVTYPEMOUSE_TRADITIONAL:
        return "traditional";
    case DIDEVTYPEMOUSE_FINGERSTICK:
        return "finger-stick";
    case DIDEVTYPEMOUSE_TOUCHPAD:
        return "touchpad";
    case DIDEVTYPEMOUSE_TRACKBALL:
        return "trackball";
    default:
        return "not specified";
    }
}

bool set_dword(IDirectInputDevice7A* device, DIPROPERTY property, DWORD value, const char* failure) {
    DIPROPDWORD p{};
    p.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    p.dwData = value;
    const HRESULT hr = device->SetProperty(property, &p.diph);
    if (FAILED(hr)) {
        Log::error("Mouse", "FAILED to set mouse property:\n%s\n", InputDX7::error_text(hr));
        Log::error(Channel, failure, InputDX7::error_text(hr));
        return false;
    }
    return true;
}

// The steps of initialize, each with its failure text; false at the first that fails.
bool configure(IDirectInputDevice7A* device) {
    HWND window = static_cast<HWND>(Core::Instance()->window(0));
    HRESULT hr = device->SetCooperativeLevel(window, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to init mouse:\n%s\n", InputDX7::error_text(hr));
        return false;
    }
    hr = device->SetDataFormat(&c_dfDIMouse);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to set mouse data-format:\n%s\n", InputDX7::error_text(hr));
        return false;
    }
    s_shared.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!s_shared.event) {
        Log::error(Channel, "failed to create event for buffered mouse input\n");
        return false;
    }
    hr = device->SetEventNotification(s_shared.event);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to set event:\n%s\n", InputDX7::error_text(hr));
        return false;
    }
    if (!set_dword(device, DIPROP_BUFFERSIZE, MouseDX7::BufferRecords, "FAILED to set mouse data buffer size:\n%s\n"))
        return false;
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof(info);
    hr = device->GetDeviceInfo(&info);
    if (FAILED(hr)) {
        Log::error(Channel, "FAILED to get mouse info:\n%s\n", InputDX7::error_text(hr));
        return false;
    }
    info.tszProductName[sizeof(info.tszProductName) - 1] = 0;
    Log::note(Channel, "mouse initialized, using %s mouse \"%s\"\n", subtype_name(info.dwDevType), info.tszProductName);
    if (!set_dword(device, DIPROP_AXISMODE, DIPROPAXISMODE_REL, "FAILED to switch axis-mode:\n%s\n"))
        return false;
    return set_dword(device, DIPROP_CALIBRATIONMODE, DIPROPCALIBRATIONMODE_COOKED,
                     "FAILED to switch calibration-mode:\n%s\n");
}

void release_shared() {
    if (s_shared.device) {
        s_shared.device->Unacquire();
        s_shared.device->Release();
        s_shared.device = nullptr;
    }
    if (s_shared.event) {
        CloseHandle(s_shared.event);
        s_shared.event = nullptr;
    }
}

} // namespace

Mouse::~Mouse() = default;

u32 MouseDX7::class_key() {
    static const u32 key = StringUtil::hash("MouseDX7");
    return key;
}

MouseDX7::MouseDX7() = default;

MouseDX7::~MouseDX7() {
    release_shared();
}

IDirectInputDevice7A* MouseDX7::device() {
    return s_shared.device;
}

u32 MouseDX7::last_stamp() {
    return s_shared.last_stamp;
}

Vector2 MouseDX7::pending() {
    return Vector2(s_shared.pending[0], s_shared.pending[1]);
}

bool MouseDX7::create_device() {
    // A device of an earlier initialize is given back first, so that it cannot leak.
    release_shared();
    IDirectInput7A* input = InputDX7::object();
    void* made = nullptr;
    const HRESULT hr =
        input ? input->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &made, nullptr) : DIERR_NOTINITIALIZED;
    if (FAILED(hr) || !made) {
        Log::error(Channel, "FAILED to create mouse device:\n%s\n",
                   InputDX7::error_text(FAILED(hr) ? hr : DIERR_GENERIC));
        return false;
    }
    s_shared.device = static_cast<IDirectInputDevice7A*>(made);
    return true;
}

bool MouseDX7::initialize(int) {
    if (!create_device() || !configure(s_shared.device))
        return false;
    Log::note(Channel, "switched to relative mode, calibrated data\n");
    _sensitivity = 1.0f;
    s_shared.last_stamp = GetTickCount();
    s_shared.pending[0] = s_shared.pending[1] = 0;
    for (u8& d : s_shared.dispatched)
        d = 0;
    s_shared.overflowing = false;
    return true;
}

void MouseDX7::uninitialize() {
    release_shared();
    Log::note(Channel, "uninitialized\n");
}

void MouseDX7::set_mode(int mode) {
    if (mode == modeAbsolute)
        Log::warning(Channel, "can't operate in absolute mode, ignoring set-mode\n");
}

void MouseDX7::set_sensitivity(float factor) {
    if (factor < 0) {
        Log::warning(Channel, "attempt to set negative sensitivity, forcing to 0.1\n");
        factor = 0.1f;
    }
    if (factor > _max_sensitivity) {
        Log::warning(Channel, "attempt to set too big sensitivity (%f), forcing to %f\n", double(factor),
                     double(_max_sensitivity));
        factor = _max_sensitivity;
    }
    _sensitivity = factor;
}

void MouseDX7::update() {
    read_state();
    read_buffered();
}

void MouseDX7::read_state() {
    s_shared.state_valid = false;
    IDirectInputDevice7A* device = s_shared.device;
    if (!device)
        return;
    device->Acquire();
    DIMOUSESTATE state{};
    const HRESULT hr = device->GetDeviceState(sizeof(state), &state);
    if (SUCCEEDED(hr)) {
        for (u32 i = 0; i < ButtonCount; ++i)
            _buttons[i] = (state.rgbButtons[i] >> 7) & 1;
        _motion[0] = state.lX;
        _motion[1] = state.lY;
        _motion[2] = state.lZ;
        s_shared.state_valid = true;
    } else if (hr == DIERR_NOTACQUIRED || hr == DIERR_INPUTLOST) {
        device->Acquire();
    } else {
        Log::error(Channel, "FAILED to get device state:\n%s\n", InputDX7::error_text(hr));
    }
}

void MouseDX7::read_buffered() {
    IDirectInputDevice7A* device = s_shared.device;
    if (!device)
        return;
    DIDEVICEOBJECTDATA records[BufferRecords];
    DWORD count = BufferRecords;
    const HRESULT hr = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0);
    if (hr != DI_OK && hr != DI_BUFFEROVERFLOW) {
        for (u32 tries = 0; tries < MaxAcquireTries; ++tries)
            if (device->Acquire() != DIERR_INPUTLOST)
                break;
        return;
    }
    const bool overflow = hr == DI_BUFFEROVERFLOW;
    if (overflow && !s_shared.overflowing)
        Log::warning(Channel, "mouse input buffer overflowed, input was lost\n");
    s_shared.overflowing = overflow;
    process(records, count < BufferRecords ? count : BufferRecords);
    if (overflow && s_shared.state_valid)
        for (u32 i = 0; i < ButtonCount; ++i)
            if (s_shared.dispatched[i] != _buttons[i])
                press(int(i), _buttons[i] != 0);
}

void MouseDX7::press(int button, bool pressed) {
    s_shared.dispatched[button] = pressed ? 1 : 0;
    if (pressed)
        _listeners.dispatch(&MouseListener::on__mouse_button_pressed, button);
    else
        _listeners.dispatch(&MouseListener::on__mouse_button_released, button);
}

void MouseDX7::process(const DIDEVICEOBJECTDATA* records, u32 count) {
    u32 t = s_shared.last_stamp;
    i64 sums[3] = {0, 0, 0}; // wide enough for any 256 records
    for (u32 i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA& r = records[i];
        switch (r.dwOfs) {
        case DIMOFS_X:
        case DIMOFS_Y:
        case DIMOFS_Z:
            sums[r.dwOfs / 4] += i32(r.dwData);
            t = r.dwTimeStamp;
            break;
        case DIMOFS_BUTTON0:
        case DIMOFS_BUTTON1:
        case DIMOFS_BUTTON2:
            press(int(r.dwOfs - DIMOFS_BUTTON0), (r.dwData & 0x80) != 0);
            break;
        default:
            break;
        }
    }
    const u32 dt = t - s_shared.last_stamp;
    if (sums[0] != 0 || sums[1] != 0) {
        const float fx = float(sums[0]) * _sensitivity;
        const float fy = float(sums[1]) * _sensitivity;
        if (dt == 0) {
            s_shared.pending[0] = fx;
            s_shared.pending[1] = fy;
        } else {
            const float dx = s_shared.pending[0] + fx;
            const float dy = s_shared.pending[1] + fy;
            s_shared.pending[0] = s_shared.pending[1] = 0;
            _listeners.dispatch(&MouseListener::on__mouse_moved, dx, dy, int(dt));
        }
    }
    if (sums[2] != 0 && dt != 0)
        _listeners.dispatch(&MouseListener::on__mouse_wheel, sums[2] < 0 ? -1.0f : 1.0f, int(dt));
    s_shared.last_stamp = t;
}
