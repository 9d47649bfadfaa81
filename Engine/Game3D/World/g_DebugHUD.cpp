#include "Engine/Game3D/World/g_DebugHUD.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/math/AABB.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Game3D/Actor/g_Actor.h"

namespace game3d {

namespace {
constexpr const char* Channel = "game3d.DebugHUD";
}

void DebugHUD::set_enabled(bool enabled) {
    if (!_camera)
        Log::warning(Channel, "no camera assigned, HUD won't function properly\n");
    Updatable::set_enabled(enabled);
}

void DebugHUD::update(f32) {
    if (!enabled() || !_camera)
        return;
    const Actor* actor = Actor::ray_pick(_camera->position(), _camera->direction(), 0xFFFFFFFFu, nullptr);
    _picked = actor ? actor->uid() : 0;
}

void DebugHUD::draw() {
    if (!enabled())
        return;
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 w = f32(width), h = f32(height);
    Actor* actor = Actor::find_by_uid ? Actor::find_by_uid(_picked) : nullptr;
    DbgDraw::rect_2d(w * 0.5f - CentreHalfSize, h * 0.5f - CentreHalfSize, w * 0.5f + CentreHalfSize,
                     h * 0.5f + CentreHalfSize, CentreColour);
    if (!actor || !_camera)
        return;

    AABB box;
    actor->aabb(box);
    const Vector3 c = (box.min_pt + box.max_pt) * 0.5f;
    const Vector3 half = (box.max_pt - box.min_pt) * 0.5f;
    f32 min_x = w, min_y = h, max_x = 0.0f, max_y = 0.0f;
    for (u32 corner = 0; corner < 8; ++corner) {
        const f32 x = c.x + ((corner & 1) ? half.x : -half.x);
        const f32 y = c.y + ((corner & 2) ? half.y : -half.y);
        const f32 z = c.z + ((corner & 4) ? half.z : -half.z);
        Vector2 p;
        _camera->world_to_screen(x, y, z, p); // corners behind the camera count like the others
        min_x = p.x < min_x ? p.x : min_x;
        min_y = p.y < min_y ? p.y : min_y;
        max_x = p.x > max_x ? p.x : max_x;
        max_y = p.y > max_y ? p.y : max_y;
    }
    // The float corners are truncated toward zero; the label stands 16 pixels above the frame's truncated top.
    DbgDraw::rect_2d(min_x, min_y, max_x, max_y, FrameColour);
    DbgDraw::text(int(min_x), int(min_y) - LabelOffset, FrameColour, "{%u} %s.%s", actor->uid(),
                  actor->actor_class_name().text(), actor->subclass_name().text());
}

} // namespace game3d
