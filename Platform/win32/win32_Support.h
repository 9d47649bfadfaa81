// What the windows layer offers beyond the platform's calls: where its error lines go, the SDL window
// behind a window handle (for the other stand-ins that draw into or read from it), a window's client size
// in the form the core's window services take, the tap through which other stand-ins see SDL's input
// events, and closing down.
#pragma once

#include "Platform/win32/win32_Types.h"

struct SDL_Window;
union SDL_Event;

namespace win32 {

// Receives each line the layer reports - its errors, and the switch to the offscreen driver - with its own
// line break; null restores the default, stderr.
using LogHandler = void (*)(const char* text);
void set_log_handler(LogHandler handler);

// Starts SDL's video as the windows do (no signal handlers; the offscreen driver when no display opens;
// the driver's GL library loaded when it has one), for the stand-ins that need it before a window exists.
// False, logged, when the video cannot start.
bool start_video();

// The SDL window of a window handle, null for an invalid one. Windows are made with SDL_WINDOW_OPENGL
// whenever the video driver has GL, so that a GL context can be made on them.
SDL_Window* sdl_window(HWND window);

// The width and height of the client area of a window handle passed as void*, the form of the core's
// WindowServices::client_size; false for an invalid handle.
bool client_size(void* window, u32& width, u32& height);

// Receives, while the message queue reads SDL's events, each game-controller and joystick event and, after
// its translation into messages, each mouse event (motion, buttons, wheel): the DirectInput stand-in reads
// its devices through it. One tap at a time; null removes it. Without a tap those controller events are
// dropped, so they never pile up in SDL's queue.
using EventTap = void (*)(const SDL_Event& event, void* user);
void set_event_tap(EventTap tap, void* user);

// Destroys every window (each gets its WM_DESTROY), timer, device context, GDI object and class, drops
// the waiting messages and a pending WM_QUIT, and closes SDL's video.
void shutdown();

} // namespace win32
