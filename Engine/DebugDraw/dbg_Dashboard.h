// DbgDashboard: an on-screen developer menu. Its owner (a stage) fills it with commands, on/off toggles,
// multiple-choice entries, separators and links to sub-pages; while active it takes the keyboard (and listens to
// the first gamepad), walks its pages with the navigation keys of the current key scheme or with per-entry
// shortcut keys, and reports every command, toggle and choice to its handler by the entry's label hash.
//
// Pages are named groups: every entry belongs to one group; the entries of "<root>" form the first page, and a page
// link opens the page whose group name equals the link's label. At most 16 pages are open at once (a stack, the
// last is shown) and a page shows at most 32 entries; more are refused with the assertion "_size < MaxSize".
//
// draw writes the open pages as columns, left to right, through DbgDraw's screen-space primitives in the normal
// font; the owner calls it once per drawn frame before DbgDraw's render. Entries are added while the dashboard is
// inactive (an addition while active asserts "!_is_active" and is made anyway); a pointer to an entry stays valid
// until the next entry is added or removed. Look-ups that find nothing answer a dummy entry (kind 0), never null.
//
// While active the dashboard listens with priority 100000, ahead of the game's listeners (also when it was opened
// from inside a key event: it then joins when that event ends). It takes every key press, and the releases of the
// keys it uses (its navigation keys, Tab and the shortcuts of the page shown); the release of any other key goes
// on, so the owner's own key can close it. Of the gamepad it takes the presses and releases of the buttons it
// uses (Circle, Up, Down, Cross). The owner deactivates it before destroying it. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/ct/CArray.h"
#include "Core/str/FixedString.h"
#include "Driver/input/input_Listeners.h"

class Gamepad;

class DbgDashboard : public KeyboardListener, public GamepadListener {
public:
    enum EntryKind : i32 {
        kindNone = 0,
        kindSeparator = 1,
        kindCommand = 2,
        kindToggle = 3,
        kindChoice = 4,
        kindPageLink = 5,
    };
    // The ten navigation keys, in the order of a key scheme.
    enum KeyRole : u32 {
        keyBack1 = 0,
        keyBack2,
        keyBack3,
        keyUp1,
        keyUp2,
        keyDown1,
        keyDown2,
        keyActivate1,
        keyActivate2,
        keyActivate3,
        KeyRoleCount
    };
    static constexpr u32 MaxPages = 16;
    static constexpr u32 MaxVisible = 32;
    // The keyboard and gamepad priority of an active dashboard.
    static constexpr i32 ActivePriority = 100000;
    static constexpr const char* RootGroup = "<root>";

    // Told of every activated command, toggle and choice; reads new values through DbgDashboard::entry.
    class Handler {
    public:
        virtual ~Handler();
        virtual void on__debug_command(u32 /*dashboard*/, u32 /*label_hash*/) {}
        virtual void on__debug_toggle(u32 /*dashboard*/, u32 /*label_hash*/, bool /*value*/) {}
        virtual void on__debug_choice(u32 /*dashboard*/, u32 /*label_hash*/) {}
    };

    struct Entry {
        Entry() = default; // not an aggregate: its item array has an explicit constructor

        i32 kind = kindNone;
        ShortName label;              // the identity: its hash is the hash of the whole label text
        ShortName group;              // the page the entry belongs to
        FixedString<16> user;         // the owner's; the dashboard never changes it
        FixedString<64> shown;        // what the menu shows, set with set_text
        Array<FixedString<64>> items; // a choice's items; "no" and "yes" for a toggle
        i32 value = 0;                // a toggle's state (0, 1) or a choice's item index
        i32 shortcut_key = 0;         // virtual-key code, 0 for none, with the exact modifiers below
        bool shift = false;
        bool ctrl = false;
        bool alt = false;

        // At most 59 characters of the text; null changes nothing.
        Entry* set_text(const char* text);
        // Appends an item of at most 59 characters; null or "" appends an empty item.
        Entry* add_item(const char* text);
        // A toggle's value becomes 1 when on, else 0; other kinds are unchanged.
        Entry* set_toggle(bool on);
        void* value_ptr() { return &user; }
        const char* text() const { return shown.text(); }
        // The current item, "" without items; a value not below the item count asserts "i < _used" and gives "".
        const char* choice_text() const;
    };

    DbgDashboard();
    ~DbgDashboard() override;
    DbgDashboard(const DbgDashboard&) = delete;
    DbgDashboard& operator=(const DbgDashboard&) = delete;

    void set_handler(Handler* handler) { _handler = handler; }
    // Numbered from 2 in construction order, process-wide; sent with every notification.
    u32 id() const { return _id; }

    Entry* add_command(const char* label);
    Entry* add_group_command(const char* group, const char* label);
    Entry* add_toggle(const char* group, const char* label);
    Entry* add_choice(const char* group, const char* label);
    Entry* add_page_link(const char* label);
    Entry* add_group_page_link(const char* group, const char* label);
    Entry* add_separator(const char* group);

    // Removes the group's entries; the shown page's list of rows for navigation is not rebuilt.
    void remove_group(const char* group);
    // Removes every entry and closes every page; the selected index stays.
    void clear();

    Entry* find_entry(const char* label);
    Entry* entry(u32 label_hash);

    // 1 numeric keypad, 2 arrow keys, 3 letters; other numbers leave the keys as they are. Tab steps through them.
    void set_key_scheme(i32 scheme);
    // On: listens to the keyboard and gamepad 0 and opens "<root>" when no page is open. Off: stops listening;
    // the open pages and the selection are kept for the next activation.
    void set_active(bool on);
    bool is_active() const { return _is_active; }

    void draw();

    void on__keyboard_key_pressed(int vk) override;
    void on__keyboard_key_released(int vk) override;
    void on__gamepad_button_pressed(int button, int pad) override;
    void on__gamepad_button_released(int button, int pad) override;

    // What the tests look at.
    i32 key(KeyRole role) const { return role < KeyRoleCount ? _keys[role] : 0; }
    u32 page_count() const { return _pages.count(); }
    // The group hash of open page i (0 first), 0 past the end.
    u32 page(u32 i) const { return i < _pages.count() ? _pages.data()[i] : 0; }
    u32 visible_count() const { return _visible.count(); }
    i32 selected_index() const { return _selected_index; }
    u32 selected_hash() const { return _selected_hash; }
    u32 entry_count() const { return _entries.count(); }
    // Entry i in the order of addition; the dummy entry past the end.
    const Entry& entry_at(u32 i) const { return i < _entries.count() ? _entries.data()[i] : _dummy; }

private:
    Entry* add(i32 kind, const char* group, const char* label);
    void open_page(u32 group_hash);
    void go_back();
    void rebuild_visible();
    void select_first();
    void move_selection(i32 step);
    void activate(Entry& e);
    void activate_selected();
    bool back_closes();
    bool is_key(int vk, KeyRole first, KeyRole last) const;
    // Whether the key (with these modifiers) is one the dashboard acts on while the page shown is open.
    bool uses_key(int vk, bool ctrl, bool alt, bool shift) const;
    static bool uses_button(Gamepad& pad, int button);
    i32 draw_page(u32 column, i32 x, i32& y);

    Handler* _handler = nullptr;
    u32 _id = 0;
    bool _is_active = false;
    i32 _x = 10;
    i32 _y = 10;
    i32 _keys[KeyRoleCount] = {};
    i32 _schemes[3] = {1, 2, 3};
    i32 _scheme_index = 0;
    Array<Entry> _entries;
    Entry _dummy;
    CArray<u32, MaxPages> _pages;
    CArray<u32, MaxPages> _saved;
    CArray<u32, MaxVisible> _visible;
    i32 _selected_index = -1;
    u32 _selected_hash = 0;
};
