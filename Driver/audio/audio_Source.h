// AudioSource: one playing voice, with the gain pair last applied and the volume category that scales it.
// Every live source is in one registry, so that a change of the volumes reaches all of them
// (refresh_all_gains). The OpenAL implementation is AudioSourceAL; the sound layer borrows its voices from
// AudioSourceManager.
//
// Positions, velocities and directions are in the engine's coordinates. Each source is driven by one
// thread at a time; the registry has its own lock.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Driver/audio/audio_Volume.h"

class AudioBufferAL;

class AudioSource {
public:
    // Volume categories: effects scale by master x sfx, music by master x music; 3 is scaled like effects,
    // any other category by 1.
    enum Category : u32 { categorySfx = 1, categoryMusic = 2 };

    // Gains 1, category sfx; enters the registry.
    AudioSource();
    // Leaves the registry (nothing happens when it is not there).
    virtual ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Resets the fade; the base does nothing.
    virtual void reset() {}
    virtual f32 pitch() = 0;
    virtual bool set_pitch(f32 pitch) = 0;
    virtual f32 gain() = 0;
    virtual f32 min_gain() = 0;
    virtual bool set_min_gain(f32 gain) = 0;
    virtual f32 max_gain() = 0;
    virtual bool set_max_gain(f32 gain) = 0;
    virtual f32 reference_distance() = 0;
    virtual bool set_reference_distance(f32 distance) = 0;
    virtual f32 max_distance() = 0;
    virtual bool set_max_distance(f32 distance) = 0;
    virtual Vector3 get_position() = 0;
    virtual bool set_position(const Vector3& position) = 0;
    virtual Vector3 get_velocity() = 0;
    virtual bool set_velocity(const Vector3& velocity) = 0;
    virtual Vector3 get_direction() = 0;
    virtual bool set_direction(const Vector3& direction) = 0;
    virtual f32 rolloff_factor() = 0;
    virtual bool set_rolloff_factor(f32 factor) = 0;
    // Degrees.
    virtual bool get_cone_angles(f32& inner, f32& outer) = 0;
    virtual bool set_cone_angles(f32 inner, f32 outer) = 0;
    virtual f32 cone_outer_gain() = 0;
    virtual bool set_cone_outer_gain(f32 gain) = 0;
    virtual bool set_looping(bool on) = 0;
    virtual bool is_looping() = 0;
    // 0 static, 1 streaming, 2 anything else.
    virtual u32 source_type() = 0;
    // 1 initial, 2 playing, 3 stopped, 4 paused, 0 anything else.
    virtual u32 state() = 0;
    virtual bool is_valid() const = 0;
    virtual bool is_playing() = 0;
    virtual bool play() = 0;
    virtual bool pause() = 0;
    virtual bool stop() = 0;
    virtual bool rewind() = 0;
    // A linear fade of the output over the seconds given; the base does nothing.
    virtual void fade_in(f32 seconds) { (void)seconds; }
    virtual void fade_out(f32 seconds) { (void)seconds; }
    virtual bool is_fade_finished() { return true; }
    // A stop without a click: the output falls to silence over the device's next mix while the voice plays
    // on, and stop ends it once is_silenced answers true. The base stops at once.
    virtual void silence() { stop(); }
    virtual bool is_silenced() { return true; }
    virtual bool has_buffer() const = 0;
    // By the buffer's handle.
    virtual bool attach_buffer(u32 buffer) = 0;
    virtual bool attach_buffer_object(AudioBufferAL* buffer) = 0;
    virtual bool detach_buffer() = 0;
    // When the buffer of that OpenAL name is attached to this voice (not queued): stops it and detaches the
    // buffer, true. Otherwise nothing, false. The base holds no buffers.
    virtual bool let_go_of_buffer(u32 al_buffer) {
        (void)al_buffer;
        return false;
    }
    virtual u32 queued_count() = 0;
    virtual u32 processed_count() = 0;
    virtual bool queue_buffer(u32 buffer) = 0;
    virtual bool queue_buffer_object(AudioBufferAL* buffer) = 0;
    virtual bool unqueue_buffer(u32 buffer) = 0;
    virtual bool unqueue_buffer_object(AudioBufferAL* buffer) = 0;
    virtual bool unqueue_all() = 0;
    virtual bool create() = 0;
    virtual bool release() = 0;
    // The gain as it is sent, category volume included.
    virtual bool apply_gain(f32 gain) = 0;
    virtual bool apply_gain_pair(f32 a, f32 b) = 0;
    // The calls of move_playing, the gain as it is sent. By default is_playing, set_position, set_velocity and
    // apply_gain.
    virtual bool apply_motion(const Vector3& position, const Vector3* velocity, f32 gain);

    void set_category(u32 category) { _category = category; }
    u32 category() const { return _category; }
    // The gain, or the pair, times the category factor: stored, then applied.
    void set_gain(f32 gain);
    void set_gain_pair(f32 a, f32 b);
    f32 gain_left() const { return _gain_left; }
    f32 gain_right() const { return _gain_right; }
    // One frame of a playing voice that follows a moving sound: false, with nothing changed, when the voice
    // is not playing; otherwise the position, the velocity when given and the gain as set_gain sends it.
    bool move_playing(const Vector3& position, const Vector3* velocity, f32 gain) {
        const f32 g = gain * category_factor(_category);
        if (!apply_motion(position, velocity, g))
            return false;
        _gain_left = g;
        _gain_right = g;
        return true;
    }

    // Takes the source out of the registry.
    static void unregister(AudioSource* source);
    // Under the registry's lock: let_go_of_buffer on every registered source, so that the buffer can be deleted.
    // Called before a buffer is deleted, outside the OpenAL lock.
    static void let_go_of_buffer_everywhere(u32 al_buffer);
    // Under the registry's lock: apply_gain_pair of the stored pair on every registered source, in
    // registry order. Called by the volume setters.
    static void refresh_all_gains();
    // The factor of the category from the volumes of this moment.
    static f32 category_factor(u32 category) {
        switch (category) {
        case categorySfx:
        case 3:
            return Audio::master_volume() * Audio::sfx_volume();
        case categoryMusic:
            return Audio::master_volume() * Audio::music_volume();
        default:
            return 1.0f;
        }
    }

private:
    f32 _gain_left = 1.0f;
    f32 _gain_right = 1.0f;
    u32 _category = categorySfx;
};
