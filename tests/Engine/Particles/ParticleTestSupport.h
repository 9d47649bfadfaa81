// What the particle renderer's tests share: the visual tests' null-backend rig with the demo effects package and the
// particle renderer, and the draws read back from the device's call log.
#pragma once

#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Render.h"

#include "Engine/Visual/VisualTestSupport.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace particle_test {

using Draw = visual_test::UpDraw;

constexpr u32 ZEnable = 7, ZWrite = 14, SrcBlend = 19, DestBlend = 20, CullMode = 22, ZFunc = 23, AlphaBlend = 27;

// The shared null-backend rig (video system, "BaseRP", visual world) with the demo effects package, particle memory
// and the particle renderer, whose camera is the rig's, orthographic over 16 x 16 at (0, 0, -20) looking along +Z.
class Rig : public visual_test::NullWorldRig {
public:
    Rig() {
        ready = world_up() && cache->load_package("effects") &&
                ps_Container::set_memory_size(ps_Container::DefaultMemorySize) && ps_Render::create_instance();
        renderer = ps_Render::instance();
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -20));
        camera.set_ortho(16, 16);
        ps_Render::set_camera(&camera);
        if (null)
            null->clear_calls();
    }
    ~Rig() override {
        ps_Render::set_camera(nullptr);
        ps_Render::destroy_instance();
        ps_Container::shutdown_memory();
    }

    // The draws since the call log was last cleared; the log is cleared afterwards.
    std::vector<Draw> draws() { return up_draws(); }
    // One batch of the container inside a frame; the draws it made.
    std::vector<Draw> batch(const ps_Container& c, const ps_RenderParams& params) {
        EXPECT_TRUE(render->begin());
        renderer->render_batch(c, params, render);
        EXPECT_TRUE(render->end());
        return draws();
    }
    // A render state as the device holds it after the cache sent what it keeps.
    u32 state(u32 which) {
        render->flush_states();
        return null->render_state(which);
    }

    ps_Render* renderer = nullptr;
    bool ready = false;
};

// A container with memory holding count white unit particles along x.
inline void fill(ps_Container& c, u32 count) {
    c.set_capacity(count > c.capacity() ? count : c.capacity());
    if (!c.has_memory())
        c.allocate();
    for (u32 i = 0; i < count; ++i) {
        ps_Particle* p = c.append();
        if (!p)
            return;
        *p = ps_Particle{};
        p->alive = 1;
        p->position = Vector3(f32(i % 8), 0, 0);
        p->color[0] = p->color[1] = p->color[2] = p->color[3] = 1.0f;
        p->size = Vector2(0.5f, 0.5f);
        p->scale = Vector2(1, 1);
        p->rotation_sign = 1.0f;
    }
}

} // namespace particle_test
