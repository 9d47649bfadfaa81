// The event tap: the mouse events (after their messages are made) and the controller events that the message
// queue reads reach the tap in order; without a tap the controller events are dropped from SDL's queue.
// Also the active window as GetForegroundWindow reports it.
#include "Platform/win32/WindowTestSupport.h"

namespace {

struct Tapped {
    std::vector<Uint32> types;
};

void record_tap(const SDL_Event& event, void* user) {
    static_cast<Tapped*>(user)->types.push_back(event.type);
}

class Win32EventTap : public test::WindowFixture {};

TEST_F(Win32EventTap, MouseAndControllerEventsReachTheTap) {
    ShowWindow(_window, SW_SHOW);
    pump();
    Tapped tapped;
    win32::set_event_tap(record_tap, &tapped);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = sdl_id(_window);
    motion.motion.x = 5;
    motion.motion.y = 6;
    motion.motion.xrel = 2;
    push(motion);
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = 3;
    axis.caxis.value = 1234;
    push(axis);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = sdl_id(_window);
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    push(key);
    test::received().clear();
    pump();
    ASSERT_EQ(tapped.types.size(), 2u);
    EXPECT_EQ(tapped.types[0], Uint32(SDL_MOUSEMOTION));
    EXPECT_EQ(tapped.types[1], Uint32(SDL_CONTROLLERAXISMOTION));
    EXPECT_EQ(test::received_of({WM_MOUSEMOVE}).size(), 1u);
    EXPECT_EQ(test::received_of({WM_KEYDOWN}).size(), 1u);

    // Without a tap the controller events leave SDL's queue all the same.
    win32::set_event_tap(nullptr, &tapped);
    push(axis);
    pump();
    EXPECT_EQ(tapped.types.size(), 2u);
    SDL_PumpEvents();
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE), 0);
}

TEST_F(Win32EventTap, TheForegroundWindowIsTheActiveOne) {
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    ShowWindow(_window, SW_SHOW);
    EXPECT_EQ(GetForegroundWindow(), _window);
    ShowWindow(_window, SW_HIDE);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

} // namespace
