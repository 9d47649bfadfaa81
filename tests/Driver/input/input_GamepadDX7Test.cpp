// The DirectInput gamepad on scripted pads: initialisation against the pool and its messages, the pad
// kinds with their stick axes and maps, the hat's decoding and events, button records, the virtual
// buttons (the D-pad reading the hat, ids above 11, refused arguments), stick events with their
// milliseconds, normalisation, and the configurable map.
#include "Driver/input/input_GamepadDX7.h"

#include "Core/app/Core.h"
#include "Driver/input/input_DevicePool.h"
#include "Driver/input/input_InputDX7.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "GamepadTestSupport.h"
#include "ReferenceScript.h"
#include "TestSupport.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>

using namespace dinput;

namespace {

using test::GamepadEvents;

bool gp_logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The DIPROPDWORD value of the pad's last SetProperty call of the property, -1 when there was none.
i32 gp_last_value(u32 id, uintptr_t property) {
    const script::Call* calls = nullptr;
    const u32 n = script::calls(id, &calls);
    for (u32 i = n; i-- > 0;)
        if (calls[i].method == methodSetProperty && calls[i].property == property)
            return calls[i].values[0];
    return -1;
}

constexpr u32 AllAxes =
    (1u << axisX) | (1u << axisY) | (1u << axisZ) | (1u << axisRx) | (1u << axisRy) | (1u << axisRz);
constexpr u32 FiveAxes = (1u << axisX) | (1u << axisY) | (1u << axisZ) | (1u << axisRx) | (1u << axisRy);
constexpr u32 PadAxes = (1u << axisX) | (1u << axisY) | (1u << axisZ) | (1u << axisRz);

script::Pad gp_pad(u32 axes, u16 vendor = 0, u16 product = 0, u32 hats = 1) {
    script::Pad pad;
    pad.axes = axes;
    pad.hats = hats;
    pad.buttons = 32;
    if (vendor)
        pad.product = product_guid(vendor, product);
    return pad;
}

// A centred state: axes at 0 of -10000..10000, hats centred, buttons up.
DIJOYSTATE gp_centred() {
    DIJOYSTATE s{};
    for (DWORD& pov : s.rgdwPOV)
        pov = HatCentred;
    return s;
}

class GamepadDX7Test : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        ASSERT_TRUE(InputDX7::create());
        GamepadDX7::clear_button_map();
    }
    void TearDown() override {
        pads.clear();
        DevicePool::release_all();
        InputDX7::destroy();
        Core::Instance()->set_window(nullptr, 0);
        GamepadDX7::clear_button_map();
        DInputFixture::TearDown();
    }

    // Attaches the pads, fills the pool and initialises a gamepad for pad `which` with a recorder.
    GamepadDX7& open(const std::vector<script::Pad>& attached, u32 which = 0) {
        ids.clear();
        for (const script::Pad& p : attached)
            ids.push_back(script::attach(p));
        EXPECT_TRUE(DevicePool::enumerate(nullptr));
        return init(which);
    }
    GamepadDX7& init(u32 which) {
        pads.push_back(std::make_unique<GamepadDX7>());
        GamepadDX7& pad = *pads.back();
        EXPECT_TRUE(pad.initialize(which));
        pad.listeners().add(&recorder);
        return pad;
    }
    // One frame whose immediate state is the given one.
    void frame(GamepadDX7& pad, u32 id, const DIJOYSTATE& state) {
        ASSERT_TRUE(script::queue_state(id, state));
        pad.update(0.016f);
    }

    test::LogSession log;
    test::GamepadRecorder recorder;
    std::vector<u32> ids;
    std::vector<std::unique_ptr<GamepadDX7>> pads;
};

TEST_F(GamepadDX7Test, InitializeOpensAPoolEntryInAbsoluteCalibratedMode) {
    GamepadDX7& pad = open({gp_pad(PadAxes), gp_pad(PadAxes)}, 1);
    EXPECT_EQ(pad.index(), 1);
    EXPECT_TRUE(gp_logged(log.lines(), "note|GamepadDX7|switched to absolute mode, calibrated data\n"));
    const u32 id = ids[1];
    EXPECT_EQ(gp_last_value(id, 1), 256);                     // buffer size
    EXPECT_EQ(gp_last_value(id, 2), i32(DIPROPAXISMODE_ABS)); // axis mode
    EXPECT_EQ(gp_last_value(id, 5), 500);                     // dead zone
    EXPECT_EQ(gp_last_value(id, 9), i32(DIPROPAUTOCENTER_OFF));
    EXPECT_EQ(gp_last_value(id, 10), i32(DIPROPCALIBRATIONMODE_COOKED));
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(pad.stick_range(k)[0], -10000);
        EXPECT_EQ(pad.stick_range(k)[1], 10000);
    }

    log.clear();
    GamepadDX7 third;
    EXPECT_FALSE(third.initialize(2));
    EXPECT_TRUE(gp_logged(log.lines(), "error|GamepadDX7|2 gamepads exists, but no.2 is queried\n"));
    EXPECT_EQ(third.index(), -1);
}

TEST_F(GamepadDX7Test, InitializeFailsWhenAbsoluteOrCalibratedModeIsRefused) {
    // The SetProperty calls of initialize: six ranges, buffer size, axis mode, calibration mode.
    const std::pair<u32, const char*> cases[] = {{7, "error|GamepadDX7|FATAL: cannot set absolute axis-mode\n"},
                                                 {8, "error|GamepadDX7|FATAL: cannot set data-calibration\n"}};
    for (const auto& [after, line] : cases) {
        const u32 id = script::attach(gp_pad(PadAxes));
        ASSERT_TRUE(DevicePool::enumerate(nullptr));
        ASSERT_TRUE(script::inject(id, methodSetProperty, DIERR_INVALIDPARAM, 1, after));
        log.clear();
        GamepadDX7 pad;
        EXPECT_FALSE(pad.initialize(0)) << line;
        EXPECT_TRUE(gp_logged(log.lines(), line));
        script::detach(id);
        DevicePool::release_all();
    }
}

TEST_F(GamepadDX7Test, PadKindChoosesStickAxesAndMap) {
    struct Case {
        script::Pad pad;
        int kind;
        i32 axes[4];
        const i32* map;
    };
    const Case cases[] = {
        {gp_pad(AllAxes, 0x054C, 0x05C4), 1, {0, 1, 2, 5}, GamepadDX7::DualShock4Map},
        {gp_pad(FiveAxes, 0x045E, 0x028E), 2, {0, 1, 3, 4}, GamepadDX7::FiveAxisMap},
        // A five-axis DualShock 4 is reported as one but takes the five-axis map.
        {gp_pad(FiveAxes, 0x054C, 0x05C4), 1, {0, 1, 3, 4}, GamepadDX7::FiveAxisMap},
        // Another pad takes the configured map, and with none configured the five-axis layout.
        {gp_pad(PadAxes), 0, {0, 1, 2, 5}, GamepadDX7::FiveAxisMap},
    };
    for (const Case& c : cases) {
        const u32 id = script::attach(c.pad);
        ASSERT_TRUE(DevicePool::enumerate(nullptr));
        GamepadDX7 pad;
        ASSERT_TRUE(pad.initialize(0));
        EXPECT_EQ(pad.pad_kind(), c.kind);
        EXPECT_TRUE(std::equal(c.axes, c.axes + 4, pad.stick_axes())) << c.kind;
        EXPECT_TRUE(std::equal(c.map, c.map + 12, pad.map())) << c.kind;
        EXPECT_EQ(pad.reserved(), 0);
        pad.uninitialize();
        script::detach(id);
        DevicePool::release_all();
    }
}

TEST_F(GamepadDX7Test, SticksAreNormalisedFromTheirAxes) {
    GamepadDX7& five = open({gp_pad(FiveAxes), gp_pad(PadAxes)}, 0);
    GamepadDX7& four = init(1);
    DIJOYSTATE s = gp_centred();
    s.lX = -10000; // minimum
    s.lY = 0;      // centre
    s.lZ = 2500;
    s.lRx = 10000; // maximum
    s.lRy = -5000;
    s.lRz = 7500;
    frame(five, ids[0], s);
    frame(four, ids[1], s);
    const float five_expected[4] = {-1, 0, 1, -0.5f};     // Rx, Ry on the right
    const float four_expected[4] = {-1, 0, 0.25f, 0.75f}; // Z, Rz on the right
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(five.sticks()[i], five_expected[i]) << i;
        EXPECT_FLOAT_EQ(four.sticks()[i], four_expected[i]) << i;
    }
    EXPECT_TRUE(recorder.events.empty()); // the immediate state dispatches nothing
    EXPECT_TRUE(recorder.sticks.empty());
}

TEST_F(GamepadDX7Test, TheHatDecodesIntoDirections) {
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    struct Case {
        DWORD value;
        u8 up, right, down, left;
    };
    const Case cases[] = {{HatCentred, 0, 0, 0, 0}, {0x0000FFFF, 0, 0, 0, 0}, {0, 1, 0, 0, 0},     {4500, 1, 1, 0, 0},
                          {9000, 0, 1, 0, 0},       {13500, 0, 1, 1, 0},      {18000, 0, 0, 1, 0}, {22500, 0, 0, 1, 1},
                          {27000, 0, 0, 0, 1},      {31500, 1, 0, 0, 1}};
    for (const Case& c : cases) {
        DIJOYSTATE s = gp_centred();
        s.rgdwPOV[0] = c.value;
        s.rgdwPOV[1] = 0; // a second hat pointing up changes nothing
        frame(pad, ids[0], s);
        const u8 expected[4] = {c.up, c.right, c.down, c.left};
        EXPECT_TRUE(std::equal(expected, expected + 4, pad.directions())) << c.value;
    }
}

TEST_F(GamepadDX7Test, HatRecordsDispatchTheDirectionsThatChanged) {
    GamepadDX7& pad = open({gp_pad(PadAxes, 0, 0, 2)});
    const u32 id = ids[0];
    frame(pad, id, gp_centred());
    ASSERT_TRUE(script::queue_record(id, DIJOFS_POV(0), 4500, 100));
    frame(pad, id, gp_centred());
    EXPECT_EQ(recorder.take(), (GamepadEvents{"press 100 0", "dir+ 0 0", "press 101 0", "dir+ 1 0"}));
    DIJOYSTATE up_right = gp_centred();
    up_right.rgdwPOV[0] = 4500;
    frame(pad, id, up_right); // the immediate state now agrees: no events
    ASSERT_TRUE(script::queue_record(id, DIJOFS_POV(0), 9000, 200));
    frame(pad, id, up_right);
    EXPECT_EQ(recorder.take(), (GamepadEvents{"release 100 0", "dir- 0 0"}));

    // Records of one frame are compared with each other in turn; the second hat's records are ignored.
    DIJOYSTATE right = gp_centred();
    right.rgdwPOV[0] = 9000;
    frame(pad, id, right);
    ASSERT_TRUE(script::queue_record(id, DIJOFS_POV(1), 0, 300));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_POV(0), 18000, 300));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_POV(0), HatCentred, 310));
    frame(pad, id, right);
    EXPECT_EQ(recorder.take(),
              (GamepadEvents{"release 101 0", "dir- 1 0", "press 102 0", "dir+ 2 0", "release 102 0", "dir- 2 0"}));
}

TEST_F(GamepadDX7Test, TheDPadVirtualButtonsReadTheHatWhateverTheMap) {
    // A configured map that puts Up on button 2 and Cross on the hat's right.
    DataTree tree;
    tree.create_root();
    const i32 map = tree.add_node(0, "gamepad_button_map");
    const std::pair<const char*, float> entries[] = {{"vb_PS_Up", 2}, {"vb_PS_Cross", 101}};
    for (const auto& [vb, id] : entries) {
        const i32 child = tree.add_node(u32(map), "button");
        tree.add_attribute(u32(child), "vb")->set_string(&tree, vb);
        tree.add_attribute(u32(child), "id")->set_number(id);
    }
    GamepadDX7::load_button_map(tree.node(u32(map)));
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    ASSERT_EQ(pad.button_of(Gamepad::vb_PS_Up), 2);

    struct Case {
        DWORD hat;
        bool button2;
        bool up, right, cross;
    };
    const Case cases[] = {{0, false, true, false, false},
                          {4500, false, true, true, true},
                          {9000, false, false, true, true},
                          {HatCentred, true, false, false, false},
                          {31500, false, true, false, false}};
    for (const Case& c : cases) {
        DIJOYSTATE s = gp_centred();
        s.rgdwPOV[0] = c.hat;
        s.rgbButtons[2] = c.button2 ? 0x80 : 0;
        frame(pad, ids[0], s);
        EXPECT_EQ(pad.is_button_down(Gamepad::vb_PS_Up), c.up) << c.hat;
        EXPECT_EQ(pad.is_button_down(100), c.up) << c.hat;
        EXPECT_EQ(pad.is_button_down(Gamepad::vb_PS_Right), c.right) << c.hat;
        EXPECT_EQ(pad.is_button_down(Gamepad::vb_PS_Cross), c.cross) << c.hat;
    }
}

TEST_F(GamepadDX7Test, ButtonsAboveElevenAreReportedAndRead) {
    GamepadDX7& pad = open({gp_pad(AllAxes, 0x054C, 0x05C4), gp_pad(PadAxes)}, 1);
    const u32 id = ids[1];
    frame(pad, id, gp_centred());
    ASSERT_TRUE(script::queue_record(id, DIJOFS_BUTTON(3), 0x80, 10));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_BUTTON(12), 0x80, 11));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_BUTTON(31), 0x80, 12));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_BUTTON(31), 0x00, 13));
    frame(pad, id, gp_centred());
    EXPECT_EQ(recorder.take(), (GamepadEvents{"press 3 1", "press 12 1", "press 31 1", "release 31 1"}));

    // The DualShock 4 map puts Start on button 13.
    GamepadDX7& ds4 = init(0);
    EXPECT_EQ(ds4.button_of(Gamepad::vb_PS_Start), 13);
    DIJOYSTATE s = gp_centred();
    s.rgbButtons[13] = 0x80;
    frame(ds4, ids[0], s);
    EXPECT_TRUE(ds4.is_button_down(Gamepad::vb_PS_Start));
    EXPECT_FALSE(ds4.is_button_down(Gamepad::vb_PS_Select));
    EXPECT_EQ(ds4.button(13), 1);
}

TEST_F(GamepadDX7Test, ArgumentsOutsideTheVirtualButtonsAreRefused) {
    GamepadDX7& pad = open({gp_pad(AllAxes, 0x054C, 0x05C4)});
    DIJOYSTATE s = gp_centred();
    for (BYTE& b : s.rgbButtons)
        b = 0x80;
    s.rgdwPOV[0] = 0;
    frame(pad, ids[0], s);
    for (const int vb : {-1, 12, 31, 99, 104, 1 << 30}) {
        test::AssertRecorder asserts;
        EXPECT_EQ(pad.button_of(vb), 0) << vb;
        EXPECT_FALSE(pad.is_button_down(vb)) << vb;
        EXPECT_EQ(asserts.count(), 2u) << vb;
    }
    test::AssertRecorder asserts;
    EXPECT_EQ(pad.button_of(100), 100);
    EXPECT_TRUE(pad.is_button_down(100));
    EXPECT_TRUE(pad.is_button_down(Gamepad::vb_PS_Cross));
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(GamepadDX7Test, StickRecordsDispatchOneEventPerStickAndBatch) {
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    const u32 id = ids[0];
    frame(pad, id, gp_centred());
    // An X record alone: dx from the previous frame's centre, dy 0, ms since stamp 0.
    DIJOYSTATE s = gp_centred();
    s.lX = 5000;
    ASSERT_TRUE(script::queue_record(id, DIJOFS_X, 5000, 1000));
    frame(pad, id, s);
    ASSERT_EQ(recorder.sticks.size(), 1u);
    EXPECT_EQ(recorder.sticks[0].stick, 0);
    EXPECT_FLOAT_EQ(recorder.sticks[0].dx, 0.5f);
    EXPECT_EQ(recorder.sticks[0].dy, 0.0f);
    EXPECT_EQ(recorder.sticks[0].ms, 1000);
    EXPECT_EQ(recorder.sticks[0].pad, 0);
    EXPECT_EQ(pad.last_axis_stamp(), 1000u);

    // Both sticks in one batch: the newest value of each axis counts, the second event carries 0 ms.
    recorder.sticks.clear();
    DIJOYSTATE t = s;
    t.lY = -10000;
    t.lRz = 10000;
    ASSERT_TRUE(script::queue_record(id, DIJOFS_Y, 2000, 1100));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_Y, -10000, 1150));
    ASSERT_TRUE(script::queue_record(id, DIJOFS_RZ, 10000, 1250));
    frame(pad, id, t);
    ASSERT_EQ(recorder.sticks.size(), 2u);
    EXPECT_EQ(recorder.sticks[0].stick, 0);
    EXPECT_EQ(recorder.sticks[0].dx, 0.0f);
    EXPECT_FLOAT_EQ(recorder.sticks[0].dy, -1.0f);
    EXPECT_EQ(recorder.sticks[0].ms, 250);
    EXPECT_EQ(recorder.sticks[1].stick, 1);
    EXPECT_EQ(recorder.sticks[1].dx, 0.0f);
    EXPECT_FLOAT_EQ(recorder.sticks[1].dy, 1.0f);
    EXPECT_EQ(recorder.sticks[1].ms, 0);

    // A frame without axis records dispatches no stick event.
    recorder.sticks.clear();
    frame(pad, id, t);
    EXPECT_TRUE(recorder.sticks.empty());
}

TEST_F(GamepadDX7Test, TheConfiguredMapReachesPadsInitialisedAfterwards) {
    GamepadDX7& before = open({gp_pad(PadAxes)});
    for (int vb = 0; vb < Gamepad::VirtualButtonCount; ++vb)
        EXPECT_EQ(before.button_of(vb), GamepadDX7::FiveAxisMap[vb]) << vb;

    DataTree tree;
    tree.create_root();
    const i32 map = tree.add_node(0, "gamepad_button_map");
    const auto child = [&](const char* vb, const char* id_text, float id, bool id_is_text = false) {
        const i32 c = tree.add_node(u32(map), "button");
        if (vb)
            tree.add_attribute(u32(c), "vb")->set_string(&tree, vb);
        if (id_text && id_is_text)
            tree.add_attribute(u32(c), "id")->set_string(&tree, id_text);
        else if (id_text)
            tree.add_attribute(u32(c), "id")->set_number(id);
        return c;
    };
    child("VB_PS_START", "9", 9);
    child("vb_PS_Nothing", "3", 3); // no such virtual button
    child("vb_ps_cross", "4", 4);
    child("vb_PS_Cross", "6", 6);        // overwrites
    child("vb_PS_Square", nullptr, 0);   // no id
    child(nullptr, "5", 5);              // no vb
    child("vb_PS_Circle", "7", 7, true); // id as text
    child("vb_PS_L1", "40", 40);         // names no button
    child("vb_PS_R1", "-3", -3);
    child("vb_PS_Triangle", "inf", std::numeric_limits<float>::infinity());
    child("vb_PS_Select", "101", 101.0f);
    child("vb_PS_Left", "2.75", 2.75f); // truncated
    const i32 bad_vb = tree.add_node(u32(map), "button");
    tree.add_attribute(u32(bad_vb), "vb")->set_number(1);
    tree.add_attribute(u32(bad_vb), "id")->set_number(8);
    tree.add_node(u32(map), "other"); // not a "button" child

    log.clear();
    test::AssertRecorder asserts;
    GamepadDX7::load_button_map(tree.node(u32(map)));
    GamepadDX7::load_button_map(nullptr);
    EXPECT_EQ(asserts.count(), 0u);
    const u32 expected[12] = {6, 0, 0, 0, 0, 0, 2, 0, 0, 0, 101, 9};
    EXPECT_TRUE(std::equal(expected, expected + 12, GamepadDX7::configured_map()));
    u32 warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line.rfind("warning|GamepadDX7|", 0) == 0;
    EXPECT_EQ(warnings, 5u); // id as text, 40, -3, inf, vb as a number

    EXPECT_EQ(before.button_of(Gamepad::vb_PS_Start), GamepadDX7::FiveAxisMap[Gamepad::vb_PS_Start]);
    GamepadDX7& after = init(0);
    EXPECT_EQ(after.button_of(Gamepad::vb_PS_Start), 9);
    EXPECT_EQ(after.button_of(Gamepad::vb_PS_Cross), 6);
    // The built-in maps are not touched.
    GamepadDX7 ds4;
    const u32 ds4_id = script::attach(gp_pad(AllAxes, 0x054C, 0x05C4));
    ASSERT_TRUE(DevicePool::enumerate(nullptr));
    ASSERT_TRUE(ds4.initialize(1));
    EXPECT_EQ(ds4.button_of(Gamepad::vb_PS_Start), 13);
    (void)ds4_id;
}

TEST_F(GamepadDX7Test, WithoutAMapAPadOfAnotherKindTakesTheFiveAxisLayout) {
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    ASSERT_EQ(pad.pad_kind(), Gamepad::padOther);
    // Twelve distinct buttons, not button 0 for all.
    const i32 cross = 0, square = 2, triangle = 3, circle = 1, select = 6, start = 7;
    EXPECT_EQ(pad.button_of(Gamepad::vb_PS_Cross), cross);
    EXPECT_EQ(pad.button_of(Gamepad::vb_PS_Triangle), triangle);
    EXPECT_EQ(pad.button_of(Gamepad::vb_PS_Circle), circle);
    EXPECT_EQ(pad.button_of(Gamepad::vb_PS_Square), square);
    EXPECT_EQ(pad.button_of(Gamepad::vb_PS_Select), select);
    EXPECT_EQ(pad.button_of(Gamepad::vb_PS_Start), start);
    DIJOYSTATE s = gp_centred();
    s.rgbButtons[start] = 0x80;
    frame(pad, ids[0], s);
    EXPECT_TRUE(pad.is_button_down(Gamepad::vb_PS_Start));
    EXPECT_FALSE(pad.is_button_down(Gamepad::vb_PS_Cross));
}

TEST_F(GamepadDX7Test, AMapThatNamesSomeButtonsLeavesTheOthersOnTheFiveAxisLayout) {
    DataTree tree;
    tree.create_root();
    const i32 map = tree.add_node(0, "gamepad_button_map");
    const i32 start_entry = tree.add_node(u32(map), "button");
    tree.add_attribute(u32(start_entry), "vb")->set_string(&tree, "vb_PS_Start");
    tree.add_attribute(u32(start_entry), "id")->set_number(9);
    GamepadDX7::load_button_map(tree.node(u32(map)));
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    ASSERT_EQ(pad.pad_kind(), Gamepad::padOther);
    // Cross, circle, square, triangle, L1, R1, the four D-pad directions on the hat, select, then start as named.
    const i32 expected[Gamepad::VirtualButtonCount] = {0, 2, 3, 1, 4, 5, 103, 101, 100, 102, 6, 9};
    for (int vb = 0; vb < Gamepad::VirtualButtonCount; ++vb)
        EXPECT_EQ(pad.button_of(vb), expected[vb]) << Gamepad::virtual_button_name(vb);
    DIJOYSTATE s = gp_centred();
    s.rgbButtons[0] = 0x80;
    frame(pad, ids[0], s);
    EXPECT_TRUE(pad.is_button_down(Gamepad::vb_PS_Cross));
    for (int vb : {Gamepad::vb_PS_Square, Gamepad::vb_PS_Triangle, Gamepad::vb_PS_Circle, Gamepad::vb_PS_L1,
                   Gamepad::vb_PS_R1, Gamepad::vb_PS_Select, Gamepad::vb_PS_Start})
        EXPECT_FALSE(pad.is_button_down(vb)) << Gamepad::virtual_button_name(vb);
}

TEST_F(GamepadDX7Test, WithoutAMapTheDPadStillReadsTheHat) {
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    DIJOYSTATE s = gp_centred();
    s.rgdwPOV[0] = 13500; // right and down
    frame(pad, ids[0], s);
    EXPECT_FALSE(pad.is_button_down(Gamepad::vb_PS_Up));
    EXPECT_TRUE(pad.is_button_down(Gamepad::vb_PS_Right));
    EXPECT_TRUE(pad.is_button_down(Gamepad::vb_PS_Down));
    EXPECT_FALSE(pad.is_button_down(Gamepad::vb_PS_Left));
    EXPECT_FALSE(pad.is_button_down(Gamepad::vb_PS_Cross)); // button 0 is up
}

TEST_F(GamepadDX7Test, ForceFeedbackIsTheEmbeddedDevices) {
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    EXPECT_TRUE(pad.begin_force_feedback());
    EXPECT_TRUE(pad.end_force_feedback());
    log.clear();
    EXPECT_EQ(pad.create_effect(ForceFeedbackDeviceDI7::effectSine), nullptr); // the pad has none
    EXPECT_TRUE(gp_logged(log.lines(), "error|ForceFeedbackDeviceDI7|Unsupported effect (Sine)\n"));
    pad.uninitialize();
    EXPECT_EQ(script::open_devices(ids[0]), 1u); // the pool's reference only
}

} // namespace

TEST_F(GamepadDX7Test, TheDeadZoneReadingFollowsTheModelAndAZoneOutsideZeroToOneIsReportedAndHeld) {
    GamepadDX7& pad = open({gp_pad(PadAxes)});
    const std::map<std::string, std::string> sections = test::script_sections(TARVOS_DEADZONE_REF);
    ASSERT_TRUE(sections.count("sticks"));
    std::istringstream lines(sections.at("sticks"));
    u32 rows = 0;
    for (std::string line; std::getline(lines, line); ++rows) {
        std::istringstream in(line);
        i32 lx, ly, rx, ry;
        f32 z;
        Vector2 left, right;
        in >> lx >> ly >> rx >> ry >> z >> left.x >> left.y >> right.x >> right.y;
        ASSERT_FALSE(in.fail()) << line;
        DIJOYSTATE s = gp_centred();
        s.lX = lx;
        s.lY = ly;
        s.lZ = rx;
        s.lRz = ry;
        frame(pad, ids[0], s);
        // Every failed check reaches the assertion callback (the log names a repeated one only now and then).
        test::AssertRecorder asserts;
        const Vector2 l = pad.stick(0, z);
        const Vector2 r = pad.stick(1, z);
        EXPECT_NEAR(l.x, left.x, 1e-5f) << line;
        EXPECT_NEAR(l.y, left.y, 1e-5f) << line;
        EXPECT_NEAR(r.x, right.x, 1e-5f) << line;
        EXPECT_NEAR(r.y, right.y, 1e-5f) << line;
        const bool reported = std::any_of(asserts.failures().begin(), asserts.failures().end(),
                                          [z](const test::AssertRecorder::Failure& f) {
                                              return f.expression.find(z <= 0.0f ? "dead_zone > 0.0f"
                                                                                 : "dead_zone < 1.0f") !=
                                                     std::string::npos;
                                          });
        EXPECT_EQ(reported, z <= 0.0f || z >= 1.0f) << line;
    }
    EXPECT_EQ(rows, 24u);
    const Vector2 none = pad.stick(2, 0.3f);
    EXPECT_EQ(none, Vector2(0.0f, 0.0f)) << "only sticks 0 and 1";
}
