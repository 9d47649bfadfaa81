// What the HUD's world tests share: the headless world harness with a main window reported 1920 x 1080, a player
// controller's answers set by the test, and the allocation calls of every allocator.
#pragma once

#include "Core/mem/Allocator.h"
#include "Engine/Game3D/WorldHarness.h"
#include "Game/Hud/kt_ControllerQueries.h"
#include "HudTestSupport.h"

namespace hud_test {

inline bool full_hd_client_size(void*, u32& width, u32& height) {
    width = 1920;
    height = 1080;
    return true;
}

// The harness with the main window's client area 1920 x 1080.
class HudWorld : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        WindowServices services;
        services.client_size = &full_hd_client_size;
        Core::Instance()->set_window_services(services);
        render = VideoSystem::Instance()->render();
        ASSERT_NE(render, nullptr);
        ASSERT_NE(render->override_texture(), nullptr);
        white = render->override_texture()->ref();
    }
    void TearDown() override {
        log_backend_calls(true);
        WorldHarness::TearDown();
    }
    // The null backend's call log, which grows with the calls it keeps: off where a test counts allocations.
    void log_backend_calls(bool on) {
        if (d3d9::NullBackend* null = render ? d3d9::NullBackend::of(render->d3d_device()) : nullptr)
            null->set_logging(on);
    }
    RenderDX9* render = nullptr;
    Texture_ref white;
};

// A controller whose answers are its fields: by default over nothing, not grabbing, at (0, 0), with no actor.
class SetController : public ktw1::ControllerQueries {
public:
    bool has_target() const override { return kind != 0; }
    bool target_is_enemy() const override { return kind == targetActor; }
    i32 target_kind() const override { return kind; }
    bool is_grabbing() const override { return grabbing; }
    Vector2 cursor_position() const override { return at; }
    f32 target_distance() const override { return distance; }
    u32 interactive_in_reach() const override { return 0; }
    bool walk_button_held() const override { return walk_button; }
    bool walking_to_destination() const override { return walking; }
    bool guide_active() const override { return guide; }
    Vector3 destination() const override { return goal; }
    Vector3 pick_normal() const override { return normal; }
    f32 walk_time() const override { return 0.0f; }

    i32 kind = targetNone;
    bool grabbing = false;
    Vector2 at{0, 0};
    f32 distance = NoTargetDistance;
    bool walk_button = false, walking = false, guide = false;
    Vector3 goal{0, 0, 0}, normal{0, 1, 0};
};

using test::allocation_calls;

} // namespace hud_test
