// The game's test fixture: the game application in-process on SDL's offscreen driver, the Direct3D 9 stand-in's
// recording backend and OpenAL's null driver, in a temporary working folder with HOME and XDG_DATA_HOME of its own,
// so that the save folder, the game settings and the developer file are the test's. The main window (Core's slot
// 1, a captioned 320 x 240 client area) and Core's client-size service stand where the shell puts them.
#pragma once

#include "Core/app/Core.h"
#include "Core/app/up_SaveDataWin32.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Game/App/kt_App.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/win32/win32_Gdi.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

#include "TestSupport.h"

#include <SDL.h>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace test {

class GameHarness : public testing::Test {
protected:
    static constexpr int ClientWidth = 320;
    static constexpr int ClientHeight = 240;
    static constexpr DWORD ShellStyle = WS_CAPTION | WS_SYSMENU;

    void SetUp() override {
        char pattern[] = "/tmp/kt-game-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        _root = pattern;
        _previous_dir = cwd();
        ASSERT_EQ(system(("mkdir -p '" + _root + "/work' '" + _root + "/xdg'").c_str()), 0);
        ASSERT_EQ(chdir((_root + "/work").c_str()), 0);
        setenv("HOME", _root.c_str(), 1);
        setenv("XDG_DATA_HOME", (_root + "/xdg").c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        d3d9::select_backend(d3d9::backendNull);
        RenderDX9::clear_default_display_mode();

        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = u"Kitewing01 Test";
        ASSERT_NE(RegisterClassExW(&wc), 0);
        _window = make_window(ClientWidth, ClientHeight, ShellStyle);
        ASSERT_NE(_window, nullptr);
        ShowWindow(_window, SW_SHOWNORMAL);
        Core::Instance()->set_window(_window, 1);
        WindowServices services;
        services.client_size = win32::client_size;
        Core::Instance()->set_window_services(services);
        SaveDataWin32::initialize(ktw1::Kitewing01App::SaveFolder);
        _module_count = Core::Instance()->module_count();
    }

    void TearDown() override {
        // An application's start registers its modules with the process's Core: the next case starts without them.
        Core::Instance()->keep_modules(_module_count);
        // ... in a window, whatever display mode the application chose, and without the packages its modules loaded
        // (their resources go with the modules' classes, the packages would stay listed as loaded).
        Core::Instance()->set_fullscreen(false);
        ResourceCache::Instance()->unload_all_packages();
        Core::Instance()->set_window(nullptr, 1);
        Core::Instance()->set_window_services(WindowServices{});
        win32::shutdown();
        RenderDX9::clear_default_display_mode();
        if (!_previous_dir.empty()) {
            EXPECT_EQ(chdir(_previous_dir.c_str()), 0);
        }
        if (!_root.empty()) {
            EXPECT_EQ(system(("rm -rf '" + _root + "'").c_str()), 0);
        }
    }

    static HWND make_window(int width, int height, DWORD style) {
        RECT r{};
        SetRect(&r, 0, 0, width, height);
        AdjustWindowRect(&r, style, FALSE);
        return CreateWindowExW(0, u"Kitewing01 Test", u"Kitewing01", style, 0, 0, r.right - r.left, r.bottom - r.top,
                               GetDesktopWindow(), nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    // Makes a window of that client size the main window.
    void replace_window(int width, int height) {
        DestroyWindow(_window);
        _window = make_window(width, height, ShellStyle);
        ASSERT_NE(_window, nullptr);
        ShowWindow(_window, SW_SHOWNORMAL);
        Core::Instance()->set_window(_window, 1);
    }

    std::string save_path() const { return SaveDataWin32::file_path(); }
    std::string work_dir() const { return _root + "/work"; }
    std::string root() const { return _root; }

    static void write_text(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

    void client_size(int& width, int& height) const {
        RECT r{};
        GetClientRect(_window, &r);
        width = r.right - r.left;
        height = r.bottom - r.top;
    }
    // True when the window's rectangle is its client area: no caption and no border.
    bool frameless() const {
        RECT window{}, client{};
        GetWindowRect(_window, &window);
        GetClientRect(_window, &client);
        return window.right - window.left == client.right && window.bottom - window.top == client.bottom;
    }

    HWND _window = nullptr;

private:
    std::string _root;
    std::string _previous_dir;
    u32 _module_count = 0;
};

} // namespace test
