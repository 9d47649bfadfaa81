// Sections: the shared state and helpers; frame records; adding items; layout operations; layout; the pointer
// hit test and warps; end_frame; queries; draw.
#include "Engine/Render2D/GameUI.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

const char* const Channel = "GameUI";
constexpr int VkReturn = 13;
constexpr int VkLeft = 0x25;
constexpr int VkUp = 0x26;
constexpr int VkRight = 0x27;
constexpr int VkDown = 0x28;
constexpr u32 PadCross = 0;
constexpr u32 PadLeft = 6;
constexpr u32 PadRight = 7;
constexpr u32 PadUp = 8;
constexpr u32 PadDown = 9;

struct State {
    GameUI::Frame frames[2];
    i32 current = -1;
    i32 previous = -1;
    u32 last_focus_id = 0;
    u32 pressed_id = 0;
    GameUI::Rect pressed_rect = {0, 0, 0, 0};
    u32 activated_style = 0;
    bool activation_pending = false;
    // Core's frame count when a menu frame last ended or began afresh; a frame begun later than the next one of
    // Core's follows frames without a menu.
    u32 menu_frame = 0;
};

State& state() {
    static State s;
    return s;
}

GameUI::Frame* current() {
    State& s = state();
    return s.current >= 0 ? &s.frames[s.current] : nullptr;
}

GameUI::Frame* previous() {
    State& s = state();
    return s.previous >= 0 ? &s.frames[s.previous] : nullptr;
}

// The frame the layout operations write to; null, with an error, before the first begin_frame.
GameUI::Frame* building(const char* operation) {
    GameUI::Frame* f = current();
    if (!f)
        Log::error(Channel, "%s outside a frame, ignored\n", operation);
    return f;
}

f32 display_height() {
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    return f32(height);
}

i32 pixels(f32 v, f32 h) {
    return GuiInput::truncate(v * h);
}

// a + b, held inside the i32 range for items placed absurdly far away.
i32 sum(i32 a, i32 b) {
    const i64 v = i64(a) + i64(b);
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : i32(v);
}

GameUI::Rect rect_of(const GameUI::Item& item, f32 h) {
    GameUI::Rect r;
    r.left = pixels(item.x, h);
    r.top = pixels(item.y, h);
    r.right = sum(r.left, pixels(item.w, h));
    r.bottom = sum(r.top, pixels(item.h, h));
    return r;
}

bool contains(const GameUI::Rect& r, i32 x, i32 y) {
    return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

// The first item with the id; null when none.
const GameUI::Item* find_item(const GameUI::Frame& f, u32 id, i32* index = nullptr) {
    for (u32 i = 0; i < f.items.count(); ++i) {
        if (f.items.data()[i].id == id) {
            if (index)
                *index = i32(i);
            return &f.items.data()[i];
        }
    }
    return nullptr;
}

bool pressed(const u8* now, const u8* before, u32 i) {
    return now[i] && !before[i];
}

} // namespace

GameUI::Drawer::~Drawer() = default;
GameUI::Listener::~Listener() = default;

GameUI* GameUI::Instance() {
    static GameUI module;
    return &module;
}

bool GameUI::attach_input() {
    GuiInput::initialize();
    return true;
}

bool GameUI::do_initialize(DataTree::Node* /*config*/) {
    return attach_input();
}

// ---- frame records ----

namespace {

void clear_frame(GameUI::Frame& f, u32 prev_focus_id) {
    f.items.clear();
    f.sizers.clear(); // releases every sizer's child list
    f.cur_sizer_i.clear();
    f.strings.clear();
    f.sel_group_open = f.sel_group_wrap = f.psel_group_open = f.psel_group_wrap = false;
    f.sel_count = f.psel_count = -1;
    f.focus_first_pending = false;
    f.focus_i = GameUI::InvalidIndex;
    f.prev_focus_id = prev_focus_id;
    f.focus_id = f.focus_request_id = f.psel_id = f.next_id = f.next_style = 0;
}

} // namespace

void GameUI::begin_frame() {
    State& s = state();
    if (s.current >= 0) {
        // The current record's snapshot is the one the last frame took; after frames without a menu it is stale,
        // and a press made since would seem to begin in this frame.
        if (Core::Instance()->frame_count() - s.menu_frame <= 1)
            return;
        reset();
    }
    s.menu_frame = Core::Instance()->frame_count();
    s.current = 0;
    Frame& f = s.frames[0];
    clear_frame(f, f.focus_id);
    GuiInput::capture(0.0f, &f.input);
}

void GameUI::reset() {
    State& s = state();
    for (Frame& f : s.frames) {
        clear_frame(f, 0);
        f.input = GuiInput::instance().state();
    }
    s.current = 0;
    s.previous = -1;
    s.pressed_id = 0;
}

// ---- adding items ----

namespace {

GameUI::Item new_item(i32 kind, u32 id, f32 w, f32 h) {
    GameUI::Item item;
    std::memset(&item, 0, sizeof(item));
    item.kind = kind;
    item.id = id;
    item.group_i = -1;
    item.w = w;
    item.h = h;
    item.orientation = GameUI::orientVertical;
    item.sizer_i = GameUI::InvalidIndex;
    if (w > 1e-6f)
        item.flags |= GameUI::itemWidthSet;
    if (h > 1e-6f)
        item.flags |= GameUI::itemHeightSet;
    return item;
}

// Completes the item from the frame's pendings, open sizer and groups and appends it; its index.
u32 add_item(GameUI::Frame& f, GameUI::Item& item) {
    item.parent_i = i32(f.sizers.count()) - 1;
    if (f.items.count()) {
        bool found = false;
        for (u32 i = f.items.count(); i-- > 0;) {
            if (f.items.data()[i].kind == GameUI::itemSizer) {
                item.parent_i = i32(i);
                found = true;
                break;
            }
        }
        if (!found)
            ASSERT_TEXT(item.parent_i != GameUI::InvalidIndex, "item.parent_i != InvalidIndex");
    }
    if (f.next_id)
        item.id = f.next_id;
    if (f.next_style)
        item.style = f.next_style;
    f.next_id = f.next_style = 0;
    const u32 index = f.items.count();
    if (f.sizers.count() && f.cur_sizer_i.count() && *f.cur_sizer_i.last() < f.sizers.count()) {
        GameUI::Sizer& open = f.sizers.data()[*f.cur_sizer_i.last()];
        item.orientation = open.orientation;
        open.children.push_back(index);
    }
    if (f.focus_first_pending) {
        f.focus_request_id = item.id;
        f.focus_first_pending = false;
    }
    if (item.kind == GameUI::itemSizer && f.psel_group_open)
        item.group_i = f.psel_count++;
    else if ((item.flags & GameUI::itemInteractive) && f.sel_group_open)
        item.group_i = f.sel_count++;
    f.items.push_back(item);
    return index;
}

u32 text_id(const char* text) {
    return StringUtil::hash(text ? text : "");
}

} // namespace

// ---- layout operations ----

bool GameUI::begin_sizer(i32 orientation, f32 w, f32 h, i32 mode) {
    Frame* f = building("begin_sizer");
    if (!f)
        return false;
    Item item = new_item(itemSizer, 0, w, h);
    const u32 index = add_item(*f, item);
    Item& added = f->items[index];
    const Frame* prev = previous();
    if (prev) {
        const Item* same = find_item(*prev, added.id);
        if (same)
            ASSERT_TEXT(same->sizer_i != InvalidIndex, "si->sizer_i != InvalidIndex");
    }
    Sizer sizer;
    sizer.item_id = added.id;
    sizer.orientation = orientation;
    sizer.mode_flags = (mode != sizerPlain ? sizerDecorated : 0u) |
                       (mode == sizerSelectable ? sizerSelectableFlag : 0u) | (mode == sizerClip ? sizerClipping : 0u);
    added.sizer_i = i32(f->sizers.count());
    const u32 id = added.id;
    f->sizers.push_back(static_cast<Sizer&&>(sizer));
    f->cur_sizer_i.push_back(u32(f->items[index].sizer_i));
    if (mode != sizerSelectable || !prev)
        return false;
    const Item* before = find_item(*prev, id);
    if (!before || !contains(rect_of(*before, display_height()), prev->input.x, prev->input.y))
        return false;
    f->psel_id = id;
    return true;
}

void GameUI::end_sizer() {
    Frame* f = building("end_sizer");
    if (!f || !ASSERT_TEXT(f->cur_sizer_i.count(), "frame->cur_sizer_i.count()"))
        return;
    f->cur_sizer_i.pop_back();
}

void GameUI::spacer(f32 w, f32 h) {
    Frame* f = building("spacer");
    if (!f)
        return;
    Item item = new_item(itemSpacer, 0, w, h);
    add_item(*f, item);
}

bool GameUI::button(const char* text, f32 w, f32 h) {
    Frame* f = building("button");
    if (!f)
        return false;
    Item item = new_item(itemButton, text_id(text), w, h);
    item.flags |= itemInteractive;
    item.text = f->strings.add(text);
    const u32 index = add_item(*f, item);
    State& s = state();
    const Frame* prev = previous();
    const Item& added = f->items[index];
    if (!prev || s.pressed_id != added.id || !find_item(*prev, added.id))
        return false;
    const GuiInputState& now = f->input;
    const GuiInputState& before = prev->input;
    const bool by_pointer = !now.button[0] && contains(s.pressed_rect, now.x, now.y);
    const bool by_confirm =
        (before.key[VkReturn] && !now.key[VkReturn]) || (before.pad[PadCross] && !now.pad[PadCross]);
    if (!by_pointer && !by_confirm)
        return false;
    s.pressed_id = 0;
    s.activated_style = added.style;
    s.activation_pending = true;
    return true;
}

void GameUI::label(const char* text, i32 align, f32 w, f32 h) {
    Frame* f = building("label");
    if (!f)
        return;
    Item item = new_item(itemLabel, text_id(text), w, h);
    item.text = f->strings.add(text);
    item.align = align;
    add_item(*f, item);
}

void GameUI::bar(f32 value, f32 w, f32 h) {
    Frame* f = building("bar");
    if (!f)
        return;
    if (value <= -0.001f)
        value = 0.0f;
    else if (value - 1.0f >= 0.001f)
        value = 1.0f;
    Item item = new_item(itemBar, 0, w, h);
    item.value = value;
    item.bar_mode = 1;
    add_item(*f, item);
}

void GameUI::set_next_id(const char* name) {
    if (Frame* f = building("set_next_id"))
        f->next_id = text_id(name);
}

void GameUI::set_next_style(u32 style) {
    if (Frame* f = building("set_next_style"))
        f->next_style = style;
}

namespace {

// The selection group and the secondary one open and close alike.
struct Group {
    bool GameUI::Frame::*open;
    bool GameUI::Frame::*wrap;
    i32 GameUI::Frame::*count;
    const char* closed_check; // the assertion texts
    const char* open_check;
};
const Group SelGroup = {&GameUI::Frame::sel_group_open, &GameUI::Frame::sel_group_wrap, &GameUI::Frame::sel_count,
                        "!frame->sel_group_open", "frame->sel_group_open"};
const Group PselGroup = {&GameUI::Frame::psel_group_open, &GameUI::Frame::psel_group_wrap, &GameUI::Frame::psel_count,
                         "!frame->psel_group_open", "frame->psel_group_open"};

void begin_group(const Group& g, bool wrap, const char* operation) {
    GameUI::Frame* f = building(operation);
    if (!f || !ASSERT_TEXT(!(f->*g.open), g.closed_check))
        return;
    f->*g.count = 0;
    f->*g.open = true;
    f->*g.wrap = wrap;
}

void end_group(const Group& g, const char* operation) {
    GameUI::Frame* f = building(operation);
    if (f && ASSERT_TEXT(f->*g.open, g.open_check))
        f->*g.open = false;
}

} // namespace

void GameUI::begin_sel_group(bool wrap) {
    begin_group(SelGroup, wrap, "begin_sel_group");
}

void GameUI::end_sel_group() {
    end_group(SelGroup, "end_sel_group");
}

void GameUI::begin_psel_group(bool wrap) {
    begin_group(PselGroup, wrap, "begin_psel_group");
}

void GameUI::end_psel_group() {
    end_group(PselGroup, "end_psel_group");
}

void GameUI::focus_first() {
    if (Frame* f = building("focus_first"))
        f->focus_first_pending = true;
}

// ---- layout ----

namespace {

// Places the children of the sizer whose item is at parent_index, decides their visibility and lays out the
// child sizers, depth first. Every item is the child of at most one sizer, so each sizer is visited once.
void lay_out(GameUI::Frame& f, u32 sizer_index, u32 parent_index, f32 h) {
    if (sizer_index >= f.sizers.count() || parent_index >= f.items.count())
        return;
    const GameUI::Sizer& sizer = f.sizers.data()[sizer_index];
    const GameUI::Item parent = f.items.data()[parent_index];
    GameUI::Item* items = f.items.data();
    const u32* children = sizer.children.data();
    const u32 count = sizer.children.count();
    const bool horizontal = sizer.orientation == GameUI::orientHorizontal;
    if (horizontal || sizer.orientation == GameUI::orientVertical) {
        const u8 along_set = horizontal ? GameUI::itemWidthSet : GameUI::itemHeightSet;
        const u8 across_set = horizontal ? GameUI::itemHeightSet : GameUI::itemWidthSet;
        f32 fixed = 0.0f;
        u32 free = 0;
        for (u32 c = 0; c < count; ++c) {
            const GameUI::Item& child = items[children[c]];
            if (child.flags & along_set)
                fixed += horizontal ? child.w : child.h;
            else
                ++free;
        }
        const f32 share = free ? ((horizontal ? parent.w : parent.h) - fixed) / f32(free) : 0.0f;
        f32 at = horizontal ? parent.x : parent.y;
        for (u32 c = 0; c < count; ++c) {
            GameUI::Item& child = items[children[c]];
            f32& along = horizontal ? child.w : child.h;
            f32& across = horizontal ? child.h : child.w;
            if (!(child.flags & along_set))
                along = share;
            if (!(child.flags & across_set))
                across = horizontal ? parent.h : parent.w;
            child.x = horizontal ? at : parent.x;
            child.y = horizontal ? parent.y : at;
            at += along;
            child.flags |= GameUI::itemXPlaced | GameUI::itemYPlaced | GameUI::itemWidthSet | GameUI::itemHeightSet;
        }
    }
    const GameUI::Rect box = rect_of(parent, h);
    const bool clipping = (sizer.mode_flags & GameUI::sizerClipping) != 0;
    for (u32 c = 0; c < count; ++c) {
        GameUI::Item& child = items[children[c]];
        bool visible = true;
        if (clipping) {
            const GameUI::Rect r = rect_of(child, h);
            const bool inside = contains(box, r.left, r.top) && contains(box, r.right, r.top) &&
                                contains(box, r.left, r.bottom) && contains(box, r.right, r.bottom);
            const bool overlaps = r.left < box.right && r.top < box.bottom && r.right > box.left && r.bottom > box.top;
            visible = inside || overlaps;
        }
        child.flags = u8(visible ? (child.flags | GameUI::itemVisible) : (child.flags & ~GameUI::itemVisible));
    }
    for (u32 c = 0; c < count; ++c) {
        const u32 child = children[c];
        const i32 si = items[child].sizer_i;
        if (items[child].kind == GameUI::itemSizer && si > i32(sizer_index))
            lay_out(f, u32(si), child, h);
    }
}

void lay_out_frame(GameUI::Frame& f, f32 aspect, f32 h) {
    for (u32 i = 0; i < f.items.count(); ++i) {
        GameUI::Item& root = f.items[i];
        if (root.sizer_i != 0)
            continue;
        root.x = root.y = 0.0f;
        root.w = aspect;
        root.h = 1.0f;
        root.flags |= GameUI::itemXPlaced | GameUI::itemYPlaced | GameUI::itemWidthSet | GameUI::itemHeightSet;
        lay_out(f, 0, i, h);
        return;
    }
}

// ---- the pointer hit test and warps ----

void hit_test(GameUI::Frame& f, const GameUI::Frame* prev, f32 h) {
    State& s = state();
    const GuiInputState& in = f.input;
    for (u32 i = 0; i < f.items.count(); ++i) {
        const GameUI::Item& item = f.items.data()[i];
        if (!(item.flags & GameUI::itemInteractive))
            continue;
        const GameUI::Rect r = rect_of(item, h);
        if (!contains(r, in.x, in.y))
            continue;
        f.focus_i = i32(i);
        f.focus_id = item.id;
        s.last_focus_id = item.id;
        if (prev) {
            const GuiInputState& before = prev->input;
            if (pressed(in.button, before.button, 0) || pressed(in.key, before.key, VkReturn) ||
                pressed(in.pad, before.pad, PadCross)) {
                s.pressed_id = item.id;
                s.pressed_rect = r;
            }
        }
        return;
    }
    // Over no item the focus stays where it was, so that the menu still shows what Enter takes; only the keys
    // and the pad press it (a click in the empty space is no click on it).
    if (!prev || !prev->focus_id)
        return;
    i32 index = -1;
    const GameUI::Item* kept = find_item(f, prev->focus_id, &index);
    if (!kept || !(kept->flags & GameUI::itemInteractive))
        return;
    f.focus_i = index;
    f.focus_id = kept->id;
    const GuiInputState& before = prev->input;
    if (pressed(in.key, before.key, VkReturn) || pressed(in.pad, before.pad, PadCross)) {
        s.pressed_id = kept->id;
        s.pressed_rect = rect_of(*kept, h);
    }
}

void warp_to(GameUI::Frame& f, const GameUI::Item& item, f32 h) {
    f.input.x = pixels(item.x + item.w / 2.0f, h);
    f.input.y = pixels(item.y + item.h / 2.0f, h);
    GuiInput::warp(&f.input);
}

// ---- end_frame ----

struct Direction {
    bool next = false;
    bool previous = false;
};

// The keys' direction along an item's orientation: Down and Up in a vertical sizer, Right and Left in a
// horizontal one, none in any other.
Direction direction_along(const GameUI::Item& nav, const GameUI::Frame& f, const GameUI::Frame& prev) {
    Direction d;
    const GuiInputState& now = f.input;
    const GuiInputState& before = prev.input;
    if (nav.orientation == GameUI::orientVertical) {
        d.next = pressed(now.key, before.key, VkDown) || pressed(now.pad, before.pad, PadDown);
        d.previous = pressed(now.key, before.key, VkUp) || pressed(now.pad, before.pad, PadUp);
    } else if (nav.orientation == GameUI::orientHorizontal) {
        d.next = pressed(now.key, before.key, VkRight) || pressed(now.pad, before.pad, PadRight);
        d.previous = pressed(now.key, before.key, VkLeft) || pressed(now.pad, before.pad, PadLeft);
    }
    return d;
}

// The direction of the focus: along the last focused item, or the selected sizer when that item is gone.
Direction direction_of(const GameUI::Frame& f, const GameUI::Frame& prev) {
    State& s = state();
    const GameUI::Item* nav = s.last_focus_id ? find_item(f, s.last_focus_id) : nullptr;
    if (!nav && f.psel_id)
        nav = find_item(f, f.psel_id);
    return nav ? direction_along(*nav, f, prev) : Direction();
}

// The group place a step reaches: next before previous, wrapping when asked; -1 when nothing moves.
i32 step_in_group(i32 at, i32 count, bool wrap, const Direction& d) {
    if (d.next) {
        const i32 t = at + 1;
        return wrap && t == count ? 0 : t;
    }
    if (d.previous)
        return wrap && at == 0 ? count - 1 : at - 1;
    return -1;
}

void restore_focus(GameUI::Frame& f, const GameUI::Frame* prev, const Direction& d, f32 h) {
    State& s = state();
    const bool hidden = prev && (prev->input.flags & GuiInputState::flagPointerVisible) &&
                        !(f.input.flags & GuiInputState::flagPointerVisible);
    const bool lost = f.focus_id == 0 && (d.next || d.previous);
    if (!s.last_focus_id || !(hidden || lost))
        return;
    i32 index = -1;
    const GameUI::Item* item = find_item(f, s.last_focus_id, &index);
    if (!item)
        return;
    warp_to(f, *item, h);
    f.focus_id = item->id;
    f.focus_i = index;
    hit_test(f, prev, h);
}

void navigate_selection(GameUI::Frame& f, const GameUI::Frame& prev, const Direction& d, f32 h) {
    const GameUI::Item* focused = f.focus_id ? find_item(f, f.focus_id) : nullptr;
    if (!focused || focused->group_i == -1)
        return;
    const i32 target = step_in_group(focused->group_i, f.sel_count, f.sel_group_wrap, d);
    if (target < 0)
        return;
    // Only the group's buttons: the sizers of the secondary group count their places apart.
    for (const GameUI::Item& item : f.items) {
        if (item.group_i == target && item.kind != GameUI::itemSizer) {
            warp_to(f, item, h);
            hit_test(f, &prev, h);
            return;
        }
    }
}

// The secondary group's members are rows stacked along their own orientation: its keys step from the selected
// row, and with none selected the next key selects the first member and the previous key the last, so the rows are
// reached from a button outside them. The pointer moves across the rows only (x is kept while it lies within the
// target) and the selection shows in the frame of the key.
void navigate_secondary(GameUI::Frame& f, const GameUI::Frame& prev, f32 h) {
    const GameUI::Item* first = nullptr;
    const GameUI::Item* last = nullptr;
    for (const GameUI::Item& item : f.items) {
        if (item.kind == GameUI::itemSizer && item.group_i >= 0) {
            if (!first)
                first = &item;
            last = &item;
        }
    }
    if (!first)
        return;
    const GameUI::Item* selected = f.psel_id ? find_item(f, f.psel_id) : nullptr;
    const Direction d = direction_along(selected ? *selected : *first, f, prev);
    i32 target = -1;
    if (selected)
        target = step_in_group(selected->group_i, f.psel_count, f.psel_group_wrap, d);
    else if (d.next)
        target = first->group_i;
    else if (d.previous)
        target = last->group_i;
    if (target < 0)
        return;
    for (const GameUI::Item& item : f.items) {
        if (item.kind == GameUI::itemSizer && item.group_i == target) {
            const GameUI::Rect r = rect_of(item, h);
            if (f.input.x < r.left || f.input.x > r.right)
                f.input.x = pixels(item.x + item.w / 2.0f, h);
            f.input.y = pixels(item.y + item.h / 2.0f, h);
            GuiInput::warp(&f.input);
            f.psel_id = item.id;
            hit_test(f, &prev, h);
            return;
        }
    }
}

void notify(const GameUI::Frame& f, const GameUI::Frame* prev, GameUI::Listener& listener) {
    State& s = state();
    if (prev) {
        if (f.focus_id != prev->focus_id && f.focus_id && prev->focus_id) {
            if (const GameUI::Item* item = find_item(f, f.focus_id))
                listener.on__focus_changed(item->style);
        }
        if (f.psel_id != prev->psel_id && f.psel_id && prev->psel_id) {
            if (const GameUI::Item* item = find_item(f, f.psel_id))
                listener.on__focus_changed(item->style);
        }
    }
    if (s.activation_pending) {
        listener.on__activated(s.activated_style);
        s.activation_pending = false;
    }
}

} // namespace

void GameUI::end_frame(f32 dt, Listener* listener) {
    Frame* f = building("end_frame");
    if (!f)
        return;
    State& s = state();
    Frame* prev = previous();
    const f32 h = display_height();
    if (f->sizers.count())
        lay_out_frame(*f, aspect_ratio(), h);
    // A request is taken when the menu first asks for it, and again when a new screen asks for another item.
    if (f->focus_request_id && (!prev || prev->focus_request_id != f->focus_request_id)) {
        i32 index = -1;
        if (const Item* item = find_item(*f, f->focus_request_id, &index)) {
            warp_to(*f, *item, h);
            f->focus_id = item->id;
            f->focus_i = index;
        }
    }
    hit_test(*f, prev, h);
    const Direction d = prev ? direction_of(*f, *prev) : Direction();
    restore_focus(*f, prev, d, h);
    if (prev) {
        navigate_selection(*f, *prev, d, h);
        navigate_secondary(*f, *prev, h);
    }
    if (listener)
        notify(*f, prev, *listener);
    s.menu_frame = Core::Instance()->frame_count();
    s.previous = s.current;
    s.current = 1 - s.current;
    Frame& next = s.frames[s.current];
    clear_frame(next, next.focus_id);
    GuiInput::capture(dt, &next.input);
}

// ---- queries ----

bool GameUI::key_pressed(i32 key) {
    const Frame* f = current();
    const Frame* prev = previous();
    return key >= 0 && key < 256 && f && prev && pressed(f->input.key, prev->input.key, u32(key));
}

bool GameUI::pad_button_pressed(i32 button) {
    const Frame* f = current();
    const Frame* prev = previous();
    return button >= 0 && button < 32 && f && prev && pressed(f->input.pad, prev->input.pad, u32(button));
}

Vector2 GameUI::cursor_pos() {
    const Frame* f = current();
    if (!f)
        return Vector2(0.0f, 0.0f);
    const f32 h = display_height();
    return Vector2(f32(f->input.x) / h, f32(f->input.y) / h);
}

f32 GameUI::aspect_ratio() {
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    return height ? f32(width) / f32(height) : 1.0f;
}

i32 GameUI::to_pixels(f32 v) {
    return pixels(v, display_height());
}

void GameUI::size_to_pixels(f32 w, f32 h, i32& out_w, i32& out_h) {
    const f32 height = display_height();
    out_w = pixels(w, height);
    out_h = pixels(h, height);
}

const GameUI::Frame* GameUI::current_frame() {
    return current();
}

const GameUI::Frame* GameUI::previous_frame() {
    return previous();
}

bool GameUI::pointer_released() {
    const Frame* now = current();
    const Frame* before = previous();
    return now && before && before->input.button[0] && !now->input.button[0];
}

u32 GameUI::pressed_id() {
    return state().pressed_id;
}

GameUI::Rect GameUI::pressed_rect() {
    return state().pressed_rect;
}

u32 GameUI::last_focus_id() {
    return state().last_focus_id;
}

GameUI::Rect GameUI::item_rect(const Item& item) {
    return rect_of(item, display_height());
}

// ---- draw ----

void GameUI::draw(Drawer& drawer) {
    const Frame* f = previous();
    if (!f)
        return;
    const f32 h = display_height();
    for (u32 i = 0; i < f->items.count(); ++i) {
        const Item& item = f->items.data()[i];
        if (!(item.flags & itemVisible))
            continue;
        const Rect r = rect_of(item, h);
        DrawItem d;
        d.top = r.top;
        d.left = r.left;
        d.right = r.right;
        d.bottom = r.bottom;
        d.level = item.level;
        d.style = item.style;
        d.align = item.align;
        d.flags = 0;
        if (item.kind == itemButton && f->focus_i == i32(i) && item.id != f->prev_focus_id)
            d.flags |= DrawItem::flagFocusArrived;
        switch (item.kind) {
        case itemSpacer:
            drawer.draw_spacer(d);
            break;
        case itemSizer:
            if (item.sizer_i >= 0 && u32(item.sizer_i) < f->sizers.count() &&
                (f->sizers.data()[item.sizer_i].mode_flags & sizerDecorated))
                drawer.draw_sizer(d, f->psel_id != 0 && f->psel_id == item.id);
            break;
        case itemButton:
            drawer.draw_button(d, item.text, f->focus_id == item.id);
            break;
        case itemLabel:
            drawer.draw_label(d, item.text);
            break;
        case itemBar:
            if (item.bar_mode == 1)
                drawer.draw_bar(d, item.value);
            else if (item.bar_mode == 2)
                drawer.draw_bar2(d, item.value, item.value2);
            break;
        case itemValue:
            drawer.draw_value(d, item.extra);
            break;
        default:
            break;
        }
    }
    if (f->input.flags & GuiInputState::flagPointerVisible)
        drawer.draw_pointer(f->input.x, f->input.y);
}
