// One real window on a virtual X display: the CTest entry runs this program under xvfb-run.
#include "../WindowTestSupport.h"

#include <cstring>

namespace {

class Win32Display : public test::WindowFixture {};

TEST_F(Win32Display, ShowsPaintsAndCloses) {
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    ShowWindow(_window, SW_SHOWNORMAL);
    UpdateWindow(_window);
    RECT client{};
    ASSERT_TRUE(GetClientRect(_window, &client));
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);

    const HDC dc = GetDC(_window);
    const HBRUSH brush = CreateSolidBrush(RGB(37, 51, 64));
    ASSERT_EQ(FillRect(dc, &client, brush), 1);
    SetTextColor(dc, RGB(153, 204, 255));
    SetBkMode(dc, TRANSPARENT);
    EXPECT_GT(DrawTextA(dc, "...Loading...", 13, &client, DT_CENTER | DT_NOCLIP | DT_NOPREFIX), 0);
    EXPECT_EQ(ReleaseDC(_window, dc), 1);
    EXPECT_EQ(pixel(_window, 2, 98), RGB(37, 51, 64));

    // The display's events are taken and the window keeps answering until it is closed.
    for (int i = 0; i < 20; ++i) {
        pump();
        SDL_Delay(5);
    }
    test::received().clear();
    DestroyWindow(_window);
    const std::vector<MSG> taken = pump();
    ASSERT_FALSE(taken.empty());
    EXPECT_EQ(taken.back().message, UINT(WM_QUIT));
    EXPECT_EQ(test::received_of({WM_DESTROY}).size(), 1u);
}

} // namespace
