#include "Platform/win32/win32_Internal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace win32;
using namespace win32::detail;

namespace {

constexpr u32 MaxRawName = 255;
constexpr UINT MaxReportSize = 65536;
const char* const DisplayMouseName = "\\\\?\\SDL#Pointer#0";

struct DeviceEntry {
    char name[MaxRawName + 1];
    DWORD type;
};

DeviceEntry s_devices[MaxRawDevices];
u32 s_device_count = 0;
bool s_custom_devices = false;
u16 s_device_generation = 1;

struct Report {
    u16 generation;
    RAWINPUT input;
    UINT size;
};

Report s_reports[MaxRawReports];
u32 s_next_report = 0;
u16 s_report_generation = 1;

// The registration for mice.
bool s_registered = false;
DWORD s_flags = 0;
HWND s_target = nullptr;

void default_devices() {
    s_device_count = 1;
    std::snprintf(s_devices[0].name, sizeof(s_devices[0].name), "%s", DisplayMouseName);
    s_devices[0].type = RIM_TYPEMOUSE;
    s_custom_devices = false;
}

u32 device_count() {
    if (s_device_count == 0 && !s_custom_devices)
        default_devices();
    return s_device_count;
}

HANDLE device_handle(u32 index) {
    return make_handle<HANDLE>(kindRawDevice, index, s_device_generation);
}

DeviceEntry* find_device(HANDLE device) {
    u32 index = 0;
    u16 generation = 0;
    if (!split_handle(device, kindRawDevice, index, generation) || generation != s_device_generation ||
        index >= device_count())
        return nullptr;
    return &s_devices[index];
}

Report* find_report(HRAWINPUT input) {
    u32 index = 0;
    u16 generation = 0;
    // Report handles carry the slot in the low byte and its generation above, as every handle here.
    if (!split_handle(input, kindRawInput, index, generation) || index >= MaxRawReports)
        return nullptr;
    Report& r = s_reports[index];
    return r.generation == generation && generation != 0 ? &r : nullptr;
}

// The window the registration's reports go to: its target, else the window with the focus.
i32 target_window() {
    if (s_target) {
        u32 index = 0;
        return find_window(s_target, &index) ? i32(index) : None;
    }
    return g_focus;
}

RAWMOUSE mouse_report(const SDL_Event& event) {
    RAWMOUSE m{};
    m.usFlags = MOUSE_MOVE_RELATIVE;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        m.lLastX = event.motion.xrel;
        m.lLastY = event.motion.yrel;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        switch (event.button.button) {
        case SDL_BUTTON_LEFT:
            m.usButtonFlags = down ? RI_MOUSE_LEFT_BUTTON_DOWN : RI_MOUSE_LEFT_BUTTON_UP;
            break;
        case SDL_BUTTON_RIGHT:
            m.usButtonFlags = down ? RI_MOUSE_RIGHT_BUTTON_DOWN : RI_MOUSE_RIGHT_BUTTON_UP;
            break;
        case SDL_BUTTON_MIDDLE:
            m.usButtonFlags = down ? RI_MOUSE_MIDDLE_BUTTON_DOWN : RI_MOUSE_MIDDLE_BUTTON_UP;
            break;
        default:
            break;
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        double steps = event.wheel.preciseY;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            steps = -steps;
        const long distance = std::lround(steps * WHEEL_DELTA);
        m.usButtonFlags = RI_MOUSE_WHEEL;
        m.usButtonData = WORD(SHORT(distance > 32767 ? 32767 : distance < -32768 ? -32768 : distance));
        break;
    }
    default:
        break;
    }
    return m;
}

u32 mouse_id(const SDL_Event& event) {
    switch (event.type) {
    case SDL_MOUSEMOTION:
        return event.motion.which;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.which;
    case SDL_MOUSEWHEEL:
        return event.wheel.which;
    default:
        return SDL_TOUCH_MOUSEID;
    }
}

} // namespace

namespace win32::detail {

bool raw_mouse_input(const SDL_Event& event, i32 legacy_window) {
    if (!s_registered || mouse_id(event) == SDL_TOUCH_MOUSEID)
        return false;
    const i32 target = target_window();
    if (target == None)
        return false;
    // The display's pointer is a device only while the default list stands.
    if (!s_custom_devices) {
        RawReport report;
        report.device = device_handle(0);
        report.mouse = mouse_report(event);
        if (report.mouse.lLastX != 0 || report.mouse.lLastY != 0 || report.mouse.usButtonFlags != 0)
            queue_raw_input(window_handle(u32(target)), report);
    }
    return (s_flags & RIDEV_NOLEGACY) == RIDEV_NOLEGACY && legacy_window == target;
}

void shutdown_raw_input() {
    s_device_count = 0;
    s_custom_devices = false;
    ++s_device_generation;
    for (Report& r : s_reports)
        r = Report{};
    s_next_report = 0;
    s_registered = false;
    s_flags = 0;
    s_target = nullptr;
}

} // namespace win32::detail

bool win32::set_raw_devices(const RawDevice* devices, u32 count) {
    if (count > MaxRawDevices || (count && !devices))
        return fail(EINVAL, false);
    ++s_device_generation;
    if (count == 0 && !devices) {
        default_devices();
        return true;
    }
    s_custom_devices = true;
    s_device_count = count;
    for (u32 i = 0; i < count; ++i) {
        std::snprintf(s_devices[i].name, sizeof(s_devices[i].name), "%s", devices[i].name ? devices[i].name : "");
        s_devices[i].type = devices[i].type;
    }
    return true;
}

HRAWINPUT win32::make_raw_input(const RawReport& report) {
    const UINT size = report.size ? report.size : UINT(sizeof(RAWINPUT));
    if (size > MaxReportSize)
        return fail(EINVAL, HRAWINPUT(nullptr));
    const u32 index = s_next_report;
    s_next_report = (s_next_report + 1) % MaxRawReports;
    if (index == 0 && ++s_report_generation == 0)
        s_report_generation = 1;
    Report& r = s_reports[index];
    r.generation = s_report_generation;
    r.size = size;
    r.input = RAWINPUT{};
    r.input.header.dwType = report.type;
    r.input.header.dwSize = size;
    r.input.header.hDevice = report.device;
    r.input.data.mouse = report.mouse;
    return make_handle<HRAWINPUT>(kindRawInput, index, r.generation);
}

bool win32::queue_raw_input(HWND window, const RawReport& report) {
    u32 index = 0;
    if (!find_window(window, &index))
        return false;
    const HRAWINPUT input = make_raw_input(report);
    return input && queue_message(index, WM_INPUT, 0, LPARAM(reinterpret_cast<intptr_t>(input)), 0);
}

UINT GetRawInputDeviceList(RAWINPUTDEVICELIST* list, UINT* count, UINT entry_size) {
    if (!count || entry_size != sizeof(RAWINPUTDEVICELIST))
        return fail(EINVAL, UINT(-1));
    const u32 n = device_count();
    if (!list) {
        *count = n;
        return 0;
    }
    if (*count < n) {
        *count = n;
        return fail(ENOBUFS, UINT(-1));
    }
    for (u32 i = 0; i < n; ++i)
        list[i] = RAWINPUTDEVICELIST{device_handle(i), s_devices[i].type};
    return n;
}

UINT GetRawInputDeviceInfoA(HANDLE device, UINT command, void* data, UINT* size) {
    const DeviceEntry* d = find_device(device);
    if (!d || !size || command != RIDI_DEVICENAME)
        return fail(EINVAL, UINT(-1));
    const UINT needed = UINT(std::strlen(d->name) + 1);
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        *size = needed;
        return fail(ENOBUFS, UINT(-1));
    }
    std::memcpy(data, d->name, needed);
    return needed;
}

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT entry_size) {
    if (!devices || count == 0 || entry_size != sizeof(RAWINPUTDEVICE))
        return fail(EINVAL, FALSE);
    for (UINT i = 0; i < count; ++i)
        if (devices[i].usUsagePage != HID_USAGE_PAGE_GENERIC || devices[i].usUsage != HID_USAGE_GENERIC_MOUSE)
            return fail(ENODEV, FALSE);
    for (UINT i = 0; i < count; ++i) {
        const RAWINPUTDEVICE& d = devices[i];
        if (d.dwFlags & RIDEV_REMOVE) {
            if (d.hwndTarget)
                return fail(EINVAL, FALSE);
            s_registered = false;
            s_flags = 0;
            s_target = nullptr;
            continue;
        }
        if (d.hwndTarget && !find_window(d.hwndTarget))
            return FALSE;
        s_registered = true;
        s_flags = d.dwFlags;
        s_target = d.hwndTarget;
    }
    return TRUE;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT header_size) {
    const Report* r = find_report(input);
    if (!r || !size || header_size != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER))
        return fail(EINVAL, UINT(-1));
    const UINT needed = command == RID_HEADER ? UINT(sizeof(RAWINPUTHEADER)) : r->size;
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed)
        return fail(ENOBUFS, UINT(-1));
    const UINT kept = needed < sizeof(RAWINPUT) ? needed : UINT(sizeof(RAWINPUT));
    std::memcpy(data, &r->input, kept);
    if (needed > kept)
        std::memset(static_cast<char*>(data) + kept, 0, needed - kept);
    return needed;
}
