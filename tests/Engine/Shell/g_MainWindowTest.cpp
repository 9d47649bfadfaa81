// The main window procedure on SDL's offscreen driver: debug keys from injected key events, focus and
// retail gating, activation, the start-up timer tick and the splash drawn into the window surface.
#include "Engine/Shell/g_MainWindow.h"

#include "Core/app/Core.h"
#include "Core/app/MessageHook.h"
#include "Core/app/Updatable.h"
#include "Core/base/Log.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Console.h"
#include "Engine/Shell/g_Shell.h"
#include "Platform/win32/win32_Input.h"
#include "Platform/win32/win32_Messages.h"
#include "Platform/win32/SdlKeyTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class CountingListener : public MessageHook::Listener {
public:
    std::vector<UINT> messages;
    int on_message(u32 message, WPARAM, LPARAM) override {
        messages.push_back(message);
        return 1;
    }
};

u32 g_initializations = 0;
void count_initialization() {
    ++g_initializations;
    shell::state().initialized = true;
}

struct MainWindowTest : ::testing::Test {
    void SetUp() override {
        shell::state() = ShellState{};
        shell::window_state() = shell::WindowState{};
        console::state() = console::ConsoleState{};
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->set_scale(1.0f);
        TimeLine::Instance()->clear_step();
        shell::state().application = &app;
        shell::window_state().initialize = count_initialization;
        g_initializations = 0;

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_CLASSDC;
        wc.lpfnWndProc = main_window_proc;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = u"Tarvos App";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        window = make_window(1280, 720);
        ASSERT_NE(window, nullptr);
        shell::window_state().main_window = window;
        MessageHook::add_listener(&listener);
    }
    void TearDown() override {
        MessageHook::remove_listener(&listener);
        shell::free_logos();
        shell::state().application = nullptr;
        win32::shutdown();
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->set_scale(1.0f);
        TimeLine::Instance()->clear_step();
    }

    static HWND make_window(int width, int height) {
        RECT r{};
        SetRect(&r, 0, 0, width, height);
        AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
        return CreateWindowExW(0, u"Tarvos App", u"Tarvos App", WS_CAPTION | WS_SYSMENU, 10, 10, r.right - r.left,
                               r.bottom - r.top, GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    // Takes every waiting message and dispatches it, as the main loop does; true when WM_QUIT came.
    static bool pump() {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return false;
    }

    void key(SDL_Scancode scancode, bool pressed) {
        SDL_Event e = test::sdl_key_event(window, scancode, pressed);
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        pump();
    }

    // Holds the modifiers, presses and releases the key, lets the modifiers go.
    void chord(std::initializer_list<SDL_Scancode> modifiers, SDL_Scancode k) {
        for (SDL_Scancode m : modifiers)
            key(m, true);
        key(k, true);
        key(k, false);
        for (SDL_Scancode m : modifiers)
            key(m, false);
    }

    // The same chord with all its events arriving before the first of its messages is handled (a quick chord,
    // or a slow frame); with modifiers_first, the modifiers are let go before the key.
    void burst(std::initializer_list<SDL_Scancode> modifiers, SDL_Scancode k, bool modifiers_first = false) {
        std::vector<SDL_Event> events;
        for (SDL_Scancode m : modifiers)
            events.push_back(test::sdl_key_event(window, m, true));
        events.push_back(test::sdl_key_event(window, k, true));
        if (!modifiers_first)
            events.push_back(test::sdl_key_event(window, k, false));
        for (SDL_Scancode m : modifiers)
            events.push_back(test::sdl_key_event(window, m, false));
        if (modifiers_first)
            events.push_back(test::sdl_key_event(window, k, false));
        for (SDL_Event& e : events)
            ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        pump();
    }

    void show() {
        ShowWindow(window, SW_SHOWNORMAL);
        pump();
    }

    COLORREF pixel(int x, int y) const {
        SDL_Surface* s = SDL_GetWindowSurface(win32::sdl_window(window));
        if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h)
            return CLR_INVALID;
        const Uint32 value = *reinterpret_cast<const Uint32*>(static_cast<const u8*>(s->pixels) + y * s->pitch + x * 4);
        u8 r = 0, g = 0, b = 0;
        SDL_GetRGB(value, s->format, &r, &g, &b);
        return RGB(r, g, b);
    }

    test::LogSession log;
    Application app;
    CountingListener listener;
    HWND window = nullptr;
};

TEST_F(MainWindowTest, DebugKeysActOnKeyRelease) {
    show();
    // F11 toggles the freeze on its release only.
    key(SDL_SCANCODE_F11, true);
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    key(SDL_SCANCODE_F11, false);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());

    // Ctrl+F11 held with repeats gives one single step of timeline_step seconds.
    shell::state().settings.timeline_step = 0.25f;
    key(SDL_SCANCODE_LCTRL, true);
    for (int i = 0; i < 3; ++i)
        key(SDL_SCANCODE_F11, true);
    EXPECT_FLOAT_EQ(TimeLine::Instance()->pending_step(), 0.0f);
    key(SDL_SCANCODE_F11, false);
    key(SDL_SCANCODE_LCTRL, false);
    EXPECT_FLOAT_EQ(TimeLine::Instance()->pending_step(), 0.25f);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
}

TEST_F(MainWindowTest, ModifierChordsPickTheirAction) {
    show();
    log.clear();
    chord({SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL}, SDL_SCANCODE_EQUALS);
    chord({SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL}, SDL_SCANCODE_EQUALS);
    EXPECT_NEAR(TimeLine::Instance()->scale(), 1.2f, 1e-5f);
    chord({SDL_SCANCODE_LALT, SDL_SCANCODE_LCTRL}, SDL_SCANCODE_MINUS);
    EXPECT_NEAR(TimeLine::Instance()->scale(), 1.1f, 1e-5f);
    EXPECT_NE(log.raw_text().find("time-scale = 1.10"), std::string::npos);
    chord({SDL_SCANCODE_RALT, SDL_SCANCODE_RCTRL}, SDL_SCANCODE_0);
    EXPECT_FLOAT_EQ(TimeLine::Instance()->scale(), 1.0f);
    // Without Alt the scale keys do nothing.
    chord({SDL_SCANCODE_LCTRL}, SDL_SCANCODE_EQUALS);
    EXPECT_FLOAT_EQ(TimeLine::Instance()->scale(), 1.0f);

    // Ctrl+F12 asks the loop for the statistics; Shift+F11 belongs to the statistics overlay.
    chord({SDL_SCANCODE_LCTRL}, SDL_SCANCODE_F12);
    EXPECT_TRUE(shell::state().print_stats_request);
    chord({SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_F11);
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_FLOAT_EQ(TimeLine::Instance()->pending_step(), 0.0f);

    // Shift with the key left of 1 shows the console.
    chord({SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_GRAVE);
    EXPECT_TRUE(console::state().visible);
}

TEST_F(MainWindowTest, AQuickChordActsAsAHeldOne) {
    show();
    for (bool modifiers_first : {false, true}) {
        SCOPED_TRACE(modifiers_first ? "modifiers let go first" : "key let go first");
        shell::state().print_stats_request = false;
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->set_scale(1.0f);
        log.clear();
        burst({SDL_SCANCODE_LCTRL}, SDL_SCANCODE_F12, modifiers_first);
        EXPECT_TRUE(shell::state().print_stats_request);
        EXPECT_EQ(log.raw_text().find("App::update()"), std::string::npos) << "no timing report";
        burst({SDL_SCANCODE_LSHIFT}, SDL_SCANCODE_F11, modifiers_first);
        EXPECT_FALSE(TimeLine::Instance()->is_frozen());
        burst({SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT}, SDL_SCANCODE_EQUALS, modifiers_first);
        EXPECT_NEAR(TimeLine::Instance()->scale(), 1.1f, 1e-5f);
        burst({}, SDL_SCANCODE_F11);
        EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    }
}

TEST_F(MainWindowTest, ReportKeysWriteTheirReports) {
    show();
    log.clear();
    chord({}, SDL_SCANCODE_F12);
    EXPECT_NE(log.raw_text().find("App::update()        0.00   0.00\n"), std::string::npos) << log.raw_text();
    chord({SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL}, SDL_SCANCODE_M);
    char name[64];
    std::snprintf(name, sizeof(name), "mem-snapshot-%04u.tms", Core::Instance()->frame_count());
    EXPECT_NE(log.raw_text().find(std::string("saving memory-snapshot to ") + name + "...done\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(name));
}

TEST_F(MainWindowTest, RetailFlagTurnsDebugKeysOffButInputStillFlows) {
    show();
    app.set_retail(true);
    listener.messages.clear();
    chord({}, SDL_SCANCODE_F11);
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(listener.messages, (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP}));
}

TEST_F(MainWindowTest, WithoutFocusNeitherListenersNorDebugKeysSeeInput) {
    show();
    SetFocus(nullptr);
    pump();
    listener.messages.clear();
    chord({}, SDL_SCANCODE_F11);
    EXPECT_TRUE(listener.messages.empty());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    SetFocus(window);
    pump();
    chord({}, SDL_SCANCODE_F11);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
}

TEST_F(MainWindowTest, ActivationSetsTheFlagsOnceAndSleepModeClearsThem) {
    EXPECT_FALSE(shell::state().window_active);
    show();
    EXPECT_TRUE(shell::state().window_active);
    EXPECT_TRUE(app.is_active());
    EXPECT_FALSE(app.is_deactivated());

    // Without sleep_when_inactive only the application's deactivated flag tells.
    SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_TRUE(shell::state().window_active);
    EXPECT_TRUE(app.is_active());
    EXPECT_TRUE(app.is_deactivated());
    SendMessageW(window, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_FALSE(app.is_deactivated());

    shell::state().settings.sleep_when_inactive = true;
    log.clear();
    SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_FALSE(shell::state().window_active);
    EXPECT_FALSE(app.is_active());
    SendMessageW(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(shell::state().window_active);
    EXPECT_TRUE(app.is_active());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|App|de-activated\n", "note|App|activated\n"}));
}

TEST_F(MainWindowTest, FirstStartupTimerTickInitialisesOnceAndDestroyQuits) {
    SendMessageW(window, WM_TIMER, 12, 0);
    EXPECT_EQ(g_initializations, 0u);
    SetTimer(window, shell::StartupTimerId, 10, nullptr);
    for (int i = 0; i < 50 && !g_initializations; ++i) {
        pump();
        SDL_Delay(5);
    }
    EXPECT_EQ(g_initializations, 1u);
    SendMessageW(window, WM_TIMER, shell::StartupTimerId, 0);
    EXPECT_EQ(g_initializations, 1u);

    DestroyWindow(window);
    EXPECT_TRUE(pump());
}

TEST_F(MainWindowTest, SplashShowsLoadingTextAndProgressBar) {
    show(); // the first WM_PAINT paints the splash
    const int cx = 640, cy = 360;
    EXPECT_EQ(pixel(5, 5), RGB(0, 0, 0));
    int lit = 0;
    for (int y = cy - 20; y < cy + 20; ++y)
        for (int x = cx - 100; x < cx + 100; ++x)
            lit += pixel(x, y) != RGB(0, 0, 0);
    EXPECT_GT(lit, 50) << "no loading text drawn";

    // Thirteen modules: empty after the first, 15 pixels after the second (1 / 13 x 200).
    splash_progress(0, 13);
    EXPECT_EQ(pixel(cx - 100, cy + 15), RGB(37, 51, 64));
    splash_progress(1, 13);
    EXPECT_EQ(pixel(cx - 100, cy + 15), RGB(153, 204, 255));
    EXPECT_EQ(pixel(cx - 86, cy + 15), RGB(153, 204, 255));
    EXPECT_EQ(pixel(cx - 85, cy + 15), RGB(37, 51, 64));
    EXPECT_EQ(pixel(cx + 99, cy + 19), RGB(37, 51, 64));
    EXPECT_EQ(pixel(cx + 100, cy + 15), RGB(0, 0, 0));
    splash_progress(0, 0); // nothing to divide by: ignored
}

TEST_F(MainWindowTest, LogoKeepsItsAspectRatioAtTheClientHeight) {
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormat(0, 400, 300, 24, SDL_PIXELFORMAT_BGR24);
    ASSERT_NE(image, nullptr);
    SDL_FillRect(image, nullptr, SDL_MapRGB(image->format, 200, 30, 10));
    ASSERT_EQ(SDL_SaveBMP(image, "logo.bmp"), 0);
    SDL_FreeSurface(image);

    ShellSettings settings;
    settings.logo_count = 2;
    settings.logos[0].image = "logo.bmp";
    settings.logos[0].duration = 0.0f;
    settings.logos[1].image = "missing.bmp";
    shell::load_logos(settings);
    show();
    EXPECT_EQ(pixel(159, 360), RGB(0, 0, 0));
    EXPECT_EQ(pixel(160, 360), RGB(200, 30, 10));
    EXPECT_EQ(pixel(1119, 719), RGB(200, 30, 10));
    EXPECT_EQ(pixel(1120, 360), RGB(0, 0, 0));

    // The logo's time is up: the next one, which did not load, shows as black; the last one stays.
    SDL_Delay(5);
    splash_progress(0, 13);
    EXPECT_EQ(shell::window_state().current_logo, 1u);
    EXPECT_EQ(pixel(640, 360), RGB(0, 0, 0));
    splash_progress(1, 13);
    EXPECT_EQ(shell::window_state().current_logo, 1u);
}

} // namespace
