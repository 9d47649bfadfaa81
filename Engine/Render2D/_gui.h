// GuiInput: the menus' input collector. One static object listens to the mouse, the keyboard, gamepad 0 and
// the touch panel of the input system and keeps a live GuiInputState; GameUI copies it into each of its frames
// (capture), so a frame sees one consistent snapshot and a press is a difference between two snapshots.
//
// A press is never lost between two snapshots: a button, key or pad button that goes down and up again before
// the next capture is captured down once and up at the capture after.
//
// With a gamepad connected the pointer shows for 2 seconds after the last mouse movement or button change and
// hides afterwards; a touch hides it at once; without a gamepad it always shows. When stick navigation is on,
// the sticks' crossings of +-0.8 act as the pad's direction buttons. GameUI moves the pointer with warp when it
// moves the focus by keyboard or gamepad.
//
// The collector starts listening at initialize, when the "GameUI" module initialises, and never unregisters.
// Main thread only: the devices call the listeners from the main loop's input polling.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Driver/input/input_Listeners.h"
#include "Driver/input/input_TouchPanel.h"

class Gamepad;
class Keyboard;
class Mouse;

// The snapshot of the menus' input. Plain data, always copied as a whole.
struct GuiInputState {
    enum Modifier : u8 { modControl = 1, modAlt = 2, modShift = 4 };
    enum Flag : u32 { flagPointerVisible = 1 };

    i32 x, y;     // pointer in pixels of the window's client area
    u8 button[3]; // pointer buttons 0, 1, 2 down (a touch is button 0)
    u8 modifiers; // Modifier bits
    u8 key[256];  // keys down, by virtual-key code
    u8 pad[32];   // the gamepad's virtual buttons down (0 Cross ... 11 Start)
    u32 flags;    // Flag bits
};

class GuiInput : public MouseListener, public KeyboardListener, public GamepadListener, public TouchListener {
public:
    // The seconds the pointer stays visible after mouse activity while a gamepad is connected.
    static constexpr f32 ReloadSeconds = 2.0f;
    // The stick deflection that counts as a direction press: 0.8 as single precision, compared in double.
    static constexpr f64 StickThreshold = 0.800000011920929;

    // The map from the gamepad's device buttons to virtual buttons: 64 slots keyed by device button + 1 (0 an
    // empty slot), open addressing from key & 63 forward, wrapping to slot 0 and ending before the home slot.
    class ButtonMap {
    public:
        static constexpr u32 Slots = 64;

        void clear();
        // Stores the pair in the first slot along the key's probe sequence that is empty or holds the key;
        // false when every slot holds another key (the pair is dropped) or for key 0 (reported through the
        // assertion handler).
        bool insert(u32 key, u32 virtual_button);
        // The virtual button of the key; false when the key has no slot.
        bool find(u32 key, u32& virtual_button) const;

    private:
        struct Slot {
            u32 key;
            u32 virtual_button;
        };
        Slot _slots[Slots] = {};
    };

    // Truncation toward zero that stays defined for values past the i32 range (relative motion has no limit;
    // they saturate) and for NaN (0).
    static i32 truncate(f32 v);

    // The collector of the program.
    static GuiInput& instance();

    // Listens to the input system's keyboard, mouse 0, gamepad 0 and touch panel 0 (any may be missing).
    static void initialize();
    // What initialize does, with the devices given (null for a missing one): clears the warped and stick
    // navigation flags, registers with priority 1000 on the devices that exist, places the pointer at the centre
    // of window 1's client area, forgets the touch and the sticks, clears the keys and the pad's buttons, starts
    // the countdown and, with a gamepad, builds the button map from its virtual buttons 0 to 11.
    void attach(Keyboard* keyboard, Mouse* mouse, Gamepad* gamepad, TouchPanel* touch);

    // Finishes the live state for this update (modifiers, stick directions, pointer visibility; dt in seconds)
    // and copies it to out.
    static void capture(f32 dt, GuiInputState* out);
    // Moves the pointer to the state's position; in the mouse's absolute mode the system pointer moves too, and the
    // movement this causes does not count as mouse activity. The buttons, keys and pad buttons stay as the
    // devices left them (the given state may be older than they are).
    static void warp(const GuiInputState* state);
    static void enable_stick_navigation(bool on);

    const GuiInputState& state() const { return _state; }
    const ButtonMap& button_map() const { return _map; }
    // The pointer in pixels with fractions.
    Vector2 pointer() const { return _pointer; }
    f32 countdown() const { return _countdown; }
    bool warped() const { return (_flags & flagWarped) != 0; }

    void on__mouse_button_pressed(int button) override;
    void on__mouse_button_released(int button) override;
    void on__mouse_moved(float dx, float dy, int ms) override;
    void on__keyboard_key_pressed(int vk) override;
    void on__keyboard_key_released(int vk) override;
    void on__gamepad_button_pressed(int button, int pad) override;
    void on__gamepad_button_released(int button, int pad) override;
    void on__gamepad_direction_pressed(int direction, int pad) override;
    void on__gamepad_direction_released(int direction, int pad) override;
    void on__touch_began(int id) override;
    void on__touch_ended(int id) override;
    void on__touch_moved(int id, float dx, float dy) override;

private:
    enum : u32 { flagWarped = 1, flagStickNavigation = 4 };

    // A button, key or pad button going down or up: one that goes up before the capture has seen it down stays
    // down until that capture (which then lets it go).
    enum : u8 { markDown = 1, markUpPending = 2 };
    static void press(u8& state, u8& mark);
    static void release(u8& state, u8& mark);
    void let_go_after_capture();
    void set_key(int vk, u8 down);
    void set_pad_button(int button, u8 down);
    void set_pad(u32 virtual_button, u8 down);
    void set_direction(int direction, u8 down);
    void read_touch(int id);
    void navigate_with_sticks();

    GuiInputState _state = {};
    // What changed since the last capture, per button, key and pad button (mark bits).
    u8 _button_marks[3] = {};
    u8 _key_marks[256] = {};
    u8 _pad_marks[32] = {};
    ButtonMap _map;
    Vector2 _pointer;
    f32 _countdown = ReloadSeconds;
    f32 _reload = ReloadSeconds;
    u32 _flags = 0;
    f32 _previous_axes[4] = {0, 0, 0, 0};
    i32 _touch_id = -1;
    u32 _width = 0;
    u32 _height = 0;
    Keyboard* _keyboard = nullptr;
    Mouse* _mouse = nullptr;
    Gamepad* _gamepad = nullptr;
    TouchPanel* _touch = nullptr;
};
