#include "WindowTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr COLORREF Black = RGB(0, 0, 0);
constexpr COLORREF Text = RGB(153, 204, 255);
constexpr COLORREF Bar = RGB(37, 51, 64);

class Win32Drawing : public test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        ShowWindow(_window, SW_SHOWNORMAL);
        _dc = GetDC(_window);
        ASSERT_NE(_dc, nullptr);
    }

    void fill(const RECT& r, HBRUSH brush) { ASSERT_EQ(FillRect(_dc, &r, brush), 1); }

    // How many pixels of the rectangle have exactly this colour; *bounds (optional) receives the box
    // around them.
    int count(const RECT& r, COLORREF colour, RECT* bounds = nullptr) {
        SDL_Surface* s = SDL_GetWindowSurface(win32::sdl_window(_window));
        const Uint32 value = SDL_MapRGB(s->format, GetRValue(colour), GetGValue(colour), GetBValue(colour));
        RECT box{s->w, s->h, -1, -1};
        int n = 0;
        for (int y = r.top; y < r.bottom && y < s->h; ++y)
            for (int x = r.left; x < r.right && x < s->w; ++x) {
                const Uint32 p =
                    *reinterpret_cast<const Uint32*>(static_cast<const u8*>(s->pixels) + y * s->pitch + x * 4);
                if ((p & 0xFFFFFF) != (value & 0xFFFFFF))
                    continue;
                ++n;
                box = {std::min(box.left, LONG(x)), std::min(box.top, LONG(y)), std::max(box.right, LONG(x)),
                       std::max(box.bottom, LONG(y))};
            }
        if (bounds)
            *bounds = box;
        return n;
    }

    // A BMP of width x height: the left half red, the right half blue.
    static std::string write_bmp(const char* name, int width, int height) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 24, SDL_PIXELFORMAT_RGB24);
        SDL_Rect left{0, 0, width / 2, height}, right{width / 2, 0, width - width / 2, height};
        SDL_FillRect(s, &left, SDL_MapRGB(s->format, 255, 0, 0));
        SDL_FillRect(s, &right, SDL_MapRGB(s->format, 0, 0, 255));
        SDL_SaveBMP(s, name);
        SDL_FreeSurface(s);
        return name;
    }

    HDC _dc = nullptr;
};

TEST_F(Win32Drawing, LoadingTextAndProgressBarInTheirColours) {
    // The window's client area is 200 x 100: centre (100, 50).
    RECT client{};
    GetClientRect(_window, &client);
    fill(client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));

    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof(lf), &lf), int(sizeof(lf)));
    lf.lfHeight = -24;
    lf.lfWeight = FW_BOLD;
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    SetTextColor(_dc, Text);
    EXPECT_EQ(SetBkMode(_dc, TRANSPARENT), OPAQUE);
    const HGDIOBJ old_font = SelectObject(_dc, font);
    EXPECT_EQ(old_font, GetStockObject(ANSI_VAR_FONT));
    RECT text{0, 30, 200, 70};
    const int height = DrawTextA(_dc, "...Loading...", 13, &text, DT_CENTER | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
    EXPECT_GT(height, 24);
    SelectObject(_dc, old_font);
    EXPECT_TRUE(DeleteObject(font));

    // Without DT_SINGLELINE the text starts at the top of its rectangle, centred across it.
    RECT ink{};
    EXPECT_GT(count({0, 0, 200, 100}, Text, &ink), 100);
    EXPECT_GE(ink.top, 30);
    EXPECT_LT(ink.bottom, 30 + height);
    EXPECT_LT(ink.top, 30 + 12); // in the upper half of the rectangle, not at its middle
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100.0, 2.0);
    EXPECT_GT(ink.right - ink.left, 100);
    EXPECT_EQ(pixel(_window, 0, 0), Black);

    // The bar: the whole track, then 1 / 13 of 200 pixels.
    const HBRUSH track = CreateSolidBrush(Bar);
    const HBRUSH done = CreateSolidBrush(Text);
    RECT bar{0, 60, 200, 70};
    fill(bar, track);
    bar.right = bar.left + int(1.0 / 13.0 * 200);
    fill(bar, done);
    EXPECT_EQ(ReleaseDC(_window, _dc), 1);
    EXPECT_EQ(count({0, 60, 15, 70}, Text), 150);
    EXPECT_EQ(pixel(_window, 15, 65), Bar);
    EXPECT_EQ(pixel(_window, 199, 69), Bar);
    EXPECT_EQ(pixel(_window, 100, 70), Black);
    EXPECT_TRUE(DeleteObject(track));
    EXPECT_TRUE(DeleteObject(done));
}

TEST_F(Win32Drawing, TextFormatsPlaceAndClip) {
    RECT client{0, 0, 200, 100};
    fill(client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(_dc, Text);
    SetBkMode(_dc, TRANSPARENT);
    // Vertically centred on a single line; clipped to a rectangle too small for it.
    RECT centred{0, 0, 200, 100};
    const int height = DrawTextA(_dc, "Mg", -1, &centred, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ASSERT_GT(height, 0);
    EXPECT_EQ(count({0, 0, 200, 30}, Text), 0);
    EXPECT_GT(count({0, 30, 200, 70}, Text), 0);
    fill(client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT small{0, 0, 6, 100};
    DrawTextA(_dc, "WWWW", -1, &small, DT_LEFT);
    EXPECT_EQ(count({6, 0, 200, 100}, Text), 0);
    EXPECT_GT(count({0, 0, 6, 100}, Text), 0);

    // An opaque background fills behind the text; prefix marks are removed.
    fill(client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetBkMode(_dc, OPAQUE);
    RECT top{0, 0, 200, 100};
    EXPECT_GT(DrawTextA(_dc, "&&", -1, &top, DT_LEFT), 0);
    EXPECT_GT(count({0, 0, 200, 100}, RGB(255, 255, 255)), 0);

    errno = 0;
    EXPECT_EQ(DrawTextA(_dc, nullptr, -1, &top, 0), 0);
    EXPECT_EQ(errno, EINVAL);
}

TEST_F(Win32Drawing, LogoIsStretchedToTheClientHeightAndCentred) {
    // The client area becomes 1280 x 720; a 400 x 300 logo is drawn 960 x 720 at x = 160.
    RECT r{};
    SetRect(&r, 0, 0, 1280, 720);
    AdjustWindowRect(&r, WS_CAPTION | WS_SYSMENU, FALSE);
    SetWindowPos(_window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);

    const std::string path = write_bmp("logo.bmp", 400, 300);
    const HBITMAP logo = static_cast<HBITMAP>(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(logo, nullptr);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(logo, sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, 400);
    EXPECT_EQ(bm.bmHeight, 300);
    EXPECT_EQ(GetObjectA(logo, 0, nullptr), int(sizeof(BITMAP)));
    const HDC memory = CreateCompatibleDC(GetDC(_window));
    ASSERT_NE(memory, nullptr);
    const HGDIOBJ old_bitmap = SelectObject(memory, logo);
    ASSERT_NE(old_bitmap, nullptr);

    RECT client{};
    GetClientRect(_window, &client);
    fill(client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    fill(client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const int width = int(float(bm.bmWidth) / float(bm.bmHeight) * float(client.bottom));
    const int x = (client.right - width) / 2;
    EXPECT_EQ(width, 960);
    ASSERT_TRUE(StretchBlt(_dc, x, 0, width, client.bottom, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY));
    ReleaseDC(_window, _dc);
    EXPECT_EQ(pixel(_window, 159, 360), Black);
    EXPECT_EQ(pixel(_window, 160, 0), RGB(255, 0, 0));
    EXPECT_EQ(pixel(_window, 160 + 479, 719), RGB(255, 0, 0));
    EXPECT_EQ(pixel(_window, 160 + 480, 0), RGB(0, 0, 255));
    EXPECT_EQ(pixel(_window, 1119, 719), RGB(0, 0, 255));
    EXPECT_EQ(pixel(_window, 1120, 360), Black);

    // An unscaled copy of the right half.
    fill(client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ASSERT_TRUE(BitBlt(_dc, 10, 10, 400, 300, memory, 200, 0, SRCCOPY));
    EXPECT_EQ(pixel(_window, 10, 10), RGB(0, 0, 255));
    EXPECT_EQ(pixel(_window, 209, 309), RGB(0, 0, 255));
    EXPECT_EQ(pixel(_window, 210, 10), Black); // past the bitmap's edge

    EXPECT_FALSE(StretchBlt(_dc, 0, 0, 10, 10, memory, 0, 0, 10, 10, 0x00EE0086)); // only SRCCOPY
    EXPECT_FALSE(StretchBlt(_dc, 0, 0, -10, 10, memory, 0, 0, 10, 10, SRCCOPY));
    EXPECT_FALSE(StretchBlt(memory, 0, 0, 10, 10, memory, 0, 0, 10, 10, SRCCOPY));

    // The logo stays selected until the memory context is gone.
    EXPECT_FALSE(DeleteObject(logo));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(logo));
    EXPECT_EQ(GetObjectA(logo, sizeof(bm), &bm), 0);
}

TEST_F(Win32Drawing, ImagesThatCannotLoad) {
    struct Case {
        const char* what;
        const char* name;
        UINT type;
        int width;
        UINT flags;
        int error;
    };
    write_bmp("ok.bmp", 4, 4);
    std::FILE* junk = std::fopen("junk.bmp", "wb");
    std::fputs("not a bitmap", junk);
    std::fclose(junk);
    const Case cases[] = {
        {"missing", "missing.bmp", IMAGE_BITMAP, 0, LR_LOADFROMFILE, ENOENT},
        {"not a bmp", "junk.bmp", IMAGE_BITMAP, 0, LR_LOADFROMFILE, ENOENT},
        {"resource", "ok.bmp", IMAGE_BITMAP, 0, LR_DEFAULTCOLOR, ENOENT},
        {"icon", "ok.bmp", 1, 0, LR_LOADFROMFILE, EINVAL},
        {"sized", "ok.bmp", IMAGE_BITMAP, 16, LR_LOADFROMFILE, EINVAL},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(LoadImageA(nullptr, c.name, c.type, c.width, c.width, c.flags), nullptr) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
}

TEST_F(Win32Drawing, ObjectAndContextRules) {
    // Stock objects survive deletion; a bitmap goes into one memory context at a time, never a window's.
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_EQ(GetStockObject(99), nullptr);
    write_bmp("b.bmp", 2, 2);
    const HGDIOBJ bitmap = LoadImageA(nullptr, "b.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    const HDC a = CreateCompatibleDC(nullptr);
    const HDC b = CreateCompatibleDC(_dc);
    ASSERT_NE(SelectObject(a, bitmap), nullptr);
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_EQ(SelectObject(_dc, bitmap), nullptr);
    EXPECT_FALSE(DeleteDC(_dc)); // a window's context is released, not deleted

    // The window's context keeps its settings (the class has CS_CLASSDC) and is the same each time.
    SetTextColor(_dc, Text);
    EXPECT_EQ(GetDC(_window), _dc);
    EXPECT_EQ(SetTextColor(_dc, Black), Text);
    EXPECT_EQ(ReleaseDC(_window, a), 0);
    EXPECT_EQ(GetDC(GetDesktopWindow()), nullptr);

    // Destroying the window frees its context.
    const HBRUSH brush = CreateSolidBrush(Bar);
    SelectObject(_dc, brush);
    EXPECT_FALSE(DeleteObject(brush));
    DestroyWindow(_window);
    EXPECT_TRUE(DeleteObject(brush));
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(_dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))), 0);
    EXPECT_EQ(errno, EBADF);
}

} // namespace

namespace {

// Without the font files the text is not drawn, and the log says why. The files are hidden by mounting
// an empty folder over theirs in a private mount namespace of a child process; skipped where the
// system does not allow that.
TEST(Win32DrawingWithoutFonts, TextFailsCleanlyWithALogLine) {
    constexpr int Skip = 77;
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || mkdir("empty-fonts", 0700) != 0 ||
            mount("empty-fonts", "/usr/share/fonts/truetype/dejavu", nullptr, MS_BIND, nullptr) != 0)
            _exit(Skip);
        static std::string log;
        win32::set_log_handler([](const char* text) { log += text; });
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Tarvos App";
        RegisterClassExA(&wc);
        const HWND window =
            CreateWindowExA(0, "Tarvos App", "", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr, nullptr, nullptr);
        const HDC dc = GetDC(window);
        RECT r{0, 0, 100, 50};
        const int height = window && dc ? DrawTextA(dc, "...Loading...", 13, &r, DT_CENTER) : -1;
        const int code = height == 0 && errno == ENOENT &&
                                 log == "cannot open font \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\": "
                                        "Couldn't open /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n"
                             ? 0
                             : 1;
        win32::shutdown();
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == Skip)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace

namespace {

BITMAPINFO dib_info(LONG width, LONG height, WORD bits = 32) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = bits;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The caller's bytes, blue, green, red, unused, rows from the top, are what a copy puts on the window.
TEST_F(Win32Drawing, ADibSectionIsThirtyTwoBitTopDownAndCopiesOntoTheWindow) {
    const BITMAPINFO info = dib_info(4, -2);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    ASSERT_NE(bits, nullptr);
    u8* p = static_cast<u8*>(bits);
    for (int i = 0; i < 8; ++i) {
        const bool top = i < 4;
        p[4 * i + 0] = top ? 0x30 : 0xF0; // blue
        p[4 * i + 1] = u8(0x10 * i);      // green
        p[4 * i + 2] = top ? 0xC0 : 0x05; // red
        p[4 * i + 3] = 0;
    }
    HDC memory = CreateCompatibleDC(_dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    ASSERT_NE(previous, nullptr);
    ASSERT_TRUE(BitBlt(_dc, 10, 20, 4, 2, memory, 0, 0, SRCCOPY));
    ReleaseDC(_window, _dc);
    _dc = GetDC(_window);
    EXPECT_EQ(pixel(_window, 10, 20), RGB(0xC0, 0x00, 0x30));
    EXPECT_EQ(pixel(_window, 13, 20), RGB(0xC0, 0x30, 0x30));
    EXPECT_EQ(pixel(_window, 12, 21), RGB(0x05, 0x60, 0xF0));
    SelectObject(memory, previous);
    DeleteDC(memory);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST_F(Win32Drawing, OtherDibLayoutsAreRefused) {
    struct Row {
        const char* name;
        BITMAPINFO info;
    };
    BITMAPINFO compressed = dib_info(4, -4);
    compressed.bmiHeader.biCompression = 3;
    BITMAPINFO planes = dib_info(4, -4);
    planes.bmiHeader.biPlanes = 2;
    const Row rows[] = {{"bottom-up", dib_info(4, 4)}, {"24-bit", dib_info(4, -4, 24)},
                        {"no width", dib_info(0, -4)}, {"oversized", dib_info(20000, -4)},
                        {"compressed", compressed},    {"two planes", planes}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* bits = reinterpret_cast<void*>(1);
        errno = 0;
        EXPECT_EQ(CreateDIBSection(_dc, &row.info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    const BITMAPINFO good = dib_info(4, -4);
    EXPECT_EQ(CreateDIBSection(_dc, &good, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    void* bits = nullptr;
    EXPECT_EQ(CreateDIBSection(_dc, nullptr, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

} // namespace
