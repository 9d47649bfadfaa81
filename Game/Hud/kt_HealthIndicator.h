// HealthIndicator: small health bars over the live actors tagged "ShowHealth", a dark frame with a red fill in
// proportion to the actor's "cur_hp" over its "max_hp", placed "ui.healthbar_y" world units above the actor's origin
// (1.0 when that is zero or unset), as wide as 4 % of the screen width for a maximum health of 100 (2 % at 50 and
// less, 6 % at 150 and more) and 0.4 % of the screen height high. Bars fade out over the last quarter of
// max_distance from the camera; actors farther away, dying or dead ("is_dying", "is_dead"), or without a maximum
// health get none. A bar never passes half opacity.
//
// It is an Updatable: each enabled update collects the bars (the frame time is not used); draw opens a 2D pass of
// its own, so the bars lie over everything the HUD drew before. The mission gives it its camera at initialisation,
// enables it while the mission is the current stage and draws it after its HUD pass. An update without a camera
// reports the assertion "_cam" once and collects no bars. The actor list and the bar list keep their storage, so a
// steady scene allocates nothing per frame. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"

class Render2D;
namespace cam {
class Camera;
}
namespace game3d {
class Actor;
}

namespace ktw1 {

class HealthIndicator : public Updatable {
public:
    static constexpr f32 DefaultMaxDistance = 200.0f;
    static constexpr const char* TagName = "ShowHealth";

    struct Bar {
        u8 visible; // the anchor lies at or beyond the camera's near distance
        f32 x, y;   // the anchor on the screen, pixels
        i32 width;  // pixels
        f32 ratio;  // current over maximum health, 0..1
        f32 fade;   // 0..1
    };

    // Not shown (no updates), no camera, no bars, max_distance 200.
    HealthIndicator();
    ~HealthIndicator() override = default;

    // The camera that projects the bars and measures their distance, held by its handle (a camera that goes
    // away counts as none). Set it before enabling.
    void set_camera(cam::Camera* camera);
    // Shown and updated, or neither; a hidden indicator keeps its last bars without drawing them.
    void set_enabled(bool on);
    bool is_shown() const { return _shown; }

    // Rebuilds the bar list (when shown).
    void update(f32 dt) override;
    // Queues the visible bars in a 2D pass of their own on render (when shown): the frame black at 25 % of the
    // fade, the fill red at 50 %, pixel-snapped, in front of every layer.
    void draw(Render2D* render) const;
    // The same bars queued inside render's open 2D pass (what draw does between its begin and end).
    void queue(Render2D* render) const;

    const Array<Bar>& bars() const { return _bars; }
    f32 max_distance() const { return _max_distance; }
    // The bar width unit (4 % of the screen width for a maximum health of 100) and height of the last update.
    f32 width_unit() const { return _width_unit; }
    f32 bar_height() const { return _bar_height; }

private:
    void collect(cam::Camera& camera);

    Array<Bar> _bars;
    Array<game3d::Actor*> _actors;
    Handle _camera;
    bool _shown = false;
    bool _mask_known = false;
    bool _missing_camera_reported = false;
    u32 _mask = 0;
    f32 _max_distance = DefaultMaxDistance;
    f32 _width_unit = 0;
    f32 _bar_height = 0;
};

} // namespace ktw1
