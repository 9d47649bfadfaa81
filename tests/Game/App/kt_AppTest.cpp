// The game application: its module order and the frozen-time flags, the window's shape and display mode from the
// profile or the developer configuration, the splash against splash_ref.py's columns, and the retry rule.
#include "Game/App/kt_App.h"

#include "Core/app/Core.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Driver/audio/audio_System.h"
#include "Engine/Game3D/World/g_World.h"
#include "Game/App/kt_Stage.h"
#include "Game/GameHarness.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using ktw1::Kitewing01App;

class AppTest : public test::GameHarness {
protected:
    // A save file with one profile of that display.
    void save_display(int width, int height, int mode) {
        Kitewing01App app;
        app.load_save_data();
        app._savedata.profile[0].settings.display = {width, height, mode};
        app.write_save_data();
    }
    static int desktop_width() { return GetSystemMetrics(SM_CXSCREEN); }
    static int desktop_height() { return GetSystemMetrics(SM_CYSCREEN); }

    // The columns [left, right) that splash_ref.py says the image covers.
    static void reference_columns(int cw, int ch, int iw, int ih, int& left, int& right) {
        char command[512];
        std::snprintf(command, sizeof(command), "/usr/bin/python3 '%s' %d %d %d %d", TARVOS_SPLASH_REF, cw, ch, iw, ih);
        FILE* pipe = popen(command, "r");
        ASSERT_NE(pipe, nullptr);
        ASSERT_EQ(fscanf(pipe, "%d %d", &left, &right), 2);
        EXPECT_EQ(pclose(pipe), 0);
    }
    // A white JPEG that ImageMagick writes.
    std::string white_jpeg(int width, int height) {
        const std::string path = root() + "/white.jpg";
        const std::string command = std::string("'") + TARVOS_IMAGEMAGICK + "' -size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " xc:white -quality 95 '" + path + "'";
        EXPECT_EQ(system(command.c_str()), 0);
        return test::read_file(path);
    }
    // The window surface's brightness per column on the middle row (0 black .. 255 white).
    std::vector<int> middle_row() {
        SDL_Surface* s = SDL_GetWindowSurface(win32::sdl_window(_window));
        std::vector<int> out;
        if (!s)
            return out;
        SDL_LockSurface(s);
        const u8* row = static_cast<const u8*>(s->pixels) + (s->h / 2) * s->pitch;
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], s->format, &r, &g, &b);
            out.push_back((r + g + b) / 3);
        }
        SDL_UnlockSurface(s);
        return out;
    }
    void fill_red() {
        HDC dc = GetDC(_window);
        HBRUSH red = CreateSolidBrush(0x000000FF);
        RECT r{0, 0, 4096, 4096};
        FillRect(dc, &r, red);
        ReleaseDC(_window, dc);
        DeleteObject(red);
    }
};

TEST_F(AppTest, ModulesAreRegisteredInTheGamesOrderAndAudioAndTheWorldRunWhileFrozen) {
    Kitewing01App app;
    const u32 before = Core::Instance()->module_count();
    app.on_pre_initialize();
    const char* expected[] = {"ScriptEnv",     "InputSystem", "VideoSystem",  "GameUI",    "Render2D",
                              "VisualWorld3D", "AudioSystem", "AudioWorld3D", "PhysWorld", "Logic3D",
                              "VisualFX",      "Animation",   "game3d_World", "kt.Game"};
    ASSERT_EQ(Core::Instance()->module_count(), before + 14);
    for (u32 i = 0; i < 14; ++i)
        EXPECT_STREQ(Core::Instance()->module_name(before + i), expected[i]) << i;
    EXPECT_TRUE(AudioSystem::Instance()->run_when_frozen());
    EXPECT_TRUE(game3d::World::Instance()->run_when_frozen());
    // The game module reaches the application through the services it installed.
    ASSERT_NE(ktw1::Game::Instance()->services(), nullptr);
    EXPECT_EQ(ktw1::Game::Instance()->services()->max_retry_count(), app.max_retry_count());
    EXPECT_FALSE(ktw1::Game::Instance()->services()->respawn_player(0, Vector3(0, 0, 0), Quaternion()));
    EXPECT_EQ(app._loading_indicator.colour(), 0xFFFF9900u);
    EXPECT_FLOAT_EQ(app._loading_indicator.period(), 2200.0f); // kept in milliseconds
    // The pre-initialisation loaded the save data: the first profile exists.
    EXPECT_EQ(app._savedata.profile.count(), 1u);

    // Core initialises them in that order and uninitialises them in reverse.
    test::LogSession log;
    Core::Instance()->initialize_modules(nullptr, nullptr);
    Core::Instance()->uninitialize_modules();
    std::vector<std::string> up, down;
    for (const std::string& line : log.lines()) {
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            continue;
        const std::string channel = line.substr(a + 1, b - a - 1), text = line.substr(b + 1);
        if (text == "initializing...\n")
            up.push_back(channel);
        else if (text == "un-initializing...\n")
            down.push_back(channel);
    }
    const auto joined = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& n : names)
            out += n + " ";
        return out;
    };
    ASSERT_EQ(up.size(), 14u) << joined(up);
    ASSERT_EQ(down.size(), 14u) << joined(down);
    for (u32 i = 0; i < 14; ++i) {
        EXPECT_EQ(up[i], expected[i]);
        EXPECT_EQ(down[13 - i], expected[i]);
    }
}

TEST_F(AppTest, TheWindowTakesItsShapeFromTheProfileOrTheDeveloperConfiguration) {
    struct Row {
        const char* name;
        int width, height, mode; // the stored profile's display; mode -1: no save file
        const char* app_config;  // with the developer file; null: no developer file
        DWORD style;             // expected
        int client_width, client_height;
        bool mode_set;
        u32 mode_width, mode_height;
        bool fullscreen;
    };
    const int dw = desktop_width(), dh = desktop_height();
    const char* native = "config\n{\n    video\n    {\n        use_native_fullscreen_resolution:b = true\n    }\n}\n";
    const char* no_window = "config\n{\n    video\n    {\n        fullscreen:b = false\n    }\n}\n";
    const char* screen = "config\n{\n    video\n    {\n        fullscreen:b = true\n\n        screen\n        {\n"
                         "            xres:n = 1600.7\n            yres:n = 900\n        }\n    }\n}\n";
    const Row rows[] = {
        {"first start", 0, 0, -1, nullptr, WS_POPUP, dw, dh, true, u32(dw), u32(dh), false},
        {"mode 2 at 1024x768", 1024, 768, 2, nullptr, WS_CAPTION | WS_SYSMENU, 1024, 768, true, 1024, 768, true},
        {"mode 1 at 800x600", 800, 600, 1, nullptr, WS_CAPTION | WS_SYSMENU, 800, 600, true, 800, 600, false},
        {"native full screen", 1024, 768, 2, native, WS_POPUP, dw, dh, false, 0, 0, false},
        {"no window node", 1024, 768, 1, no_window, ShellStyle, ClientWidth, ClientHeight, true, 1024, 768, false},
        {"screen node", 1024, 768, 1, screen, ShellStyle, ClientWidth, ClientHeight, true, 1600, 900, true},
        {"unparsable", 1024, 768, 1, "config\n{\n    video:q = 3\n}\n", ShellStyle, ClientWidth, ClientHeight, false, 0,
         0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        replace_window(ClientWidth, ClientHeight);
        RenderDX9::clear_default_display_mode();
        std::remove(save_path().c_str());
        std::remove("Kitewing01-dev.tc");
        if (row.mode >= 0)
            save_display(row.width, row.height, row.mode);
        if (row.app_config) {
            write_text("Kitewing01-dev.tc", "");
            write_text(root() + "/" + Kitewing01App::AppConfigFile, row.app_config);
        }
        Kitewing01App app;
        app._app_config_dir = strdup(root().c_str());
        app.load_save_data();
        app.size_window();
        free(const_cast<char*>(app._app_config_dir));
        EXPECT_EQ(DWORD(GetWindowLongA(_window, GWL_STYLE)), row.style);
        EXPECT_EQ(frameless(), row.style == WS_POPUP);
        int cw = 0, ch = 0;
        client_size(cw, ch);
        EXPECT_EQ(cw, row.client_width);
        EXPECT_EQ(ch, row.client_height);
        const RenderDX9::DefaultDisplayMode& m = RenderDX9::default_display_mode();
        EXPECT_EQ(m.set, row.mode_set);
        if (row.mode_set) {
            EXPECT_EQ(m.width, row.mode_width);
            EXPECT_EQ(m.height, row.mode_height);
            EXPECT_EQ(m.fullscreen, row.fullscreen);
        }
    }
}

TEST_F(AppTest, TheSplashIsScaledToTheClientHeightAndCentredBetweenBlackBars) {
    const std::string jpeg = white_jpeg(160, 90);
    ASSERT_FALSE(jpeg.empty());
    struct Size {
        int width, height;
    };
    for (Size size : {Size{320, 240}, Size{420, 180}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        replace_window(size.width, size.height);
        fill_red();
        Kitewing01App::draw_splash(jpeg.data(), u32(jpeg.size()));
        int left = 0, right = 0;
        reference_columns(size.width, size.height, 160, 90, left, right);
        const std::vector<int> row = middle_row();
        ASSERT_EQ(int(row.size()), size.width);
        for (int x = 0; x < size.width; ++x) {
            // Within one pixel of an edge either is right.
            if (x == left - 1 || x == left || x == right - 1 || x == right)
                continue;
            const bool covered = x >= left && x < right;
            EXPECT_EQ(row[x] > 128, covered) << "column " << x << " brightness " << row[x];
            if (!covered) {
                EXPECT_LT(row[x], 3) << "column " << x << " is a bar";
            }
        }
    }
}

TEST_F(AppTest, ABadJpegPaintsNothingAndPaintStillAnswersTrue) {
    fill_red();
    const std::vector<int> before = middle_row();
    const char garbage[] = "\xFF\xD8\xFF\xE0 this is no picture";
    Kitewing01App::draw_splash(garbage, sizeof(garbage));
    Kitewing01App::draw_splash(nullptr, 0);
    EXPECT_EQ(middle_row(), before);
    Kitewing01App app;
    EXPECT_EQ(app.on_paint(), 1);
}

TEST_F(AppTest, RetriesFollowTheDifficultyAndTheBossLevelAllowsNone) {
    Kitewing01App app;
    app._difficulty_params[0].max_retry_count = 7;
    app._difficulty_params[1].max_retry_count = 4;
    app._difficulty_params[2].max_retry_count = 2;
    EXPECT_EQ(app.max_retry_count(), 4u); // no profile: normal
    app.load_save_data();
    struct Row {
        int difficulty;
        u32 retries;
        bool asserts;
    };
    const Row rows[] = {{0, 7, false}, {1, 4, false}, {2, 2, false}, {3, 2, true}, {-1, 2, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.difficulty);
        test::AssertRecorder asserts;
        app._savedata.profile[0].cur_difficulty = row.difficulty;
        EXPECT_EQ(app.max_retry_count(), row.retries);
        EXPECT_EQ(asserts.fired("level <= Game::difficultyHard"), row.asserts);
    }
    game3d::World::set_boolean_var("BossLevel", true);
    for (int difficulty : {0, 1, 2}) {
        app._savedata.profile[0].cur_difficulty = difficulty;
        EXPECT_EQ(app.max_retry_count(), 0u);
    }
    game3d::World::set_boolean_var("BossLevel", false);
    EXPECT_EQ(app.max_retry_count(), 2u);
}

TEST_F(AppTest, WithoutAMissionStageRespawnIsRefusedAndActivationDoesNothing) {
    Kitewing01App app;
    EXPECT_FALSE(app.respawn_player(0, Vector3(1, 2, 3), Quaternion()));
    app.activate_player_controller(0, true);
    EXPECT_EQ(app._mission, nullptr);
    EXPECT_EQ(ktw1::build_number(), 517u);
}

// A stage that overrides nothing takes every call, as a world listener and a dashboard receiver too.
TEST_F(AppTest, AGameStageThatOverridesNothingAcceptsEveryCall) {
    ktw1::GameStage stage;
    Stage& base = stage;
    base.initialize();
    base.enter();
    base.update(16);
    base.draw();
    base.on__keyboard_key_pressed(82);
    base.on__gamepad_button_pressed(0, 3);
    base.on__mouse_moved(1, 2, 0);
    base.leave();
    base.uninitialize();
    game3d::EventListener& listener = stage;
    listener.on_event(game3d::Event{});
    DbgDashboard::Handler& handler = stage;
    handler.on__debug_command(1, 2);
    handler.on__debug_toggle(1, 2, true);
    handler.on__debug_choice(1, 2);
    EXPECT_EQ(base.owner(), nullptr);
}

} // namespace
