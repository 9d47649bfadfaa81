// PlayerController: the base of every object that turns one player's input into the actions of one controlled
// actor. It holds what all controllers share: the controlled actor (by UID, looked up at each use, so an actor that
// died or was removed reads as null), the camera (by handle, so one that went away reads as null), the player's
// device index, the latest input mode, the activation state and a timed lock; and it fixes the order in which
// attaching, detaching, activation and the per-frame control reach the derived controller.
//
// It is an Updatable that receives updates only while active; an update with the timed lock armed counts the lock
// down by dt (milliseconds) and runs no control until it has run out, then runs control in the same update. The
// queries of ControllerQueries are what the HUD and the mission read of it.
//
// The mission's order: construction with the stage; cancel_timed_lock when the mission initialises; for each spawn
// of the player's hero detach, attach (hero, camera), set_player_index, set_active(true); set_input_mode every
// frame; set_active(false) and detach at level end or death. Messages and assertions name kt_PlayerController.
// Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Handle.h"
#include "Game/Hud/kt_ControllerQueries.h"

namespace cam {
class Camera;
}
namespace game3d {
class Actor;
}

namespace ktw1 {

class PlayerController : public Updatable, public ControllerQueries {
public:
    // The input modes of set_input_mode: keyboard and mouse, gamepad, touch.
    enum InputMode : i32 { inputKeyboardMouse = 0, inputGamepad = 1, inputTouch = 2 };

    // Detached, inactive (no updates), player 0, input mode 0, no timed lock.
    PlayerController() = default;
    ~PlayerController() override = default;

    // The timed lock, then control (dt milliseconds).
    void update(f32 dt) final;

    // Stores the actor's UID and the camera, then on_attach. Both must be given (the assertions "a" and "cam");
    // otherwise nothing changes.
    void attach(game3d::Actor* a, cam::Camera* cam);
    // on_detach (while the UID and camera are still known), then forgets both.
    void detach();
    // Nothing when on is the current state. Switching on disarms the timed lock and calls on_activate, switching
    // off calls on_deactivate; then the state is stored and updates follow it.
    void set_active(bool on);
    bool is_active() const { return _active; }

    // Locks control for ms milliseconds of update time, replacing a lock armed before; a time that is not positive
    // and finite disarms it.
    void arm_timed_lock(f32 ms);
    void cancel_timed_lock() { _timed_lock = false; }
    bool timed_lock_armed() const { return _timed_lock; }
    f32 lock_time() const { return _timed_lock ? _lock_time : 0.0f; }

    void set_player_index(u32 index) { _player_i = index; }
    u32 player_index() const { return _player_i; }
    void set_input_mode(i32 mode) { _input_mode = mode; }
    i32 input_mode() const { return _input_mode; }

    // Forward to do_reset_input and do_lock_controls.
    void reset_input() { do_reset_input(); }
    void lock_controls(bool locked) { do_lock_controls(locked); }
    // Lets go of the input devices; nothing here.
    virtual void detach_input() {}

    // The controlled actor while it lives, else null; its UID (0 when detached).
    game3d::Actor* actor() const;
    u32 actor_uid() const { return _actor_uid; }
    // The camera while it exists, else null.
    cam::Camera* camera() const;

protected:
    virtual void on_attach() = 0;
    virtual void on_detach() = 0;
    virtual void do_reset_input() = 0;
    virtual void do_lock_controls(bool) {}
    virtual void on_activate() = 0;
    virtual void on_deactivate() = 0;
    // The per-frame control, dt milliseconds.
    virtual void control(f32 dt) = 0;

private:
    u32 _player_i = 0;
    i32 _input_mode = inputKeyboardMouse;
    Handle _cam;
    f32 _lock_time = 0.0f;
    u32 _actor_uid = 0;
    bool _active = false;
    bool _timed_lock = false;
};

} // namespace ktw1
