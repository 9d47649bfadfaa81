// AudioDeviceAL: the audio device over OpenAL 1.1. initialize opens an output (the selected AudioOutput;
// hardware names first when hardware mixing is wanted), creates and activates one context with the
// configured mixing rate, refresh rate and voice counts, creates the listener, measures how many mono and
// stereo voices and buffers the implementation really gives, and logs its details. It also wraps OpenAL's
// global state: Doppler factor and velocity, speed of sound and distance model.
//
// Keys of the "audio" node (each optional): "hardware" (bool, default true), "mono_voices" (64),
// "stereo_voices" (8), "sample_rate" (44100), "refresh" (60); numbers are truncated to integers. Without
// hardware mixing the voices are capped at 64 mono and 8 stereo.
//
// Messages go to the channel "AudioDeviceAL". Every wrapper runs its OpenAL calls and its error read under
// al_lock(). Main thread and music worker.
#pragma once

#include "Driver/audio/audio_Device.h"

#include <AL/alc.h>

class AudioListenerAL;

class AudioDeviceAL : public AudioDevice {
public:
    // The class name the audio system creates the device under.
    static constexpr const char* ClassName = "AudioDeviceAL";
    // The bounds of the voice probe and of the buffer probe.
    static constexpr u32 ProbeMonoVoices = 64;
    static constexpr u32 ProbeStereoVoices = 32;
    static constexpr u32 ProbeBuffers = 1024;
    // The voices kept without hardware mixing.
    static constexpr u32 SoftwareMonoVoices = 64;
    static constexpr u32 SoftwareStereoVoices = 8;

    AudioDeviceAL() = default;
    // No OpenAL work: uninitialize releases the device.
    ~AudioDeviceAL() override;
    AudioDeviceAL(const AudioDeviceAL&) = delete;
    AudioDeviceAL& operator=(const AudioDeviceAL&) = delete;

    bool initialize(const DataTree::Node* node) override;
    bool uninitialize() override;

    // Counts the buffer and makes an AudioBufferAL without its OpenAL buffer, which its load makes.
    AudioBuffer* create_buffer(const char* name) override;
    // An AudioSourceAL created on its OpenAL source (counted), or null.
    AudioSource* create_source() override;
    bool delete_source(AudioSource* source) override;
    // A new music stream, or null when allocation fails.
    class MusicStreamOGG* create_music_stream();
    // Posts the stream's destroy command: the music worker stops and deletes it, then closes the file
    // stream (may be null). The caller must not touch the stream afterwards. True.
    bool destroy_music_stream(class MusicStreamOGG* stream, class InStream* file);
    // The listener while the device is valid, else null.
    AudioListener* get_listener() override;

    f32 doppler_factor() override;
    bool set_doppler_factor(f32 factor) override;
    f32 doppler_velocity() override;
    bool set_doppler_velocity(f32 velocity) override;
    f32 speed_of_sound() override;
    bool set_speed_of_sound(f32 speed) override;
    bool distance_model_disabled() override;
    bool enable_distance_model(bool on) override;
    u32 distance_model() override;
    // 1..6 as distance_model numbers them; anything else switches attenuation off (AL_NONE).
    bool set_distance_model(u32 kind) override;
    bool process() override;
    bool suspend() override;

    bool is_hardware() const override { return _hardware; }
    u32 sample_rate() const override { return _sample_rate; }
    u32 bits() const override { return _bits; }
    u32 max_mono_voices() const override { return _mono_voices; }
    u32 max_stereo_voices() const override { return _stereo_voices; }
    u32 max_buffers() const override { return _max_buffers; }
    u32 refresh_rate() const override { return _refresh; }
    u32 listener_count() const override { return 1; }
    f32 range() const override { return _range; }
    void dump() override;

    bool is_valid() const { return _valid; }
    // The audio system's device when it is this class's and valid, else null.
    static AudioDeviceAL* current();
    u32 buffer_counter() const { return _buffer_counter; }
    u32 source_counter() const { return _source_counter; }
    ALCdevice* al_device() const { return _al_device; }
    ALCcontext* al_context() const { return _al_context; }

private:
    void read_config(const DataTree::Node* node);
    bool open_device();
    bool create_context();
    bool make_current();
    bool create_listener();
    // False when the probe cannot start (no bytes per second).
    bool probe_voices();
    u32 probe_buffers();
    // alcProcessContext or alcSuspendContext, with their message.
    bool context_call(void (*call)(ALCcontext*), const char* message);
    bool has_context() const { return _al_device && _al_context; }

    AudioListenerAL* _listener = nullptr;
    ALCdevice* _al_device = nullptr;
    ALCcontext* _al_context = nullptr;
    u32 _buffer_counter = 0;
    u32 _source_counter = 0;
    u32 _sample_rate = 44100;
    u32 _bits = 16;
    u32 _refresh = 60;
    u32 _mono_voices = 64;
    u32 _stereo_voices = 8;
    u32 _max_buffers = 4096;
    bool _valid = false;
    bool _hardware = true;
    f32 _range = 44.0f;
};
