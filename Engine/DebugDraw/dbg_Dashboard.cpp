#include "Engine/DebugDraw/dbg_Dashboard.h"

#include "Core/base/Debug.h"
#include "Core/str/StringUtil.h"
#include "Driver/input/input_System.h"
#include "Engine/DebugDraw/dbg_Draw.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int KeyTab = 9;
constexpr int KeyShift = 16;
constexpr int KeyCtrl = 17;
constexpr int KeyAlt = 18;

// The navigation keys of schemes 1 to 3, in KeyRole order.
constexpr i32 SchemeKeys[3][DbgDashboard::KeyRoleCount] = {
    {27, 8, 100, 104, 104, 101, 98, 13, 107, 102}, // numeric keypad
    {27, 8, 37, 38, 38, 40, 40, 13, 39, 13},       // arrow keys
    {27, 8, 65, 87, 87, 83, 83, 13, 68, 13},       // letters
};

enum Colour : u32 {
    colourColumn,
    colourCurrentColumn,
    colourRow,
    colourSelectedRow,
    colourDivider,
    colourOutline,
    colourShortcut,
    colourText,
    colourValue,
    ColourCount
};
constexpr f32 Colours[ColourCount][4] = {
    {0.0f, 0.0f, 0.0f, 0.5f}, {0.1f, 0.1f, 0.2f, 0.5f},  {0.3f, 0.3f, 0.3f, 0.5f},
    {0.5f, 0.4f, 0.1f, 0.5f}, {0.1f, 0.1f, 0.1f, 0.5f},  {0.7f, 0.5f, 0.0f, 0.7f},
    {1.0f, 0.7f, 0.0f, 1.0f}, {0.9f, 0.9f, 0.85f, 1.0f}, {0.6f, 0.6f, 0.45f, 1.0f},
};

u32 argb(Colour c) {
    const f32* rgba = Colours[c];
    auto byte = [](f32 v) { return u32(v * 255.0f); };
    return byte(rgba[3]) << 24 | byte(rgba[0]) << 16 | byte(rgba[1]) << 8 | byte(rgba[2]);
}

constexpr i32 CellWidth = 7;

// The names shortcut texts give keys: digits, letters, F1 to F9 and the space bar; null for the others.
const char* key_name(int vk) {
    static const char* table[128] = {};
    static char storage[128][3] = {};
    static bool filled = false;
    if (!filled) {
        for (int k = 0; k < 128; ++k) {
            char* name = storage[k];
            if ((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z'))
                name[0] = char(k);
            else if (k >= 112 && k <= 120)
                name[0] = 'F', name[1] = char('1' + k - 112);
            else
                continue;
            table[k] = name;
        }
        table[32] = "Space";
        filled = true;
    }
    return vk >= 0 && vk < 128 ? table[vk] : nullptr;
}

// The modifiers and key name of the entry's shortcut, at most 27 characters.
void shortcut_text(const DbgDashboard::Entry& e, FixedString<32>& out) {
    char text[64];
    const char* name = key_name(e.shortcut_key);
    StringUtil::format(text, sizeof(text), "%s%s%s%s", e.ctrl ? "ctrl+" : "", e.alt ? "alt+" : "",
                       e.shift ? "shift+" : "", name ? name : "");
    out.assign(text);
}

// The scratch records of the shortcut texts, one per entry, reused from frame to frame.
Array<FixedString<32>>& shortcut_scratch() {
    static Array<FixedString<32>> scratch;
    return scratch;
}

// The current item of the entry, "" when its value does not name one.
const char* current_item(const DbgDashboard::Entry& e) {
    return e.value >= 0 && u32(e.value) < e.items.count() ? e.items.data()[e.value].text() : "";
}

bool modifier_down(Keyboard* keyboard, int vk) {
    return keyboard && keyboard->device_key_down(vk);
}

u32 s_dashboards = 1;

} // namespace

DbgDashboard::Handler::~Handler() = default;

DbgDashboard::Entry* DbgDashboard::Entry::set_text(const char* text) {
    shown.assign(text);
    return this;
}

DbgDashboard::Entry* DbgDashboard::Entry::add_item(const char* text) {
    items.push_back(FixedString<64>(text));
    return this;
}

DbgDashboard::Entry* DbgDashboard::Entry::set_toggle(bool on) {
    if (kind == kindToggle)
        value = on ? 1 : 0;
    return this;
}

const char* DbgDashboard::Entry::choice_text() const {
    if (items.empty())
        return "";
    return items.at(u32(value)).text();
}

DbgDashboard::DbgDashboard() : _id(++s_dashboards) {
    _dummy.group = "dummy";
    _dummy.label = "";
    set_key_scheme(1);
}

DbgDashboard::~DbgDashboard() = default;

DbgDashboard::Entry* DbgDashboard::add(i32 kind, const char* group, const char* label) {
    ASSERT(!_is_active);
    Entry e;
    e.kind = kind;
    e.group = group;
    e.label = label;
    const u32 at = _entries.push_back(static_cast<Entry&&>(e));
    return at == Array<Entry>::npos ? &_dummy : &_entries[at];
}

DbgDashboard::Entry* DbgDashboard::add_command(const char* label) {
    return add(kindCommand, RootGroup, label);
}
DbgDashboard::Entry* DbgDashboard::add_group_command(const char* group, const char* label) {
    return add(kindCommand, group, label);
}
DbgDashboard::Entry* DbgDashboard::add_toggle(const char* group, const char* label) {
    return add(kindToggle, group, label)->add_item("no")->add_item("yes");
}
DbgDashboard::Entry* DbgDashboard::add_choice(const char* group, const char* label) {
    return add(kindChoice, group, label);
}
DbgDashboard::Entry* DbgDashboard::add_page_link(const char* label) {
    return add(kindPageLink, RootGroup, label);
}
DbgDashboard::Entry* DbgDashboard::add_group_page_link(const char* group, const char* label) {
    return add(kindPageLink, group, label);
}
DbgDashboard::Entry* DbgDashboard::add_separator(const char* group) {
    return add(kindSeparator, group, "");
}

void DbgDashboard::remove_group(const char* group) {
    const u32 g = StringUtil::hash(group ? group : "");
    for (u32 i = _entries.count(); i-- > 0;)
        if (_entries[i].group.hash() == g)
            _entries.erase(_entries.data() + i);
}

void DbgDashboard::clear() {
    _entries.clear();
    _pages.clear();
    _saved.clear();
    _visible.clear();
    _selected_hash = 0;
}

DbgDashboard::Entry* DbgDashboard::find_entry(const char* label) {
    return entry(StringUtil::hash(label ? label : ""));
}

DbgDashboard::Entry* DbgDashboard::entry(u32 label_hash) {
    for (Entry& e : _entries)
        if (e.label.hash() == label_hash)
            return &e;
    return &_dummy;
}

void DbgDashboard::set_key_scheme(i32 scheme) {
    if (scheme < 1 || scheme > 3)
        return;
    std::memcpy(_keys, SchemeKeys[scheme - 1], sizeof(_keys));
}

void DbgDashboard::set_active(bool on) {
    if (on == _is_active)
        return;
    InputSystem* input = InputSystem::Instance();
    Keyboard* keyboard = input->keyboard();
    Gamepad* pad = input->gamepad(0);
    if (on) {
        // Ahead of every other listener, also when opened from inside an event (the addition and its
        // priority then take effect when that event ends).
        if (keyboard) {
            keyboard->listeners().add(this);
            keyboard->listeners().set_priority(this, ActivePriority);
        }
        if (pad) {
            pad->listeners().add(this);
            pad->listeners().set_priority(this, ActivePriority);
        }
        if (_pages.empty())
            open_page(StringUtil::hash(RootGroup));
    } else {
        if (keyboard)
            keyboard->listeners().remove(this);
        if (pad)
            pad->listeners().remove(this);
    }
    _is_active = on;
}

void DbgDashboard::select_first() {
    _selected_index = 0;
    _selected_hash = _visible.empty() ? 0 : _visible.data()[0];
}

void DbgDashboard::rebuild_visible() {
    _visible.clear();
    if (_pages.empty())
        return;
    const u32 g = _pages.data()[_pages.count() - 1];
    for (const Entry& e : _entries)
        if (e.group.hash() == g && e.kind != kindSeparator && !_visible.push_back(e.label.hash()))
            break;
}

void DbgDashboard::open_page(u32 group_hash) {
    if (!_pages.push_back(group_hash))
        return;
    if (!_saved.empty())
        _saved[_saved.count() - 1] = _selected_hash;
    _saved.push_back(0);
    rebuild_visible();
    select_first();
    if (_visible.empty())
        go_back();
}

void DbgDashboard::go_back() {
    if (!_pages.empty())
        _pages.set_count(_pages.count() - 1);
    if (!_saved.empty())
        _saved.set_count(_saved.count() - 1);
    _visible.clear();
    if (!_pages.empty()) {
        rebuild_visible();
        select_first();
    }
    if (_saved.empty())
        return;
    const u32 saved = _saved[_saved.count() - 1];
    for (u32 i = 0; i < _visible.count(); ++i) {
        if (_visible.data()[i] == saved) {
            _selected_index = i32(i);
            _selected_hash = saved;
            return;
        }
    }
}

void DbgDashboard::move_selection(i32 step) {
    const i32 n = i32(_visible.count());
    _selected_index += step;
    if (step < 0 && _selected_index < 0)
        _selected_index = n - 1;
    else if (step > 0 && _selected_index >= n)
        _selected_index = 0;
    _selected_hash = _selected_index >= 0 && _selected_index < n ? _visible.data()[_selected_index] : 0;
}

void DbgDashboard::activate(Entry& e) {
    // The handler may change the entries; the entry is not touched after it was told.
    const u32 hash = e.label.hash();
    switch (e.kind) {
    case kindPageLink:
        open_page(hash);
        break;
    case kindCommand:
        if (_handler)
            _handler->on__debug_command(_id, hash);
        break;
    case kindToggle:
        e.value = e.value == 0 ? 1 : 0;
        if (_handler)
            _handler->on__debug_toggle(_id, hash, e.value == 1);
        break;
    case kindChoice: {
        const i32 count = i32(e.items.count());
        if (modifier_down(InputSystem::Instance()->keyboard(), KeyShift))
            e.value = e.value == 0 ? count - 1 : e.value - 1;
        else
            e.value = e.value + 1 == count ? 0 : e.value + 1;
        if (_handler)
            _handler->on__debug_choice(_id, hash);
        break;
    }
    default:
        break;
    }
}

void DbgDashboard::activate_selected() {
    for (Entry& e : _entries) {
        if (e.label.hash() == _selected_hash) {
            activate(e);
            return;
        }
    }
}

bool DbgDashboard::is_key(int vk, KeyRole first, KeyRole last) const {
    for (u32 r = first; r <= last; ++r)
        if (_keys[r] == vk)
            return true;
    return false;
}

// Goes back one page; true when no page was open or none remains, after deactivating.
bool DbgDashboard::back_closes() {
    if (!_pages.empty())
        go_back();
    if (!_pages.empty())
        return false;
    set_active(false);
    return true;
}

bool DbgDashboard::uses_key(int vk, bool ctrl, bool alt, bool shift) const {
    if (vk == KeyTab || is_key(vk, keyBack1, keyActivate3))
        return true;
    if (_pages.empty())
        return false;
    const u32 g = _pages.data()[_pages.count() - 1];
    for (const Entry& e : _entries)
        if (e.group.hash() == g && e.shortcut_key == vk && e.ctrl == ctrl && e.alt == alt && e.shift == shift)
            return true;
    return false;
}

void DbgDashboard::on__keyboard_key_pressed(int) {
    if (Keyboard* keyboard = InputSystem::Instance()->keyboard())
        keyboard->listeners().stop();
}

void DbgDashboard::on__keyboard_key_released(int vk) {
    Keyboard* keyboard = InputSystem::Instance()->keyboard();
    const bool ctrl = modifier_down(keyboard, KeyCtrl);
    const bool alt = modifier_down(keyboard, KeyAlt);
    const bool shift = modifier_down(keyboard, KeyShift);
    // The release of a key the dashboard has no use for goes on (the owner's key that closes it).
    if (!uses_key(vk, ctrl, alt, shift))
        return;
    if (vk == KeyTab) {
        _scheme_index = (_scheme_index + 1) % 3;
        set_key_scheme(_schemes[_scheme_index]);
    }
    if (is_key(vk, keyBack1, keyBack3) && back_closes()) {
        if (keyboard)
            keyboard->listeners().stop();
        return;
    }
    if (is_key(vk, keyUp1, keyUp2))
        move_selection(-1);
    if (is_key(vk, keyDown1, keyDown2))
        move_selection(1);
    if (is_key(vk, keyActivate1, keyActivate3))
        activate_selected();
    if (!_pages.empty()) {
        const u32 g = _pages.data()[_pages.count() - 1];
        for (Entry& e : _entries) {
            if (e.group.hash() == g && e.shortcut_key == vk && e.ctrl == ctrl && e.alt == alt && e.shift == shift) {
                activate(e);
                break;
            }
        }
    }
    if (keyboard)
        keyboard->listeners().stop();
}

bool DbgDashboard::uses_button(Gamepad& pad, int button) {
    return button == pad.button_of(Gamepad::vb_PS_Circle) || button == pad.button_of(Gamepad::vb_PS_Up) ||
           button == pad.button_of(Gamepad::vb_PS_Down) || button == pad.button_of(Gamepad::vb_PS_Cross);
}

void DbgDashboard::on__gamepad_button_pressed(int button, int) {
    Gamepad* pad = InputSystem::Instance()->gamepad(0);
    if (pad && uses_button(*pad, button))
        pad->listeners().stop();
}

void DbgDashboard::on__gamepad_button_released(int button, int) {
    Gamepad* pad = InputSystem::Instance()->gamepad(0);
    if (!pad)
        return;
    if (uses_button(*pad, button))
        pad->listeners().stop();
    if (button == pad->button_of(Gamepad::vb_PS_Circle))
        back_closes();
    else if (button == pad->button_of(Gamepad::vb_PS_Up))
        move_selection(-1);
    else if (button == pad->button_of(Gamepad::vb_PS_Down))
        move_selection(1);
    else if (button == pad->button_of(Gamepad::vb_PS_Cross))
        activate_selected();
}

void DbgDashboard::draw() {
    if (!_is_active)
        return;
    DbgDraw::select_normal_font();
    Array<FixedString<32>>& shortcuts = shortcut_scratch();
    if (shortcuts.count() < _entries.count() && !shortcuts.resize(_entries.count()))
        return;
    for (u32 i = 0; i < _entries.count(); ++i)
        shortcut_text(_entries[i], shortcuts[i]);
    i32 x = _x, y = _y;
    for (u32 column = 0; column < _pages.count(); ++column)
        x = draw_page(column, x, y);
}

// Draws the column of open page `column` at (x, y); answers the next column's x and leaves its y in y.
i32 DbgDashboard::draw_page(u32 column, i32 x, i32& y) {
    const Array<FixedString<32>>& shortcuts = shortcut_scratch();
    const u32 g = _pages.data()[column];
    const bool last = column + 1 == _pages.count();
    i32 s = 0, t = 0, v = 0, height = 0;
    for (u32 i = 0; i < _entries.count(); ++i) {
        const Entry& e = _entries[i];
        if (e.group.hash() != g)
            continue;
        s = std::max(s, i32(shortcuts[i].length()));
        t = std::max(t, i32(std::strlen(e.text())) + (e.kind == kindPageLink ? 3 : 0));
        v = std::max(v, i32(std::strlen(current_item(e))));
        height += e.kind == kindSeparator ? 10 : 18;
    }
    const i32 width = (v + s + t) * CellWidth + (v > 0 ? 10 : 0) + 20;
    DbgDraw::fill_rect_2d(x - 6, y - 10, x + width + 6, y + height + 6,
                          argb(last ? colourCurrentColumn : colourColumn));
    const i32 xt = x + s * CellWidth + 11;
    const i32 xv = x + s * CellWidth + t * CellWidth + 21;
    i32 next_y = y;
    i32 row = y + 1;
    for (u32 i = 0; i < _entries.count(); ++i) {
        const Entry& e = _entries[i];
        if (e.group.hash() != g)
            continue;
        const bool selected = e.label.hash() == _selected_hash;
        if (e.kind != kindSeparator)
            DbgDraw::fill_rect_2d(x, row - 1, x + width, row + 15, argb(selected ? colourSelectedRow : colourRow));
        if (selected)
            DbgDraw::rect_2d(x - 1, row - 2, x + width, row + 15, argb(colourOutline));
        if (!last && e.label.hash() == _pages.data()[column + 1])
            next_y = row - 1;
        if (e.kind == kindSeparator) {
            row += 8;
            continue;
        }
        DbgDraw::text(x + 1, row, argb(colourShortcut), "%s", shortcuts[i].text());
        DbgDraw::line_2d(f32(xt - 5), f32(row), f32(xt - 5), f32(row + 15), argb(colourDivider));
        DbgDraw::text(xt, row, argb(colourText), "%s%s", e.text(), e.kind == kindPageLink ? "..." : "");
        if (v > 0) {
            DbgDraw::line_2d(f32(xv - 5), f32(row), f32(xv - 5), f32(row + 15), argb(colourDivider));
            DbgDraw::text(xv, row, argb(colourValue), "%s", current_item(e));
        }
        row += 18;
    }
    y = next_y;
    return x + width + 12;
}
