#include "Engine/Render2D/_gui.h"

#include "Engine/Render2D/GuiTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>

namespace {

using test::GuiDevices;

GuiInputState captured(f32 dt = 0.0f) {
    GuiInputState s;
    GuiInput::capture(dt, &s);
    return s;
}

bool visible(const GuiInputState& s) {
    return (s.flags & GuiInputState::flagPointerVisible) != 0;
}

TEST(GuiInputKeys, ModifiersComeFromTheKeyboardsKeyStatesAndStayWithoutAKeyboard) {
    struct Case {
        std::vector<int> down;
        u8 modifiers;
    };
    const Case cases[] = {{{}, 0}, {{17}, 1}, {{18}, 2}, {{16}, 4}, {{16, 17, 18}, 7}, {{17, 65}, 1}};
    GuiDevices d({});
    for (const Case& c : cases) {
        for (bool& k : d.keyboard->down)
            k = false;
        for (int vk : c.down)
            d.keyboard->down[vk] = true;
        EXPECT_EQ(captured().modifiers, c.modifiers) << c.down.size();
    }
    // Without a keyboard the last modifiers stay.
    GuiInput::instance().attach(nullptr, d.mouse.get(), nullptr, nullptr);
    EXPECT_EQ(captured().modifiers, 1);
}

TEST(GuiInputKeys, KeyEventsSetAndClearTheKeyArrayAndCodesPastItAreRefused) {
    GuiDevices d({});
    d.keyboard->press(13);
    d.keyboard->press(255);
    EXPECT_EQ(captured().key[13], 1);
    EXPECT_EQ(captured().key[255], 1);
    d.keyboard->release(13);
    EXPECT_EQ(captured().key[13], 0);
    test::AssertRecorder asserts;
    const GuiInputState before = captured();
    d.keyboard->press(256);
    d.keyboard->press(-1);
    EXPECT_TRUE(asserts.fired("key < (sizeof(_state.key)/sizeof(_state.key[0]))"));
    EXPECT_EQ(asserts.count(), 2u);
    const GuiInputState after = captured();
    EXPECT_EQ(0, std::memcmp(&before, &after, sizeof(before)));
}

TEST(GuiInputPresses, APressReleasedBeforeTheCaptureIsCapturedDownOnceThenUp) {
    // Pad map: virtual 0 (Cross) on device button 1.
    static const i32 map[12] = {1, 0, 3, 2, 4, 5, 103, 101, 100, 102, 9, 13};
    GuiDevices d({.pad = true, .map = map, .touch = true});
    struct Case {
        const char* name;
        std::function<void(bool)> input; // down or up
        std::function<u8(const GuiInputState&)> seen;
    };
    const Case cases[] = {
        {"mouse button 1", [&](bool down) { down ? d.mouse->press(1) : d.mouse->release(1); },
         [](const GuiInputState& s) { return s.button[1]; }},
        {"Enter", [&](bool down) { down ? d.keyboard->press(13) : d.keyboard->release(13); },
         [](const GuiInputState& s) { return s.key[13]; }},
        {"Cross", [&](bool down) { down ? d.pad->press(1) : d.pad->release(1); },
         [](const GuiInputState& s) { return s.pad[0]; }},
        {"pad Down", [&](bool down) { d.pad->direction(2, down); }, [](const GuiInputState& s) { return s.pad[9]; }},
        {"a touch", [&](bool down) { down ? d.touch->begin(7, 0.5f, 0.5f) : d.touch->end(7); },
         [](const GuiInputState& s) { return s.button[0]; }},
    };
    for (const Case& c : cases) {
        // Down and up between two captures, twice in a row: each press is seen once.
        for (int round = 0; round < 2; ++round) {
            c.input(true);
            c.input(false);
            EXPECT_EQ(c.seen(captured()), 1) << c.name << " " << round;
            EXPECT_EQ(c.seen(captured()), 0) << c.name << " " << round;
        }
        // Up, down again and held before the capture: down, and still down after it.
        c.input(true);
        c.input(false);
        c.input(true);
        EXPECT_EQ(c.seen(captured()), 1) << c.name;
        EXPECT_EQ(c.seen(captured()), 1) << c.name;
        // A press the capture has seen goes up at once.
        c.input(false);
        EXPECT_EQ(c.seen(captured()), 0) << c.name;
    }
}

TEST(GuiInputMouse, ButtonsAndRelativeMotionKeptOnTheClientAreaAndTheAbsolutePosition) {
    {
        GuiDevices d({.absolute = false});
        // The pointer starts at the centre of the 640 x 480 client area.
        EXPECT_EQ(GuiInput::instance().pointer().x, 320.0f);
        EXPECT_EQ(GuiInput::instance().pointer().y, 240.0f);
        d.mouse->move_by(10.75f, -0.5f);
        EXPECT_EQ(captured().x, 330);
        EXPECT_EQ(captured().y, 239);
        // Each row: a motion, and where the pointer stands after it, on the pixels 0-639 x 0-479.
        struct Move {
            f32 dx, dy, x, y;
        };
        const Move moves[] = {{-1000.0f, 2000.0f, 0.0f, 479.0f},
                              {3e12f, -3e12f, 639.0f, 0.0f},
                              {-3000.0f, 3000.0f, 0.0f, 479.0f},
                              {10.5f, -20.0f, 10.5f, 459.0f}, // back from far out: at once
                              {3000.0f, -3000.0f, 639.0f, 0.0f},
                              {-39.0f, 40.0f, 600.0f, 40.0f},
                              {std::nanf(""), 0.0f, 0.0f, 40.0f}};
        for (const Move& m : moves) {
            d.mouse->move_by(m.dx, m.dy);
            EXPECT_EQ(GuiInput::instance().pointer().x, m.x) << m.dx << ", " << m.dy;
            EXPECT_EQ(GuiInput::instance().pointer().y, m.y) << m.dx << ", " << m.dy;
            EXPECT_EQ(captured().x, i32(m.x));
            EXPECT_EQ(captured().y, i32(m.y));
        }
        // Whole pixels of positions far past the i32 range saturate.
        EXPECT_EQ(GuiInput::truncate(3e12f), 2147483520);
        EXPECT_EQ(GuiInput::truncate(-3e12f), -2147483520);
        d.mouse->press(0);
        d.mouse->press(2);
        d.mouse->press(3); // no such button
        GuiInputState s = captured();
        EXPECT_EQ(s.button[0], 1);
        EXPECT_EQ(s.button[1], 0);
        EXPECT_EQ(s.button[2], 1);
        d.mouse->release(0);
        d.mouse->release(2);
        s = captured();
        EXPECT_EQ(s.button[0], 0);
        EXPECT_EQ(s.button[2], 0);
    }
    GuiDevices d({.absolute = true});
    d.mouse->move_to(100.9f, 50.2f);
    EXPECT_EQ(captured().x, 100);
    EXPECT_EQ(captured().y, 50);
}

TEST(GuiInputPad, TheButtonMapFollowsThePadsVirtualButtons) {
    // A pad laid out like a DualShock 4 on DirectInput: virtual 0 (Cross) is device button 1, and so on.
    static const i32 map[12] = {1, 0, 3, 2, 4, 5, 103, 101, 100, 102, 9, 13};
    GuiDevices d({.pad = true, .map = map});
    for (int v = 0; v < 12; ++v) {
        d.pad->press(map[v]);
        GuiInputState s = captured();
        for (int p = 0; p < 32; ++p)
            EXPECT_EQ(s.pad[p], p == v ? 1 : 0) << "virtual " << v << " pad " << p;
        d.pad->release(map[v]);
        EXPECT_EQ(captured().pad[v], 0);
    }
    d.pad->press(7); // no virtual button lands on device button 7
    GuiInputState s = captured();
    for (int p = 0; p < 32; ++p)
        EXPECT_EQ(s.pad[p], 0);
}

TEST(GuiInputPad, APadWithoutAMapPutsEveryVirtualButtonOnOneKey) {
    // button_of answers 0 for every virtual button, so the last one (Start) wins device button 0.
    GuiDevices d({.pad = true});
    d.pad->press(0);
    GuiInputState s = captured();
    for (int p = 0; p < 32; ++p)
        EXPECT_EQ(s.pad[p], p == 11 ? 1 : 0) << p;
    d.pad->release(0);
    d.pad->press(1);
    s = captured();
    for (int p = 0; p < 32; ++p)
        EXPECT_EQ(s.pad[p], 0) << p;
}

TEST(GuiInputPad, MapKeysThatShareAHomeSlotProbeForwardAndWrapToSlotZero) {
    // Keys 64 and 128 share home slot 0; keys 63 and 127 share slot 63, whose next slot is slot 0.
    static const i32 map[12] = {63, 127, 62, 126, 30, 31, 100, 101, 102, 103, 190, 254};
    GuiDevices d({.pad = true, .map = map});
    for (int v = 0; v < 12; ++v) {
        u32 found = 99;
        EXPECT_TRUE(GuiInput::instance().button_map().find(u32(map[v] + 1), found)) << v;
        EXPECT_EQ(found, u32(v));
        d.pad->press(map[v]);
        EXPECT_EQ(captured().pad[v], 1) << v;
        d.pad->release(map[v]);
    }
}

TEST(GuiInputPad, AFullMapDropsFurtherKeysAndReplacesAKeyItHolds) {
    GuiInput::ButtonMap m;
    m.clear();
    for (u32 k = 1; k <= 64; ++k)
        EXPECT_TRUE(m.insert(k, k % 12));
    EXPECT_FALSE(m.insert(65, 3));
    u32 v = 0;
    EXPECT_FALSE(m.find(65, v));
    EXPECT_TRUE(m.insert(64, 7)); // a key already held takes the new value
    EXPECT_TRUE(m.find(64, v));
    EXPECT_EQ(v, 7u);
    for (u32 k = 1; k <= 63; ++k) {
        EXPECT_TRUE(m.find(k, v));
        EXPECT_EQ(v, k % 12);
    }
    test::AssertRecorder asserts;
    EXPECT_FALSE(m.insert(0, 1));
    EXPECT_TRUE(asserts.fired("key != 0"));
}

TEST(GuiInputPad, DirectionEventsSetTheDirectionButtons) {
    GuiDevices d({.pad = true});
    const int pad_of[4] = {8, 7, 9, 6}; // up, right, down, left
    for (int dir = 0; dir < 4; ++dir) {
        d.pad->direction(dir, true);
        EXPECT_EQ(captured().pad[pad_of[dir]], 1) << dir;
        d.pad->direction(dir, false);
        EXPECT_EQ(captured().pad[pad_of[dir]], 0) << dir;
    }
    d.pad->direction(4, true);
    d.pad->direction(-1, true);
    GuiInputState s = captured();
    for (int p = 0; p < 32; ++p)
        EXPECT_EQ(s.pad[p], 0) << p;
}

TEST(GuiInputPad, StickCrossingsOfTheThresholdActAsDirectionPresses) {
    const f32 t = 0.8f;
    const f32 past = std::nextafter(t, 1.0f);
    struct Step {
        f32 lx, ly, rx, ry;
        u8 left, right, up, down;
    };
    // Each row is one capture after the sticks moved there.
    const Step steps[] = {
        {0, 0, 0, 0, 0, 0, 0, 0},     {0, -1.0f, 0, 0, 0, 0, 1, 0},  // rest to full up sets Up once ...
        {0, -1.0f, 0, 0, 0, 0, 1, 0},                                // ... and held it stays
        {0, -0.9f, 0, 0, 0, 0, 1, 0}, {0, -0.85f, 0, 0, 0, 0, 1, 0}, // -0.9 to -0.85 changes nothing
        {0, -0.9f, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 0, 0, 0},      // -0.9 to 0 clears Up
        {0, -t, 0, 0, 0, 0, 0, 0},                                   // exactly the threshold is no crossing ...
        {0, -past, 0, 0, 0, 0, 0, 0}, // ... and from there neither: the previous value must lie above -T
        {0, 0, 0, 0, 0, 0, 0, 0},     {0, -past, 0, 0, 0, 0, 1, 0},
        {0, 0, 0, 0, 0, 0, 0, 0},     {0, 0, 0, past, 0, 0, 0, 1}, // the second stick counts as well
        {0, 0, 0, 0, 0, 0, 0, 0},     {-past, 0, 0, 0, 1, 0, 0, 0},
        {0, 0, past, 0, 0, 1, 0, 0}, // stick 1 crosses back from Left while stick 2 crosses Right
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
    GuiDevices d({.pad = true});
    GuiInput::enable_stick_navigation(true);
    int row = 0;
    for (const Step& s : steps) {
        d.pad->set_sticks(s.lx, s.ly, s.rx, s.ry);
        const GuiInputState in = captured();
        EXPECT_EQ(in.pad[6], s.left) << "row " << row;
        EXPECT_EQ(in.pad[7], s.right) << "row " << row;
        EXPECT_EQ(in.pad[8], s.up) << "row " << row;
        EXPECT_EQ(in.pad[9], s.down) << "row " << row;
        ++row;
    }
    // Off, the sticks change nothing.
    GuiInput::enable_stick_navigation(false);
    d.pad->set_sticks(0, 1.0f, 0, 0);
    EXPECT_EQ(captured().pad[9], 0);
}

TEST(GuiInputPointer, WithAPadThePointerHidesTwoSecondsAfterTheLastMouseActivity) {
    GuiDevices d({.pad = true});
    EXPECT_TRUE(visible(captured(1.5f)));
    EXPECT_FALSE(visible(captured(0.5f))); // the countdown reached 0
    d.mouse->move_to(10, 10);
    EXPECT_TRUE(visible(captured(1.9f)));
    EXPECT_FALSE(visible(captured(0.2f)));
    d.mouse->press(1);
    EXPECT_TRUE(visible(captured(1.0f)));
    d.mouse->release(1);
    EXPECT_TRUE(visible(captured(1.9f)));
    {
        // No pad: always visible, and the countdown does not run.
        GuiDevices none({});
        EXPECT_TRUE(visible(captured(100.0f)));
        EXPECT_EQ(GuiInput::instance().countdown(), 2.0f);
    }
    // A pad and no mouse: never visible.
    GuiDevices no_mouse({.mouse = false, .pad = true});
    EXPECT_FALSE(visible(captured(0.0f)));
}

TEST(GuiInputPointer, ATouchPressesButtonZeroAtItsPointAndHidesThePointerAtOnce) {
    GuiDevices d({.pad = true, .touch = true});
    EXPECT_TRUE(visible(captured(0.0f)));
    d.touch->begin(100007, 0.25f, 0.5f);
    GuiInputState s = captured(0.0f);
    EXPECT_FALSE(visible(s));
    EXPECT_EQ(s.button[0], 1);
    EXPECT_EQ(s.x, 160);
    EXPECT_EQ(s.y, 240);
    d.touch->begin(100008, 0.9f, 0.9f); // a second contact is not followed
    d.touch->move(100008, 0.8f, 0.8f);
    d.touch->end(100008);
    s = captured(0.0f);
    EXPECT_EQ(s.button[0], 1);
    EXPECT_EQ(s.x, 160);
    d.touch->move(100007, 0.5f, 0.125f);
    s = captured(0.0f);
    EXPECT_EQ(s.x, 320);
    EXPECT_EQ(s.y, 60);
    d.touch->end(100007);
    EXPECT_EQ(captured(0.0f).button[0], 0);
    // A contact the panel does not report counts as the point (0, 0).
    d.touch->listeners().dispatch(&TouchListener::on__touch_began, 42);
    s = captured(0.0f);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.button[0], 1);
    d.touch->listeners().dispatch(&TouchListener::on__touch_ended, 42);
}

TEST(GuiInputPointer, AWarpMovesTheSystemPointerAndIsNoActivityOnlyInAbsoluteMode) {
    GuiInputState target = captured();
    target.x = 200;
    target.y = 100;
    target.key[65] = 1;
    target.button[0] = 1;
    {
        GuiDevices d({.absolute = true, .pad = true});
        EXPECT_FALSE(visible(captured(2.0f)));
        d.keyboard->press(13);
        GuiInput::warp(&target);
        EXPECT_TRUE(GuiInput::instance().warped());
        ASSERT_EQ(d.mouse->placed.size(), 1u);
        EXPECT_EQ(d.mouse->placed[0].x, 200.0f);
        EXPECT_EQ(d.mouse->placed[0].y, 100.0f);
        GuiInputState s = captured(0.0f);
        EXPECT_EQ(s.x, 200);
        // Only the pointer moves: the keys and buttons stay as the devices left them.
        EXPECT_EQ(s.key[65], 0);
        EXPECT_EQ(s.button[0], 0);
        EXPECT_EQ(s.key[13], 1);
        d.keyboard->release(13);
        // The movement the warp causes keeps the pointer hidden and clears the flag; the next one shows it.
        d.mouse->move_to(200, 100);
        EXPECT_FALSE(GuiInput::instance().warped());
        EXPECT_FALSE(visible(captured(0.0f)));
        d.mouse->move_to(201, 100);
        EXPECT_TRUE(visible(captured(0.0f)));
    }
    GuiDevices d({.absolute = false, .pad = true});
    EXPECT_FALSE(visible(captured(2.0f)));
    GuiInput::warp(&target);
    EXPECT_FALSE(GuiInput::instance().warped());
    EXPECT_TRUE(d.mouse->placed.empty());
    EXPECT_EQ(GuiInput::instance().pointer().x, 200.0f);
    d.mouse->move_by(1, 0); // relative motion after a warp counts as activity
    GuiInputState s = captured(0.0f);
    EXPECT_TRUE(visible(s));
    EXPECT_EQ(s.x, 201);
}

} // namespace
