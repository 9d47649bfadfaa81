#include "Game/Hud/kt_HealthIndicator.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Render2D/Render2D.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr f32 Tolerance = 0.001f;
constexpr u32 Black = 0x00000000u;
constexpr u32 Red = 0x00FF0000u;

// The variable names' hashes, computed once.
struct VarNames {
    u32 is_dying = game3d::SharedData::name_hash("is_dying");
    u32 is_dead = game3d::SharedData::name_hash("is_dead");
    u32 healthbar_y = game3d::SharedData::name_hash("ui.healthbar_y");
    u32 cur_hp = game3d::SharedData::name_hash("cur_hp");
    u32 max_hp = game3d::SharedData::name_hash("max_hp");
};
const VarNames& var_names() {
    static const VarNames names;
    return names;
}

// The value clamped to [lo, hi] with the tolerance: at or past a bound by the tolerance it becomes the bound.
f32 tolerant_clamp(f32 v, f32 lo, f32 hi) {
    if (v <= lo - Tolerance)
        return lo;
    if (v >= hi + Tolerance)
        return hi;
    return v;
}

u32 with_alpha(u32 rgb, f32 alpha) {
    const f32 a = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
    return u32(255.0f * a) << 24 | rgb;
}

} // namespace

HealthIndicator::HealthIndicator() {
    set_enabled(false);
}

void HealthIndicator::set_camera(cam::Camera* camera) {
    _camera = camera ? camera->handle() : Handle();
}

void HealthIndicator::set_enabled(bool on) {
    _shown = on;
    Updatable::set_enabled(on);
}

void HealthIndicator::update(f32) {
    if (!_shown)
        return;
    if (!_mask_known) {
        _mask = game3d::Actor::tag_mask(TagName);
        _mask_known = true;
    }
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    _width_unit = 0.04f * f32(width);
    _bar_height = 0.004f * f32(height);

    game3d::ActorList::collect_tagged(_mask, _actors);
    auto* camera = static_cast<cam::Camera*>(static_cast<cam::HandleOwner*>(Handle::get(_camera)));
    // Reported once: the mission gives its camera before it enables the indicator.
    if (!camera && !_missing_camera_reported) {
        _missing_camera_reported = true;
        ASSERT_TEXT(camera != nullptr, "_cam");
    }
    _bars.clear();
    if (camera)
        collect(*camera);
}

void HealthIndicator::collect(cam::Camera& camera) {
    const VarNames& names = var_names();
    const game3d::SharedData& vars = game3d::SharedData::actors();
    const f32 full = 0.75f * _max_distance, fading = 0.25f * _max_distance;
    for (game3d::Actor* actor : _actors) {
        const Vector3 p = actor->world_xform().translation();
        const Vector3 eye = camera.position();
        const f32 dx = p.x - eye.x, dy = p.y - eye.y, dz = p.z - eye.z;
        const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d > _max_distance)
            continue;
        const u32 uid = actor->uid();
        // Actors without the life flags (no rules of dying) are alive.
        const auto flag = [&](u32 name) { return vars.has_boolean_var(uid, name) && vars.boolean_var(uid, name); };
        if (flag(names.is_dying) || flag(names.is_dead))
            continue;
        f32 h = vars.number_var(uid, names.healthbar_y);
        if (std::fabs(h) <= 1e-6f)
            h = 1.0f;
        const f32 cur = vars.number_var(uid, names.cur_hp);
        const f32 max = vars.number_var(uid, names.max_hp);
        if (std::fabs(max) <= 1e-6f)
            continue;
        Bar bar;
        Vector2 screen;
        bar.visible = camera.world_to_screen(p.x, p.y + h, p.z, screen) ? 1 : 0;
        bar.x = screen.x;
        bar.y = screen.y;
        bar.ratio = tolerant_clamp(cur / max, 0.0f, 1.0f);
        bar.fade = d <= full ? 1.0f : 1.0f - (d - full) / fading;
        const f32 m = tolerant_clamp(max, 50.0f, 150.0f);
        bar.width = i32(m * _width_unit / 100.0f);
        _bars.push_back(bar);
    }
}

void HealthIndicator::draw(Render2D* render) const {
    if (!_shown || !render)
        return;
    render->begin();
    queue(render);
    render->end();
}

void HealthIndicator::queue(Render2D* render) const {
    if (!_shown || !render)
        return;
    const bool snapping = render->_pixel_snapping;
    render->_pixel_snapping = true;
    const i32 h = i32(_bar_height);
    for (const Bar& bar : _bars) {
        // A visible anchor projects to a finite pixel; one too far off the screen for the integer pixels is skipped.
        if (!bar.visible || !(std::fabs(bar.x) < 1e7f && std::fabs(bar.y) < 1e7f))
            continue;
        const i32 x = i32(bar.x), y = i32(bar.y), w = bar.width;
        i32 fill = i32(f32(w) * bar.ratio);
        if (fill == 0 && bar.ratio > 1e-6f)
            fill = 2;
        const i32 left = x - w / 2, top = y - h / 2, bottom = y + h / 2;
        render->rect(f32(left - 1), f32(top - 1), f32(x + w / 2 + 1), f32(bottom + 1), Node2D::layerNearest,
                     with_alpha(Black, 0.25f * bar.fade), true, blendAlpha);
        render->rect(f32(left), f32(top), f32(left + fill), f32(bottom), Node2D::layerNearest,
                     with_alpha(Red, 0.5f * bar.fade), true, blendAlpha);
    }
    render->_pixel_snapping = snapping;
}

} // namespace ktw1
