// The state the windows layer's sources share: window classes and windows, handle coding, the message
// queue entry points and the input state. Included only by the layer's own sources.
#pragma once

#include "Platform/win32/win32_Gdi.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include <SDL.h>
#include <cerrno>

namespace win32::detail {

constexpr u32 MaxClasses = 16;
constexpr u32 MaxWindows = 16;
constexpr u32 MaxClassName = 255;
constexpr i32 None = -1;

// Handle values: kind in bits 24-31, generation in bits 8-23, table index in bits 0-7.
enum HandleKind : u32 {
    kindWindow = 1,
    kindDesktop,
    kindDC,
    kindObject,
    kindInstance,
    kindIcon,
    kindCursor,
    kindTouch,
    kindRawDevice,
    kindRawInput,
    kindEvent,
};

template <class H> H make_handle(HandleKind kind, u32 index, u16 generation) {
    return reinterpret_cast<H>((uintptr_t(kind) << 24) | (uintptr_t(generation) << 8) | uintptr_t(index & 0xFF));
}
// False unless the handle is of that kind; index and generation are then filled in.
bool split_handle(const void* handle, HandleKind kind, u32& index, u16& generation);

struct WindowClass {
    bool used;
    bool wide; // registered with the W form
    UINT style;
    WNDPROC proc;
    HBRUSH background;
    char name[MaxClassName + 1];
};

struct Window {
    bool used;
    bool destroying;
    u16 generation;
    u32 window_class;
    SDL_Window* sdl;
    u32 sdl_id;
    DWORD style;
    DWORD ex_style;
    bool visible;
    bool invalid; // WM_PAINT due
    bool size_sent;
    WPARAM size_kind; // the last WM_SIZE
    i32 size_width;
    i32 size_height;
    HDC dc;     // its own device context, made on the first GetDC
    bool touch; // registered for WM_TOUCH
};

extern WindowClass g_classes[MaxClasses];
extern Window g_windows[MaxWindows];
extern i32 g_active; // window index, or None
extern i32 g_focus;

// Sets errno and returns the value given (for one-line failure returns).
template <class T> T fail(int code, T result) {
    errno = code;
    return result;
}
void log_error(const char* format, ...) TV_PRINTF_FORMAT(1, 2);

// Starts SDL's video on first use, with the offscreen driver when no display can be opened.
bool video_ready();
bool offscreen();
// Loads the video driver's GL library on first use after the video started; false, logged once, when the
// driver has none (windows are then made without GL).
bool gl_ready();

HWND window_handle(u32 index);
// The window of a handle, null (errno EBADF) when it is not a live window.
Window* find_window(HWND window, u32* index = nullptr);
Window* window_at(u32 index, u16 generation);
i32 window_of_sdl_id(u32 sdl_id);
// Calls the window's procedure; 0 when the window is gone.
LRESULT send_to(u32 index, UINT message, WPARAM wparam, LPARAM lparam);
bool is_wide(u32 index);

void frame_metrics(DWORD style, LONG& border, LONG& caption);
bool client_origin(u32 index, POINT& origin);

void activate_window(u32 index, bool raise);
void deactivate_window(u32 index);
// Sends WM_SIZE when the client size or state differs from the last one sent.
void report_size(u32 index);

// Message queue.
// False when the queue is full.
bool queue_message(u32 index, UINT message, WPARAM wparam, LPARAM lparam, DWORD extra);
// A key message that sets the key (the virtual key of its side) up or down once it leaves the queue, taken or
// dropped; chord: for a key's release, the modifiers held when it went down (key_chord bits). False when the
// queue is full.
bool queue_key_message(u32 index, UINT message, WPARAM wparam, LPARAM lparam, u8 key, bool down, u8 chord);
void forget_window_messages(u32 index);
void shutdown_messages();

// Input state and the translation of SDL's input events.
void translate_input(const SDL_Event& event);
// The key state GetAsyncKeyState answers reaches a key message as it leaves the queue.
void key_message_left(u8 key, bool down);
// While a key's release is handled (from when its message is taken until the next PeekMessageW), the modifiers
// held when the key went down count as held too: a chord whose modifier was let go first still counts as the
// chord. 0 ends it.
void set_key_chord(u8 chord);
POINT cursor_position();
// The answer of GetSystemMetrics(SM_DIGITIZER).
int digitizer_flags();
// Gives back the touch input of a WM_TOUCH that will not be delivered.
void drop_message(const MSG& msg);
void shutdown_input();

// Raw input: the WM_INPUT of an SDL mouse event for the registered window. True when the window that the
// legacy message would go to (an index, or None) asked for no legacy mouse messages.
bool raw_mouse_input(const SDL_Event& event, i32 legacy_window);
void shutdown_raw_input();

// Events.
void shutdown_events();

// Device contexts and drawing objects.
void release_window_dc(Window& window);
void shutdown_gdi();

// UTF-16 to UTF-8 into a terminated buffer; returns the bytes written.
u32 utf16_to_utf8(const char16_t* text, char* out, u32 size);
// The next code point of UTF-8 text (U+FFFD for a bad sequence), advancing the pointer.
u32 next_code_point(const char*& text);

} // namespace win32::detail
