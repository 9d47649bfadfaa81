// AudioWorld3D: the engine module ("AudioWorld3D", registered right after "AudioSystem") that runs the 3D
// sound layer. The game places the listener on its camera once per frame and names the ambient reference
// point (the player's position); the per-frame update then reads the listener back and drives, in this
// order, every Sound3D, every Sound, every ambient sound zone and every ambient music zone, the zones
// evaluated at the reference point. A gain or position that a zone gives its Sound3D therefore reaches the
// voice in the next frame.
//
// The module owns the "AudioScene" pool (a level's ambient zones, built by load_scene) and the
// "AudioBufferSet" pool while it is initialised, holds the master gain of the 3D sounds (the attribute
// "master_gain" of its node, 1 when absent, clamped to [0, 1] with 0.001 of tolerance) and sets up the
// device: Doppler factor and velocity 1, speed of sound 343.3, inverse clamped distance model. Without a
// device listener its initialisation fails and every operation does nothing.
//
// Music paths of a scene open on the disk file system only when they are relative and stay inside its
// root; others, and files that do not open, log "Cannot open input stream for %s\n" on "AudioWorld3D".
// Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

class RenderDX9;
namespace cam {
class Camera;
}

class AudioWorld3D : public Module {
public:
    static constexpr const char* ModuleName = "AudioWorld3D";
    static constexpr u32 DebugPass = 2;
    static constexpr f32 SpeedOfSound = 343.3f;
    static constexpr u32 DistanceModel = 2;

    // The process's world, created on first use and never deleted.
    static AudioWorld3D* Instance();

    AudioWorld3D() = default;
    ~AudioWorld3D() override = default;
    AudioWorld3D(const AudioWorld3D&) = delete;
    AudioWorld3D& operator=(const AudioWorld3D&) = delete;

    const char* name() const override { return ModuleName; }

    // In [0, 1]; 1 until set.
    f32 master_gain() const { return _master_gain; }
    // Clamped to [0, 1] by the audio clamp rule (0.001 of tolerance).
    void set_master_gain(f32 gain);

    // The listener onto the camera (position, forward and up axes) with the velocity of its move since
    // the previous call (zero on the first call after initialisation), and the ambient reference point.
    // True, also when there is no listener or camera (nothing happens then).
    bool update_listener(cam::Camera* camera, f32 x, f32 y, f32 z);
    // The listener, and the ambient reference point with it, at the position. True, also when there is no
    // listener (the point moves all the same).
    bool set_listener_position(const Vector3& position);
    // The listener at the placement's translation, facing along its forward axis (column 2) with its up axis
    // (column 1); the velocity stays. The ambient reference point moves to the translation too, so the zones
    // are judged where the listener now is until the next update_listener. True, also when there is no
    // listener.
    bool set_listener_matrix(const Matrix4& placement);
    const Vector3& ambient_point() const { return _ambient_point; }

    // Builds the ambient zones of the named scene, in file order; an unknown scene does nothing. The
    // previous level's zones are cleared first by the caller (clear_ambients).
    void load_scene(const char* scene_name);
    void clear_ambients();

    // Debug drawing of the game's debug view: every Sound3D's spheres, and for pass 2 the zones.
    void visualize(RenderDX9& device, u32 pass);

protected:
    bool do_initialize(DataTree::Node* config) override;
    // Clears the zones (their sounds hold pooled voices), takes both pools out of the cache and deletes
    // every pooled voice.
    bool do_uninitialize() override;
    // dt in milliseconds.
    void do_update(f32 dt) override;

private:
    f32 _master_gain = 1.0f;
    Vector3 _listener_last_position{0.0f, 0.0f, 0.0f};
    Vector3 _ambient_point{0.0f, 0.0f, 0.0f};
    bool _listener_valid = false;
    f32 _listener_last_time = 0.0f;
};
