// Gamepad: the interface of every gamepad the input system owns (up to eight), polled once a frame by
// update. Events go to the GamepadListeners of listeners(); game code also asks about virtual buttons,
// twelve named buttons laid out like a PlayStation pad that each gamepad maps onto its physical buttons.
// Physical ids: 0 to 31 the controller's buttons, 100 to 103 the up, right, down and left directions of
// its first point-of-view hat. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Driver/input/input_Device.h"
#include "Driver/input/input_ForceFeedbackEffect.h"
#include "Driver/input/input_ListenerList.h"
#include "Driver/input/input_Listeners.h"

// The force feedback a gamepad offers.
class GamepadForceFeedback {
public:
    virtual ~GamepadForceFeedback();
    virtual bool begin_force_feedback() = 0;
    virtual bool end_force_feedback() = 0;
    // A new effect of a ForceFeedbackDeviceDI7::EffectKind, owned by the caller; null when it cannot be made.
    virtual ForceFeedbackEffect* create_effect(unsigned kind) = 0;
};

class Gamepad : public InputDevice, public GamepadForceFeedback {
public:
    enum VirtualButton : i32 {
        vb_PS_Cross = 0,
        vb_PS_Square,
        vb_PS_Triangle,
        vb_PS_Circle,
        vb_PS_L1,
        vb_PS_R1,
        vb_PS_Left,
        vb_PS_Right,
        vb_PS_Up,
        vb_PS_Down,
        vb_PS_Select,
        vb_PS_Start,
        VirtualButtonCount
    };
    enum Direction : i32 { directionUp = 0, directionRight, directionDown, directionLeft, DirectionCount };
    // The physical id of hat direction d is HatButton + d.
    static constexpr i32 HatButton = 100;
    static constexpr u32 ButtonCount = 32;
    enum PadKind : i32 { padOther = 0, padDualShock4 = 1, padFiveAxis = 2 };

    // "vb_PS_Cross" ... "vb_PS_Start"; null outside 0 to 11.
    static const char* virtual_button_name(int vb);
    // True for the ids a map may hold: 0 to 31 and 100 to 103.
    static bool is_physical_id(i64 id) {
        return (id >= 0 && id < i64(ButtonCount)) || (id >= HatButton && id < HatButton + DirectionCount);
    }

    ~Gamepad() override;

    virtual int pad_kind() { return padOther; }
    // Opens the index-th gamepad of the DevicePool.
    virtual bool initialize(unsigned index) = 0;
    virtual void uninitialize() = 0;
    // Polls the device and dispatches its events; seconds is the frame time.
    virtual void update(float seconds) = 0;
    // Answers 0 in every gamepad.
    virtual int reserved() { return 0; }
    // The physical id of a virtual button (0 to 11); a hat direction (100 to 103) answers itself. Any other
    // argument is refused through the assertion handler and answers 0.
    virtual int button_of(int vb);
    // Whether the virtual button (0 to 11) or hat direction (100 to 103) is held; any other argument is
    // refused through the assertion handler and answers false.
    virtual bool is_button_down(int vb);

    ListenerList<GamepadListener>& listeners() { return _listeners; }
    // 1 while physical button i (0 to 31) is down; 0 for another i.
    u8 button(u32 i) const { return i < ButtonCount ? _buttons[i] : 0; }
    // Left X, left Y, right X, right Y in -1..1, X growing to the right and Y downward.
    const f32* sticks() const { return _sticks; }
    // Stick 0 (left) or 1 (right) read with a dead zone z: the raw vector, cut to length 1 when longer, along its
    // own direction with the length t = (max(|v|, z) - z) / (1 - z), so the dead zone reads 0 and full tilt 1; a
    // vector no longer than 1e-6 reads as it is. z must lie strictly between 0 and 1 (the assertions
    // "dead_zone > 0.0f" and "dead_zone < 1.0f"); it is then held within [0.01, 0.99]. Another stick reads (0, 0).
    Vector2 stick(u32 index, f32 dead_zone) const;
    // 1 while the hat points up, right, down, left (two at once for diagonals).
    const u8* directions() const { return _directions; }

protected:
    // Whether a physical id is held: a button of _buttons or a direction of _directions.
    bool is_id_down(i64 id) const;
    static bool is_argument(int vb);

    ListenerList<GamepadListener> _listeners;
    u8 _buttons[ButtonCount] = {};
    f32 _sticks[4] = {0, 0, 0, 0};
    u8 _directions[DirectionCount] = {0, 0, 0, 0};
};
