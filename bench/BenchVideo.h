// What the benchmarks that draw through the video system share: a popup window of a given size, made the
// program's main window for the core, and a configuration tree whose "VideoSystem" node asks for a back
// buffer of that size. Main thread only.
#pragma once

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Platform/win32/win32_Support.h"
#include "Platform/win32/win32_Window.h"

namespace bench {

inline LRESULT bench_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

// Opens the window (class and title given), sets it as the core's windows 0 and 1 with its client size,
// starts the resource cache and writes /config/module/VideoSystem/render/backbuffer_size into the tree.
// The "VideoSystem" node; the window is null when it could not be made.
inline DataTree::Node* open_video_window(const char* window_class, const char* title, u32 size, HWND& window,
                                         DataTree& tree) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = bench_window_proc;
    wc.lpszClassName = window_class;
    RegisterClassExA(&wc);
    window = CreateWindowExA(0, wc.lpszClassName, title, WS_POPUP, 0, 0, i32(size), i32(size), nullptr, nullptr,
                             nullptr, nullptr);
    WindowServices services;
    services.client_size = &win32::client_size;
    Core::Instance()->set_window_services(services);
    Core::Instance()->set_window(window, 0);
    Core::Instance()->set_window(window, 1);
    ResourceCache::Instance()->initialize();
    tree.create_root();
    const i32 config = tree.add_node(0, "config");
    const i32 modules = tree.add_node(u32(config), "module");
    const i32 video = tree.add_node(u32(modules), "VideoSystem");
    const i32 render = tree.add_node(u32(video), "render");
    const i32 backbuffer = tree.add_node(u32(render), "backbuffer_size");
    tree.add_attribute(u32(backbuffer), "width")->set_number(f32(size));
    tree.add_attribute(u32(backbuffer), "height")->set_number(f32(size));
    return tree.node(u32(video));
}

} // namespace bench
