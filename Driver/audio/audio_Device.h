// The abstract audio device and listener, and the table of device classes the audio system creates its
// device from. The OpenAL implementation is AudioDeviceAL.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"
#include "Core/math/Vector3.h"

template <class T> class ClassRegistry;
class AudioBuffer;
class AudioListener;
class AudioSource;

class AudioDevice {
public:
    using Creator = AudioDevice* (*)();

    virtual ~AudioDevice() = default;

    // Opens the output, creates and activates the context and measures what it provides; node is the
    // "audio" configuration node (may be null).
    virtual bool initialize(const DataTree::Node* node) = 0;
    // Releases the listener, the context and the output. Always true.
    virtual bool uninitialize() = 0;

    virtual AudioBuffer* create_buffer(const char* name) = 0;
    // A voice with its output object made and its defaults set; null when the output gives none.
    virtual AudioSource* create_source() = 0;
    // Releases the voice's output object and deletes it; on failure the voice is kept and false returned.
    virtual bool delete_source(AudioSource* source) = 0;
    virtual AudioListener* get_listener() = 0;

    virtual f32 doppler_factor() = 0;
    virtual bool set_doppler_factor(f32 factor) = 0;
    virtual f32 doppler_velocity() = 0;
    virtual bool set_doppler_velocity(f32 velocity) = 0;
    virtual f32 speed_of_sound() = 0;
    virtual bool set_speed_of_sound(f32 speed) = 0;
    // True while distance attenuation is switched off.
    virtual bool distance_model_disabled() = 0;
    virtual bool enable_distance_model(bool on) = 0;
    // 0 none, 1 inverse, 2 inverse clamped, 3 linear, 4 linear clamped, 5 exponent, 6 exponent clamped.
    virtual u32 distance_model() = 0;
    virtual bool set_distance_model(u32 kind) = 0;
    virtual bool process() = 0;
    virtual bool suspend() = 0;

    virtual bool is_hardware() const = 0;
    virtual u32 sample_rate() const = 0;
    virtual u32 bits() const = 0;
    virtual u32 max_mono_voices() const = 0;
    virtual u32 max_stereo_voices() const = 0;
    virtual u32 max_buffers() const = 0;
    virtual u32 refresh_rate() const = 0;
    virtual u32 listener_count() const = 0;
    virtual f32 range() const = 0;
    virtual void dump() = 0;

    // StringUtil::hash of the class name the device was created under.
    u32 class_key() const { return _class_key; }

    // The device classes, kept sorted by StringUtil::hash of their names: registering a known name replaces
    // its creator; a null name or creator is ignored.
    static void register_class(const char* class_name, Creator creator);
    // A new device of the class, its class key set; null for a null or unknown class or a failed creation.
    static AudioDevice* create(const char* class_name);

private:
    static ClassRegistry<AudioDevice>& classes();

    u32 _class_key = 0;
};

// The one listener of the device: gain, position, velocity and orientation, in the engine's coordinates
// (the z component of every vector is negated on its way to and from the output).
class AudioListener {
public:
    virtual ~AudioListener() = default;

    virtual bool is_valid() const = 0;
    virtual f32 gain() = 0;
    virtual bool set_gain(f32 gain) = 0;
    virtual Vector3 get_position() = 0;
    virtual bool set_position(const Vector3& position) = 0;
    virtual Vector3 get_velocity() = 0;
    virtual bool set_velocity(const Vector3& velocity) = 0;
    // On failure the outputs are left as they were.
    virtual bool get_orientation(Vector3& at, Vector3& up) = 0;
    virtual bool set_orientation(const Vector3& at, const Vector3& up) = 0;
};
