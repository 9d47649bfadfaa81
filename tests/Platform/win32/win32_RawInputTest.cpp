// Raw input over SDL's mouse events and the test hooks, and the event objects: the one display mouse, a
// registration that turns motion and buttons into WM_INPUT reports read back through GetRawInputData,
// RIDEV_NOLEGACY, the hook's device list and reports, and signalled events.
#include "Platform/win32/win32_Sync.h"

#include "WindowTestSupport.h"

#include <cerrno>
#include <cstring>

namespace {

class Win32RawInput : public test::WindowFixture {
protected:
    void register_mouse(DWORD flags) {
        RAWINPUTDEVICE d{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, flags, _window};
        ASSERT_TRUE(RegisterRawInputDevices(&d, 1, sizeof(d)));
    }
    void push_motion(int x, int y, int xrel, int yrel) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = sdl_id(_window);
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = xrel;
        e.motion.yrel = yrel;
        push(e);
    }
    void push_button(Uint8 button, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = sdl_id(_window);
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = 3;
        e.button.y = 4;
        push(e);
    }
    // The report a WM_INPUT message carries, read as the mice read it.
    static RAWINPUT read(LPARAM lparam) {
        const HRAWINPUT input = reinterpret_cast<HRAWINPUT>(lparam);
        UINT size = 0;
        EXPECT_EQ(GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
        EXPECT_EQ(size, sizeof(RAWINPUT));
        RAWINPUT r{};
        EXPECT_EQ(GetRawInputData(input, RID_INPUT, &r, &size, sizeof(RAWINPUTHEADER)), UINT(sizeof(RAWINPUT)));
        return r;
    }
};

TEST_F(Win32RawInput, TheDisplayMouseIsTheOneDeviceAndHasAName) {
    static_assert(sizeof(RAWINPUTHEADER) == 24);
    UINT count = 0;
    ASSERT_EQ(GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)), 0u);
    ASSERT_EQ(count, 1u);
    RAWINPUTDEVICELIST list[2]{};
    count = 2;
    ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 1u);
    EXPECT_EQ(list[0].dwType, RIM_TYPEMOUSE);
    UINT size = 0;
    ASSERT_EQ(GetRawInputDeviceInfoA(list[0].hDevice, RIDI_DEVICENAME, nullptr, &size), 0u);
    char name[256];
    size = 2;
    errno = 0;
    EXPECT_EQ(GetRawInputDeviceInfoA(list[0].hDevice, RIDI_DEVICENAME, name, &size), UINT(-1));
    EXPECT_EQ(errno, ENOBUFS);
    size = sizeof(name);
    const UINT copied = GetRawInputDeviceInfoA(list[0].hDevice, RIDI_DEVICENAME, name, &size);
    ASSERT_NE(copied, UINT(-1));
    EXPECT_EQ(copied, UINT(std::strlen(name) + 1));
    EXPECT_GT(std::strlen(name), 0u);
    EXPECT_EQ(GetRawInputDeviceInfoA(nullptr, RIDI_DEVICENAME, name, &size), UINT(-1));
}

TEST_F(Win32RawInput, RegisteredMiceReportMotionAndButtonsBesideTheLegacyMessages) {
    push_motion(5, 6, 0, 0);
    pump();
    EXPECT_TRUE(test::received_of({WM_INPUT}).empty()) << "reports before registration";
    RAWINPUTDEVICE keyboard{HID_USAGE_PAGE_GENERIC, 6, 0, nullptr};
    EXPECT_FALSE(RegisterRawInputDevices(&keyboard, 1, sizeof(keyboard)));

    register_mouse(0);
    received().clear();
    push_motion(8, 4, 3, -2);
    push_button(SDL_BUTTON_RIGHT, true);
    push_button(SDL_BUTTON_RIGHT, false);
    pump();
    const auto inputs = test::received_of({WM_INPUT});
    ASSERT_EQ(inputs.size(), 3u);
    RAWINPUTDEVICELIST list[1]{};
    UINT count = 1;
    ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 1u);
    const RAWINPUT motion = read(inputs[0].lparam);
    EXPECT_EQ(motion.header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(motion.header.hDevice, list[0].hDevice);
    EXPECT_EQ(motion.header.dwSize, sizeof(RAWINPUT));
    EXPECT_EQ(motion.data.mouse.usFlags, MOUSE_MOVE_RELATIVE);
    EXPECT_EQ(motion.data.mouse.lLastX, 3);
    EXPECT_EQ(motion.data.mouse.lLastY, -2);
    EXPECT_EQ(read(inputs[1].lparam).data.mouse.usButtonFlags, RI_MOUSE_RIGHT_BUTTON_DOWN);
    EXPECT_EQ(read(inputs[2].lparam).data.mouse.usButtonFlags, RI_MOUSE_RIGHT_BUTTON_UP);
    EXPECT_EQ(test::received_of({WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP}).size(), 3u);

    RAWINPUTHEADER header{};
    UINT size = sizeof(header);
    const HRAWINPUT first = reinterpret_cast<HRAWINPUT>(inputs[0].lparam);
    EXPECT_EQ(GetRawInputData(first, RID_HEADER, &header, &size, sizeof(RAWINPUTHEADER)), UINT(sizeof(header)));
    EXPECT_EQ(header.hDevice, list[0].hDevice);
    EXPECT_EQ(GetRawInputData(first, RID_HEADER, &header, &size, 16), UINT(-1)) << "the 32-bit header size";
    RAWINPUT small{};
    size = 16;
    EXPECT_EQ(GetRawInputData(first, RID_INPUT, &small, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
}

TEST_F(Win32RawInput, NoLegacyStopsTheWindowsMouseMessagesAndRemoveEndsTheReports) {
    register_mouse(RIDEV_NOLEGACY);
    push_motion(8, 4, 1, 1);
    push_button(SDL_BUTTON_LEFT, true);
    pump();
    EXPECT_EQ(test::received_of({WM_INPUT}).size(), 2u);
    EXPECT_TRUE(test::received_of({WM_MOUSEMOVE, WM_LBUTTONDOWN}).empty());

    RAWINPUTDEVICE remove{HID_USAGE_PAGE_GENERIC, HID_USAGE_GENERIC_MOUSE, RIDEV_REMOVE, nullptr};
    ASSERT_TRUE(RegisterRawInputDevices(&remove, 1, sizeof(remove)));
    received().clear();
    push_button(SDL_BUTTON_LEFT, false);
    pump();
    EXPECT_TRUE(test::received_of({WM_INPUT}).empty());
    EXPECT_EQ(test::received_of({WM_LBUTTONUP}).size(), 1u);
}

TEST_F(Win32RawInput, TheHookListsDevicesAndQueuesTheirReports) {
    const win32::RawDevice devices[] = {{"\\\\?\\HID#VID_046D&PID_C077", RIM_TYPEMOUSE},
                                        {"\\\\?\\HID#Keyboard", RIM_TYPEKEYBOARD},
                                        {"\\\\?\\HID#VID_1532&PID_0084", RIM_TYPEMOUSE}};
    ASSERT_TRUE(win32::set_raw_devices(devices, 3));
    RAWINPUTDEVICELIST list[3]{};
    UINT count = 3;
    ASSERT_EQ(GetRawInputDeviceList(list, &count, sizeof(RAWINPUTDEVICELIST)), 3u);
    EXPECT_EQ(list[1].dwType, RIM_TYPEKEYBOARD);
    char name[256];
    UINT size = sizeof(name);
    ASSERT_GT(GetRawInputDeviceInfoA(list[2].hDevice, RIDI_DEVICENAME, name, &size), 0u);
    EXPECT_STREQ(name, "\\\\?\\HID#VID_1532&PID_0084");

    // The display's pointer is not in the hook's list, so it reports nothing.
    register_mouse(0);
    push_motion(8, 4, 1, 1);
    pump();
    EXPECT_TRUE(test::received_of({WM_INPUT}).empty());

    win32::RawReport report;
    report.device = list[2].hDevice;
    report.mouse.usFlags = MOUSE_MOVE_ABSOLUTE;
    report.mouse.lLastX = 40000;
    ASSERT_TRUE(win32::queue_raw_input(_window, report));
    report.size = 1024;
    ASSERT_TRUE(win32::queue_raw_input(_window, report));
    pump();
    const auto inputs = test::received_of({WM_INPUT});
    ASSERT_EQ(inputs.size(), 2u);
    const RAWINPUT r = read(inputs[0].lparam);
    EXPECT_EQ(r.header.hDevice, list[2].hDevice);
    EXPECT_EQ(r.data.mouse.lLastX, 40000);
    size = 0;
    EXPECT_EQ(GetRawInputData(reinterpret_cast<HRAWINPUT>(inputs[1].lparam), RID_INPUT, nullptr, &size,
                              sizeof(RAWINPUTHEADER)),
              0u);
    EXPECT_EQ(size, 1024u);

    ASSERT_TRUE(win32::set_raw_devices(nullptr, 0));
    count = 0;
    GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(GetRawInputDeviceInfoA(list[2].hDevice, RIDI_DEVICENAME, name, &size), UINT(-1)) << "a stale handle";
}

TEST_F(Win32RawInput, AReportIsReadableUntilTheRingHasGoneRound) {
    win32::RawReport report;
    const HRAWINPUT first = win32::make_raw_input(report);
    for (u32 i = 1; i < win32::MaxRawReports; ++i)
        win32::make_raw_input(report);
    UINT size = 0;
    EXPECT_EQ(GetRawInputData(first, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    win32::make_raw_input(report);
    EXPECT_EQ(GetRawInputData(first, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
}

TEST(Win32Events, AutoResetAndManualResetEvents) {
    const HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    const HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT) << "an auto-reset event resets when taken";
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_FAILED) << "nothing could signal it during a wait";
    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_TRUE(CloseHandle(manual));
    errno = 0;
    EXPECT_FALSE(CloseHandle(automatic));
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(SetEvent(manual));
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
}

} // namespace
