// Sound3D: a scene node that plays one mono AudioBuffer as a spatial voice borrowed from the
// AudioSourceManager. The voice sits at the node's world position, moves with a velocity taken from the
// node's motion, and is attenuated by the device's distance model (inverse distance, clamped) between the
// sound's reference distance and its maximum distance.
//
// Starting is deferred: play borrows and configures a voice (queued), and update_all starts it in the first
// frame in which the listener is within the maximum distance. A one-shot sound gives its voice back when it
// has finished; a looping one keeps it until stop. Gains follow the 3D world's master gain and a global
// boost. A Sound3D owns neither its buffer (a handle) nor its voice: owners stop it before destroying it.
// Every live Sound3D is in one list that AudioWorld3D drives once per frame. Messages go to the channel
// "Sound3D". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Engine/Visual/Node3D.h"

class AudioSource;

class Sound3D : public Node3D {
public:
    enum State : i32 { stateIdle = 0, stateQueued = 1, statePlaying = 2 };
    enum Flags : u8 { flagMoved = 0x02 };

    // Debug-sphere colours: the reference and maximum distances of a sound that holds a voice, and the
    // maximum distance of one that does not.
    static constexpr u32 ColourReference = 0xFF0000FFu;
    static constexpr u32 ColourRange = 0xFF00FFFFu;
    static constexpr u32 ColourRangeIdle = 0xFF00007Fu;

    // Identity transform, idle, reference distance 1, maximum distance 2000, gain and pitch 1, not looping; enters
    // the list.
    Sound3D();
    // Leaves the list (keeping the order of the others); the voice is not touched.
    ~Sound3D() override;

    static const HString& static_class_name();
    const HString& class_name() const override { return static_class_name(); }
    // Pass 2 only: wire spheres of the reference and maximum distances (with a voice) or of the maximum
    // distance alone (without).
    void draw(RenderDX9& device, u32 pass) override;
    // The world position with the maximum distance as radius.
    void bounding_sphere(BoundingSphere& out) override;

    // Drops a held voice (idle), then binds the named buffer. False when it is not found, and for a buffer
    // that is not mono (an error; the buffer stays bound).
    bool set_buffer(const char* name);
    // The same by name hash; the channel count is not checked.
    bool set_buffer_by_id(u32 name_hash);
    // Borrows and configures a voice and queues the sound. False when playing already, without the buffer,
    // without a free voice, or when the voice ends up without the buffer (it stays with the sound).
    bool play();
    // Stops and gives the voice back; false without a voice, or when the buffer cannot be detached (the voice
    // stays with the sound). Idle in both cases where a voice was held. A voice that plays fades out over
    // the device's next mix and the pool stops it after (AudioSourceManager::release_fading).
    bool stop();
    bool is_playing() const { return _state == stateQueued || _state == statePlaying; }
    // Reaches the voice in the next update_all.
    void set_gain(f32 gain) { _gain = gain; }
    // Every Sound3D's gain is multiplied by (1 + boost) from the next frame on.
    static void set_gain_boost(f32 boost);
    static f32 gain_boost();
    // Places the node; the next update moves the voice without giving it a new velocity.
    void set_world_matrix(const Matrix4& matrix);

    // The per-frame pass, dt in seconds, listener position in world units: one batch of voice updates
    // (AlBatchScope), whose failure is logged once on "Sound3D".
    static void update_all(f32 dt, const Vector3& listener_position);
    // Draws every Sound3D's debug spheres in list order.
    static void visualize_all(RenderDX9& device, u32 pass);
    static const Array<Sound3D*>& sounds();

    i32 state() const { return _state; }
    u32 buffer() const { return _buffer; }
    AudioSource* source() const { return _source; }
    f32 max_distance() const { return _max_distance; }
    void set_max_distance(f32 distance) { _max_distance = distance; }
    // Stored only; it reaches the voice with the next play (the voice clamps it, as the maximum, to 0..2000).
    f32 reference_distance() const { return _reference_distance; }
    void set_reference_distance(f32 distance) { _reference_distance = distance; }
    f32 gain() const { return _gain; }
    // Whether set_world_matrix placed the node since the last update.
    bool moved() const { return (_flags & flagMoved) != 0; }
    // Stored only; they reach the voice with the next play.
    void set_pitch(f32 pitch) { _pitch = pitch; }
    void set_looping(bool on) { _looping = on; }
    f32 pitch() const { return _pitch; }
    bool looping() const { return _looping; }

private:
    bool drop_source();
    bool apply_source_params();
    // One sound's part of update_all; gain_scale is the frame's (1 + boost) x master gain.
    void update(f32 velocity_scale, f32 gain_scale, const Vector3& listener_position);

    i32 _state = stateIdle;
    u32 _buffer = 0;
    AudioSource* _source = nullptr;
    // Where the voice was last placed: the start of the next frame's velocity.
    Vector3 _source_position{0.0f, 0.0f, 0.0f};
    f32 _max_distance = 2000.0f;
    f32 _reference_distance = 1.0f;
    f32 _gain = 1.0f;
    f32 _pitch = 1.0f;
    bool _looping = false;
    u8 _flags = 0;
};
