#include "Engine/Particles/ps_ParticleSystem.h"

#include "Core/app/Core.h"
#include "Core/ct/Sort.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Tree.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_Render.h"

#include <utility>

namespace vfx {

ParticleSystem::ParticleSystem() {
    set_sort_order(i32(SortOrder) - i32(DefaultSortOrder));
    _state.host = this;
    // A system made ahead (a pool's pre-allocated one) shows its first image without an allocation at its first
    // spawn.
    _image.reserve_frames(1);
}

ParticleSystem::~ParticleSystem() = default;

const HString& ParticleSystem::static_class_name() {
    static const HString name("vfx.ParticleSystem");
    return name;
}

// ---- running ----

void ParticleSystem::set_running(bool run, u32 duration_ms) {
    if (!run) {
        _run_state = u8(_run_state | runStopping);
        return;
    }
    _run_state = u8((_run_state & ~(runRunning | runStopping)) | runRunning);
    _remaining_ms = duration_ms;
    start();
    set_enabled(true);
}

void ParticleSystem::set_released(bool released) {
    _run_state = released ? u8(_run_state | runReleased) : u8(_run_state & ~runReleased);
}

void ParticleSystem::update(f32 dt_ms) {
    simulate(dt_ms * 0.001f, (_run_state & runStopping) == 0);
    if (_run_state & runStopping) {
        if (has_particles())
            return;
        stop();
        set_enabled(false);
        _run_state = u8(_run_state & ~(runRunning | runStopping));
        return;
    }
    // A negative or NaN frame counts as 0 ms.
    const u32 d = dt_ms > 0.0f ? (dt_ms < 4294967040.0f ? u32(dt_ms) : 0xFFFFFFFFu) : 0u;
    if (_remaining_ms < d)
        _run_state = u8(_run_state | runStopping);
    else
        _remaining_ms -= d;
}

bool ParticleSystem::update_alive() {
    if (!(_run_state & runReleased) || _container.alive_count() != 0)
        return true;
    deactivate();
    return false;
}

void ParticleSystem::stop() {
    set_enabled(false);
    _state.emitting = 0;
}

void ParticleSystem::deactivate() {
    _container.kill_all();
    _container.release();
}

Vector3 ParticleSystem::host_position() {
    Node3D* host = _state.host ? _state.host : this;
    host->world_xform();
    return host->world_position();
}

void ParticleSystem::seed_random() {
    _state.random.seed(Core::Instance()->time());
}

void ParticleSystem::start_emission() {
    if (_param.autokill_old_particles && _container.has_memory())
        kill_particles();
    _state.previous_position = host_position();
    seed_random();
    set_enabled(true);
    _state.emitting = 1;
    _state.flags = u8(_state.flags | ps_EmitterState::flagRestartPending);
}

void ParticleSystem::activate_emission() {
    _container.allocate();
    _state.previous_position = host_position();
    seed_random();
}

// ---- configuration ----

void ParticleSystem::load_system_config(const DataTree& tree) {
    if (const DataTree::Node* node = tree.get_node("/particle_system")) {
        const DataTree::Attribute* enabled = node->find_attribute("animation_enabled");
        const DataTree::Attribute* fps = node->find_attribute("animation_fps");
        if (enabled && fps) {
            _animation_enabled = enabled->get_bool();
            const f32 rate = fps->get_number();
            if (rate > -1e-6f)
                _frame_rate = rate;
        }
        if (const DataTree::Attribute* lighting = node->find_attribute("particle_lighting"))
            _lighting = lighting->get_bool();
    }
    load_config(tree);
}

void ParticleSystem::apply_params() {
    const i32 count = _param.max_particle_count;
    _container.set_capacity(count > 0 ? u32(count) : 0u);
    if (_param.texture.image.text()[0])
        _image.construct(_param.texture.image.text());
    _animation_enabled = _param.animation.enabled;
    if (_param.animation.frame_rate > -1e-6f)
        _frame_rate = _param.animation.frame_rate;
    _state.flags = _param.host_space ? u8(_state.flags | ps_EmitterState::flagHostSpace)
                                     : u8(_state.flags & ~ps_EmitterState::flagHostSpace);
}

bool ParticleSystem::load_params(const DataTree& tree) {
    const DataTree::Node* node = tree.get_node("/particle_system");
    if (!node)
        return false;
    _param.load(node);
    apply_params();
    return true;
}

void ParticleSystem::copy_params(const ParticleSystem& other) {
    _param = other._param;
    apply_params();
}

i32 ParticleSystem::save_params(DataTree& tree) {
    tree.clear();
    tree.create_root();
    const i32 id = tree.add_node(u32(tree.root()), "particle_system");
    if (id >= 0)
        _param.save(u32(id), &tree);
    return id;
}

// ---- drawing ----

void ParticleSystem::sort_by_depth(ps_Particle* records, i32 low, i32 high) {
    containers::sort(records, low, high,
                     [](const ps_Particle& a, const ps_Particle& b) { return a.depth_key > b.depth_key; });
}

void ParticleSystem::draw(RenderDX9& device, u32 pass) {
    ps_Render* renderer = ps_Render::instance();
    if (pass != 1 || !renderer)
        return;
    const u32 count = _container.alive_count();
    if (_param.sorted_particles && count) {
        const Vector3 eye = ps_Render::camera_position();
        ps_Particle* p = _container.particles();
        for (u32 i = 0; i < count; ++i)
            p[i].depth_key = (p[i].position - eye).length_sq();
        if (count > 1)
            sort_by_depth(p, 0, i32(count) - 1);
    }
    renderer->set_texture(_image.frame(0), _param.texture.blending.value());
    renderer->set_lighting(_lighting);
    world_xform();
    const Vector3 position = world_position();
    renderer->set_system_position(position);

    ps_RenderParams rp;
    rp.overbright = _param.overbright.value();
    rp.opacity = _opacity;
    rp.disable_depth_test = _param.disable_depth_test;
    rp.animated = _animation_enabled;
    rp.frame_rate = _frame_rate;
    const ps__SystemParam::ImageLayout& layout = _param.animation.image_layout;
    rp.col_count = layout.col_count > 0 ? u32(layout.col_count) : 0u;
    rp.row_count = layout.row_count > 0 ? u32(layout.row_count) : 0u;
    const u32 orientation = _param.particle_orientation.value();
    rp.velocity = orientation == ps__SystemParam::OrientationVelocity;
    rp.horizontal = orientation == ps__SystemParam::OrientationHorizontal;
    rp.vertical = orientation == ps__SystemParam::OrientationVertical;
    rp.particle_offset = _param.particle_offset;
    rp.host_space = _param.host_space;
    rp.system_position = position;
    if (_param.particle_illumination.enabled) {
        const ps__SystemParam::Illumination& il = _param.particle_illumination;
        rp.illumination = Vector3(il.base + il.scale * _light_color.x, il.base + il.scale * _light_color.y,
                                  il.base + il.scale * _light_color.z);
        rp.illuminated = true;
    }
    renderer->render_batch(_container, rp, &device);
}

void ParticleSystem::bounding_sphere(BoundingSphere& out) {
    world_xform();
    out.center = world_position();
    out.radius = 10.0f;
    out.radius_sq = 100.0f;
}

} // namespace vfx
