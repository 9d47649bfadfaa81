// GameUI: the engine's immediate-mode menus. Stages describe their menus anew in every update: between
// begin_frame and end_frame they call the layout operations (sizers, spacers, buttons, labels, bars) in the
// order of the visible structure, and button answers at once whether that button was activated. Identity
// across frames comes from item ids, the hashes of texts or of names given to set_next_id.
//
// end_frame lays the frame out, gives the focus to the interactive item under the pointer (over none, the item
// that had it keeps it, so a menu always shows what Enter takes), moves the focus
// by keyboard and gamepad by warping the pointer to the centre of the target item, and starts the next frame
// with a fresh input snapshot from the collector (GuiInput). draw hands the items of the last completed frame
// to a Drawer, which the game implements as its skin; GameUI itself draws nothing.
//
// Positions and sizes are fractions of the display height H (the client height of window 1): v is int(v x H)
// pixels. x grows to the right and y downward from the top-left corner; the display is aspect_ratio() wide and
// 1.0 high. All state is process-wide; the module object "GameUI" only starts the input collector when Core
// initialises it. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/str/StringPool.h"
#include "Engine/Render2D/_gui.h"

class GameUI : public Module {
public:
    static constexpr i32 InvalidIndex = -1;

    // Item kinds; 2 and 6 are reserved: no operation makes them.
    enum ItemKind : i32 {
        itemSpacer = 0,
        itemSizer = 1,
        itemReserved = 2,
        itemButton = 3,
        itemLabel = 4,
        itemBar = 5,
        itemValue = 6,
    };
    enum Orientation : i32 { orientHorizontal = 0, orientVertical = 1 };
    enum SizerMode : i32 { sizerPlain = 0, sizerPanel = 1, sizerSelectable = 2, sizerClip = 3 };
    enum ItemFlag : u8 {
        itemInteractive = 1,
        itemVisible = 2,
        itemXPlaced = 4,
        itemYPlaced = 8,
        itemWidthSet = 16,
        itemHeightSet = 32,
    };
    enum SizerFlag : u32 { sizerDecorated = 1, sizerSelectableFlag = 2, sizerClipping = 4 };

    struct Item {
        i32 kind;
        u32 id;
        u32 style;
        i32 group_i;  // place in its selection group, -1 outside one
        i32 parent_i; // the most recent sizer item when it was added, -1 for the first item
        f32 x, y, w, h;
        i32 align;
        i32 orientation; // of the innermost open sizer when it was added; 1 when none was open
        f32 value, value2;
        i32 bar_mode;
        i32 level;
        const char* text; // in the frame's string pool, null for items without text
        i32 extra;
        i32 sizer_i; // a sizer item's Sizer, else InvalidIndex
        u8 flags;    // ItemFlag bits
    };

    struct Sizer {
        u32 item_id;
        i32 orientation;
        Array<u32> children; // item indices, in order
        u32 mode_flags;      // SizerFlag bits
    };

    // One frame's record; two alternate, the one being built and the last completed one.
    struct Frame {
        Array<Sizer> sizers;
        Array<Item> items;
        bool sel_group_open = false;
        bool sel_group_wrap = false;
        bool psel_group_open = false;
        bool psel_group_wrap = false;
        i32 sel_count = -1;
        i32 psel_count = -1;
        bool focus_first_pending = false;
        u32 next_id = 0;
        u32 next_style = 0;
        Array<u32> cur_sizer_i;
        i32 focus_i = InvalidIndex;
        u32 focus_id = 0;
        u32 prev_focus_id = 0; // the focus this record had when it was last used, two frames earlier
        u32 focus_request_id = 0;
        u32 psel_id = 0;
        StringPool strings{StringPool::DefaultBlockSize};
        GuiInputState input = {};
    };

    // The pixel rectangle of an item.
    struct Rect {
        i32 top, left, right, bottom;
    };

    // What the drawer gets for each item.
    struct DrawItem {
        enum Flag : u8 { flagFocusArrived = 1 };
        i32 top, left, right, bottom;
        i32 level;
        u32 style;
        i32 align;
        u8 flags; // flagFocusArrived: a button that became the focused item in this frame
    };

    // The game's skin; every operation does nothing by default.
    class Drawer {
    public:
        virtual ~Drawer();
        virtual void draw_pointer(int /*x*/, int /*y*/) {}
        virtual void draw_spacer(const DrawItem& /*item*/) {}
        // A decorated sizer; selected when it is the frame's selected sizer of the secondary group.
        virtual void draw_sizer(const DrawItem& /*item*/, bool /*selected*/) {}
        virtual void draw_button(const DrawItem& /*item*/, const char* /*text*/, bool /*focused*/) {}
        virtual void draw_value(const DrawItem& /*item*/, int /*value*/) {}
        virtual void draw_label(const DrawItem& /*item*/, const char* /*text*/) {}
        virtual void draw_bar2(const DrawItem& /*item*/, float /*value*/, float /*value2*/) {}
        virtual void draw_bar(const DrawItem& /*item*/, float /*value*/) {}
    };

    // An optional observer of end_frame.
    class Listener {
    public:
        virtual ~Listener();
        // The style of the newly focused item or of the newly selected sizer.
        virtual void on__focus_changed(u32 /*style*/) {}
        // The style of the button activated since the last notification.
        virtual void on__activated(u32 /*style*/) {}
    };

    // The module object.
    static GameUI* Instance();
    const char* name() const override { return "GameUI"; }

    // ---- frame control ----
    // The first call makes record 0 current with a fresh input snapshot; later calls do nothing, since every
    // end_frame leaves the next record current. A menu built again after one or more whole frames (Core's frame
    // count) without a menu frame starts as a new page: as after reset, but with the input as it is now, so that
    // a press or a release that happened while no menu was shown never takes one of its buttons.
    static void begin_frame();
    // Lays out, runs the interaction, and makes the other record current with this update's input (dt seconds).
    static void end_frame(f32 dt, Listener* listener);
    // Forgets both frames and all focus state but the last focused id; the next frame has no previous one.
    static void reset();
    // The visible items of the last completed frame in creation order, then the pointer when it is visible.
    static void draw(Drawer& drawer);

    // ---- layout (between begin_frame and end_frame; sizes in display-height fractions, 0: the sizer decides) ----
    // Opens a sizer; true only for a selectable sizer (mode 2) that had the pointer in the previous frame.
    static bool begin_sizer(i32 orientation, f32 w, f32 h, i32 mode);
    static void end_sizer();
    static void spacer(f32 w, f32 h);
    // True in the frame in which the button is activated.
    static bool button(const char* text, f32 w, f32 h);
    static void label(const char* text, i32 align, f32 w, f32 h);
    // value is clamped to [0, 1] with a tolerance of 0.001.
    static void bar(f32 value, f32 w, f32 h);
    // The next item takes the hash of name as its id, or the style.
    static void set_next_id(const char* name);
    static void set_next_style(u32 style);
    static void begin_sel_group(bool wrap);
    static void end_sel_group();
    // The secondary group: selectable sizers (rows), stepped by the keys along their own orientation whatever
    // item has the focus; from outside every row the next key selects the first, the previous key the last.
    static void begin_psel_group(bool wrap);
    static void end_psel_group();
    // The next item becomes the frame's focus request.
    static void focus_first();

    // ---- queries ----
    // Down in the current frame's input and up in the previous frame's; false out of range (0..255, 0..31)
    // and while either frame is missing.
    static bool key_pressed(i32 key);
    static bool pad_button_pressed(i32 button);
    // The current frame's pointer divided by H; (0, 0) without a current frame.
    static Vector2 cursor_pos();
    static f32 aspect_ratio();
    static i32 to_pixels(f32 v);
    static void size_to_pixels(f32 w, f32 h, i32& out_w, i32& out_h);
    static f32 unit_scale() { return 1.0f; }
    static void enable_stick_navigation(bool on) { GuiInput::enable_stick_navigation(on); }
    // Registers the input collector's keyboard, mouse and gamepad listeners with the InputSystem; the module's
    // initialisation does it. True.
    static bool attach_input();

    // The frame being built and the last completed one; null when missing.
    static const Frame* current_frame();
    static const Frame* previous_frame();
    // Whether the pointer's first button went up between the last completed frame's snapshot and the current one's:
    // what activated a button in this frame was a click.
    static bool pointer_released();
    // The item a confirm input went down on (0 when none) and its rectangle at that moment.
    static u32 pressed_id();
    static Rect pressed_rect();
    // The id most recently given the focus by the pointer.
    static u32 last_focus_id();
    // The item's pixel rectangle at the current display height.
    static Rect item_rect(const Item& item);

protected:
    bool do_initialize(DataTree::Node* config) override;
};
