// The debug dashboard over the input system on the DirectInput stand-in's scripted pad: the key schemes, page
// navigation and activation, the limits, its place among the keyboard's listeners, the gamepad buttons, removing
// and clearing while active; and its columns as the vertices DbgDraw wrote into the null backend's buffers, worked
// out by hand from the column rules in the tables below.
#include "Engine/DebugDraw/dbg_Dashboard.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Driver/input/input_GamepadDX7.h"
#include "Driver/input/input_System.h"
#include "Platform/dinput/DInputTestSupport.h"

#include "DbgDrawTestSupport.h"
#include "TestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dashboard_test {

using Events = std::vector<std::string>;

constexpr int Esc = 27, Back = 8, Tab = 9, Enter = 13, Kp2 = 98, Kp5 = 101, Kp8 = 104, KpPlus = 107, F1 = 112;

// Records the notifications as "command <label>", "toggle <label> <0|1>", "choice <label> <value>".
class Recorder : public DbgDashboard::Handler {
public:
    explicit Recorder(DbgDashboard& dashboard) : _dashboard(dashboard) {}
    void on__debug_command(u32 id, u32 hash) override { add(id, "command " + label(hash)); }
    void on__debug_toggle(u32 id, u32 hash, bool value) override {
        add(id, "toggle " + label(hash) + (value ? " 1" : " 0"));
    }
    void on__debug_choice(u32 id, u32 hash) override {
        add(id, "choice " + label(hash) + " " + std::to_string(_dashboard.entry(hash)->value));
    }
    Events take() {
        Events out;
        out.swap(events);
        return out;
    }
    Events events;

private:
    std::string label(u32 hash) { return _dashboard.entry(hash)->label.text(); }
    void add(u32 id, const std::string& e) { events.push_back(id == _dashboard.id() ? e : "wrong id " + e); }
    DbgDashboard& _dashboard;
};

// A keyboard or gamepad listener that notes what reaches it and may run something on a key press.
class Watcher : public KeyboardListener, public GamepadListener {
public:
    void on__keyboard_key_pressed(int vk) override {
        events.push_back("press " + std::to_string(vk));
        if (on_press)
            on_press();
    }
    void on__keyboard_key_released(int vk) override { events.push_back("release " + std::to_string(vk)); }
    void on__gamepad_button_pressed(int button, int) override {
        events.push_back("pad down " + std::to_string(button));
    }
    void on__gamepad_button_released(int button, int) override { events.push_back("pad " + std::to_string(button)); }
    Events take() {
        Events out;
        out.swap(events);
        return out;
    }
    Events events;
    std::function<void()> on_press;
};

// The input system with one scripted pad (the D-pad on the hat, Cross, Circle and Square on buttons 2, 1 and 3), a
// dashboard with a handler, and helpers that send key events through the keyboard's listeners and hold modifiers
// as the platform reports them.
class DashboardInput : public test::DInputFixture {
protected:
    void SetUp() override {
        DInputFixture::SetUp();
        Core::Instance()->set_window(window, 0);
        Core::Instance()->set_window(window, 1);
        dinput::script::Pad pad;
        pad.axes = dinput::axis_bit(dinput::axisX) | dinput::axis_bit(dinput::axisY);
        pad.hats = 1;
        pad.buttons = 12;
        dinput::script::attach(pad);
        DataTree tree;
        tree.create_root();
        const i32 node = tree.add_node(0, "InputSystem");
        const i32 map = tree.add_node(u32(node), "gamepad_button_map");
        const std::pair<const char*, int> entries[] = {
            {"vb_PS_Up", 100}, {"vb_PS_Down", 102}, {"vb_PS_Cross", 2}, {"vb_PS_Circle", 1}, {"vb_PS_Square", 3}};
        for (const auto& [vb, id] : entries) {
            const i32 child = tree.add_node(u32(map), "button");
            tree.add_attribute(u32(child), "vb")->set_string(&tree, vb);
            tree.add_attribute(u32(child), "id")->set_number(f32(id));
        }
        ASSERT_TRUE(input()->initialize(tree.node(u32(node))));
        ASSERT_NE(input()->keyboard(), nullptr);
        ASSERT_NE(input()->gamepad(0), nullptr);
        dash.set_handler(&handler);
    }
    void TearDown() override {
        dash.set_active(false);
        for (SDL_Scancode s : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT})
            hold(s, false);
        input()->uninitialize();
        GamepadDX7::clear_button_map();
        Core::Instance()->set_window(nullptr, 0);
        Core::Instance()->set_window(nullptr, 1);
        DInputFixture::TearDown();
    }

    static InputSystem* input() { return InputSystem::Instance(); }
    static ListenerList<KeyboardListener>& keys() { return input()->keyboard()->listeners(); }

    static void press(int vk) { keys().dispatch(&KeyboardListener::on__keyboard_key_pressed, vk); }
    static void release(int vk) { keys().dispatch(&KeyboardListener::on__keyboard_key_released, vk); }
    static void tap(int vk) {
        press(vk);
        release(vk);
    }
    static void pad_press(Gamepad::VirtualButton vb) {
        Gamepad* pad = input()->gamepad(0);
        pad->listeners().dispatch(&GamepadListener::on__gamepad_button_pressed, pad->button_of(vb), 0);
    }
    static void pad_release(Gamepad::VirtualButton vb) {
        Gamepad* pad = input()->gamepad(0);
        pad->listeners().dispatch(&GamepadListener::on__gamepad_button_released, pad->button_of(vb), 0);
    }
    // A modifier key down or up as the platform reports it (its key message goes to the plain test window).
    void hold(SDL_Scancode scancode, bool down) {
        push_key(scancode, down);
        ASSERT_EQ(input()->keyboard()->device_key_down(scancode == SDL_SCANCODE_LSHIFT  ? 16
                                                       : scancode == SDL_SCANCODE_LCTRL ? 17
                                                                                        : 18),
                  down);
    }
    void with_shift(int vk) {
        hold(SDL_SCANCODE_LSHIFT, true);
        release(vk);
        hold(SDL_SCANCODE_LSHIFT, false);
    }

    // The menu of the navigation cases. "<root>": Run (ctrl+R), Sub..., a separator, God mode (G), Weather
    // (sun, rain, snow; keypad 2 as its shortcut), Nothing (a choice without items), Empty... (a page without
    // entries), Dup (a toggle). "Sub", added first: Dup (a command), Spawn.
    void fill() {
        dash.add_group_command("Sub", "Dup")->set_text("Dup");
        dash.add_group_command("Sub", "Spawn")->set_text("Spawn");
        DbgDashboard::Entry* run = dash.add_command("Run")->set_text("Run");
        run->shortcut_key = 'R';
        run->ctrl = true;
        dash.add_page_link("Sub")->set_text("Sub");
        dash.add_separator(DbgDashboard::RootGroup);
        dash.add_toggle(DbgDashboard::RootGroup, "God mode")->set_text("God mode")->shortcut_key = 'G';
        DbgDashboard::Entry* weather = dash.add_choice(DbgDashboard::RootGroup, "Weather");
        weather->add_item("sun")->add_item("rain")->add_item("snow")->shortcut_key = Kp2;
        dash.add_choice(DbgDashboard::RootGroup, "Nothing");
        dash.add_page_link("Empty");
        dash.add_toggle(DbgDashboard::RootGroup, "Dup");
    }
    // Moves the selection of the shown page to the entry with the label (keypad 8 and 5 of scheme 1).
    void select(const char* label) {
        for (u32 i = 0; i < 40 && dash.selected_hash() != StringUtil::hash(label); ++i)
            release(Kp5);
        ASSERT_EQ(dash.selected_hash(), StringUtil::hash(label)) << label;
    }
    std::string selected() const {
        DbgDashboard& d = const_cast<DbgDashboard&>(dash);
        return d.selected_hash() == 0 ? "" : d.entry(d.selected_hash())->label.text();
    }
    std::string pages() {
        std::string out;
        for (u32 i = 0; i < dash.page_count(); ++i) {
            const char* names[] = {"<root>", "Sub", "Empty"};
            std::string name = "?";
            for (const char* n : names)
                if (StringUtil::hash(n) == dash.page(i))
                    name = n;
            out += (i ? " " : "") + name;
        }
        return out;
    }

    test::LogSession log;
    DbgDashboard dash;
    Recorder handler{dash};
};

TEST_F(DashboardInput, TabCyclesTheThreeKeySchemesAndOnlyTheCurrentKeysWork) {
    struct Row {
        int scheme;
        i32 keys[DbgDashboard::KeyRoleCount];
        int down, up, activate; // keys of this scheme
        int old_down;           // the down key of the scheme before, which must do nothing now
    };
    const Row rows[] = {
        {1, {27, 8, 100, 104, 104, 101, 98, 13, 107, 102}, Kp5, Kp8, KpPlus, 83},
        {2, {27, 8, 37, 38, 38, 40, 40, 13, 39, 13}, 40, 38, 39, Kp5},
        {3, {27, 8, 65, 87, 87, 83, 83, 13, 68, 13}, 83, 87, 68, 40},
        {1, {27, 8, 100, 104, 104, 101, 98, 13, 107, 102}, Kp5, Kp8, KpPlus, 83},
    };
    dash.add_command("a");
    dash.add_command("b");
    dash.add_command("c");
    dash.set_active(true);
    for (const Row& row : rows) {
        const std::string at = "scheme " + std::to_string(row.scheme);
        if (&row != rows)
            release(Tab);
        for (u32 k = 0; k < DbgDashboard::KeyRoleCount; ++k)
            EXPECT_EQ(dash.key(DbgDashboard::KeyRole(k)), row.keys[k]) << at << " key " << k;
        ASSERT_EQ(selected(), "a") << at;
        release(row.old_down);
        EXPECT_EQ(selected(), "a") << at << ": the old scheme's key";
        release(row.down);
        EXPECT_EQ(selected(), "b") << at;
        release(row.up);
        EXPECT_EQ(selected(), "a") << at;
        release(row.activate);
        EXPECT_EQ(handler.take(), Events{"command a"}) << at;
    }
    // A number outside 1 to 3 keeps the keys.
    dash.set_key_scheme(7);
    EXPECT_EQ(dash.key(DbgDashboard::keyDown1), Kp5);
    dash.set_key_scheme(3);
    EXPECT_EQ(dash.key(DbgDashboard::keyDown1), 83);
}

TEST_F(DashboardInput, NavigationAndActivation) {
    fill();
    struct Row {
        const char* name;
        std::function<void()> act;
        bool active;
        const char* pages;
        const char* selected;
        Events events;
    };
    const Row rows[] = {
        {"activating opens <root> at its first entry", [] {}, true, "<root>", "Run", {}},
        {"Escape on the root closes", [&] { release(Esc); }, false, "", "Run", {}},
        {"activating again reopens <root>", [&] { dash.set_active(true); }, true, "<root>", "Run", {}},
        {"a command", [&] { release(Enter); }, true, "<root>", "Run", {"command Run"}},
        {"up from the first entry goes to the last", [&] { release(Kp8); }, true, "<root>", "Dup", {}},
        {"down from the last goes to the first", [&] { release(Kp5); }, true, "<root>", "Run", {}},
        {"a link opens its page at its first entry",
         [&] {
             select("Sub");
             release(Enter);
             release(Kp5);
         },
         true,
         "<root> Sub",
         "Spawn",
         {}},
        {"Escape in a sub-page restores the parent's selection", [&] { release(Esc); }, true, "<root>", "Sub", {}},
        {"keypad + and 6 activate, Backspace and keypad 4 go back",
         [&] {
             release(KpPlus);
             release(Back);
             release(102);
             release(100);
         },
         true,
         "<root>",
         "Sub",
         {}},
        {"a link to a group without entries opens and closes again",
         [&] {
             select("Empty");
             release(Enter);
         },
         true,
         "<root>",
         "Empty",
         {}},
        {"a toggle",
         [&] {
             select("God mode");
             release(Enter);
         },
         true,
         "<root>",
         "God mode",
         {"toggle God mode 1"}},
        {"a toggle back", [&] { release(Enter); }, true, "<root>", "God mode", {"toggle God mode 0"}},
        {"a choice steps forward and wraps",
         [&] {
             select("Weather");
             release(Enter);
             release(Enter);
             release(Enter);
         },
         true,
         "<root>",
         "Weather",
         {"choice Weather 1", "choice Weather 2", "choice Weather 0"}},
        {"a choice steps backward with shift, from item 0 to the last",
         [&] {
             with_shift(Enter);
             with_shift(Enter);
         },
         true,
         "<root>",
         "Weather",
         {"choice Weather 2", "choice Weather 1"}},
        {"a choice without items counts up and steps back below 0",
         [&] {
             select("Nothing");
             release(Enter);
             release(Enter);
             with_shift(Enter);
             with_shift(Enter);
             with_shift(Enter);
         },
         true,
         "<root>",
         "Nothing",
         {"choice Nothing 1", "choice Nothing 2", "choice Nothing 1", "choice Nothing 0", "choice Nothing -1"}},
        {"two entries with one label act on the first, a command on another page",
         [&] {
             select("Dup");
             release(Enter);
         },
         true,
         "<root>",
         "Dup",
         {"command Dup"}},
        {"a shortcut with ctrl is not triggered by the key alone", [&] { release('R'); }, true, "<root>", "Dup", {}},
        {"a shortcut with ctrl under ctrl",
         [&] {
             hold(SDL_SCANCODE_LCTRL, true);
             release('R');
             hold(SDL_SCANCODE_LCTRL, false);
         },
         true,
         "<root>",
         "Dup",
         {"command Run"}},
        {"a shortcut without modifiers is not triggered under shift",
         [&] { with_shift('G'); },
         true,
         "<root>",
         "Dup",
         {}},
        {"a shortcut without modifiers", [&] { release('G'); }, true, "<root>", "Dup", {"toggle God mode 1"}},
        {"one key moves the selection and triggers its shortcut",
         [&] { release(Kp2); },
         true,
         "<root>",
         "Run",
         {"choice Weather 2"}},
        {"a shortcut of another page does nothing", [&] { release('Z'); }, true, "<root>", "Run", {}},
    };
    dash.find_entry("Spawn")->shortcut_key = 'Z';
    dash.set_active(true);
    for (const Row& row : rows) {
        row.act();
        EXPECT_EQ(dash.is_active(), row.active) << row.name;
        EXPECT_EQ(pages(), row.pages) << row.name;
        EXPECT_EQ(selected(), row.selected) << row.name;
        EXPECT_EQ(handler.take(), row.events) << row.name;
    }
    EXPECT_EQ(dash.find_entry("Dup")->kind, DbgDashboard::kindCommand);
    EXPECT_EQ(dash.find_entry("Dup")->value, 0);
    EXPECT_STREQ(dash.find_entry("Weather")->choice_text(), "snow");
    EXPECT_EQ(dash.find_entry("God mode")->value, 1);
}

TEST_F(DashboardInput, SeventeenthPageAndThirtyThirdEntryAreRefused) {
    // "<root>" links to P1, each Pn to Pn+1, up to P16; a second dashboard holds 33 commands on its root.
    dash.add_page_link("P1");
    for (int i = 1; i <= 16; ++i)
        dash.add_group_page_link(("P" + std::to_string(i)).c_str(), ("P" + std::to_string(i + 1)).c_str());
    dash.add_command("x");
    test::AssertRecorder asserts;
    dash.set_active(true);
    for (int i = 0; i < 15; ++i)
        release(Enter);
    EXPECT_EQ(dash.page_count(), 16u);
    EXPECT_EQ(asserts.count(), 0u);
    release(Enter); // P16 would be the seventeenth
    EXPECT_TRUE(asserts.fired("_size < MaxSize"));
    EXPECT_EQ(dash.page_count(), 16u);
    EXPECT_EQ(dash.page(15), StringUtil::hash("P15"));
    EXPECT_EQ(dash.selected_hash(), StringUtil::hash("P16"));

    dash.set_active(false);
    DbgDashboard many;
    for (int i = 0; i < 33; ++i)
        many.add_command(("m" + std::to_string(i)).c_str());
    asserts.clear();
    many.set_active(true);
    EXPECT_TRUE(asserts.fired("_size < MaxSize"));
    EXPECT_EQ(many.visible_count(), 32u);
    release(Kp8);
    EXPECT_EQ(many.selected_hash(), StringUtil::hash("m31"));
    release(Kp5);
    EXPECT_EQ(many.selected_hash(), StringUtil::hash("m0"));
    many.set_active(false);
}

TEST_F(DashboardInput, AddingWhileActiveAssertsAndAddsAnyway) {
    dash.set_active(true);
    test::AssertRecorder asserts;
    DbgDashboard::Entry* e = dash.add_command("late");
    EXPECT_TRUE(asserts.fired("!_is_active"));
    EXPECT_EQ(dash.find_entry("late"), e);
    EXPECT_EQ(dash.find_entry("absent")->kind, DbgDashboard::kindNone);
    EXPECT_STREQ(dash.find_entry("absent")->group.text(), "dummy");
}

TEST_F(DashboardInput, KeyboardPriorityOutsideAndInsideAKeyEvent) {
    // "early" and "late" have the default priority 1000, "below" 99999 and "above" 100001; early is registered
    // first. At 100000 the dashboard lets "above" alone see the keys it uses, whether it was activated outside a
    // key event or from inside one.
    Watcher early, below, above, late;
    for (Watcher* w : {&early, &below, &above})
        keys().add(w);
    keys().set_priority(&below, 99999);
    keys().set_priority(&above, 100001);
    dash.add_command("a");
    dash.add_command("b");

    dash.set_active(true);
    keys().add(&late);
    tap(Kp5);
    EXPECT_EQ(above.take(), (Events{"press 101", "release 101"}));
    for (Watcher* w : {&early, &below, &late})
        EXPECT_EQ(w->take(), Events{});
    EXPECT_EQ(selected(), "b");
    tap(Esc);
    EXPECT_FALSE(dash.is_active());
    above.take();
    tap(Kp5);
    for (Watcher* w : {&early, &below, &above, &late})
        EXPECT_EQ(w->take(), (Events{"press 101", "release 101"}));

    // Opened by early's key handler: the dashboard joins ahead of early when the event ends.
    early.on_press = [&] {
        if (!dash.is_active())
            dash.set_active(true);
    };
    press('Q');
    EXPECT_TRUE(dash.is_active());
    for (Watcher* w : {&early, &below, &above, &late})
        w->take();
    EXPECT_EQ(selected(), "a");
    tap(Kp5);
    EXPECT_EQ(above.take(), (Events{"press 101", "release 101"}));
    for (Watcher* w : {&early, &below, &late})
        EXPECT_EQ(w->take(), Events{});
    EXPECT_EQ(selected(), "b");
    // A key it has no use for: the press is still taken, the release goes on (so the owner's key can close it).
    tap(F1);
    EXPECT_EQ(above.take(), (Events{"press 112", "release 112"}));
    for (Watcher* w : {&early, &below, &late})
        EXPECT_EQ(w->take(), Events{"release 112"});
    EXPECT_TRUE(dash.is_active());
    tap(Esc);
    EXPECT_FALSE(dash.is_active());
    for (Watcher* w : {&early, &below, &above, &late})
        keys().remove(w);
}

TEST_F(DashboardInput, GamepadCircleUpDownCross) {
    Watcher after;
    dash.add_command("a");
    dash.add_page_link("Sub");
    dash.add_group_command("Sub", "s");
    dash.set_active(true);
    input()->gamepad(0)->listeners().add(&after);
    struct Row {
        const char* name;
        Gamepad::VirtualButton button;
        bool active;
        const char* pages;
        const char* selected;
        Events events;
    };
    const Row rows[] = {
        {"Down", Gamepad::vb_PS_Down, true, "<root>", "Sub", {}},
        {"Cross opens the link", Gamepad::vb_PS_Cross, true, "<root> Sub", "s", {}},
        {"Cross runs the command", Gamepad::vb_PS_Cross, true, "<root> Sub", "s", {"command s"}},
        {"Circle goes back", Gamepad::vb_PS_Circle, true, "<root>", "Sub", {}},
        {"Up", Gamepad::vb_PS_Up, true, "<root>", "a", {}},
        {"Up wraps", Gamepad::vb_PS_Up, true, "<root>", "Sub", {}},
        {"Square does nothing", Gamepad::vb_PS_Square, true, "<root>", "Sub", {}},
        {"Circle on the root closes", Gamepad::vb_PS_Circle, false, "", "Sub", {}},
    };
    for (const Row& row : rows) {
        pad_press(row.button);
        pad_release(row.button);
        EXPECT_EQ(dash.is_active(), row.active) << row.name;
        EXPECT_EQ(pages(), row.pages) << row.name;
        EXPECT_EQ(selected(), row.selected) << row.name;
        EXPECT_EQ(handler.take(), row.events) << row.name;
        // The dashboard takes its own buttons; the others go on to the listeners after it.
        const std::string b = std::to_string(input()->gamepad(0)->button_of(row.button));
        EXPECT_EQ(after.take(), row.button == Gamepad::vb_PS_Square ? (Events{"pad down " + b, "pad " + b}) : Events{})
            << row.name;
    }
    // Closed, it takes nothing.
    pad_press(Gamepad::vb_PS_Cross);
    const std::string cross = std::to_string(input()->gamepad(0)->button_of(Gamepad::vb_PS_Cross));
    EXPECT_EQ(after.take(), Events{"pad down " + cross});
    EXPECT_EQ(input()->gamepad(0)->listeners().count(), 1u);
    input()->gamepad(0)->listeners().remove(&after);
}

TEST_F(DashboardInput, RemovingTheShownPageAndClearingWhileActive) {
    dash.add_command("a");
    dash.add_command("b");
    dash.add_group_command("other", "o");
    dash.set_active(true);
    dash.remove_group(DbgDashboard::RootGroup);
    EXPECT_EQ(dash.entry_count(), 1u);
    // The old rows are still walked; activating a removed entry does nothing.
    release(Kp5);
    EXPECT_EQ(dash.selected_hash(), StringUtil::hash("b"));
    release(Enter);
    EXPECT_EQ(handler.take(), Events{});
    EXPECT_EQ(dash.page_count(), 1u);

    dash.clear();
    EXPECT_EQ(dash.entry_count(), 0u);
    EXPECT_EQ(dash.page_count(), 0u);
    EXPECT_EQ(dash.visible_count(), 0u);
    EXPECT_EQ(dash.selected_hash(), 0u);
    EXPECT_EQ(dash.selected_index(), 1);
    for (int vk : {Kp5, Kp8, Enter, KpPlus, int('R'), Tab}) {
        release(vk);
        EXPECT_TRUE(dash.is_active()) << vk;
        EXPECT_EQ(dash.page_count(), 0u) << vk;
    }
    EXPECT_EQ(dash.selected_hash(), 0u);
    EXPECT_EQ(dash.key(DbgDashboard::keyDown1), 40) << "Tab still switches the scheme";
    release(Esc);
    EXPECT_FALSE(dash.is_active());
}

TEST(DashboardEntry, SettersItemsAndChoiceText) {
    DbgDashboard dash;
    DbgDashboard::Entry* e = dash.add_choice("g", "c");
    const std::string long_text(80, 'x');
    EXPECT_EQ(e->set_text(long_text.c_str()), e);
    EXPECT_EQ(std::string(e->text()), std::string(59, 'x'));
    e->set_text(nullptr);
    EXPECT_EQ(std::string(e->text()), std::string(59, 'x'));
    EXPECT_STREQ(e->choice_text(), "");
    e->add_item(nullptr)->add_item("")->add_item(long_text.c_str());
    ASSERT_EQ(e->items.count(), 3u);
    EXPECT_STREQ(e->items[0].text(), "");
    EXPECT_STREQ(e->items[1].text(), "");
    EXPECT_EQ(e->items[2].length(), 59u);
    e->value = 3;
    test::AssertRecorder asserts;
    EXPECT_STREQ(e->choice_text(), "");
    EXPECT_TRUE(asserts.fired("i < _used"));
    e->set_toggle(true);
    EXPECT_EQ(e->value, 3) << "not a toggle";
    DbgDashboard::Entry* t = dash.add_toggle("g", "t");
    EXPECT_STREQ(t->choice_text(), "no");
    EXPECT_EQ(t->set_toggle(true)->value, 1);
    EXPECT_STREQ(t->choice_text(), "yes");
    EXPECT_EQ(t->set_toggle(false)->value, 0);
    EXPECT_EQ(t->value_ptr(), &t->user);
    // Dashboards are numbered in construction order.
    DbgDashboard next;
    EXPECT_EQ(next.id(), dash.id() + 1);
    EXPECT_GE(dash.id(), 2u);
}

} // namespace dashboard_test
