#include "Game/Control/kt_PlayerController.h"

#include "Core/base/Debug.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"

#include <cmath>

namespace ktw1 {

namespace {

constexpr f32 LockEpsilon = 1e-6f;

} // namespace

void PlayerController::update(f32 dt) {
    if (_timed_lock) {
        _lock_time -= dt;
        if (_lock_time >= LockEpsilon)
            return;
        _timed_lock = false;
    }
    control(dt);
}

void PlayerController::attach(game3d::Actor* a, cam::Camera* cam) {
    const bool actor_given = ASSERT(a);
    const bool camera_given = ASSERT(cam);
    if (!actor_given || !camera_given)
        return;
    _actor_uid = a->uid();
    _cam = cam->handle();
    on_attach();
}

void PlayerController::detach() {
    on_detach();
    _actor_uid = 0;
    _cam = Handle();
}

void PlayerController::set_active(bool on) {
    if (on == _active)
        return;
    if (on) {
        _timed_lock = false;
        on_activate();
    } else {
        on_deactivate();
    }
    _active = on;
    set_enabled(on);
}

void PlayerController::arm_timed_lock(f32 ms) {
    _timed_lock = ms > 0.0f && std::isfinite(ms);
    _lock_time = _timed_lock ? ms : 0.0f;
}

game3d::Actor* PlayerController::actor() const {
    return _actor_uid ? game3d::ActorList::find_by_uid(_actor_uid) : nullptr;
}

cam::Camera* PlayerController::camera() const {
    return static_cast<cam::Camera*>(static_cast<cam::HandleOwner*>(Handle::get(_cam)));
}

} // namespace ktw1
