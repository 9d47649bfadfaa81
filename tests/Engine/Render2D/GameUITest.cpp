// The immediate-mode menus' tests.
//
// Sections: the rig; layout; items; the pointer; activation; navigation; frames and queries; drawing; the real
// keyboard; the module.
#include "Engine/Render2D/GameUI.h"

#include "Core/app/Core.h"
#include "Core/app/MessageHook.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_KeyboardWin32.h"
#include "Engine/Render2D/GuiTestSupport.h"
#include "Platform/win32/win32_Messages.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// The display is window 1's client area, 640 x 480 in the tests: H = 480, the display 4/3 wide. Every frame
// sees the input that the devices had delivered when the frame before it ended.

namespace {

using Texts = std::vector<std::string>;

// A pad laid out like a DualShock 4 on DirectInput: Cross is device button 1, Down the hat's 102.
const i32 PadMap[12] = {1, 0, 3, 2, 4, 5, 103, 101, 100, 102, 9, 13};
constexpr int VkReturn = 13, VkLeft = 0x25, VkUp = 0x26, VkRight = 0x27, VkDown = 0x28;

u32 id_of(const char* text) {
    return StringUtil::hash(text);
}

// ---- the rig ----

class FocusRecorder : public GameUI::Listener {
public:
    void on__focus_changed(u32 style) override { events.push_back("focus " + std::to_string(style)); }
    void on__activated(u32 style) override { events.push_back("activated " + std::to_string(style)); }
    Texts events;
};

// Writes each drawer call as one line.
class RecordingDrawer : public GameUI::Drawer {
public:
    void draw_pointer(int x, int y) override { add("pointer " + std::to_string(x) + " " + std::to_string(y)); }
    void draw_spacer(const GameUI::DrawItem& d) override { add("spacer " + rect(d)); }
    void draw_sizer(const GameUI::DrawItem& d, bool selected) override {
        add("sizer " + rect(d) + (selected ? " selected" : ""));
    }
    void draw_button(const GameUI::DrawItem& d, const char* text, bool focused) override {
        add("button " + rect(d) + " " + text + (focused ? " focused" : ""));
    }
    void draw_value(const GameUI::DrawItem& d, int v) override { add("value " + rect(d) + " " + std::to_string(v)); }
    void draw_label(const GameUI::DrawItem& d, const char* text) override { add("label " + rect(d) + " " + text); }
    void draw_bar2(const GameUI::DrawItem& d, float v, float v2) override {
        add("bar2 " + rect(d) + " " + std::to_string(v) + " " + std::to_string(v2));
    }
    void draw_bar(const GameUI::DrawItem& d, float v) override { add("bar " + rect(d) + " " + std::to_string(v)); }

    Texts lines;

private:
    // top left right bottom, then style, align, level and flags.
    static std::string rect(const GameUI::DrawItem& d) {
        char text[96];
        std::snprintf(text, sizeof(text), "%d %d %d %d s%u a%d l%d f%d", d.top, d.left, d.right, d.bottom, d.style,
                      d.align, d.level, d.flags);
        return text;
    }
    void add(const std::string& line) { lines.push_back(line); }
};

class GameUITest : public ::testing::Test {
protected:
    GameUITest() : devices(choice()) {}

    static test::GuiDevices::Choice choice() {
        test::GuiDevices::Choice c;
        c.pad = true;
        c.map = PadMap;
        return c;
    }

    // Leaves the menus as a new page would find them: no frames, and a last focused item no test builds.
    void SetUp() override {
        devices.mouse->move_to(1, 1);
        GameUI::reset();
        GameUI::begin_frame();
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::button("~fixture", 0.1f, 0.1f);
        GameUI::end_sizer();
        FocusRecorder drain;
        GameUI::end_frame(0.0f, &drain);
        GameUI::reset();
        devices.mouse->placed.clear();
    }

    // The pointer goes to (x, y) and the menus start over; the first frame sees the pointer there.
    void reset_at(f32 x, f32 y) {
        devices.mouse->move_to(x, y);
        GameUI::reset();
        devices.mouse->placed.clear();
    }

    // One frame of the menu; the tags of the buttons activated in it.
    Texts frame(f32 dt = 0.016f) {
        activated.clear();
        GameUI::begin_frame();
        menu();
        GameUI::end_frame(dt, listener);
        return activated;
    }

    bool button(const char* text, f32 w, f32 h, const char* tag = nullptr) {
        const bool on = GameUI::button(text, w, h);
        if (on)
            activated.push_back(tag ? tag : text);
        return on;
    }

    // Root sizer of the given orientation with the buttons A, B and C of 0.5 x 0.25 (vertical: pixel rows
    // 0-120, 120-240, 240-360 of columns 0-240) or 0.25 x 0.25 (horizontal: columns 0-120, 120-240, 240-360).
    void three_buttons(i32 orientation, bool group, bool wrap) {
        const f32 w = orientation == GameUI::orientVertical ? 0.5f : 0.25f;
        GameUI::begin_sizer(orientation, 0, 0, GameUI::sizerPlain);
        if (group)
            GameUI::begin_sel_group(wrap);
        button("A", w, 0.25f);
        button("B", w, 0.25f);
        button("C", w, 0.25f);
        if (group)
            GameUI::end_sel_group();
        GameUI::end_sizer();
    }

    // Buttons "A" and "B" in a selection group, the focus on the first: a menu as the game's open.
    void focused_pair() {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::begin_sel_group(false);
        GameUI::focus_first();
        button("A", 0.5f, 0.25f);
        button("B", 0.5f, 0.25f);
        GameUI::end_sel_group();
        GameUI::end_sizer();
    }

    // A script: each step's input, then one frame and the buttons it must activate.
    struct Step {
        std::function<void()> input;
        Texts activated;
    };
    void run(const std::vector<Step>& steps) {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].input)
                steps[i].input();
            EXPECT_EQ(frame(), steps[i].activated) << "step " << i;
        }
    }

    const GameUI::Item& item(u32 i) { return GameUI::previous_frame()->items.data()[i]; }

    test::GuiDevices devices;
    std::function<void()> menu = [] {};
    GameUI::Listener* listener = nullptr;
    Texts activated;
};

// ---- layout ----

struct LayoutChild {
    bool sizer; // a nested sizer (plain, no children) or a spacer
    f32 w, h;
};
struct LayoutPlaced {
    f32 x, y, w, h;
    bool x_placed;
};

TEST_F(GameUITest, SizersShareWhatTheirFixedChildrenLeaveAndPlaceChildrenInARow) {
    struct Case {
        const char* name;
        i32 orientation;
        f32 w, h;
        std::vector<LayoutChild> children;
        std::vector<LayoutPlaced> expected;
    };
    // The sizer sits at the top-left corner of a vertical root; expected values worked out by hand from the
    // rules: free children share (size - fixed sum) / count, positions stack from the sizer's edge.
    const Case cases[] = {
        {"row of 1.0",
         GameUI::orientHorizontal,
         1.0f,
         0.5f,
         {{false, 0.4f, 0}, {false, 0, 0}, {true, 0, 0.2f}},
         {{0, 0, 0.4f, 0.5f, true}, {0.4f, 0, 0.3f, 0.5f, true}, {0.7f, 0, 0.3f, 0.2f, true}}},
        {"over-wide row",
         GameUI::orientHorizontal,
         1.0f,
         0.5f,
         {{false, 0.8f, 0.1f}, {false, 0.6f, 0}, {false, 0, 0}},
         {{0, 0, 0.8f, 0.1f, true}, {0.8f, 0, 0.6f, 0.5f, true}, {1.4f, 0, -0.4f, 0.5f, true}}},
        {"column",
         GameUI::orientVertical,
         0.5f,
         1.0f,
         {{false, 0, 0.25f}, {true, 0.2f, 0}, {false, 0, 0}},
         {{0, 0, 0.5f, 0.25f, true}, {0, 0.25f, 0.2f, 0.375f, true}, {0, 0.625f, 0.5f, 0.375f, true}}},
        {"orientation 2",
         2,
         1.0f,
         0.5f,
         {{false, 0.4f, 0.1f}, {false, 0, 0}},
         {{0, 0, 0.4f, 0.1f, false}, {0, 0, 0, 0, false}}},
    };
    for (const Case& c : cases) {
        menu = [&] {
            GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
            GameUI::begin_sizer(c.orientation, c.w, c.h, GameUI::sizerPlain);
            for (const LayoutChild& k : c.children) {
                if (k.sizer) {
                    GameUI::begin_sizer(GameUI::orientVertical, k.w, k.h, GameUI::sizerPlain);
                    GameUI::end_sizer();
                } else {
                    GameUI::spacer(k.w, k.h);
                }
            }
            GameUI::end_sizer();
            GameUI::end_sizer();
        };
        reset_at(600, 470);
        frame();
        const GameUI::Item& root = item(0);
        EXPECT_FLOAT_EQ(root.w, 4.0f / 3.0f) << c.name;
        EXPECT_EQ(root.h, 1.0f);
        EXPECT_EQ(root.flags & GameUI::itemVisible, 0) << "the root is nobody's child";
        EXPECT_EQ(item(1).x, 0.0f);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const GameUI::Item& got = item(u32(2 + i));
            const LayoutPlaced& e = c.expected[i];
            EXPECT_FLOAT_EQ(got.x, e.x) << c.name << " child " << i;
            EXPECT_FLOAT_EQ(got.y, e.y) << c.name << " child " << i;
            EXPECT_FLOAT_EQ(got.w, e.w) << c.name << " child " << i;
            EXPECT_FLOAT_EQ(got.h, e.h) << c.name << " child " << i;
            EXPECT_EQ((got.flags & GameUI::itemXPlaced) != 0, e.x_placed) << c.name << " child " << i;
            EXPECT_EQ((got.flags & GameUI::itemYPlaced) != 0, e.x_placed) << c.name << " child " << i;
            EXPECT_EQ(got.flags & GameUI::itemVisible, GameUI::itemVisible) << c.name << " child " << i;
        }
    }
}

TEST_F(GameUITest, AClippingSizerHidesOnlyItsOwnChildrenThatLieOutsideIt) {
    // Clip column of 0.5 x 0.5 (pixels 0-240 both ways), then two clip rows of 0.5 x 0.25 below it.
    menu = [] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);        // 0
        GameUI::begin_sizer(GameUI::orientVertical, 0.5f, 0.5f, GameUI::sizerClip);   // 1
        GameUI::spacer(0.5f, 0.375f);                                                 // 2: rows 0-180
        GameUI::spacer(0.5f, 0.125f);                                                 // 3: rows 180-240, edge
        GameUI::begin_sizer(GameUI::orientVertical, 0.5f, 0.25f, GameUI::sizerPlain); // 4: rows 240-360, touching
        GameUI::spacer(0.5f, 0.25f);                                                  // 5: its child
        GameUI::end_sizer();
        GameUI::button("clipped", 0.5f, 0.125f); // 6: rows 360-420
        GameUI::end_sizer();
        GameUI::begin_sizer(GameUI::orientHorizontal, 0.5f, 0.25f, GameUI::sizerClip); // 7: rows 240-360
        GameUI::spacer(0.25f, 0);                                                      // 8: columns 0-120
        GameUI::spacer(0.25f, 0);                                                      // 9: columns 120-240, edge
        GameUI::spacer(0, 0);                                                          // 10: width 0 at column 240
        GameUI::end_sizer();
        GameUI::begin_sizer(GameUI::orientHorizontal, 0.5f, 0.25f, GameUI::sizerClip); // 11: rows 360-480
        GameUI::spacer(0.75f, 0);                                                      // 12: columns 0-360, overlapping
        GameUI::end_sizer();
        GameUI::end_sizer();
    };
    reset_at(100, 400); // on the clipped-out button
    frame();
    const bool expected[] = {false, true, true, true, false, true, false, true, true, true, true, true, true};
    for (u32 i = 0; i < 13; ++i)
        EXPECT_EQ((item(i).flags & GameUI::itemVisible) != 0, expected[i]) << "item " << i;
    // The hit test does not care about visibility.
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("clipped"));
}

// ---- items ----

TEST_F(GameUITest, ItemsTakeIdsStylesGroupsAndTheMostRecentSizerAsParent) {
    menu = [] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain); // 0
        GameUI::set_next_style(5);
        GameUI::label("Title", 2, 0, 0.1f); // 1
        GameUI::set_next_id("s.sm");
        GameUI::begin_sizer(GameUI::orientHorizontal, 0, 0.2f, GameUI::sizerPanel); // 2
        GameUI::begin_sel_group(false);
        GameUI::button("Play", 0.3f, 0); // 3
        GameUI::set_next_id("cr.back");
        GameUI::button("Back", 0, 0); // 4
        GameUI::end_sel_group();
        GameUI::end_sizer();
        GameUI::bar(0.5f, 0, 0.1f); // 5: after the closed sizer
        GameUI::begin_psel_group(true);
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0.1f, GameUI::sizerSelectable); // 6
        GameUI::spacer(0, 0);                                                          // 7
        GameUI::end_sizer();
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0.1f, GameUI::sizerPlain); // 8
        GameUI::end_sizer();
        GameUI::end_psel_group();
        GameUI::end_sizer();
    };
    reset_at(600, 470);
    frame();
    struct Expected {
        i32 kind;
        u32 id;
        u32 style;
        i32 group_i, parent_i, orientation;
        bool interactive;
    };
    const u32 empty = 0;
    const Expected expected[] = {
        {GameUI::itemSizer, empty, 0, -1, -1, 1, false},
        {GameUI::itemLabel, id_of("Title"), 5, -1, 0, 1, false},
        {GameUI::itemSizer, id_of("s.sm"), 0, -1, 0, 1, false},
        {GameUI::itemButton, id_of("Play"), 0, 0, 2, 0, true},
        {GameUI::itemButton, id_of("cr.back"), 0, 1, 2, 0, true},
        {GameUI::itemBar, empty, 0, -1, 2, 1, false},
        {GameUI::itemSizer, empty, 0, 0, 2, 1, false},
        {GameUI::itemSpacer, empty, 0, -1, 6, 1, false},
        {GameUI::itemSizer, empty, 0, 1, 6, 1, false},
    };
    const GameUI::Frame* f = GameUI::previous_frame();
    ASSERT_EQ(f->items.count(), 9u);
    for (u32 i = 0; i < 9; ++i) {
        const GameUI::Item& it = item(i);
        const Expected& e = expected[i];
        EXPECT_EQ(it.kind, e.kind) << i;
        EXPECT_EQ(it.id, e.id) << i;
        EXPECT_EQ(it.style, e.style) << i;
        EXPECT_EQ(it.group_i, e.group_i) << i;
        EXPECT_EQ(it.parent_i, e.parent_i) << i;
        EXPECT_EQ(it.orientation, e.orientation) << i;
        EXPECT_EQ((it.flags & GameUI::itemInteractive) != 0, e.interactive) << i;
    }
    EXPECT_STREQ(item(1).text, "Title");
    EXPECT_EQ(item(1).align, 2);
    EXPECT_EQ(item(5).bar_mode, 1);
    EXPECT_EQ(f->sel_count, 2);
    EXPECT_EQ(f->psel_count, 2);
    EXPECT_EQ(f->sizers.count(), 4u);
    EXPECT_EQ(f->sizers.data()[1].mode_flags, u32(GameUI::sizerDecorated));
    EXPECT_EQ(f->sizers.data()[2].mode_flags, u32(GameUI::sizerDecorated | GameUI::sizerSelectableFlag));
    EXPECT_EQ(f->sizers.data()[1].children.count(), 2u);
    EXPECT_EQ(f->sizers.data()[0].children.count(), 5u);
}

TEST_F(GameUITest, MisuseIsReportedAndTheFrameGoesOn) {
    struct Case {
        std::function<void()> misuse;
        const char* assertion;
    };
    const Case cases[] = {
        {[] { GameUI::end_sizer(); }, "frame->cur_sizer_i.count()"},
        {[] {
             GameUI::begin_sel_group(false);
             GameUI::begin_sel_group(false);
         },
         "!frame->sel_group_open"},
        {[] { GameUI::end_sel_group(); }, "frame->sel_group_open"},
        {[] {
             GameUI::begin_psel_group(false);
             GameUI::begin_psel_group(false);
         },
         "!frame->psel_group_open"},
        {[] { GameUI::end_psel_group(); }, "frame->psel_group_open"},
        {[] {
             GameUI::spacer(0, 0);
             GameUI::spacer(0, 0);
         },
         "item.parent_i != InvalidIndex"},
    };
    for (const Case& c : cases) {
        reset_at(600, 470);
        test::AssertRecorder asserts;
        menu = c.misuse;
        frame();
        EXPECT_TRUE(asserts.fired(c.assertion)) << c.assertion;
        EXPECT_EQ(asserts.count(), 1u) << c.assertion;
    }
    // A sizer whose id names something else in the previous frame.
    test::AssertRecorder asserts;
    bool as_sizer = false;
    menu = [&] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::set_next_id("x");
        if (as_sizer) {
            GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
            GameUI::end_sizer();
        } else {
            GameUI::label("", 0, 0, 0);
        }
        GameUI::end_sizer();
    };
    frame();
    as_sizer = true;
    frame();
    EXPECT_TRUE(asserts.fired("si->sizer_i != InvalidIndex"));
}

TEST_F(GameUITest, BarsClampWithATolerance) {
    const struct {
        f32 value, kept;
    } cases[] = {{-0.0005f, -0.0005f}, {1.0005f, 1.0005f}, {1.2f, 1.0f}, {-0.001f, 0.0f}, {-3.0f, 0.0f}, {0.5f, 0.5f}};
    for (const auto& c : cases) {
        menu = [&] {
            GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
            GameUI::bar(c.value, 0.5f, 0.1f);
            GameUI::end_sizer();
        };
        frame();
        EXPECT_EQ(item(1).value, c.kept) << c.value;
    }
}

TEST_F(GameUITest, ItemsFarPastThePixelRangeKeepTheirRectanglesInsideIt) {
    menu = [] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::button("huge", 1e30f, 1e30f);
        GameUI::button("far", 0.5f, 1e30f);
        GameUI::end_sizer();
    };
    reset_at(100, 100);
    frame();
    const GameUI::Rect huge = GameUI::item_rect(item(1));
    EXPECT_EQ(huge.right, 2147483520);
    EXPECT_EQ(huge.bottom, 2147483520);
    const GameUI::Rect far = GameUI::item_rect(item(2));
    EXPECT_EQ(far.top, 2147483520);
    EXPECT_EQ(far.bottom, 0x7FFFFFFF);
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("huge"));
}

// ---- the pointer ----

TEST_F(GameUITest, TheHitTestTakesTheFirstButtonUnderThePointerAndRecordsPresses) {
    menu = [this] { three_buttons(GameUI::orientVertical, false, false); };
    reset_at(120, 120); // the edge between A and B belongs to both; A comes first
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("A"));
    EXPECT_EQ(GameUI::previous_frame()->focus_i, 1);
    EXPECT_EQ(GameUI::last_focus_id(), id_of("A"));
    EXPECT_EQ(GameUI::pressed_id(), 0u);
    devices.mouse->move_to(240, 240); // B's bottom-right corner (C's top-right too)
    devices.mouse->press(0);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B"));
    EXPECT_EQ(GameUI::pressed_id(), id_of("B"));
    const GameUI::Rect r = GameUI::pressed_rect();
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 240);
    EXPECT_EQ(r.bottom, 240);
    // Away from every button nothing changes: B keeps the focus, which Enter takes.
    devices.mouse->release(0);
    devices.mouse->move_to(600, 470);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B"));
    EXPECT_EQ(GameUI::last_focus_id(), id_of("B"));
    EXPECT_EQ(GameUI::pressed_id(), id_of("B"));
    const Vector2 at = GameUI::cursor_pos();
    EXPECT_FLOAT_EQ(at.x, 600.0f / 480.0f);
    EXPECT_FLOAT_EQ(at.y, 470.0f / 480.0f);
}

// A mouse that reports only its motion: the pointer pushed far past the window's corner stops at it, so the motion
// back reaches a button at once.
TEST_F(GameUITest, ARelativeMousePushedFarOutOfTheWindowBringsThePointerBackOntoAButtonAtOnce) {
    devices.mouse->set_mode(Mouse::modeRelative);
    menu = [this] { three_buttons(GameUI::orientVertical, false, false); };
    reset_at(120, 60);
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("A"));
    devices.mouse->move_by(3000.0f, 3000.0f); // past the bottom-right corner (639, 479), off every button
    frame();
    EXPECT_FLOAT_EQ(GameUI::cursor_pos().x, 639.0f / 480.0f);
    EXPECT_FLOAT_EQ(GameUI::cursor_pos().y, 479.0f / 480.0f);
    devices.mouse->move_by(-519.0f, -179.0f); // (120, 300): inside C
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("C"));
    devices.mouse->move_by(-3000.0f, -3000.0f);
    devices.mouse->move_by(100.0f, 130.0f); // (100, 130): inside B
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B"));
}

// A screen that replaces another asks for its own first item: the focus goes there, also when the pointer then
// leaves every item, and Enter takes it.
TEST_F(GameUITest, ANewScreensFocusRequestIsTakenAndTheFocusStaysForEnterWithThePointerOffEveryItem) {
    int screen = 0;
    menu = [&] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::begin_sel_group(false);
        if (screen == 0) {
            button("A", 0.5f, 0.25f);
            button("B", 0.5f, 0.25f);
            GameUI::focus_first();
            button("C", 0.5f, 0.25f);
        } else {
            GameUI::focus_first();
            button("D", 0.5f, 0.25f);
            button("E", 0.5f, 0.25f);
        }
        GameUI::end_sel_group();
        GameUI::end_sizer();
    };
    reset_at(600, 470);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("C"));
    screen = 1;
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("D")) << "the new screen's request";
    devices.mouse->move_to(600, 470);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("D")) << "kept with the pointer off every item";
    RecordingDrawer drawer;
    GameUI::draw(drawer);
    bool shown = false;
    for (const std::string& line : drawer.lines)
        shown = shown || (line.rfind("button ", 0) == 0 && line.find(" D focused") != std::string::npos);
    EXPECT_TRUE(shown) << "drawn as focused";
    devices.mouse->press(0);
    EXPECT_EQ(frame(), Texts{});
    devices.mouse->release(0);
    EXPECT_EQ(frame(), Texts{}) << "a click in the empty space takes nothing";
    // Enter, off every item, takes the focused one: once, when it is let go.
    Texts taken;
    devices.keyboard->press(VkReturn);
    for (u32 i = 0; i < 3; ++i)
        for (const std::string& t : frame())
            taken.push_back(t);
    EXPECT_EQ(taken, Texts{});
    devices.keyboard->release(VkReturn);
    for (u32 i = 0; i < 3; ++i)
        for (const std::string& t : frame())
            taken.push_back(t);
    EXPECT_EQ(taken, Texts{"D"});
}

// ---- activation ----

TEST_F(GameUITest, EnterOnAButtonActivatesItInTheNextFrameWhileHeld) {
    FocusRecorder events;
    listener = &events;
    menu = [this] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::set_next_style(11);
        button("A", 0.5f, 0.25f);
        GameUI::set_next_style(12);
        button("B", 0.5f, 0.25f);
        GameUI::end_sizer();
    };
    reset_at(120, 60);
    run({{nullptr, {}},                                       // focus on A
         {[this] { devices.keyboard->press(VkReturn); }, {}}, //
         {nullptr, {}},                                       // sees Enter: the press goes down on A
         {nullptr, {"A"}},                                    // the pointer rule, Enter still held
         {nullptr, {}},
         {[this] { devices.keyboard->release(VkReturn); }, {}},
         {nullptr, {}}}); // the release finds the press consumed
    EXPECT_EQ(events.events, (Texts{"activated 11"}));
    events.events.clear();
    devices.mouse->move_to(120, 180);
    run({{nullptr, {}}, {nullptr, {}}});
    EXPECT_EQ(events.events, (Texts{"focus 12"}));
}

TEST_F(GameUITest, ConfirmInputActivatesTheButtonItWentDownOnWhenReleasedAfterThePointerLeft) {
    menu = [this] { three_buttons(GameUI::orientVertical, false, false); };
    // Enter on A, the mouse moves off A before the next frame: no activation until Enter is released.
    reset_at(120, 60);
    run({{nullptr, {}},
         {[this] { devices.keyboard->press(VkReturn); }, {}},
         {[this] { devices.mouse->move_to(500, 400); }, {}}, // sees Enter on A
         {nullptr, {}},                                      // the pointer is off A
         {[this] { devices.keyboard->release(VkReturn); }, {}},
         {nullptr, {"A"}}});
    // A mouse press on A released outside it stays pending; Cross over no item later activates A.
    reset_at(120, 60);
    run({{nullptr, {}},
         {[this] { devices.mouse->press(0); }, {}},
         {[this] {
              devices.mouse->move_to(500, 400);
              devices.mouse->release(0);
          },
          {}},          // sees the press on A
         {nullptr, {}}, // released outside the rectangle
         {nullptr, {}}});
    EXPECT_EQ(GameUI::pressed_id(), id_of("A"));
    run({{[this] { devices.pad->press(PadMap[0]); }, {}},
         {[this] { devices.pad->release(PadMap[0]); }, {}}, // sees Cross down, over no item
         {nullptr, {"A"}}});
    EXPECT_EQ(GameUI::pressed_id(), 0u);
}

TEST_F(GameUITest, PressesShorterThanAFrameActivateTheButton) {
    menu = [this] { three_buttons(GameUI::orientVertical, false, false); };
    struct Case {
        const char* name;
        std::function<void()> tap; // down and up between two frames
    };
    const Case cases[] = {
        {"click", [this] { devices.mouse->press(0), devices.mouse->release(0); }},
        {"Enter", [this] { devices.keyboard->press(VkReturn), devices.keyboard->release(VkReturn); }},
        {"Cross", [this] { devices.pad->press(PadMap[0]), devices.pad->release(PadMap[0]); }},
    };
    for (const Case& c : cases) {
        reset_at(120, 180); // on B
        run({{nullptr, {}}, {c.tap, {}}, {nullptr, {}}, {nullptr, {"B"}}, {nullptr, {}}});
        EXPECT_EQ(GameUI::pressed_id(), 0u) << c.name;
    }
}

TEST_F(GameUITest, APageOpenedLongAfterAResetTakesTheFirstPressOfTheKeyHeldAtThatReset) {
    // Enter activates A and is still held when the menu resets (the next page is a while away: no frames).
    menu = [this] { focused_pair(); };
    reset_at(120, 60);
    run({{nullptr, {}}, {[this] { devices.keyboard->press(VkReturn); }, {}}, {nullptr, {}}, {nullptr, {"A"}}});
    GameUI::reset();
    devices.keyboard->release(VkReturn);
    // The page: its first frame moves the pointer to A from the input of the reset; Down goes to B, Enter takes B.
    run({{nullptr, {}},
         {[this] { devices.keyboard->press(VkDown), devices.keyboard->release(VkDown); }, {}},
         {nullptr, {}}, // sees Down: on to B
         {[this] { devices.keyboard->press(VkReturn); }, {}},
         {nullptr, {}}, // sees Enter on B
         {[this] { devices.keyboard->release(VkReturn); }, {"B"}}});
}

// A menu that opens in the middle of play (the mission's death and pause menus) is built again after frames of
// Core's in which no menu was: what the buttons, keys and pad did in those frames belongs to the play, not to it.
TEST_F(GameUITest, AMenuBuiltAgainAfterFramesWithoutItTakesNoPressOrReleaseMadeBeforeIt) {
    menu = [this] { focused_pair(); };
    Core* core = Core::Instance();
    const auto core_frame = [core] {
        core->begin_frame();
        core->end_frame(false);
    };
    // n frames of the menu, one in each frame of Core's, as the main loop runs them; what they activate.
    const auto shown = [&](u32 n) {
        Texts all;
        for (u32 i = 0; i < n; ++i) {
            for (const std::string& tag : frame())
                all.push_back(tag);
            core_frame();
        }
        return all;
    };
    const auto click = [this] { devices.mouse->press(0), devices.mouse->release(0); };
    struct Case {
        const char* name;
        std::function<void()> in_play, in_menu; // the input in the last frame of play, and after two menu frames
    };
    const Case cases[] = {
        {"a click", click, nullptr},
        {"the button held into the menu and let go in it", [this] { devices.mouse->press(0); },
         [this] { devices.mouse->release(0); }},
        {"Enter tapped", [this] { devices.keyboard->press(VkReturn), devices.keyboard->release(VkReturn); }, nullptr},
        {"Enter held into the menu", [this] { devices.keyboard->press(VkReturn); },
         [this] { devices.keyboard->release(VkReturn); }},
        {"Cross held into the menu", [this] { devices.pad->press(PadMap[0]); },
         [this] { devices.pad->release(PadMap[0]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_at(120, 60); // on A, the button the menu focuses first
        EXPECT_EQ(shown(3), Texts{});
        for (u32 i = 0; i < 30; ++i) // play
            core_frame();
        c.in_play();
        core_frame();
        EXPECT_EQ(shown(2), Texts{});
        if (c.in_menu)
            c.in_menu();
        EXPECT_EQ(shown(30), Texts{}) << "the menu waits for the player";
        EXPECT_EQ(GameUI::pressed_id(), 0u);
        click();
        EXPECT_EQ(shown(3), Texts{"A"}) << "a click of its own";
    }
    // A page that a click opens, built from the next frame on, takes the next click.
    reset_at(120, 60);
    EXPECT_EQ(shown(2), Texts{});
    click();
    EXPECT_EQ(shown(3), Texts{"A"});
    GameUI::reset();
    click();
    EXPECT_EQ(shown(4), Texts{"A"});
}

TEST_F(GameUITest, TwoButtonsWithOneTextShareTheFocusAndTheFirstCallTakesTheActivation) {
    menu = [this] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        button("Same", 0.5f, 0.25f, "first");
        button("Same", 0.5f, 0.25f, "second");
        GameUI::end_sizer();
    };
    reset_at(120, 180); // on the second
    run({{nullptr, {}}, {[this] { devices.keyboard->press(VkReturn); }, {}}, {nullptr, {}}, {nullptr, {"first"}}});
    RecordingDrawer drawer;
    GameUI::draw(drawer);
    ASSERT_EQ(drawer.lines.size(), 3u);
    EXPECT_EQ(drawer.lines[0], "button 0 0 240 120 s0 a0 l0 f0 Same focused");
    EXPECT_EQ(drawer.lines[1], "button 120 0 240 240 s0 a0 l0 f0 Same focused");
    devices.keyboard->release(VkReturn);
}

TEST_F(GameUITest, EnterWithANavigationKeyGoesDownOnTheMemberTheNavigationReaches) {
    menu = [this] { three_buttons(GameUI::orientVertical, true, false); };
    reset_at(120, 60);
    run({{nullptr, {}},
         {[this] {
              devices.keyboard->press(VkReturn);
              devices.keyboard->press(VkDown);
          },
          {}},
         {nullptr, {}}, // sees both on A: the focus moves to B and the press goes down there
         {nullptr, {"B"}}});
    ASSERT_FALSE(devices.mouse->placed.empty());
    EXPECT_EQ(devices.mouse->placed[0].x, 120.0f);
    EXPECT_EQ(devices.mouse->placed[0].y, 180.0f);
    devices.keyboard->release(VkReturn);
    devices.keyboard->release(VkDown);
}

// ---- navigation ----

TEST_F(GameUITest, TheSelectionGroupMovesTheFocusAndWrapsOnlyWhenAsked) {
    struct Case {
        i32 orientation;
        bool wrap;
        const char* from;
        std::function<void(test::GuiDevices&, bool)> key;
        const char* to;
    };
    auto key = [](int vk) {
        return [vk](test::GuiDevices& d, bool down) { down ? d.keyboard->press(vk) : d.keyboard->release(vk); };
    };
    auto pad = [](int vb) {
        return [vb](test::GuiDevices& d, bool down) { down ? d.pad->press(PadMap[vb]) : d.pad->release(PadMap[vb]); };
    };
    const i32 V = GameUI::orientVertical, H = GameUI::orientHorizontal;
    const Case cases[] = {
        {V, false, "A", key(VkDown), "B"}, {V, false, "C", key(VkDown), "C"},  {V, true, "C", key(VkDown), "A"},
        {V, false, "A", key(VkUp), "A"},   {V, true, "A", key(VkUp), "C"},     {V, true, "B", pad(8), "A"},
        {V, false, "B", pad(9), "C"},      {V, false, "A", key(VkRight), "A"}, {H, false, "A", key(VkRight), "B"},
        {H, true, "C", pad(7), "A"},       {H, true, "A", key(VkLeft), "C"},   {H, false, "B", key(VkDown), "B"},
    };
    for (const Case& c : cases) {
        menu = [&] { three_buttons(c.orientation, true, c.wrap); };
        const int at = c.from[0] - 'A';
        const f32 along = 60.0f + 120.0f * f32(at);
        if (c.orientation == V)
            reset_at(120, along);
        else
            reset_at(along, 60);
        frame();
        c.key(devices, true);
        frame();
        frame();
        const std::string name = std::string(c.from) + (c.wrap ? " wrap" : "") + " to " + c.to;
        EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of(c.to)) << name;
        EXPECT_EQ(devices.mouse->placed.empty(), c.from[0] == c.to[0]) << name;
        c.key(devices, false);
    }
}

TEST_F(GameUITest, TheSecondaryGroupMovesTheSelectedSizerAndOnlyThePointersHeight) {
    // Selectable rows S0, S1, S2 at pixel rows 0-120, 120-240, 240-360 of columns 0-240 in a group, each a label
    // (columns 0-120) and a button of its own (120-240), and one row outside the group at 360-480; beside them, at
    // columns 240-480 and rows 0-120, the button "Back" in a selection group of its own, in a horizontal sizer.
    // The rows stack downwards whatever the focused item's orientation: Up and Down step them, Left and Right
    // never do; from outside every row Down selects the first and Up the last.
    struct Case {
        bool wrap;
        f32 from_x, from_y;
        int vk;
        const char* to; // nullptr: no row selected
        i32 x, y;       // the pointer afterwards
    };
    const Case cases[] = {
        {false, 100, 60, VkDown, "S1", 100, 180},  {false, 100, 300, VkDown, "S2", 100, 300},
        {true, 100, 300, VkDown, "S0", 100, 60},   {true, 100, 60, VkUp, "S2", 100, 300},
        {false, 100, 60, VkUp, "S0", 100, 60},     {false, 100, 420, VkDown, "S0", 100, 60},
        {true, 100, 420, VkUp, "out", 100, 420},   {false, 180, 60, VkDown, "S1", 180, 180},
        {true, 180, 60, VkUp, "S2", 180, 300},     {false, 180, 180, VkRight, "S1", 180, 180},
        {false, 180, 180, VkLeft, "S1", 180, 180}, {false, 360, 60, VkDown, "S0", 120, 60},
        {false, 360, 60, VkUp, "S2", 120, 300},    {false, 360, 60, VkRight, nullptr, 360, 60},
    };
    std::vector<std::string> selected;
    for (const Case& c : cases) {
        menu = [&] {
            selected.clear();
            GameUI::begin_sizer(GameUI::orientHorizontal, 0, 0, GameUI::sizerPlain);
            GameUI::begin_sizer(GameUI::orientVertical, 0.5f, 0, GameUI::sizerPlain);
            GameUI::begin_psel_group(c.wrap);
            for (const char* name : {"S0", "S1", "S2"}) {
                GameUI::set_next_id(name);
                if (GameUI::begin_sizer(GameUI::orientHorizontal, 0.5f, 0.25f, GameUI::sizerSelectable))
                    selected.push_back(name);
                GameUI::label("in", 0, 0.25f, 0);
                button((std::string("b") + name).c_str(), 0.25f, 0);
                GameUI::end_sizer();
            }
            GameUI::end_psel_group();
            GameUI::set_next_id("out");
            if (GameUI::begin_sizer(GameUI::orientVertical, 0.5f, 0.25f, GameUI::sizerSelectable))
                selected.push_back("out");
            GameUI::end_sizer();
            GameUI::end_sizer();
            GameUI::begin_sizer(GameUI::orientHorizontal, 0.5f, 0, GameUI::sizerPlain);
            GameUI::begin_sel_group(false);
            button("Back", 0.5f, 0.25f);
            GameUI::end_sel_group();
            GameUI::end_sizer();
            GameUI::end_sizer();
        };
        reset_at(c.from_x, c.from_y);
        frame();
        devices.keyboard->press(c.vk);
        frame();
        frame(); // sees the key with the starting row selected
        const std::string name = std::to_string(c.from_x) + "," + std::to_string(c.from_y) + (c.wrap ? " wrap" : "") +
                                 " key " + std::to_string(c.vk) + " to " + (c.to ? c.to : "none");
        EXPECT_EQ(GameUI::previous_frame()->psel_id, c.to ? id_of(c.to) : 0u) << name;
        EXPECT_EQ(GuiInput::instance().state().x, c.x) << name;
        EXPECT_EQ(GuiInput::instance().state().y, c.y) << name;
        frame();
        EXPECT_EQ(selected, c.to ? Texts{c.to} : Texts{}) << name;
        devices.keyboard->release(c.vk);
    }
}

TEST_F(GameUITest, AFocusRequestActsOnTheFirstFrameOfAPageOnly) {
    menu = [this] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        button("A", 0.5f, 0.25f);
        GameUI::focus_first();
        button("B", 0.5f, 0.25f);
        button("C", 0.5f, 0.25f);
        GameUI::end_sizer();
    };
    for (int page = 0; page < 2; ++page) {
        reset_at(600, 470);
        frame();
        EXPECT_EQ(GameUI::previous_frame()->focus_request_id, id_of("B"));
        EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B"));
        ASSERT_EQ(devices.mouse->placed.size(), 1u);
        EXPECT_EQ(devices.mouse->placed[0].x, 120.0f);
        EXPECT_EQ(devices.mouse->placed[0].y, 180.0f);
        devices.mouse->move_to(120, 300);
        frame();
        frame();
        EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("C")) << "page " << page;
        EXPECT_EQ(devices.mouse->placed.size(), 1u);
    }
}

TEST_F(GameUITest, TheFocusReturnsToTheLastFocusedItemWhenThePointerHides) {
    menu = [this] { three_buttons(GameUI::orientVertical, true, false); };
    reset_at(120, 180);
    frame();
    devices.mouse->move_to(600, 470);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B")) << "kept off every item";
    EXPECT_EQ(GameUI::last_focus_id(), id_of("B"));
    frame(2.0f); // the capture at its end finds the countdown run out
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B"));
    ASSERT_EQ(devices.mouse->placed.size(), 1u);
    EXPECT_EQ(devices.mouse->placed[0].y, 180.0f);
    RecordingDrawer drawer;
    GameUI::draw(drawer);
    EXPECT_EQ(drawer.lines.size(), 3u) << "no pointer while hidden";
    // Off every item, a direction key moves on from the kept focus.
    devices.mouse->move_to(600, 470);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("B"));
    devices.keyboard->press(VkDown);
    frame();
    frame();
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("C")) << "restored to B, then moved on by the key";
    devices.keyboard->release(VkDown);
}

// ---- frames and queries ----

TEST_F(GameUITest, ResetForgetsTheFramesAndThePressButNotTheLastFocus) {
    menu = [this] { three_buttons(GameUI::orientVertical, false, false); };
    reset_at(120, 60);
    run({{nullptr, {}}, {[this] { devices.keyboard->press(VkReturn); }, {}}, {nullptr, {}}});
    EXPECT_EQ(GameUI::pressed_id(), id_of("A"));
    GameUI::reset();
    EXPECT_EQ(GameUI::previous_frame(), nullptr);
    EXPECT_NE(GameUI::current_frame(), nullptr);
    EXPECT_EQ(GameUI::pressed_id(), 0u);
    EXPECT_EQ(GameUI::last_focus_id(), id_of("A"));
    EXPECT_FALSE(GameUI::key_pressed(VkReturn));
    RecordingDrawer drawer;
    GameUI::draw(drawer);
    EXPECT_TRUE(drawer.lines.empty());
    // Enter is still held: nothing is pressed again, and nothing activates.
    run({{nullptr, {}}, {nullptr, {}}});
    devices.keyboard->release(VkReturn);
    run({{nullptr, {}}, {nullptr, {}}});
}

TEST_F(GameUITest, KeyAndPadPressesLastOneFrameAndCodesOutOfRangeAreNeverPressed) {
    menu = [this] { three_buttons(GameUI::orientVertical, false, false); };
    reset_at(600, 470);
    devices.keyboard->press(65);
    EXPECT_FALSE(GameUI::key_pressed(65)) << "no previous frame";
    frame(); // the next frame sees the key down, this one had it up
    EXPECT_TRUE(GameUI::key_pressed(65));
    frame();
    EXPECT_FALSE(GameUI::key_pressed(65));
    GuiInput::enable_stick_navigation(true);
    devices.pad->set_sticks(0, -1.0f, 0, 0);
    frame();
    EXPECT_TRUE(GameUI::pad_button_pressed(8));
    frame();
    EXPECT_FALSE(GameUI::pad_button_pressed(8));
    for (i32 code : {-1, 256, 100000})
        EXPECT_FALSE(GameUI::key_pressed(code)) << code;
    for (i32 code : {-1, 32, 255})
        EXPECT_FALSE(GameUI::pad_button_pressed(code)) << code;
    devices.keyboard->release(65);
    EXPECT_EQ(GameUI::to_pixels(0.3f), 144);
    i32 w = 0, h = 0;
    GameUI::size_to_pixels(0.5f, -0.25f, w, h);
    EXPECT_EQ(w, 240);
    EXPECT_EQ(h, -120);
    EXPECT_FLOAT_EQ(GameUI::aspect_ratio(), 4.0f / 3.0f);
    EXPECT_EQ(GameUI::unit_scale(), 1.0f);
}

// ---- drawing ----

TEST_F(GameUITest, DrawHandsTheVisibleItemsToTheDrawerInCreationOrderAndThePointerLast) {
    menu = [] {
        GameUI::begin_sizer(GameUI::orientVertical, 0, 0, GameUI::sizerPlain);
        GameUI::set_next_style(7);
        GameUI::begin_sizer(GameUI::orientVertical, 0.5f, 0.5f, GameUI::sizerPanel);
        GameUI::label("Title", 2, 0, 0.125f);
        GameUI::button("Go", 0, 0.125f);
        GameUI::bar(0.25f, 0, 0.125f);
        GameUI::spacer(0, 0);
        GameUI::end_sizer();
        GameUI::begin_sizer(GameUI::orientHorizontal, 0.5f, 0.25f, GameUI::sizerPlain);
        GameUI::set_next_style(3);
        GameUI::button("Back", 0.25f, 0);
        GameUI::end_sizer();
        GameUI::end_sizer();
    };
    reset_at(100, 90);
    const Texts arrived = {
        "sizer 0 0 240 240 s7 a0 l0 f0",
        "label 0 0 240 60 s0 a2 l0 f0 Title",
        "button 60 0 240 120 s0 a0 l0 f1 Go focused",
        "bar 120 0 240 180 s0 a0 l0 f0 0.250000",
        "spacer 180 0 240 240 s0 a0 l0 f0",
        "button 240 0 120 360 s3 a0 l0 f0 Back",
        "pointer 100 90",
    };
    // The focus arrived in the first frame; the second frame's record last held no focus either (the records
    // alternate), so the bit shows in both; from the third frame on it is clear.
    for (int n = 0; n < 3; ++n) {
        frame();
        RecordingDrawer drawer;
        GameUI::draw(drawer);
        Texts expected = arrived;
        if (n == 2)
            expected[2] = "button 60 0 240 120 s0 a0 l0 f0 Go focused";
        EXPECT_EQ(drawer.lines, expected) << "frame " << n;
    }
}

// ---- the real keyboard ----

TEST_F(GameUITest, KeyMessagesThroughThePlatformKeyboardNavigateAndActivate) {
    KeyboardWin32 keyboard;
    ASSERT_TRUE(keyboard.initialize(0));
    GuiInput::instance().attach(&keyboard, devices.mouse.get(), nullptr, nullptr);
    auto key = [](int vk, bool down) {
        MessageHook::dispatch(down ? WM_KEYDOWN : WM_KEYUP, WPARAM(vk), LPARAM(down ? 1u : 0xC0000001u));
    };
    menu = [this] { three_buttons(GameUI::orientVertical, true, true); };
    reset_at(120, 300); // on C
    run({{nullptr, {}},
         {[&] { key(VkDown, true); }, {}},
         {[&] { key(VkDown, false); }, {}}, // sees Down: wraps to A
         {[&] { key(VkReturn, true); }, {}},
         {nullptr, {}}, // sees Enter on A
         {[&] { key(VkReturn, false); }, {"A"}}});
    EXPECT_EQ(GameUI::previous_frame()->focus_id, id_of("A"));
    keyboard.uninitialize();
    GuiInput::instance().attach(nullptr, nullptr, nullptr, nullptr);
}

// ---- the module ----

TEST(GameUIModule, InitialisingTheModuleStartsTheCollectorOnTheInputSystemsDevices) {
    test::LogSession log;
    GameUI* module = GameUI::Instance();
    EXPECT_STREQ(module->name(), "GameUI");
    GuiInput::enable_stick_navigation(true);
    ASSERT_TRUE(module->initialize(nullptr));
    // The input system has no devices here: the pointer waits at the centre and always shows.
    EXPECT_EQ(GuiInput::instance().pointer().x, 320.0f);
    EXPECT_EQ(GuiInput::instance().pointer().y, 240.0f);
    GuiInputState s;
    GuiInput::capture(10.0f, &s);
    EXPECT_TRUE(s.flags & GuiInputState::flagPointerVisible);
    EXPECT_TRUE(module->uninitialize());
    GuiInput::enable_stick_navigation(false);
}

} // namespace
