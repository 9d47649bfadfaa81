// vfx::ParticleSystem: the base of every particle system. A system is a scene node that the visual world draws
// in its transparent pass and an Updatable that advances it once per frame: it emits particles from its emitter
// along the path its node travelled, ages, moves and kills them, applies its effectors and draws them through the
// particle batch renderer.
//
// The concrete classes come from one template (ps_System, ps_SystemTemplate.h) with the emitter kind and the
// effector list compiled in; this base holds what they share (run state, emission state, particle container,
// parameters, texture image) and the steps that do not depend on the emitter or the effectors. Messages go to the
// channel "vfx.ParticleSystem". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Emitter.h"
#include "Engine/Particles/ps_SystemParam.h"
#include "Engine/Visual/Node3D.h"

class DataTree;

namespace vfx {

class ParticleSystem : public Node3D, public Updatable {
public:
    enum RunState : u8 { runRunning = 1, runStopping = 2, runReleased = 4 };
    static constexpr u32 SortOrder = 9800; // drawn before the other transparent nodes of equal distance

    // Identity transform, Updatable registered and disabled, run state 0, light colour (1, 1, 1), opacity 1,
    // the emission state's construction values, capacity 1024 without memory, parameters at their defaults.
    ParticleSystem();
    // Detaches the node; the Updatable leaves the update list.
    ~ParticleSystem() override;

    static const HString& static_class_name();
    const HString& class_name() const override { return static_class_name(); }
    // Pass 1 only: sorts when asked, selects the texture and the renderer's state, draws the live particles.
    void draw(RenderDX9& device, u32 pass) override;
    // The world position, radius 10.
    void bounding_sphere(BoundingSphere& out) override;

    // ---- the class's operations ----
    virtual u32 particle_count() const { return _container.alive_count(); }
    // From the tree's "/particle_system" node; nothing changes when it is missing.
    virtual void load_config(const DataTree&) {}
    // Configuration of another system of the same class; false (nothing copied) for another class.
    virtual bool copy_config(const ParticleSystem&) { return false; }
    // The tree cleared and written so that load_config reads it back.
    virtual void save_config(DataTree&) {}
    // Takes the particle memory and seeds the generator.
    virtual void activate() = 0;
    // Kills every particle and gives the particle memory back.
    virtual void deactivate();
    virtual bool has_particles() const { return _container.alive_count() != 0; }
    virtual void kill_particles() { _container.kill_all(); }
    // One step of dt seconds; new particles only when emitting.
    virtual void simulate(f32 dt, bool emitting) = 0;
    virtual void start() = 0;
    // Updatable disabled, emission cleared.
    virtual void stop();
    virtual void set_host_mesh(void* mesh) { _state.host_mesh = mesh; }
    // The emitter's reflection interface: its kind's table over the shared ps__Emitter table, filed under the
    // emitter's address, made on first use and released with the emitter. Null in the base, which has no
    // emitter of a kind.
    virtual Serializable* emitter_interface() { return nullptr; }
    // Set an emitter attribute by dotted path through emitter_interface(), then refresh the values emission
    // derives from the emitter, also when the path named nothing; the interface's answer, false without one.
    virtual bool set_emitter_bool(const char*, bool) { return false; }
    virtual bool set_emitter_color(const char*, f32, f32, f32, f32) { return false; }
    virtual bool set_emitter_number(const char*, f32) { return false; }
    // The emitter object of the class's kind, by its shared attributes.
    virtual ps__Emitter& emitter() = 0;
    virtual const ps__Emitter& emitter() const = 0;

    // ---- for the game, the owner and the particle manager ----
    // true: (re)start for duration_ms; false: stop emitting and end once the last particle died.
    void set_running(bool run, u32 duration_ms);
    void call_set_host_mesh(void* mesh) { set_host_mesh(mesh); }
    // The Updatable's step: simulate, then the run time and the end of a stopping system.
    void update(f32 dt_ms) override;
    // True while the owner holds the system or particles remain; otherwise deactivates it and answers false.
    bool update_alive();
    // animation_enabled, animation_fps and particle_lighting from "/particle_system", then load_config.
    void load_system_config(const DataTree& tree);

    u8 run_state() const { return _run_state; }
    void set_released(bool released);
    void clear_stopping_and_released() { _run_state = u8(_run_state & ~(runStopping | runReleased)); }
    u32 remaining_run_time() const { return _remaining_ms; }
    u32 class_id() const { return _class_id; }
    u32 subclass_id() const { return _subclass_id; }
    void set_ids(u32 class_id, u32 subclass_id) {
        _class_id = class_id;
        _subclass_id = subclass_id;
    }
    // The UID of the actor that owns the system, written by the actor at its spawn; 0 until then.
    u32 owner_uid() const { return _owner_uid; }
    void set_owner_uid(u32 uid) { _owner_uid = uid; }
    f32 opacity() const { return _opacity; }
    void set_opacity(f32 opacity) { _opacity = opacity; }
    const Vector3& light_color() const { return _light_color; }
    void set_light_color(const Vector3& c) { _light_color = c; }
    bool animation_enabled() const { return _animation_enabled; }
    f32 animation_frame_rate() const { return _frame_rate; }
    bool particle_lighting() const { return _lighting; }

    const ps_EmitterState& emitter_state() const { return _state; }
    ps_EmitterState& emitter_state() { return _state; }
    const ps_Container& container() const { return _container; }
    ps_Container& container() { return _container; }
    const ps__SystemParam& params() const { return _param; }
    const TextureImage& image() const { return _image; }

    // Sorts the live records by depth_key, largest first (the draw's quicksort, in place).
    static void sort_by_depth(ps_Particle* records, i32 low, i32 high);

protected:
    // Parameters from the node (when present): capacity, texture image, animation and host space.
    bool load_params(const DataTree& tree);
    // The parameters of another system, applied as a load applies them.
    void copy_params(const ParticleSystem& other);
    // Writes the parameters under a new "particle_system" node of the cleared tree; its id.
    i32 save_params(DataTree& tree);
    void apply_params();
    // The host's world position (refreshed).
    Vector3 host_position();
    // The start's common part: autokill, previous position, seed, Updatable on, emitting, restart pending.
    void start_emission();
    // The activation's common part: memory, previous position, seed.
    void activate_emission();
    void seed_random();

    Vector3 _light_color{1.0f, 1.0f, 1.0f};
    u32 _class_id = 0;
    u32 _subclass_id = 0;
    u32 _owner_uid = 0;
    u8 _run_state = 0;
    u32 _remaining_ms = 0;
    bool _animation_enabled = false;
    f32 _frame_rate = 0.0f;
    bool _lighting = false;
    f32 _opacity = 1.0f;
    ps_EmitterState _state;
    ps_Container _container;
    ps__SystemParam _param;
    TextureImage _image;
};

} // namespace vfx
