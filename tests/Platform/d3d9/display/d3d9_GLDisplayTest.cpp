// The OpenGL backend presenting into real windows on a virtual X display (run under xvfb-run): what the
// X server shows is read back with ImageMagick's import and compared with images ImageMagick draws.
// SDL's X11 driver starts once a process, so tests/CMakeLists.txt runs each case on its own: list new ones there.
#include "../GLTestSupport.h"

#include <cstring>

namespace {

using d3d9_test::GLRig;

// The top half red and the bottom half blue.
void two_bands(IDirect3DDevice9* d, UINT width, UINT height) {
    const D3DVIEWPORT9 top = {0, 0, width, height / 2, 0, 1};
    const D3DVIEWPORT9 bottom = {0, height / 2, width, height - height / 2, 0, 1};
    ASSERT_EQ(d->SetViewport(&top), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 0, 0), D3D_OK);
    ASSERT_EQ(d->SetViewport(&bottom), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 0, 0), D3D_OK);
}

// Takes the window's events for a while, so that the display has mapped and drawn it.
void settle() {
    for (int i = 0; i < 10; ++i) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        SDL_Delay(20);
    }
}

// What the screen shows in the rectangle, as ImageMagick's import reads it from the root window.
bool screen(int x, int y, int width, int height, test::Image& out) {
    const std::string path = test::cwd() + "/screen.png";
    const std::string geometry =
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    return test::run_command("import -window root -crop " + geometry + " +repage 'png:" + path + "'") &&
           test::load_png(path, out);
}

// Every pixel of rows first to last (inclusive) has the colour.
testing::AssertionResult rows_are(const test::Image& image, u32 first, u32 last, const u8 (&rgb)[3]) {
    for (u32 y = first; y <= last; ++y)
        for (u32 x = 0; x < image.width; ++x) {
            const u8* p = image.at(x, y);
            if (std::abs(p[0] - rgb[0]) > 2 || std::abs(p[1] - rgb[1]) > 2 || std::abs(p[2] - rgb[2]) > 2)
                return testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    return testing::AssertionSuccess();
}

// The errors and warnings logged, for failure messages.
std::string logged(test::LogSession& log) {
    std::string text;
    for (const std::string& line : log.lines())
        if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
            text += line;
    return text;
}

constexpr u8 Red[3] = {255, 0, 0};
constexpr u8 Blue[3] = {0, 0, 255};

TEST(GLDisplay, ThePresentedWindowShowsTheTopBandAtTheTop) {
    test::LogSession log;
    GLRig rig(d3d9_test::gl_parameters(64, 48), 64, 48, 100, 80);
    ASSERT_TRUE(rig.ready()) << "no device on the OpenGL backend: " << logged(log);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    ShowWindow(rig.window, SW_SHOW);
    settle();
    two_bands(rig.device, 64, 48);
    ASSERT_EQ(rig.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    settle();
    const std::string expected = test::cwd() + "/expected.png";
    ASSERT_TRUE(test::run_command("convert -size 64x48 xc:'#0000FF' -fill '#FF0000' -draw 'rectangle 0,0 63,23' "
                                  "'png:" +
                                  expected + "'"));
    test::Image shown;
    ASSERT_TRUE(screen(100, 80, 64, 48, shown));
    EXPECT_TRUE(test::matches_png(shown, expected, "presented"));

    // A window twice the size shows the back buffer scaled into it, top band still at the top.
    ASSERT_TRUE(SetWindowPos(rig.window, nullptr, 100, 80, 128, 96, SWP_NOZORDER));
    settle();
    two_bands(rig.device, 64, 48);
    ASSERT_EQ(rig.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    settle();
    ASSERT_TRUE(screen(100, 80, 128, 96, shown));
    EXPECT_TRUE(rows_are(shown, 0, 45, Red));
    EXPECT_TRUE(rows_are(shown, 50, 95, Blue));
    EXPECT_EQ(rig.gl->gl_errors(), 0u);
}

// Without a window manager the X server does not move or size a full-screen window, so only what SDL was
// asked for is checked here: its full-screen mode at the back buffer's size, and leaving it.
TEST(GLDisplay, AFullScreenDeviceUsesSDLsFullScreenMode) {
    test::LogSession log;
    D3DPRESENT_PARAMETERS p = d3d9_test::gl_parameters(1280, 1024, D3DFMT_X8R8G8B8);
    p.Windowed = FALSE;
    GLRig rig(p, 320, 200, 40, 40);
    ASSERT_TRUE(rig.ready()) << "no full-screen device on the OpenGL backend: " << logged(log);
    SDL_Window* window = win32::sdl_window(rig.window);
    EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    SDL_DisplayMode mode = {};
    ASSERT_EQ(SDL_GetWindowDisplayMode(window, &mode), 0);
    EXPECT_EQ(mode.w, 1280);
    EXPECT_EQ(mode.h, 1024);
    ASSERT_EQ(rig.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 0, 0), D3D_OK);
    EXPECT_EQ(rig.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    D3DPRESENT_PARAMETERS windowed = d3d9_test::gl_parameters(320, 200);
    ASSERT_EQ(rig.device->Reset(&windowed), D3D_OK);
    EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(rig.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(rig.gl->gl_errors(), 0u);
}

} // namespace
