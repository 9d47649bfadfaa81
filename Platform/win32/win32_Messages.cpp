#include "Platform/win32/win32_Internal.h"

#include <cerrno>
#include <cstring>
#include <ctime>

using namespace win32;
using namespace win32::detail;

namespace {

constexpr u32 MaxRecords = 1024;
constexpr u32 MaxTimers = 32;

// A translated SDL event: an input message, or a change of window state delivered inside PeekMessageW.
enum RecordKind : u8 {
    recordMessage,
    recordActivate,
    recordDeactivate,
    recordSize,
    recordClose,
};

struct Record {
    RecordKind kind;
    u32 window;
    u16 generation;
    MSG msg;
    DWORD extra;
    u8 key;    // a key message's side virtual key, 0 for other records
    bool down; // and whether it goes down
    u8 chord;  // a key release's modifiers held at its press
};

struct Timer {
    bool used;
    u32 window;
    u16 generation;
    UINT_PTR id;
    UINT period;
    u64 due; // ms on the monotonic clock
};

Record s_records[MaxRecords];
u32 s_record_count = 0;
bool s_overflow_logged = false;
Timer s_timers[MaxTimers];
bool s_quit = false;
int s_quit_code = 0;
LPARAM s_extra_info = 0;

u64 now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return u64(t.tv_sec) * 1000u + u64(t.tv_nsec) / 1000000u;
}

void remove_record(u32 at) {
    if (s_records[at].key)
        key_message_left(s_records[at].key, s_records[at].down);
    std::memmove(&s_records[at], &s_records[at + 1], (s_record_count - at - 1) * sizeof(Record));
    --s_record_count;
}

bool queue_record(RecordKind kind, u32 index, const MSG& msg, DWORD extra, u8 key = 0, bool down = false,
                  u8 chord = 0) {
    if (s_record_count == MaxRecords) {
        if (!s_overflow_logged)
            log_error("message queue full (%u messages), dropping input\n", MaxRecords);
        s_overflow_logged = true;
        return false;
    }
    s_overflow_logged = false;
    s_records[s_record_count++] = Record{kind, index, g_windows[index].generation, msg, extra, key, down, chord};
    return true;
}

void queue_state(RecordKind kind, u32 sdl_id) {
    const i32 index = window_of_sdl_id(sdl_id);
    if (index != None)
        queue_record(kind, u32(index), MSG{}, 0);
}

void translate_window_event(const SDL_WindowEvent& event) {
    const i32 index = window_of_sdl_id(event.windowID);
    if (index == None)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        g_windows[index].invalid = true;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        queue_state(recordSize, event.windowID);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        queue_state(recordActivate, event.windowID);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        queue_state(recordDeactivate, event.windowID);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        queue_state(recordClose, event.windowID);
        break;
    default:
        break;
    }
}

EventTap s_tap = nullptr;
void* s_tap_user = nullptr;

bool tapped(Uint32 type) {
    return (type >= SDL_MOUSEMOTION && type <= SDL_MOUSEWHEEL) ||
           (type >= SDL_JOYAXISMOTION && type <= SDL_CONTROLLERSENSORUPDATE);
}

// Moves SDL's window, keyboard, mouse and touch events into the queue and hands the mouse and controller
// events to the event tap; other events stay in SDL's queue.
void pump() {
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_QUIT, SDL_DISPLAYEVENT);
    SDL_Event events[64];
    for (;;) {
        int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_MOUSEWHEEL);
        if (n <= 0)
            n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
        if (n <= 0)
            n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FINGERDOWN, SDL_FINGERMOTION);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (events[i].type == SDL_WINDOWEVENT)
                translate_window_event(events[i].window);
            else
                translate_input(events[i]);
            if (s_tap && tapped(events[i].type))
                s_tap(events[i], s_tap_user);
        }
    }
}

void deliver(const Record& r) {
    if (!window_at(r.window, r.generation))
        return;
    switch (r.kind) {
    case recordActivate:
        if (g_windows[r.window].visible)
            activate_window(r.window, false);
        break;
    case recordDeactivate:
        deactivate_window(r.window);
        break;
    case recordSize:
        report_size(r.window);
        break;
    case recordClose:
        send_to(r.window, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// Whether PeekMessageW (any window, any message) would find something now; the SDL events have been
// moved into the queue before.
bool message_waiting(u64 now) {
    if (s_record_count > 0 || s_quit)
        return true;
    for (u32 i = 0; i < MaxWindows; ++i)
        if (g_windows[i].used && g_windows[i].visible && g_windows[i].invalid)
            return true;
    for (const Timer& t : s_timers)
        if (t.used && t.due <= now && window_at(t.window, t.generation))
            return true;
    return false;
}

// Milliseconds until the first timer comes due (0 when one is due), or limit when that is later.
u64 until_next_timer(u64 now, u64 limit) {
    u64 wait = limit;
    for (const Timer& t : s_timers)
        if (t.used && window_at(t.window, t.generation))
            wait = t.due <= now ? 0 : (t.due - now < wait ? t.due - now : wait);
    return wait;
}

bool in_range(UINT message, UINT filter_min, UINT filter_max) {
    return (filter_min == 0 && filter_max == 0) || (message >= filter_min && message <= filter_max);
}

bool for_window(u32 index, HWND filter) {
    return !filter || filter == window_handle(index);
}

} // namespace

namespace win32::detail {

bool queue_message(u32 index, UINT message, WPARAM wparam, LPARAM lparam, DWORD extra) {
    MSG msg{window_handle(index), message, wparam, lparam, GetTickCount(), cursor_position()};
    return queue_record(recordMessage, index, msg, extra);
}

bool queue_key_message(u32 index, UINT message, WPARAM wparam, LPARAM lparam, u8 key, bool down, u8 chord) {
    MSG msg{window_handle(index), message, wparam, lparam, GetTickCount(), cursor_position()};
    return queue_record(recordMessage, index, msg, 0, key, down, chord);
}

void forget_window_messages(u32 index) {
    for (u32 i = 0; i < s_record_count;)
        if (s_records[i].window == index) {
            drop_message(s_records[i].msg);
            remove_record(i);
        } else {
            ++i;
        }
    for (Timer& t : s_timers)
        if (t.used && t.window == index)
            t = Timer{};
}

void shutdown_messages() {
    for (u32 i = 0; i < s_record_count; ++i) {
        drop_message(s_records[i].msg);
        if (s_records[i].key)
            key_message_left(s_records[i].key, s_records[i].down);
    }
    s_record_count = 0;
    for (Timer& t : s_timers)
        t = Timer{};
    s_quit = false;
    s_quit_code = 0;
    s_extra_info = 0;
}

} // namespace win32::detail

void win32::set_event_tap(EventTap tap, void* user) {
    s_tap = tap;
    s_tap_user = tap ? user : nullptr;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT filter_min, UINT filter_max, UINT remove) {
    if (!msg)
        return fail(EINVAL, FALSE);
    if (window && !find_window(window))
        return FALSE;
    set_key_chord(0);
    pump();

    for (u32 i = 0; i < s_record_count;) {
        Record& r = s_records[i];
        if (!window_at(r.window, r.generation)) {
            drop_message(r.msg);
            remove_record(i);
            continue;
        }
        if (r.kind != recordMessage) {
            const Record state = r;
            remove_record(i);
            deliver(state);
            i = 0; // the window procedure may have changed the queue
            continue;
        }
        if (!for_window(r.window, window) || !in_range(r.msg.message, filter_min, filter_max)) {
            ++i;
            continue;
        }
        *msg = r.msg;
        if (remove & PM_REMOVE) {
            s_extra_info = LPARAM(r.extra);
            const u8 chord = r.chord;
            remove_record(i);
            set_key_chord(chord);
        }
        return TRUE;
    }

    if (s_quit && !window && in_range(WM_QUIT, filter_min, filter_max)) {
        *msg = MSG{nullptr, WM_QUIT, WPARAM(s_quit_code), 0, GetTickCount(), cursor_position()};
        if (remove & PM_REMOVE)
            s_quit = false;
        return TRUE;
    }

    if (in_range(WM_PAINT, filter_min, filter_max))
        for (u32 i = 0; i < MaxWindows; ++i)
            if (g_windows[i].used && g_windows[i].visible && g_windows[i].invalid && for_window(i, window)) {
                *msg = MSG{window_handle(i), WM_PAINT, 0, 0, GetTickCount(), cursor_position()};
                return TRUE;
            }

    if (in_range(WM_TIMER, filter_min, filter_max)) {
        const u64 now = now_ms();
        Timer* due = nullptr;
        for (Timer& t : s_timers)
            if (t.used && t.due <= now && window_at(t.window, t.generation) && for_window(t.window, window) &&
                (!due || t.due < due->due))
                due = &t;
        if (due) {
            *msg = MSG{window_handle(due->window), WM_TIMER, due->id, 0, GetTickCount(), cursor_position()};
            if (remove & PM_REMOVE)
                due->due = now + due->period;
            return TRUE;
        }
    }
    return FALSE;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask) {
    (void)handles;
    (void)wait_all;
    (void)wake_mask;
    if (count != 0)
        return fail(EINVAL, WAIT_FAILED);
    const u64 start = now_ms();
    for (;;) {
        pump();
        const u64 now = now_ms();
        if (message_waiting(now))
            return WAIT_OBJECT_0;
        const u64 passed = now - start;
        if (milliseconds != INFINITE && passed >= milliseconds)
            return WAIT_TIMEOUT;
        const u64 left = milliseconds == INFINITE ? u64(1) << 30 : milliseconds - passed;
        const u64 wait = until_next_timer(now, left);
        if (wait == 0)
            continue;
        const int ms = int(wait < (1u << 30) ? wait : (1u << 30));
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            if (SDL_WaitEventTimeout(nullptr, ms) == 1)
                return WAIT_OBJECT_0;
        } else {
            timespec t{time_t(ms / 1000), long(ms % 1000) * 1000000L};
            nanosleep(&t, nullptr);
        }
    }
}

BOOL TranslateMessage(const MSG* msg) {
    return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT DispatchMessageW(const MSG* msg) {
    u32 index = 0;
    if (!msg || !msg->hwnd || !find_window(msg->hwnd, &index))
        return 0;
    return send_to(index, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    u32 index = 0;
    if (!find_window(window, &index))
        return 0;
    return send_to(index, message, wparam, lparam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return SendMessageW(window, message, wparam, lparam);
}

void PostQuitMessage(int exit_code) {
    s_quit = true;
    s_quit_code = exit_code;
}

LPARAM GetMessageExtraInfo() {
    return s_extra_info;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT period_ms, TIMERPROC procedure) {
    u32 index = 0;
    if (procedure)
        return fail(EINVAL, UINT_PTR(0));
    if (!find_window(window, &index))
        return 0;
    const UINT period = period_ms < USER_TIMER_MINIMUM   ? USER_TIMER_MINIMUM
                        : period_ms > USER_TIMER_MAXIMUM ? USER_TIMER_MAXIMUM
                                                         : period_ms;
    Timer* slot = nullptr;
    for (Timer& t : s_timers)
        if (t.used && t.window == index && t.id == id)
            slot = &t;
    for (Timer& t : s_timers)
        if (!slot && !t.used)
            slot = &t;
    if (!slot) {
        log_error("timer table full (%u timers)\n", MaxTimers);
        return fail(ENOSPC, UINT_PTR(0));
    }
    *slot = Timer{true, index, g_windows[index].generation, id, period, now_ms() + period};
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    u32 index = 0;
    if (!find_window(window, &index))
        return FALSE;
    for (Timer& t : s_timers)
        if (t.used && t.window == index && t.id == id) {
            t = Timer{};
            return TRUE;
        }
    return fail(EINVAL, FALSE);
}

DWORD GetTickCount() {
    return DWORD(now_ms());
}
