// RacePlayerController: the player controller of race levels. Each frame it finds the hero on the level's path graph
// (searching the edge found last and those after it, within 30 m), aims the hero look_ahead metres along the path's
// direction from where it stands, keeps the hero's "walk" running and weights it from the keys W, S, A and D: speed
// 2.0 with W (W wins over S), 0.5 with S, 1.0 otherwise; A (which wins over D) and D raise the walk's parameters 2
// and 3. The four direction slots of the character carry forward, backward, left and right in the hero's own frame.
// Without a keyboard the hero runs at speed 1.0 unsteered; every race controller follows the same keyboard.
//
// The tuning is the kt_RacePlayerController record of config/race-player-controller.tc, read directly every frame,
// so a re-load takes effect on the next one. Activation registers its mouse, keyboard and gamepad listeners (the
// player index's mouse and gamepad) at priority 1000 and takes a free world listener slot, through which it hears
// "ActorLanded": the hero landing from a "jump" starts the walk again. Deactivation lets both go and drops the graph,
// so steering waits for set_graph. A hero that is gone, found at a control step or at a gamepad press, deactivates
// the controller; an actor that is not a character counts as gone. The HUD's queries get neutral answers: no target,
// no grab, no move target, the cursor at (0, 0) and far away. The trackers of the record are not made: the race hero
// turns with no look-at bone.
//
// The script type record "RacePlayerController" (no entries) is registered at start-up. Messages go to the channel
// "RacePlayerController". Main thread only.
#pragma once

#include "Core/ct/CArray.h"
#include "Core/script/script_ScriptableBase.h"
#include "Driver/input/input_Listeners.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Game/Config/kt_PlayerControllerConfig.h"
#include "Game/Control/kt_PlayerController.h"

namespace game3d {
class Character;
}
namespace l3d {
class Graph;
}

namespace ktw1 {

class RacePlayerController : public PlayerController,
                             public MouseListener,
                             public KeyboardListener,
                             public GamepadListener,
                             public game3d::EventListener,
                             public ScriptableBase {
public:
    static constexpr const char* Channel = "RacePlayerController";
    static constexpr i32 ListenerPriority = 1000;
    // Farther than this from every searched edge, control changes nothing.
    static constexpr f32 MaxPathDistance = 30.0f;
    static constexpr f32 FastSpeed = 2.0f;
    static constexpr f32 SlowSpeed = 0.5f;
    static constexpr f32 NormalSpeed = 1.0f;

    static const TypeInfo& type_info();

    // Inactive, detached, no graph; the record reset and bound to its file.
    RacePlayerController();
    // Lets go of the input devices and the world slot, and of the configuration binding.
    ~RacePlayerController() override;
    RacePlayerController(const RacePlayerController&) = delete;
    RacePlayerController& operator=(const RacePlayerController&) = delete;

    // The graph to follow (null: none) from its first edge on.
    void set_graph(const l3d::Graph* graph);
    const l3d::Graph* graph() const { return _graph; }
    u32 current_edge() const { return _edge; }
    // The player index the listeners are registered under, -1 while they are not.
    i32 registered_input_index() const { return _registered_i; }
    const kt_RacePlayerController& config() const { return _config; }

    // ---- ControllerQueries: nothing to point at, nothing to walk to ----
    bool has_target() const override { return false; }
    bool target_is_enemy() const override { return false; }
    i32 target_kind() const override { return targetNone; }
    bool is_grabbing() const override { return false; }
    Vector2 cursor_position() const override { return {0.0f, 0.0f}; }
    f32 target_distance() const override { return NoTargetDistance; }
    u32 interactive_in_reach() const override { return 0; }
    u32 grabbable_in_reach() const override { return 0; }
    bool walk_button_held() const override { return false; }
    bool walking_to_destination() const override { return false; }
    bool guide_active() const override { return false; }
    Vector3 destination() const override { return {0.0f, 0.0f, 0.0f}; }
    Vector3 pick_normal() const override { return {0.0f, 0.0f, 0.0f}; }
    f32 walk_time() const override { return 0.0f; }

    // Removes the three input listeners from the devices they were added to; nothing while none are.
    void detach_input() override { remove_input_listeners(); }

    // A press on a gamepad while the hero is gone deactivates the controller.
    void on__gamepad_button_pressed(int button, int pad) override;
    // "ActorLanded" of the hero while it plays "jump": the walk starts again.
    void on_event(const game3d::Event& event) override;

protected:
    void on_attach() override { _trackers_enabled = false; }
    void on_detach() override {}
    void do_reset_input() override {}
    void on_activate() override;
    void on_deactivate() override;
    void control(f32 dt) override;

private:
    // The controlled actor when it lives and is a character, else null.
    game3d::Character* hero() const;
    void add_input_listeners();
    void remove_input_listeners();

    kt_RacePlayerController _config;
    CArray<u32, kt_RacePlayerController::MaxTrackers> _trackers;
    i32 _registered_i = -1;
    bool _trackers_enabled = false;
    const l3d::Graph* _graph = nullptr;
    u32 _edge = 0;
};

} // namespace ktw1
