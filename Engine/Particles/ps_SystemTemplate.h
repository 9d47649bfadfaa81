// ps_System<Emitter, Effectors...>: a particle system class with its emitter kind and its ordered effector list
// compiled in. Its simulation runs the emission schedule with the kind's emission, then moves, ages and kills
// every live particle and applies the effectors in list order, inline; its configuration operations load, save
// and copy the parameters, the emitter and each effector's record.
//
// Emission stays bounded whatever the configuration: a step runs at most the events its time covers (k + 1),
// a refusal by the full container skips the step's remaining events, so do the events of a burst below one, a
// negative or non-finite rate emits nothing, and a burst is at most the container's capacity.
#pragma once

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Tree.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_Effectors.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Particles/ps_Render.h"

#include <cmath>
#include <cstdio>
#include <tuple>
#include <type_traits>

template <class Emitter, class... Effectors> class ps_System : public vfx::ParticleSystem {
public:
    using Emission = typename ps_EmissionOf<Emitter>::Type;

    // The emission's and the effectors' derived values follow their defaults from the start (a cone takes the
    // system's own axes).
    ps_System() {
        _emission.derive(_emitter, this);
        std::apply([](Effectors&... e) { (e.derive(), ...); }, _effectors);
    }

    Emitter& emitter() override { return _emitter; }
    const Emitter& emitter() const override { return _emitter; }
    const Emission& emission() const { return _emission; }
    template <class E> E& effector() { return std::get<E>(_effectors); }

    void activate() override {
        activate_emission();
        ground_from_manager();
        _emission.follow(this);
    }

    // A cone takes the host's axes as they are now, so a turn made while stopped shows from the first step.
    void start() override {
        start_emission();
        ground_from_manager();
        _emission.follow(this);
    }

    void simulate(f32 dt, bool emitting) override {
        const f32 frame_advance = _animation_enabled ? _frame_rate * dt : 0.0f;
        if (emitting)
            emit_step(dt);
        world_xform();
        ps_EffectContext c;
        c.dt = dt;
        c.system_position = world_position();
        c.host_space = _state.host_space();
        c.system_value = _owner_uid;
        if (cam::Camera* camera = ps_Render::camera()) {
            c.view_direction = camera->direction();
            c.has_view = true;
        }
        const f32 max_age = _state.base.particle_life_time.max;
        const bool keep_order = _param.keep_particle_order;
        ps_Particle* p = _container.particles();
        u32 i = 0;
        while (i < _container.alive_count()) {
            ps_Particle& q = p[i];
            q.position += q.velocity * dt + q.acceleration * (0.5f * dt * dt);
            q.velocity += q.acceleration * dt;
            q.age += q.age_rate * dt;
            if (q.age >= max_age) {
                q.alive = 0;
            } else {
                q.frame += frame_advance;
                std::apply([&](const Effectors&... e) { (e.apply(q, c), ...); }, _effectors);
            }
            if (q.alive)
                ++i;
            else
                _container.remove(i, keep_order);
        }
    }

    // ---- configuration ----

    void load_config(const DataTree& tree) override {
        if (!load_params(tree))
            return;
        char path[96];
        config_path(path, Emitter::NodeName);
        _emitter = Emitter();
        if (const DataTree::Node* node = tree.get_node(path)) {
            ps__Emitter::attribute_table().load(node, &_emitter);
            Emitter::attribute_table().load(node, &_emitter);
        }
        refresh_emitter();
        std::apply([&](Effectors&... e) { (load_effector(e, tree), ...); }, _effectors);
    }

    void save_config(DataTree& tree) override {
        const i32 root = save_params(tree);
        if (root < 0)
            return;
        const i32 id = tree.add_node(u32(root), Emitter::NodeName);
        if (id >= 0) {
            ps__Emitter::attribute_table().save(&_emitter, u32(id), &tree);
            Emitter::attribute_table().save(&_emitter, u32(id), &tree);
        }
        std::apply([&](Effectors&... e) { (save_effector(e, tree, u32(root)), ...); }, _effectors);
    }

    bool copy_config(const vfx::ParticleSystem& other) override {
        const ps_System* same = dynamic_cast<const ps_System*>(&other);
        if (!same)
            return false;
        copy_params(other);
        _emitter = same->_emitter;
        refresh_emitter();
        _effectors = same->_effectors;
        std::apply([](Effectors&... e) { (e.derive(), ...); }, _effectors);
        return true;
    }

    // Null for the kinds that keep no interface (their setters then set nothing, answer false and still refresh).
    Serializable* emitter_interface() override {
        if constexpr (requires { Emitter::NoInterface; })
            return nullptr;
        else
            return Serializable::get_or_create(&_emitter, &Emitter::attribute_table(), &ps__Emitter::attribute_table());
    }

    bool set_emitter_bool(const char* path, bool value) override {
        Serializable* s = emitter_interface();
        const bool done = s && s->set_bool(path, value);
        refresh_emitter();
        return done;
    }
    bool set_emitter_color(const char* path, f32 r, f32 g, f32 b, f32 a) override {
        Serializable* s = emitter_interface();
        const u32 argb = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
        const bool done = s && s->set_color(path, argb);
        refresh_emitter();
        return done;
    }
    bool set_emitter_number(const char* path, f32 value) override {
        Serializable* s = emitter_interface();
        const bool done = s && s->set_float(path, value);
        refresh_emitter();
        return done;
    }

private:
    // "/particle_system/" and the node's name.
    static void config_path(char (&out)[96], const char* name) {
        std::snprintf(out, sizeof(out), "/particle_system/%s", name);
    }
    static u32 channel(f32 v) {
        const f32 x = v * 255.0f;
        return x > 0.0f ? (x < 255.0f ? u32(x) : 255u) : 0u;
    }

    void refresh_emitter() {
        _state.refresh(_emitter);
        _emission.derive(_emitter, this);
    }

    void ground_from_manager() {
        if constexpr ((std::is_same_v<Effectors, ps_GroundCollision> || ...))
            std::get<ps_GroundCollision>(_effectors).record.world_ground_y = ps_Render::ground_y();
    }

    template <class E> static void load_effector(E& e, const DataTree& tree) {
        char path[96];
        config_path(path, E::Name);
        const DataTree::Node* node = tree.get_node(path);
        // Absent: the defaults, or the record as it is for the effectors that keep it. Present: read over the
        // current values, or over the defaults for the effectors that ask for them.
        if constexpr (requires { E::ResetBeforeLoad; })
            e.reset();
        if (!node) {
            if constexpr (!requires { E::KeepWithoutNode; })
                e.reset();
        } else if constexpr (std::is_same_v<E, ps_GroundCollision>)
            e.record.load_config(tree);
        else
            std::remove_reference_t<decltype(e.record)>::attribute_table().load(node, &e.record);
        e.derive();
    }

    template <class E> static void save_effector(E& e, DataTree& tree, u32 root) {
        if constexpr (std::is_same_v<E, ps_GroundCollision>) {
            e.record.save_config(tree);
        } else {
            const i32 id = tree.add_node(root, E::Name);
            if (id >= 0)
                std::remove_reference_t<decltype(e.record)>::attribute_table().save(&e.record, u32(id), &tree);
        }
    }

    // The emission schedule of one step.
    void emit_step(f32 dt) {
        ps_EmitterState& s = _state;
        if (s.flags & ps_EmitterState::flagRestartPending) {
            s.previous_position = host_position();
            s.emit_timer = 0.0f;
            s.flags = u8(s.flags & ~ps_EmitterState::flagRestartPending);
        } else if (s.base.single_shot) {
            _emission.follow(this);
            return;
        }
        s.emit_timer -= dt;
        s.origin = s.host_space() ? Vector3() : s.previous_position;
        const u32 burst = s.burst(_container.capacity());
        const Vector3 now = host_position();
        if (s.base.single_shot) {
            for (u32 n = 0; n < burst; ++n)
                _emission.emit(_emitter, s, _container, 1);
        } else if (s.emit_timer < -1e-6f && s.base.rate >= 0.0f && std::isfinite(s.base.rate)) {
            const f32 events = std::fabs(s.emit_timer / s.emit_interval);
            if (events <= 2147483646.0f) {
                const u32 steps = u32(events) + 1;
                const Vector3 d = now - s.previous_position;
                const f32 n = f32(steps);
                const Vector3 step = s.host_space() ? Vector3() : Vector3(d.x / n, d.y / n, d.z / n);
                // Events without particles (a burst below one) pass at once.
                const u32 events_to_run = burst ? steps : 0;
                if (!burst)
                    s.emit_timer = f32(f64(s.emit_timer) + f64(steps) * f64(s.emit_interval));
                for (u32 e = 0; e < events_to_run && s.emit_timer < -1e-6f; ++e) {
                    if (!_emission.emit(_emitter, s, _container, burst)) {
                        // The container is full: the step's remaining events pass without particles.
                        s.emit_timer = f32(f64(s.emit_timer) + f64(steps - e) * f64(s.emit_interval));
                        break;
                    }
                    s.emit_timer += s.emit_interval;
                    s.origin += step;
                }
                // An interval below the timer's resolution: the step's events are spent.
                if (s.emit_timer < -1e-6f)
                    s.emit_timer = 0.0f;
            }
        }
        s.previous_position = host_position();
        _emission.follow(this);
    }

    Emitter _emitter;
    Emission _emission;
    std::tuple<Effectors...> _effectors;
};
