// The main window's shape and display mode at start-up, and the splash.
#include "Game/App/kt_App.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Shell/g_ShellConfig.h"
#include "Engine/Shell/g_WinMain.h"
#include "Engine/Utility/Image/Image32.h"
#include "Platform/win32/win32_Gdi.h"
#include "Platform/win32/win32_Window.h"

#include <cstring>

extern const u8 kt_splash_jpeg[];
extern const u32 kt_splash_jpeg_size;

namespace ktw1 {

namespace {

HWND main_window() {
    return static_cast<HWND>(Core::Instance()->window(1));
}

// A config number as an unsigned size, truncated; false when the key is missing or not a number.
bool size_value(const DataTree::Node* node, const char* key, u32& out) {
    const DataTree::Attribute* a = node ? node->find_attribute(key) : nullptr;
    if (!a)
        return false;
    const f32 v = a->get_number();
    out = v > 0.0f ? u32(v) : 0;
    return true;
}

bool bool_value(const DataTree::Node* node, const char* key, bool fallback) {
    const DataTree::Attribute* a = node ? node->find_attribute(key) : nullptr;
    return a ? a->get_bool() : fallback;
}

} // namespace

int Kitewing01App::on_paint() {
    draw_splash(kt_splash_jpeg, kt_splash_jpeg_size);
    return 1;
}

void Kitewing01App::place_window(u32 style, u32 width, u32 height) {
    HWND window = main_window();
    RECT rect{};
    SetRect(&rect, 0, 0, i32(width), i32(height));
    AdjustWindowRect(&rect, style, FALSE);
    SetWindowLongA(window, GWL_STYLE, LONG(style));
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

void Kitewing01App::size_window() {
    const ktw1_SaveData::Profile* profile = current_profile();
    u32 width = profile ? u32(profile->settings.display.width) : 1280;
    u32 height = profile ? u32(profile->settings.display.height) : 720;
    const i32 mode = profile ? profile->settings.display.mode : 0;
    if (!FileSystem::Instance(0)->exists(DeveloperFile)) {
        u32 style = WS_CAPTION | WS_SYSMENU;
        if (mode == 0) {
            width = u32(GetSystemMetrics(SM_CXSCREEN));
            height = u32(GetSystemMetrics(SM_CYSCREEN));
            style = WS_POPUP;
        }
        place_window(style, width, height);
        RenderDX9::set_default_display_mode(DisplayMode{width, height, 0, 0}, mode == 2);
        draw_splash(kt_splash_jpeg, kt_splash_jpeg_size);
        UpdateWindow(main_window());
        return;
    }
    size_window_from_config(width, height);
}

void Kitewing01App::size_window_from_config(u32& width, u32& height) {
    const char* dir = _app_config_dir ? _app_config_dir : shell::executable_dir();
    DataTree tree;
    if (!shell::read_app_config(dir, AppConfigFile, tree))
        return;
    const DataTree::Node* video = shell::find_section(tree, "/config/video");
    if (!video)
        return;
    if (bool_value(video, "use_native_fullscreen_resolution", false)) {
        place_window(WS_POPUP, u32(GetSystemMetrics(SM_CXSCREEN)), u32(GetSystemMetrics(SM_CYSCREEN)));
        draw_splash(kt_splash_jpeg, kt_splash_jpeg_size);
        UpdateWindow(main_window());
        return;
    }
    const bool fullscreen = bool_value(video, "fullscreen", false);
    const DataTree::Node* node = video->find_child(fullscreen ? "screen" : "window");
    u32 w = 0, h = 0;
    if (node && size_value(node, fullscreen ? "xres" : "width", w) &&
        size_value(node, fullscreen ? "yres" : "height", h)) {
        width = w;
        height = h;
    }
    RenderDX9::set_default_display_mode(DisplayMode{width, height, 0, 0}, fullscreen);
}

void Kitewing01App::draw_splash(const void* jpeg, u32 size) {
    HWND window = main_window();
    Image32 image;
    InMemStream stream(jpeg, size);
    if (!jpeg || !image.load(&stream) || image.width() == 0 || image.height() == 0)
        return;
    const f32 aspect = f32(image.width()) / f32(image.height());
    u32 client_width = 0, client_height = 0;
    Core::Instance()->window_size(1, client_width, client_height);
    Image32 scaled;
    const Image32* shown = &image;
    if (image.width() != client_width || image.height() != client_height) {
        if (!image.resize(u32(f32(client_height) * aspect), client_height, scaled, Image32::resizeBest))
            return;
        shown = &scaled;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = LONG(shown->width());
    info.bmiHeader.biHeight = -LONG(shown->height());
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(window);
    if (!screen)
        return;
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap) {
        std::memcpy(bits, shown->pixels(), size_t(shown->width()) * shown->height() * 4);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        RECT client{0, 0, LONG(client_width), LONG(client_height)};
        FillRect(screen, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        const f32 shown_width = aspect * f32(client_height);
        BitBlt(screen, int((f32(client_width) - shown_width) / 2.0f), 0, int(shown_width), int(client_height), memory,
               0, 0, SRCCOPY);
        SelectObject(memory, previous);
    }
    ReleaseDC(window, screen);
    if (memory)
        DeleteDC(memory);
    if (bitmap)
        DeleteObject(bitmap);
}

} // namespace ktw1
