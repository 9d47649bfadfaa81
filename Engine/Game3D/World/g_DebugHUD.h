// DebugHUD: the mission stage's developer overlay. While enabled, a small yellow square marks the screen centre,
// the actor the camera looks at (the first actor a ray of 1,000 units from the camera along its view direction
// hits) is framed by a white rectangle around its projected bounding box, and a label above the frame names it
// as "{UID} class.subclass" in whichever debug font is selected at that moment. Everything is drawn through the
// debug drawing. The owner assigns the camera (not owned) after construction; without one, picking does nothing
// and drawing shows only the centre mark. While disabled nothing is picked or drawn and the picked UID is kept.
// Log channel "game3d.DebugHUD". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"

namespace cam {
class Camera;
}

namespace game3d {

class DebugHUD : public Updatable {
public:
    static constexpr u32 CentreColour = 0xFFFFFF00u;
    static constexpr u32 FrameColour = 0xFFFFFFFFu;
    static constexpr f32 CentreHalfSize = 5.0f;
    static constexpr int LabelOffset = 16;

    // Disabled, without camera, nothing picked.
    DebugHUD() = default;
    ~DebugHUD() override = default;

    bool is_enabled() const { return enabled(); }
    // Stores the flag; without a camera it warns first, when disabling too.
    void set_enabled(bool enabled);

    void set_camera(cam::Camera* camera) { _camera = camera; }
    cam::Camera* camera() const { return _camera; }
    // The UID of the actor under the camera ray after the last update; 0 when none.
    u32 picked_uid() const { return _picked; }

    // Picks the actor under the camera ray; nothing while disabled or without a camera.
    void update(f32 dt) override;
    // The centre mark, and the picked actor's frame and label; nothing while disabled.
    void draw();

private:
    cam::Camera* _camera = nullptr;
    u32 _picked = 0;
};

} // namespace game3d
