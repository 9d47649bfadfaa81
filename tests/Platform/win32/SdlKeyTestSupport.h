// The SDL key event a platform window receives for a key press or release, as SDL's offscreen driver would queue
// it for that window: its key code is the scan code's own unless one is given.
#pragma once

#include "Platform/win32/win32_Support.h"

#include <SDL.h>

namespace test {

inline SDL_Event sdl_key_event(HWND window, SDL_Scancode scancode, bool pressed, bool repeat = false,
                               SDL_Keycode sym = SDLK_UNKNOWN) {
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(win32::sdl_window(window));
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym != SDLK_UNKNOWN ? sym : SDL_GetKeyFromScancode(scancode);
    return e;
}

} // namespace test
