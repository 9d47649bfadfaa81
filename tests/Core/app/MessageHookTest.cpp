// The message hook: listeners that see the main window's input messages.
#include "Core/app/MessageHook.h"

#include "Platform/win32/win32_Messages.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

class Listener : public MessageHook::Listener {
public:
    Listener(int result, std::vector<int>* order, int id) : _result(result), _order(order), _id(id) {}
    int on_message(u32 message, WPARAM wparam, LPARAM lparam) override {
        last = {message, wparam, lparam};
        _order->push_back(_id);
        return _result;
    }
    struct {
        u32 message;
        WPARAM wparam;
        LPARAM lparam;
    } last{};

private:
    int _result;
    std::vector<int>* _order;
    int _id;
};

TEST(MessageHook, DispatchInSlotOrderUntilConsumed) {
    std::vector<int> order;
    EXPECT_EQ(MessageHook::dispatch(WM_KEYDOWN, 0, 0), 1);

    Listener passes(5, &order, 1), consumes(0, &order, 2), later(7, &order, 3);
    MessageHook::add_listener(&passes);
    EXPECT_EQ(MessageHook::dispatch(WM_MOUSEMOVE, 3, -4), 5);
    EXPECT_EQ(passes.last.message, WM_MOUSEMOVE);
    EXPECT_EQ(passes.last.wparam, 3u);
    EXPECT_EQ(passes.last.lparam, -4);

    MessageHook::add_listener(&consumes);
    MessageHook::add_listener(&later);
    order.clear();
    EXPECT_EQ(MessageHook::dispatch(WM_CHAR, 'a', 0), 0);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    MessageHook::remove_listener(&consumes);
    order.clear();
    EXPECT_EQ(MessageHook::dispatch(WM_TOUCH, 0, 0), 7);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
    MessageHook::remove_listener(&passes);
    MessageHook::remove_listener(&later);
    EXPECT_EQ(MessageHook::dispatch(WM_KEYUP, 0, 0), 1);
}

TEST(MessageHook, DuplicatesTakeSlotsAndANinthIsDropped) {
    std::vector<int> order;
    Listener twice(1, &order, 1);
    MessageHook::add_listener(&twice);
    MessageHook::add_listener(&twice);
    EXPECT_EQ(MessageHook::dispatch(WM_INPUT, 0, 0), 1);
    EXPECT_EQ(order.size(), 2u);
    MessageHook::remove_listener(&twice);
    order.clear();
    EXPECT_EQ(MessageHook::dispatch(WM_INPUT, 0, 0), 1);
    EXPECT_TRUE(order.empty());

    std::vector<Listener> many;
    many.reserve(9);
    for (int i = 0; i < 9; ++i)
        many.emplace_back(1, &order, i);
    for (Listener& l : many)
        MessageHook::add_listener(&l);
    EXPECT_EQ(MessageHook::dispatch(WM_LBUTTONDOWN, 0, 0), 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    Listener never(1, &order, 99);
    MessageHook::remove_listener(&never); // never added: nothing happens
    for (Listener& l : many)
        MessageHook::remove_listener(&l);
}

} // namespace
