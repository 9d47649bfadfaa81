#include "Driver/input/input_TouchPanelWin32.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Window.h"

#include <iterator>

namespace {

constexpr const char* Channel = "TouchPanel";
constexpr u32 MainWindowSlot = 1;
constexpr i32 FreeId = -1;

HWND main_window() {
    return static_cast<HWND>(Core::Instance()->window(MainWindowSlot));
}

using SetFeedback = BOOL (*)(HWND, FEEDBACK_TYPE, DWORD, UINT, const void*);

// Switches off every kind of visual touch and pen feedback the platform draws for the window, where
// the platform offers the switch.
void turn_off_feedback(HWND window) {
    const HMODULE user32 = LoadLibraryA("user32.dll");
    if (!user32)
        return;
    const auto set = reinterpret_cast<SetFeedback>(GetProcAddress(user32, "SetWindowFeedbackSetting"));
    if (set) {
        const u32 off = 0;
        for (int type = FEEDBACK_TOUCH_CONTACTVISUALIZATION; type <= FEEDBACK_TOUCH_RIGHTTAP; ++type)
            set(window, FEEDBACK_TYPE(type), 0, sizeof(off), &off);
    }
    FreeLibrary(user32);
}

} // namespace

TouchPanelWin32::TouchPanelWin32() {
    free_contacts();
}

TouchPanelWin32::~TouchPanelWin32() {
    MessageHook::remove_listener(this);
}

void TouchPanelWin32::free_contacts() {
    for (TouchPoint& c : _contacts)
        c = TouchPoint{FreeId, 0.0f, 0.0f, 0};
}

bool TouchPanelWin32::initialize() {
    const int flags = GetSystemMetrics(SM_DIGITIZER);
    Log::debug(Channel, "digitizer flags= %08X\n", unsigned(flags));
    if (flags == 0) {
        Log::note(Channel, "system doesn't have touch-panel\n");
        return false;
    }
    if ((flags & (NID_INTEGRATED_TOUCH | NID_EXTERNAL_TOUCH)) == 0) {
        Log::note(Channel, "no touch detected (probably a tablet/pen)\n");
        return false;
    }
    if (flags & NID_READY)
        Log::note(Channel, "digitizer ready for input\n");
    const HWND window = main_window();
    if (!RegisterTouchWindow(window, TWF_FINETOUCH | TWF_WANTPALM)) {
        Log::error(Channel, "failed to register touch-window:\n%s\n", StringUtil::system_error_text());
        return false;
    }
    MessageHook::add_listener(this);
    free_contacts();
    turn_off_feedback(window);
    return true;
}

void TouchPanelWin32::uninitialize() {
    UnregisterTouchWindow(main_window());
    MessageHook::remove_listener(this);
}

u32 TouchPanelWin32::points(u32 max, TouchPoint* out) const {
    if (!out)
        return 0;
    u32 n = 0;
    for (const TouchPoint& c : _contacts)
        if (c.id != FreeId && n < max)
            out[n++] = c;
    return n;
}

bool TouchPanelWin32::point(int id, TouchPoint* out) const {
    if (id == FreeId)
        return false;
    for (const TouchPoint& c : _contacts) {
        if (c.id == id) {
            if (out)
                *out = c;
            return true;
        }
    }
    return false;
}

TouchPoint* TouchPanelWin32::contact_of(i32 id, bool down) {
    for (TouchPoint& c : _contacts)
        if (c.id == id)
            return &c;
    if (!down)
        return nullptr;
    for (TouchPoint& c : _contacts)
        if (c.id == FreeId)
            return &c;
    return nullptr;
}

int TouchPanelWin32::on_message(u32 message, uintptr_t wparam, intptr_t lparam) {
    if (message != WM_TOUCH)
        return 1;
    const HTOUCHINPUT handle = reinterpret_cast<HTOUCHINPUT>(lparam);
    TOUCHINPUT info[MaxInputs];
    u32 cnt = LOWORD(wparam);
    if (!ASSERT_TEXT(cnt <= std::size(info), "cnt <= (sizeof(info)/sizeof(info[0]))"))
        cnt = u32(std::size(info));
    if (!GetTouchInputInfo(handle, cnt, info, int(sizeof(TOUCHINPUT)))) {
        // The handle is given back here, as the platform's default handling would.
        CloseTouchInputHandle(handle);
        return 1;
    }
    u32 width = 0, height = 0;
    Core::Instance()->window_size(MainWindowSlot, width, height);
    const HWND window = main_window();
    // A client area without extent (a minimised window) counts as one pixel.
    const f32 w = f32(width ? width : 1);
    const f32 h = f32(height ? height : 1);
    for (u32 i = 0; i < cnt; ++i) {
        const TOUCHINPUT& input = info[i];
        i32 id = 0;
        if (!contact_id(input.dwID, id))
            continue;
        const bool down = (input.dwFlags & TOUCHEVENTF_DOWN) != 0;
        const bool up = (input.dwFlags & TOUCHEVENTF_UP) != 0;
        TouchPoint* c = contact_of(id, down);
        if (!c) {
            if (up)
                continue;
            if (down)
                listeners().dispatch(&TouchListener::on__touch_began, int(id));
            else
                listeners().dispatch(&TouchListener::on__touch_moved, int(id), 0.0f, 0.0f);
            continue;
        }
        // Hundredths of a screen pixel, cut to whole pixels.
        POINT p{LONG(f64(input.x) * 0.01), LONG(f64(input.y) * 0.01)};
        ScreenToClient(window, &p);
        const f32 x = f32(p.x) / w;
        const f32 y = f32(p.y) / h;
        const f32 dx = x - c->x;
        const f32 dy = y - c->y;
        *c = TouchPoint{id, x, y, 0};
        if (up) {
            listeners().dispatch(&TouchListener::on__touch_ended, int(id));
            c->id = FreeId;
        } else if (down) {
            listeners().dispatch(&TouchListener::on__touch_began, int(id));
        } else {
            listeners().dispatch(&TouchListener::on__touch_moved, int(id), dx, dy);
        }
    }
    CloseTouchInputHandle(handle);
    return 1;
}
