#include "Game/Hud/kt_Cursor.h"

#include "Core/app/Core.h"
#include "Core/ct/Handle.h"
#include "Core/math/Matrix3.h"
#include "Engine/Render2D/Render2D.h"
#include "Game/Hud/kt_ControllerQueries.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr f32 Tolerance = 0.001f;
constexpr f32 ReferenceHeight = 1080.0f;
constexpr u32 White = 0xFFFFFFFFu;

// Advances an animation position by fps x dt and wraps it by n - 1 frames: afterwards it is at most n - 1. An image
// without frames never wraps; one of a single frame stays on it.
void advance(f32& position, f32 fps, f32 dt, u32 frame_count) {
    if (!(fps > 1e-6f))
        return;
    position += fps * dt;
    const u32 span = frame_count - 1; // wraps to the largest u32 for an image without frames
    if (span == 0) {
        position = 0.0f;
        return;
    }
    if (!std::isfinite(position)) {
        position = 0.0f;
        return;
    }
    // The repeated subtraction of the span in one step (exact, and bounded however far the position ran).
    if (position > f32(span)) {
        const f32 rest = std::fmod(position, f32(span));
        position = rest > 0.0f ? rest : f32(span);
    }
}

} // namespace

bool Cursor::load(const char* file_name) {
    const bool loaded = _config.load(file_name);
    const kt_Cursor::Pointer* records[PointerSlotCount] = {&_config.default_pointer,     &_config.attack_pointer,
                                                           &_config.interaction_pointer, &_config.grab_pointer,
                                                           &_config.grabbed_pointer,     &_config.grabbed_move_pointer};
    for (u32 i = 0; i < PointerSlotCount; ++i) {
        Pointer& slot = _pointers[i];
        slot.image.construct(records[i]->image.text());
        slot.hotspot_x = f32(records[i]->hotspot.x);
        slot.hotspot_y = f32(records[i]->hotspot.y);
        slot.frame_position = 0.0f;
    }
    _waypoint.image.construct(_config.waypoint_icon.image.text());
    _waypoint.active = false;
    _waypoint.frame_position = 0.0f;
    _waypoint.timer = 0.0f;
    return loaded;
}

void Cursor::update(const ControllerQueries& controller, f32 dt) {
    if (!(dt >= 0.0f) || !std::isfinite(dt))
        return;
    struct Animated {
        PointerSlot slot;
        f32 fps;
    };
    const Animated animated[] = {{pointerDefault, _config.default_pointer.animation_fps},
                                 {pointerAttack, _config.attack_pointer.animation_fps},
                                 {pointerGrabbedMove, _config.grabbed_move_pointer.animation_fps}};
    for (const Animated& a : animated) {
        Pointer& p = _pointers[a.slot];
        advance(p.frame_position, a.fps, dt, p.image.frame_count());
    }
    update_waypoint(controller, dt);
}

void Cursor::update_waypoint(const ControllerQueries& controller, f32 dt) {
    Waypoint& w = _waypoint;
    // The icon plays once and stops on its last frame.
    const f32 last = w.image.frame_count() ? f32(w.image.frame_count() - 1) : 0.0f;
    w.frame_position += _config.waypoint_icon.animation_fps * dt;
    if (!(w.frame_position <= last))
        w.frame_position = last;
    if (w.frame_position < 0.0f)
        w.frame_position = 0.0f;

    if (w.active) {
        w.timer += dt;
        if (w.timer > _config.waypoint_icon.fadeout_time || !controller.walking_to_destination() ||
            controller.guide_active())
            w.active = false;
        return;
    }
    if (!controller.walking_to_destination() || controller.guide_active() || controller.walk_button_held())
        return;
    const Vector3 d = controller.destination();
    if (std::fabs(d.x - w.position.x) < 1e-6f && std::fabs(d.y - w.position.y) < 1e-6f &&
        std::fabs(d.z - w.position.z) < 1e-6f)
        return;
    w.active = true;
    w.position = d;
    w.normal = controller.pick_normal();
    w.frame_position = 0.0f;
    w.timer = 0.0f;
}

Cursor::PointerSlot Cursor::chosen_slot(const ControllerQueries& controller) {
    if (controller.is_grabbing())
        return pointerGrabbedMove;
    switch (controller.target_kind()) {
    case ControllerQueries::targetActor:
        return pointerAttack;
    case ControllerQueries::targetGrabbable:
        return pointerGrab;
    case ControllerQueries::targetInteractive:
        return pointerInteraction;
    default:
        return pointerDefault;
    }
}

f32 Cursor::scale_for(f32 distance, f32 screen_height) const {
    const f32 near = _config.min_target_distance, far = _config.max_target_distance;
    f32 d = distance;
    if (!(d > near - Tolerance))
        d = near;
    else if (d >= far + Tolerance)
        d = far;
    const f32 span = far - near;
    // Without a span the near end's scale stands (the formula would divide by zero).
    const f32 k = std::fabs(span) > 1e-6f ? 1.0f - (d - near) / span : 1.0f;
    const f32 scale = _config.min_scale + k * (_config.max_scale - _config.min_scale);
    return scale * screen_height / ReferenceHeight;
}

void Cursor::draw(const ControllerQueries& controller, Render2D* render) const {
    if (!render)
        return;
    const Pointer& p = _pointers[chosen_slot(controller)];
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);

    // The integer part of the position; a position that is no frame index asks for the dummy frame.
    const f32 position = p.frame_position;
    const u32 index = position >= 0.0f && position < 4294967040.0f ? u32(position) : p.image.frame_count();
    const TextureImage::Frame& frame = p.image.frame(index);
    if (!Handle::get(frame.texture.handle))
        return;
    const Vector2 size = frame.pixel_size();
    const f32 s = scale_for(controller.target_distance(), f32(height));
    const Vector2 at = controller.cursor_position();

    Matrix3 transform(1, 0, -size.x * 0.5f, 0, 1, -size.y * 0.5f, 0, 0, 1);
    transform *= Matrix3(s, 0, 0, 0, s, 0, 0, 0, 1);
    transform *= Matrix3(1, 0, at.x, 0, 1, at.y, 0, 0, 1);
    render->image_rect(frame, transform, Node2D::layerNearest, White, blendAlpha);
}

} // namespace ktw1
