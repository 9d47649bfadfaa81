// What the windows layer offers beyond the platform's calls: where its error lines go, the SDL window
// behind a window handle (for the other stand-ins that draw into or read from it), the tap through which
// other stand-ins see SDL's input events, and closing down.
#pragma once

#include "Platform/win32/win32_Types.h"

struct SDL_Window;
union SDL_Event;

namespace win32 {

// Receives each line the layer reports - its errors, and the switch to the offscreen driver - with its own
// line break; null restores the default, stderr.
using LogHandler = void (*)(const char* text);
void set_log_handler(LogHandler handler);

// The SDL window of a window handle, null for an invalid one.
SDL_Window* sdl_window(HWND window);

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
