// AudioSourceAL: a voice on one OpenAL source. Every operation is a checked wrapper of one or two OpenAL
// calls: z is negated on the way to and from OpenAL, gains, pitch, distances and cone angles are clamped,
// and OpenAL's enumerations become small numbers (see AudioSource). Messages go to the channel
// "AudioSourceAL".
//
// The fade multiplies the source's output on top of its gain: a low-pass direct filter whose high-frequency
// gain is 1 is a pure gain, and its gain is the fade factor. The fade's position counts the output frames
// the device has rendered since the fade started (its clock); 44100 frames are one second. The factor is
// sent when a fade starts, by is_fade_finished and by update_fade, which the thread driving a fading source
// calls once per frame; OpenAL ramps each change over its next mix.
//
// Made and deleted by AudioDeviceAL (create_source, delete_source); the destructor does not delete the
// OpenAL source.
#pragma once

#include "Core/base/Types.h"
#include "Driver/audio/audio_Source.h"

class AlBatchScope;

class AudioSourceAL : public AudioSource {
public:
    // Output frames per second of fade.
    static constexpr u32 FadeRate = 44100;
    static constexpr u32 ReleasedId = 0xFFFFFFFFu;
    // Output frames a silenced voice plays on before it may be stopped: 50 ms.
    static constexpr u32 SilenceFrames = FadeRate / 20;

    // No OpenAL call.
    AudioSourceAL() = default;
    ~AudioSourceAL() override;

    void reset() override;
    f32 pitch() override;
    bool set_pitch(f32 pitch) override;
    f32 gain() override;
    f32 min_gain() override;
    bool set_min_gain(f32 gain) override;
    f32 max_gain() override;
    bool set_max_gain(f32 gain) override;
    f32 reference_distance() override;
    bool set_reference_distance(f32 distance) override;
    f32 max_distance() override;
    bool set_max_distance(f32 distance) override;
    Vector3 get_position() override;
    bool set_position(const Vector3& position) override;
    Vector3 get_velocity() override;
    bool set_velocity(const Vector3& velocity) override;
    Vector3 get_direction() override;
    bool set_direction(const Vector3& direction) override;
    f32 rolloff_factor() override;
    bool set_rolloff_factor(f32 factor) override;
    bool get_cone_angles(f32& inner, f32& outer) override;
    bool set_cone_angles(f32 inner, f32 outer) override;
    f32 cone_outer_gain() override;
    bool set_cone_outer_gain(f32 gain) override;
    bool set_looping(bool on) override;
    bool is_looping() override;
    u32 source_type() override;
    u32 state() override;
    bool is_valid() const override;
    bool is_playing() override;
    bool play() override;
    bool pause() override;
    bool stop() override;
    bool rewind() override;
    void fade_in(f32 seconds) override;
    void fade_out(f32 seconds) override;
    bool is_fade_finished() override;
    // The fade factor drops to 0 at once (a finished fade out), which OpenAL ramps over its next mix; the
    // voice counts as silenced once the device has rendered SilenceFrames since, two of its mixes or more.
    void silence() override;
    bool is_silenced() override;
    bool has_buffer() const override { return _has_buffer != 0; }
    bool attach_buffer(u32 buffer) override;
    bool attach_buffer_object(AudioBufferAL* buffer) override;
    bool detach_buffer() override;
    bool let_go_of_buffer(u32 al_buffer) override;
    u32 queued_count() override;
    u32 processed_count() override;
    bool queue_buffer(u32 buffer) override;
    bool queue_buffer_object(AudioBufferAL* buffer) override;
    bool unqueue_buffer(u32 buffer) override;
    bool unqueue_buffer_object(AudioBufferAL* buffer) override;
    bool unqueue_all() override;
    bool create() override;
    bool release() override;
    bool apply_gain(f32 gain) override;
    bool apply_gain_pair(f32 a, f32 b) override;
    // The state query and the three settings under one lock, with one error read after them (each wrapper
    // reads its own errors, so none is pending before) and the voice's validity taken from its name alone:
    // a frame's update of every playing voice makes the fewest OpenAL calls.
    //
    // Inside an AlBatchScope of the calling thread, apply_motion, set_position, is_playing and apply_gain_pair
    // (the calls of a frame's pass over the voices) each count as one update of the batch: they make their
    // OpenAL calls alone, the voice's validity taken from its name, and leave their errors to the batch (the
    // answers are then the state query's alone, and true for the settings). A call with a value that is not
    // finite, which OpenAL refuses, is made and checked on its own as outside a batch.
    bool apply_motion(const Vector3& position, const Vector3* velocity, f32 gain) override;

    bool set_sample_offset(u32 samples);
    u32 sample_offset();
    void dump();
    // Makes the OpenAL source and sets its defaults.
    bool generate();

    // Advances a running fade to the device's clock and sends its factor.
    void update_fade();
    // The factor the fade gives at its present position.
    f32 fade_factor() const;
    u32 al_id() const { return _id; }
    u32 al_filter() const { return _filter; }

private:
    // The batch open on the calling thread when the call may join it (a valid name, finite values), else null.
    AlBatchScope* batch_for(bool finite) const;
    // The fade reset: factor 1, no fade running, finished.
    void reset_fade();
    void start_fade(f32 target, f32 seconds);
    // Frames rendered by the device since the fade started.
    u64 fade_position() const;
    void send_fade_factor(f32 factor);
    bool attach_al_buffer(u32 al_buffer);
    bool queue_al_buffer(u32 al_buffer);

    u32 _id = 0;
    u32 _has_buffer = 0;
    u32 _filter = 0;
    bool _fading = false;
    bool _fade_finished = true;
    f32 _fade_start = 1.0f;
    f32 _fade_target = 1.0f;
    u32 _fade_length = 0;
    u64 _fade_position = 0;
    // The device clock (nanoseconds) when the fade started.
    i64 _fade_clock = 0;
    bool _silencing = false;
};
