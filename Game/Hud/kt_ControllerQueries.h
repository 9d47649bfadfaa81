// ControllerQueries: what the HUD and the mission stage read of a player controller, what its pointer is over, where
// it is and where the controlled actor walks. The player controllers (Game/Control) implement it; the HUD takes any
// implementation, so it never needs the controllers' own headers. Answers describe the latest control step; they
// never change the controller. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

namespace ktw1 {

class ControllerQueries {
public:
    // What the pointer is over (target_kind); other values may come and mean nothing in particular.
    enum TargetKind : i32 {
        targetNone = 0,
        targetGround = 2,
        targetActor = 3,
        targetGrabbable = 4,
        targetInteractive = 5,
    };
    // The distance a controller without a controlled actor answers.
    static constexpr f32 NoTargetDistance = 1000000.0f;

    virtual ~ControllerQueries() = default;

    virtual bool has_target() const = 0;
    virtual bool target_is_enemy() const = 0;
    virtual i32 target_kind() const = 0;
    // An object is being dragged.
    virtual bool is_grabbing() const = 0;
    // The pointer in pixels of the main window's client area (origin top left, y down).
    virtual Vector2 cursor_position() const = 0;
    // World units from the controlled actor to the aimed-at point; NoTargetDistance without an actor.
    virtual f32 target_distance() const = 0;
    // UIDs of the objects within reach, 0 for none.
    virtual u32 interactive_in_reach() const = 0;
    virtual u32 grabbable_in_reach() const { return 0; }
    virtual bool walk_button_held() const = 0;
    virtual bool walking_to_destination() const = 0;
    virtual bool guide_active() const = 0;
    // The point-and-click destination and the surface normal under it (world).
    virtual Vector3 destination() const = 0;
    virtual Vector3 pick_normal() const = 0;
    // Seconds the current walk has lasted.
    virtual f32 walk_time() const = 0;
};

} // namespace ktw1
