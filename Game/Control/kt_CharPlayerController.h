// CharPlayerController: the controller of a Character hero, one per player. It turns the mouse, the keyboard and
// the gamepad of its player into the hero's actions, knows each frame what lies under its virtual cursor, what is
// within reach, which enemy an aim direction points at and where the head and spine trackers look, and probes the
// way ahead with a capsule of the hero's size.
//
// Its tuning is a kt_CharPlayerController record bound to "config/player-controller.tc" at "/char_player_controller"
// while the controller lives (re-loaded when the file changes). Every controller is on one global instance list in
// the order of construction; lock_controls_all (and the script function CharPlayerController.LockControls) sets the
// global controls-locked flag, which every input handler honours, and locks each instance. While active it listens
// to the mouse (players 0 to 3), the keyboard and the gamepad of its player with priority 1000, holds one of the
// world's four event slots and owns the probe capsule; deactivation gives all of them back.
//
// Each update (kt_CharPlayerController_control.cpp) walks the hero relative to the camera under the keys (input
// modes 0 and 2, the keyboard only for player 0) or the gamepad's left stick read with the dead zone (mode 1),
// turns it to what it should face, slides it along what blocks the way, holds its walking speed within
// walk_max_velocity (poisoned_slowdown_k of it when "Poisoned"), times out the melee and ranged locks and fires a
// ranged lock's shot once the hero faces its point or the lock has waited lockon_timeout. A controller whose hero is
// gone switches itself off. Nothing it does each frame allocates.
//
// Collision groups "enemy", "destructible", "trash", "grabbable", "interactive", "player" and "world", actor tags
// "Enemy", "Destructible", "Trash", "Treasure", "Grabbable", "Interactive", "Passive" and the clip-mesh tag
// "ShootTru" are looked up by name. Distances are metres, configured angles degrees, times seconds; update's dt is
// milliseconds. Messages and assertions name kt_CharPlayerController. Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Core/script/script_ScriptableBase.h"
#include "Driver/input/input_Listeners.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Game/Config/kt_PlayerControllerConfig.h"
#include "Game/Control/kt_PlayerController.h"

#include <lua.hpp>

class CollisionObject;
class CollisionShape;
class Serializable;

namespace game3d {
class Actor;
class Character;
} // namespace game3d

namespace ktw1 {

class CharPlayerController : public PlayerController,
                             public MouseListener,
                             public KeyboardListener,
                             public GamepadListener,
                             public game3d::EventListener {
public:
    static constexpr const char* Channel = "kt_CharPlayerController";
    static constexpr const char* ScriptTable = "CharPlayerController";
    static constexpr u32 MaxTrackers = kt_CharPlayerController::MaxTrackers;
    // The radii of the searches (metres) and the most actors a collection gives.
    static constexpr f32 ScanRadius = 10.0f;
    static constexpr f32 KeysAimRadius = 15.0f;
    static constexpr f32 TrackerRadius = 30.0f;
    static constexpr f32 TreasureRange = 12.0f;
    static constexpr f32 InteractReach = 1.0f;

    // Defaults, the configuration reset and bound to its file, appended to the instance list.
    CharPlayerController();
    // Leaves the instance list and gives back what activation took; the configuration object is released.
    ~CharPlayerController() override;
    CharPlayerController(const CharPlayerController&) = delete;
    CharPlayerController& operator=(const CharPlayerController&) = delete;

    // ---- the instance list and the global lock ----
    // Stores the flag, then lock_controls(locked) on every instance in list order.
    static void lock_controls_all(bool locked);
    static bool controls_locked();
    static u32 instance_count();
    static CharPlayerController* instance(u32 i);
    // The script table's type information ("CharPlayerController": LockControls).
    static const ScriptableBase::TypeInfo& script_type_info();

    // ---- settings ----
    // Clamped to [0.01, 0.99] (within 0.001).
    void set_gamepad_dead_zone(f32 x);
    f32 gamepad_dead_zone() const { return _dead_zone; }
    // mouse.sensitivity; a value that is not finite is refused with a message.
    void set_mouse_sensitivity(f32 s);
    void set_run_and_gun(bool on);
    void set_scripted_mode(bool on) { _scripted = on; }
    bool scripted_mode() const { return _scripted; }
    // Aims at the live actor of the UID and presses mouse button 0 for the hero; nothing for no such actor.
    void shoot_to(u32 uid);

    // ---- queries (ControllerQueries) ----
    bool has_target() const override { return _target_uid != 0; }
    bool target_is_enemy() const override;
    i32 target_kind() const override { return _target_kind; }
    bool is_grabbing() const override { return _grab_uid != 0; }
    Vector2 cursor_position() const override { return _cursor; }
    f32 target_distance() const override;
    u32 interactive_in_reach() const override;
    u32 grabbable_in_reach() const override;
    bool walk_button_held() const override { return false; }
    bool walking_to_destination() const override { return false; }
    bool guide_active() const override { return false; }
    Vector3 destination() const override { return {0, 0, 0}; }
    Vector3 pick_normal() const override { return _pick_normal; }
    f32 walk_time() const override { return 0.0f; }

    // ---- the spatial queries ----
    // Horizontal distance between the two actors less both radii (half the larger of each box's x and z extents).
    static f32 gap(game3d::Actor* a, game3d::Actor* b);
    // What lies under the cursor: target kind, target, aim, approach and pick normal points.
    void pick_under_cursor();
    // The nearest interactive (not passive) and grabbable actors around the hero.
    void scan_candidates();
    // The aim keys' target around position: the centre of its box into out; false when none lies within 10 m.
    bool find_aim_target_keys(const Vector3& position, f32 aim_x, f32 aim_y, Vector3& out);
    // The right stick's target along the horizontal world direction: _lock_point.
    void find_aim_target_stick(const Vector3& aim);
    // Aims every kept tracker at an enemy, a treasure in view, the aim point or straight ahead.
    void update_trackers();
    // Sweeps the probe capsule 0.3 r along direction against "world": true when free; normal receives the hit
    // normal (flattened, normalised), or the flattened direction when free.
    bool probe_way(const Vector3& direction, Vector3& normal);
    // The free one of eight directions around position nearest to direction; out = position + it x r.
    bool find_slide_point(const Vector3& position, const Vector3& direction, Vector3& out);

    // ---- state for the stage and the tests ----
    game3d::Character* hero() const;
    const kt_CharPlayerController& config() const { return _config; }
    kt_CharPlayerController& config() { return _config; }
    u32 target_uid() const { return _target_uid; }
    const Vector3& aim_point() const { return _aim_point; }
    const Vector3& approach_point() const { return _approach_point; }
    const Vector3& lock_point() const { return _lock_point; }
    f32 approach_distance() const { return _approach_distance; }
    u32 near_interactive_uid() const { return _near_interactive_uid; }
    u32 near_grabbable_uid() const { return _near_grabbable_uid; }
    u32 cursor_interactive_uid() const { return _cursor_interactive_uid; }
    u32 hit_groups() const { return _hit_groups; }
    i32 device_index() const { return _device_i; }
    const CollisionShape* probe_shape() const { return _clip_shape; }
    const CollisionObject* probe_object() const { return _clip_obj; }
    f32 probe_height() const { return _probe_height; }
    // The last look point update_trackers aimed at.
    const Vector3& look_point() const { return _look_point; }
    u32 tracker_count() const { return _trackers.count(); }
    void set_cursor(f32 x, f32 y) { _cursor = _cursor_raw = Vector2(x, y); }

    // ---- input listeners (kt_CharPlayerController_input.cpp); inert without a hero and while locked ----
    void on__mouse_button_pressed(int button) override;
    void on__mouse_button_released(int button) override;
    void on__mouse_moved(float dx, float dy, int ms) override;
    void on__keyboard_key_pressed(int key) override;
    void on__keyboard_key_released(int key) override;
    void on__gamepad_button_pressed(int button, int pad) override;
    void on__gamepad_button_released(int button, int pad) override;

    // ---- actions of the handlers ----
    // With the nearby interactive actor within reach: the hero stops; its "interaction_script" starts as a thread.
    void interact();
    // The melee action towards point: the first, a side strike by the side of the point, or a random configured
    // name never the same twice in a row. The text stays valid until the next call.
    const char* choose_melee_action(const Vector3& point);
    // The enemy a strike of the hero meets: of those within the melee reach (melee_attack.min_distance) that a blow
    // can hurt now (neither invincible, dying, dead nor "NonAttackable"), preferred when it is one of them, else the one
    // most nearly before him (within 60 degrees of his facing), else the nearest; null when there is none.
    game3d::Actor* enemy_in_reach(game3d::Actor& hero, u32 preferred);
    // The hero's swing at the enemy (first, a first strike; side, a side strike; at_cursor, at the point under the
    // cursor rather than the enemy's middle): at once when it stands within his arm's length, else once he has
    // stepped there (step_to_strike).
    void strike(game3d::Character& h, game3d::Actor& enemy, bool first, bool side, bool at_cursor = false);
    void begin_swing(game3d::Character& h, const Vector3& point, u32 target, bool first, bool side);
    // The waiting strike's step, each frame: the hero walks towards its enemy and swings once within his arm's
    // length; it is dropped when the enemy can no longer be hurt or the step has taken StrikeStepTime.
    void step_to_strike(game3d::Character& h, f32 s);
    // The target's hit direction and the hero's attached actors' target point (_lock_point).
    void set_shot_vars();
    void release_trigger();
    // Takes hold of the object: the grip pose stands grab.offset out from the nearest of the object's grab points
    // (locators "grab" of its multi-mesh parts' skeletons) where the hero's body sweeps freely, facing it, or is the
    // hero's own place when there is none; the state becomes aligning.
    void begin_grab(game3d::Actor* object);
    // The nearest grab point of the object with a free sweep of the hero's body into the grip pose, and its
    // horizontal outward axis; false when there is none (or no visual or no physical part to test with).
    bool find_grab_point(game3d::Actor* object, Vector3& point, Vector3& dir);
    // Lets go of the grabbed object: the hero goes "idle"; free state.
    void release_grab();
    // One alignment step of dt seconds: the hero eases into the grip pose; past the alignment's duration it is
    // hinged to the object, or the grab ends when the object or the hero is gone.
    void align_step(f32 dt);
    // While dragging: the cursor follows the object in touch mode, its drag sound plays while the hero moves.
    void drag_step();

    // ---- input state for the stage and the tests ----
    bool secondary_held() const { return _secondary_held; }
    bool ranged_locked() const { return _ranged_lock; }
    bool melee_locked() const { return _melee_lock; }
    bool trigger_pulled() const { return _trigger_pulled; }
    bool looking_at() const { return _lookat; }
    bool interact_requested() const { return _interact_requested; }
    const Vector3& melee_point() const { return _melee_point; }
    u32 melee_target_uid() const { return _melee_target_uid; }
    f32 ranged_lock_time() const { return _ranged_lock_time; }
    f32 melee_lock_time() const { return _melee_lock_time; }
    bool aligning() const { return _aligning; }
    u32 grab_uid() const { return _grab_uid; }
    const Vector2& drag() const { return _drag; }
    const Vector2& drag_raw() const { return _drag_raw; }
    // For the tests: the target the picking would give.
    void set_target(u32 uid, i32 kind, const Vector3& aim) {
        _target_uid = uid;
        _target_kind = kind;
        _aim_point = aim;
    }
    void set_near_interactive(u32 uid) { _near_interactive_uid = uid; }

    // ---- event listener ----
    void on_event(const game3d::Event& event) override;

protected:
    void on_attach() override;
    void on_detach() override;
    void do_reset_input() override;
    void do_lock_controls(bool locked) override;
    void on_activate() override;
    void on_deactivate() override;
    void control(f32 dt) override;

public:
    void detach_input() override;

private:
    // ---- the per-frame control (kt_CharPlayerController_control.cpp) ----
    // One frame's input of a movement variant: the move flag and vector (h to the right, v forward) with its
    // magnitude, the aim vector and whether its raw components passed the dead zone, the strafe flag and the drag
    // vector used while grabbing.
    struct FrameInput {
        bool move = false;
        f32 h = 0.0f;
        f32 v = 0.0f;
        f32 magnitude = 1.0f;
        f32 aim_x = 0.0f;
        f32 aim_y = 0.0f;
        bool aim_past_dead_zone = false;
        bool strafe = false;
        Vector2 drag{0, 0};
        bool gamepad = false;
        bool pad_present = false;
    };
    // The movement of input mode 0 and 2 (keys and mouse) or 1 (gamepad), then a grabbed object that is gone lets go.
    void update_control(f32 s);
    FrameInput read_keys_mouse() const;
    FrameInput read_gamepad();
    // The frame both variants share: facing an attack, walking, dragging, aiming, turning, damping and forces.
    void control_frame(game3d::Character& h, const FrameInput& in, f32 s);
    // The aim search of the variant: sets _lock_point.
    void search_aim_target(game3d::Character& h, const FrameInput& in, const Vector3& aim);
    // The hero stops where it is: no waypoints, walk damping.
    void end_phase(game3d::Character& h);
    // Holds the horizontal speed of physical part 0 within walk_max_velocity (less when poisoned).
    void clamp_walk_speed(game3d::Character& h);
    // The locks' clocks: a melee lock that ran out, a ranged lock that fires once the hero faces its point.
    void update_locks(game3d::Character& h, f32 s);
    void fire_ranged();
    void apply_turning(game3d::Character& h, f32 torque, f32 velocity_degrees);

    void attach_input();
    // The actor of the UID while it lives.
    static game3d::Actor* live(u32 uid);
    // The hero's world position; (0, 0, 0) without a hero.
    Vector3 hero_position() const;
    // The nearest qualifying candidate of the class tags and cone, by squared distance; null for none.
    static game3d::Actor* nearest_in_cone(const Array<game3d::Actor*>& candidates, const Vector3& from,
                                          const Vector3& aim, u32 class_mask, f32 cos_angle, f32& distance_sq);

    kt_CharPlayerController _config{};
    Serializable* _config_object = nullptr;

    i32 _pad_interact_button = 0;
    i32 _pad_melee_button = 1;
    i32 _pad_side_melee_button = 2;
    i32 _pad_grab_button = 5;
    i32 _jump_key = 32;
    i32 _interact_key = 70;
    f32 _dead_zone = 0.3f;
    u32 _hit_groups = 0;
    u32 _shoot_through_mask = 0;
    f32 _los_height = 0.5f;
    Vector2 _cursor{0, 0};
    Vector2 _cursor_raw{0, 0};
    u32 _target_uid = 0;
    Vector3 _aim_point{0, 0, 0};
    Vector3 _approach_point{0, 0, 0};
    Vector3 _cam_forward{0, 1, 0};
    i32 _target_kind = targetNone;
    bool _ranged_lock = false;
    f32 _ranged_lock_time = 0.0f;
    Vector3 _lock_point{0, 0, 0};
    bool _secondary_held = false;
    bool _melee_lock = false;
    f32 _melee_lock_time = 0.0f;
    Vector3 _melee_point{0, 0, 0};
    u32 _melee_target_uid = 0;
    i32 _last_melee_i = -1;
    bool _melee_first = false;
    bool _melee_side = false;
    // A strike waiting for the hero to step within his arm's length of its enemy, and for how long it has waited.
    u32 _strike_uid = 0;
    f32 _strike_wait = 0.0f;
    bool _strike_first = false;
    bool _strike_side = false;
    // The strike is the mouse's at the enemy under the cursor: its swing goes at the point there.
    bool _strike_at_cursor = false;
    bool _trigger_pulled = false;
    i32 _device_i = -1;
    f32 _aim_stick = 0.0f;
    f32 _lookat_time = 0.0f;
    bool _lookat = false;
    bool _scripted = false;
    Vector3 _pick_normal{0, 0, 0};
    u32 _grab_uid = 0;
    u32 _grab_mask = 0;
    u32 _grab_groups = 0;
    u32 _interactive_mask = 0;
    u32 _interactive_groups = 0;
    u32 _cursor_interactive_uid = 0;
    u32 _near_interactive_uid = 0;
    f32 _approach_distance = 0.0f;
    bool _interact_requested = false;
    u32 _near_grabbable_uid = 0;
    CollisionShape* _clip_shape = nullptr;
    CollisionObject* _clip_obj = nullptr;
    f32 _probe_height = 0.0f;
    CArray<i32, MaxTrackers> _trackers;
    // The actors a press of a key or a button gathers about the hero, kept for the next press.
    Array<game3d::Actor*> _found;
    Vector3 _look_point{0, 0, 0};
    // Grabbing: the alignment's state and clock, the virtual drag stick.
    bool _aligning = false;
    f32 _align_time = 0.0f;
    Quaternion _align_from_rot{};
    Vector3 _align_from_pos{0, 0, 0};
    Quaternion _align_to_rot{};
    Vector3 _align_to_pos{0, 0, 0};
    Vector2 _grab_screen_offset{0, 0};
    Vector2 _grab_cursor{0, 0};
    Vector2 _drag{0, 0};
    Vector2 _drag_raw{0, 0};
    // The melee names' generator, with its own state.
    RandomNoRepeat _melee_random{0xABCDABCDu, 0xDEADBEAFu, 0xBEBEBEBEu, 0, 0};
    // The melee name list last reported as too long (its hash), so one load warns once.
    u32 _melee_list_warned = 0;
    // The name choose_melee_action gave last.
    FixedString<256> _melee_choice;
};

} // namespace ktw1
