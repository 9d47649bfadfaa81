// Sound: a scene node that plays one stereo AudioBuffer through a voice borrowed from the AudioSourceManager.
// The voice always sits on the listener with distance rolloff off; the engine computes the loudness itself.
// A positional sound fades from full gain at the minimum distance to silence at the maximum and is split
// into a left and a right gain by its direction in the horizontal plane; a non-positional one plays at
// master x sfx volume. A looping positional sound that falls silent or is out of range gives its voice back
// and waits; it starts again by itself when the listener comes within its maximum distance.
//
// The voice applies its category volume on top of the gains given here, so master and sfx volume act twice
// on a Sound; and since a voice has one gain, it sends the larger of the pair (no pan is audible).
//
// A Sound owns neither its buffer (a handle) nor its voice: owners stop it before destroying it. Every live
// Sound is in one list that AudioWorld3D drives once per frame (update_all). Messages go to the channel
// "Sound". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Engine/Visual/Node3D.h"

class AudioSource;

class Sound : public Node3D {
public:
    enum State : i32 { stateIdle = 0, stateDone = 1, statePlaying = 2, stateWaiting = 10 };
    enum Falloff : i32 { falloffLinear = 1, falloffQuadratic = 2 };
    enum Flags : u8 { flagPositional = 0x01, flagLooping = 0x02 };

    // Identity transform, idle, distances 1 to 30, linear, gains 1; enters the list.
    Sound();
    // Leaves the list (keeping the order of the others); the voice is not touched.
    ~Sound() override;

    static const HString& static_class_name();
    const HString& class_name() const override { return static_class_name(); }

    // Gives a held voice back first (idle), resets the gains to 1 and binds the named buffer; a buffer that
    // is not stereo is warned about and stays bound. False when the buffer is not found.
    bool set_buffer(const char* name);
    bool set_buffer_by_id(u32 name_hash);
    void set_positional(bool positional, i32 falloff);
    // Asserts 0 < min < max and stores both values as given.
    void set_distances(f32 min_distance, f32 max_distance);
    void set_looping(bool on);
    // Forwards the gain to a held voice (category volume applied there); nothing without one. A positional
    // sound's next update replaces it.
    void set_gain(f32 gain);
    void set_world_matrix(const Matrix4& matrix) { set_local_xform(matrix); }

    // Starts the sound against the listener of the last update_all. A looping positional sound out of
    // range waits and answers true; a non-looping one answers false. False too without the buffer, without
    // a free voice, or when the voice does not take the buffer or does not start.
    bool play();
    // Gives a held voice back (idle); without one nothing changes, so a waiting sound keeps waiting. A voice
    // that plays fades out over the device's next mix and the pool stops it after, so a cut makes no click.
    void stop();
    bool is_playing() const { return _state == statePlaying; }

    // Recomputes and applies the gain pair for the listener.
    void update_gain(const Vector3& listener_position, const Vector3& listener_forward);

    // The per-frame pass over every Sound, then the listener is stored for the next frame. The pass stops
    // after the first sound that ends; those behind it are visited from the next frame on. The pass is one
    // batch of voice updates (AlBatchScope), whose failure is logged once on "Sound".
    static void update_all(const Vector3& listener_position, const Vector3& listener_forward);

    i32 state() const { return _state; }
    f32 min_distance() const { return _min_distance; }
    f32 max_distance() const { return _max_distance; }
    f32 gain_left() const { return _gain_left; }
    f32 gain_right() const { return _gain_right; }
    u32 buffer() const { return _buffer; }
    AudioSource* source() const { return _source; }
    bool positional() const { return (_flags & flagPositional) != 0; }
    bool looping() const { return (_flags & flagLooping) != 0; }

    static const Array<Sound*>& sounds();
    static const Vector3& listener_position();
    static const Vector3& listener_direction();

private:
    bool bind_buffer(u32 handle, const char* name, u32 name_hash);
    void release_source();

    i32 _state = stateIdle;
    f32 _min_distance = 1.0f;
    f32 _max_distance = 30.0f;
    u8 _flags = 0;
    f32 _gain_left = 1.0f;
    f32 _gain_right = 1.0f;
    i32 _falloff = falloffLinear;
    u32 _buffer = 0;
    AudioSource* _source = nullptr;
};
