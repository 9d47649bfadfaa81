#include "Driver/audio/audio_DeviceAL.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_ConfigValues.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_BufferAL.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_ListenerAL.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_SourceAL.h"

#include <AL/al.h>

#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr const char* Channel = "AudioDeviceAL";

// The names tried when hardware mixing is wanted, then the software names; null is the default device.
constexpr const char* HardwareNames[] = {"Generic Hardware", "DirectSound3D"};
constexpr const char* SoftwareNames[] = {"DirectSound", "Generic Software", "MMSYSTEM", nullptr};

// distance_model's numbering of OpenAL's models; index 0 is none.
constexpr ALenum DistanceModels[] = {AL_NONE,
                                     AL_INVERSE_DISTANCE,
                                     AL_INVERSE_DISTANCE_CLAMPED,
                                     AL_LINEAR_DISTANCE,
                                     AL_LINEAR_DISTANCE_CLAMPED,
                                     AL_EXPONENT_DISTANCE,
                                     AL_EXPONENT_DISTANCE_CLAMPED};
constexpr u32 DistanceModelCount = sizeof(DistanceModels) / sizeof(DistanceModels[0]);

// The size of the context's attribute list the dump reads back in detail.
constexpr ALCint DumpedAttributes = 11;

bool al_failed(const char* message) {
    return al_error_logged(Channel, message);
}

// A global float of OpenAL; an error (also one left pending before) is logged and the value read returned.
f32 read_float(ALenum parameter, const char* message) {
    AlLockScope scope;
    const ALfloat value = alGetFloat(parameter);
    al_failed(message);
    return value;
}

const char* or_empty(const char* text) {
    return text ? text : "";
}

// One voice of the probe: a source with a buffer of one second of silence attached.
struct ProbeVoice {
    ALuint source = 0;
    ALuint buffer = 0;
};

void delete_voice(const ProbeVoice& voice) {
    alSourcei(voice.source, AL_BUFFER, 0);
    alDeleteSources(1, &voice.source);
    if (voice.buffer)
        alDeleteBuffers(1, &voice.buffer);
    al_clear_errors();
}

// Makes voices until count are made or OpenAL refuses one; what a refused step made is deleted at once.
void make_voices(Array<ProbeVoice>& voices, u32 count, ALenum format, const void* data, u32 bytes, u32 rate) {
    for (u32 i = 0; i < count; ++i) {
        ProbeVoice voice;
        al_clear_errors();
        alGenSources(1, &voice.source);
        if (alGetError() != AL_NO_ERROR)
            return;
        alGenBuffers(1, &voice.buffer);
        bool made = alGetError() == AL_NO_ERROR;
        if (made) {
            alBufferData(voice.buffer, format, data, ALsizei(bytes), ALsizei(rate));
            made = alGetError() == AL_NO_ERROR;
        }
        if (made) {
            alSourcei(voice.source, AL_BUFFER, ALint(voice.buffer));
            made = alGetError() == AL_NO_ERROR;
        }
        if (!made) {
            delete_voice(voice);
            return;
        }
        if (voices.push_back(voice) == Array<ProbeVoice>::npos) {
            delete_voice(voice);
            return;
        }
    }
}

void delete_voices(const Array<ProbeVoice>& voices) {
    for (const ProbeVoice& voice : voices)
        delete_voice(voice);
}

// A zeroed block from the default allocator, freed with the scope; data() null when it could not be had.
class Scratch {
public:
    explicit Scratch(u32 bytes) : _block(MemoryManager::default_allocator()->alloc(bytes)) {
        if (_block)
            std::memset(_block, 0, bytes);
    }
    ~Scratch() { MemoryManager::default_allocator()->free(_block); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const void* data() const { return _block; }

private:
    void* _block;
};

// The bytes of one second of mono sound; 0 also when twice that (a second of stereo) is more than OpenAL
// takes in one buffer.
u32 second_bytes(u32 rate, u32 bits) {
    const u64 bytes = u64(rate) * (bits / 8);
    return bytes * 2 <= 0x7FFFFFFFu ? u32(bytes) : 0;
}

u32 min_u32(u32 a, u32 b) {
    return a < b ? a : b;
}

} // namespace

AudioDeviceAL::~AudioDeviceAL() {
    // A device deleted while open: release the listener object at least (the OpenAL objects stay).
    delete _listener;
}

bool AudioDeviceAL::initialize(const DataTree::Node* node) {
    ASSERT(!_al_device);
    ASSERT(!_al_context);
    if (_al_device || _al_context)
        return false;
    read_config(node);
    if (!open_device() || !create_context() || !make_current() || !create_listener())
        return false;
    if (!probe_voices())
        return false;
    _max_buffers = probe_buffers();
    if (_max_buffers == 0)
        return false;
    _range = (_bits == 32 || _bits == 24) ? 72.0f : 43.0f;
    if (!process())
        return false;
    _valid = true;
    dump();
    return true;
}

void AudioDeviceAL::read_config(const DataTree::Node* node) {
    if (!node)
        return;
    const ConfigValues values = ConfigValues::asserting();
    values.read_bool(node, "hardware", _hardware);
    values.read_u32(node, "mono_voices", _mono_voices);
    values.read_u32(node, "stereo_voices", _stereo_voices);
    values.read_u32(node, "sample_rate", _sample_rate);
    values.read_u32(node, "refresh", _refresh);
}

bool AudioDeviceAL::open_device() {
    AudioOutput* output = selected_audio_output();
    _al_device = nullptr;
    _al_context = nullptr;
    if (_hardware) {
        ALCdevice* device = output->open(HardwareNames[0]);
        if (!device)
            device = output->open(HardwareNames[1]);
        if (device) {
            const char* specifier = alcGetString(device, ALC_DEVICE_SPECIFIER);
            if (AudioOutput::is_hardware_name(specifier)) {
                _al_device = device;
            } else {
                alcCloseDevice(device);
                _hardware = false;
            }
        } else {
            _hardware = false;
        }
    }
    for (u32 i = 0; !_al_device && i < sizeof(SoftwareNames) / sizeof(SoftwareNames[0]); ++i)
        _al_device = output->open(SoftwareNames[i]);
    if (_al_device)
        return true;
    Log::error(Channel, "sound devices not found\n");
    return false;
}

bool AudioDeviceAL::create_context() {
    ALCint attributes[10 + AudioOutput::MaxFormatAttributes + 1] = {
        ALC_FREQUENCY,      ALCint(_sample_rate),  ALC_SYNC,         0,
        ALC_REFRESH,        ALCint(_refresh),      ALC_MONO_SOURCES, ALCint(_mono_voices),
        ALC_STEREO_SOURCES, ALCint(_stereo_voices)};
    const u32 extra = selected_audio_output()->format_attributes(attributes + 10);
    attributes[10 + min_u32(extra, AudioOutput::MaxFormatAttributes)] = 0;
    _al_context = alcCreateContext(_al_device, attributes);
    if (_al_context)
        return true;
    Log::error(Channel, "failed to create context with parameters");
    _al_context = alcCreateContext(_al_device, nullptr);
    if (_al_context)
        return true;
    Log::error(Channel, "Failed to create default context");
    return false;
}

bool AudioDeviceAL::make_current() {
    AlLockScope scope;
    al_clear_errors();
    alcGetError(_al_device);
    alcMakeContextCurrent(_al_context);
    const ALCenum error = alcGetError(_al_device);
    if (error == ALC_NO_ERROR)
        return true;
    Log::error(Channel, "failed to make context current:\n%s\n", alc_error_text(u32(error)));
    return false;
}

bool AudioDeviceAL::create_listener() {
    _listener = new AudioListenerAL();
    if (_listener->init())
        return true;
    delete _listener;
    _listener = nullptr;
    // The context was made current without an ALC error, so the text is that of no error.
    Log::error(Channel, "failed to init listener:\n%s\n", alc_error_text(ALC_NO_ERROR));
    return false;
}

bool AudioDeviceAL::probe_voices() {
    const u32 bytes = second_bytes(_sample_rate, _bits);
    if (bytes == 0)
        return false;
    Array<ProbeVoice> mono;
    Array<ProbeVoice> stereo;
    {
        // One second of sound, mono, and twice that for stereo; without them nothing is counted.
        const Scratch scratch(bytes * 2);
        AlLockScope scope;
        if (scratch.data()) {
            make_voices(mono, ProbeMonoVoices, _bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8, scratch.data(), bytes,
                        _sample_rate);
            make_voices(stereo, ProbeStereoVoices, _bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8, scratch.data(),
                        bytes * 2, _sample_rate);
        }
        delete_voices(mono);
        delete_voices(stereo);
    }
    _mono_voices = min_u32(_mono_voices, mono.count());
    _stereo_voices = min_u32(_stereo_voices, stereo.count());
    if (!_hardware) {
        _mono_voices = min_u32(_mono_voices, SoftwareMonoVoices);
        _stereo_voices = min_u32(_stereo_voices, SoftwareStereoVoices);
    }
    return true;
}

u32 AudioDeviceAL::probe_buffers() {
    const u32 bytes = second_bytes(_sample_rate, _bits);
    if (bytes == 0)
        return 0;
    const Scratch scratch(bytes);
    Array<ALuint> ids;
    if (!scratch.data() || !ids.resize(ProbeBuffers))
        return 0;
    u32 made = 0;
    AlLockScope scope;
    for (; made < ProbeBuffers; ++made) {
        al_clear_errors();
        alGenBuffers(1, &ids[made]);
        if (alGetError() != AL_NO_ERROR)
            break;
        alBufferData(ids[made], _bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16, scratch.data(), ALsizei(bytes),
                     ALsizei(_sample_rate));
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &ids[made]);
            al_clear_errors();
            break;
        }
    }
    for (u32 i = 0; i < made; ++i)
        alDeleteBuffers(1, &ids[i]);
    return min_u32(_max_buffers, made);
}

bool AudioDeviceAL::uninitialize() {
    delete _listener;
    _listener = nullptr;
    alcMakeContextCurrent(nullptr);
    if (_al_context) {
        alcDestroyContext(_al_context);
        _al_context = nullptr;
    }
    if (_al_device) {
        alcCloseDevice(_al_device);
        _al_device = nullptr;
    }
    _valid = false;
    return true;
}

AudioBuffer* AudioDeviceAL::create_buffer(const char* name) {
    ASSERT_TEXT(has_context(), "_is_valid()");
    AlLockScope scope;
    al_clear_errors();
    ++_buffer_counter;
    return new AudioBufferAL(name);
}

AudioSource* AudioDeviceAL::create_source() {
    ASSERT_TEXT(has_context(), "_is_valid()");
    {
        AlLockScope scope;
        al_clear_errors();
    }
    AudioSourceAL* source = new AudioSourceAL();
    if (!source->create()) {
        // A source made before the failure goes with the object.
        if (source->is_valid())
            source->release();
        delete source;
        return nullptr;
    }
    ++_source_counter;
    return source;
}

bool AudioDeviceAL::delete_source(AudioSource* source) {
    if (!source)
        return false;
    if (!source->release())
        return false;
    delete source;
    return true;
}

MusicStreamOGG* AudioDeviceAL::create_music_stream() {
    return new (std::nothrow) MusicStreamOGG();
}

bool AudioDeviceAL::destroy_music_stream(MusicStreamOGG* stream, InStream* file) {
    if (stream)
        stream->post_destroy(file);
    return true;
}

AudioListener* AudioDeviceAL::get_listener() {
    AlLockScope scope;
    al_clear_errors();
    return has_context() && _listener && _listener->is_valid() ? _listener : nullptr;
}

f32 AudioDeviceAL::doppler_factor() {
    return std::fabs(read_float(AL_DOPPLER_FACTOR, "get doppler factor:\n%s\n"));
}

bool AudioDeviceAL::set_doppler_factor(f32 factor) {
    AlLockScope scope;
    alDopplerFactor(factor);
    return !al_failed("set doppler factor:\n%s\n");
}

f32 AudioDeviceAL::doppler_velocity() {
    return std::fabs(read_float(AL_DOPPLER_VELOCITY, "get doppler velocity:\n%s\n"));
}

bool AudioDeviceAL::set_doppler_velocity(f32 velocity) {
    AlLockScope scope;
    alDopplerVelocity(velocity);
    return !al_failed("set doppler velocity:\n%s\n");
}

f32 AudioDeviceAL::speed_of_sound() {
    return read_float(AL_SPEED_OF_SOUND, "failed to get doppler velocity:\n%s\n");
}

bool AudioDeviceAL::set_speed_of_sound(f32 speed) {
    AlLockScope scope;
    al_clear_errors();
    alSpeedOfSound(speed);
    return !al_failed("failed to set doppler velocity:\n%s\n");
}

bool AudioDeviceAL::distance_model_disabled() {
    AlLockScope scope;
    al_clear_errors();
    const bool enabled = alIsEnabled(AL_DISTANCE_MODEL) != AL_FALSE;
    // OpenAL Soft refuses the switch (AL_INVALID_VALUE); the error must not reach the next caller.
    al_clear_errors();
    return !enabled;
}

bool AudioDeviceAL::enable_distance_model(bool on) {
    AlLockScope scope;
    al_clear_errors();
    if (on)
        alEnable(AL_DISTANCE_MODEL);
    else
        alDisable(AL_DISTANCE_MODEL);
    // As above: the refusal is dropped here rather than reported by whichever call reads the error next.
    al_clear_errors();
    return true;
}

u32 AudioDeviceAL::distance_model() {
    AlLockScope scope;
    ALint value = AL_NONE;
    alGetIntegerv(AL_DISTANCE_MODEL, &value);
    if (al_failed("get distance model:\n%s\n"))
        return 0;
    for (u32 kind = 1; kind < DistanceModelCount; ++kind)
        if (DistanceModels[kind] == value)
            return kind;
    return 0;
}

bool AudioDeviceAL::set_distance_model(u32 kind) {
    AlLockScope scope;
    const ALenum model = kind < DistanceModelCount ? DistanceModels[kind] : AL_NONE;
    al_clear_errors();
    alDistanceModel(model);
    return !al_failed("set distance model:\n%s\n");
}

bool AudioDeviceAL::context_call(void (*call)(ALCcontext*), const char* message) {
    ASSERT_TEXT(has_context(), "_is_valid()");
    if (!has_context())
        return false;
    AlLockScope scope;
    al_clear_errors();
    call(_al_context);
    const ALCenum error = alcGetError(_al_device);
    if (error == ALC_NO_ERROR)
        return true;
    Log::error(Channel, message, alc_error_text(u32(error)));
    return false;
}

bool AudioDeviceAL::process() {
    return context_call(&alcProcessContext, "Failed to Process Context:\n%s\n");
}

bool AudioDeviceAL::suspend() {
    return context_call(&alcSuspendContext, "Failed to Suspend Context:\n%s\n");
}

void AudioDeviceAL::dump() {
    Log::note("AudioDevice", "details:\n");
    if (!_valid) {
        Log::print("    Invalid AudioDevice.\n");
        return;
    }
    Log::print("  hardware mixing            = %s\n", _hardware ? "yes" : "no");
    Log::print("  sample rate                = %u\n", _sample_rate);
    Log::print("  bitrate                    = %u\n", _bits);
    Log::print("  buffer counter             = %u\n", _buffer_counter);
    Log::print("  source counter             = %u\n", _source_counter);
    Log::print("  max mono/stereo voices     = %u/%u\n", _mono_voices, _stereo_voices);
    Log::print("  max buffers                = %u\n", _max_buffers);
    Log::print("  doppler factor             = %f\n", double(doppler_factor()));
    Log::print("  speed of sound             = %f\n", double(speed_of_sound()));
    Log::print("  listeners                  = %u\n", listener_count());
    Log::print("  refresh rate               = %u hz\n", _refresh);
    Log::print("OpenAL info: \n");
    Log::print("  DEFAULT_DEVICE_SPECIFIER: %s\n", or_empty(alcGetString(_al_device, ALC_DEFAULT_DEVICE_SPECIFIER)));
    Log::print("  DEVICE_SPECIFIER: %s\n", or_empty(alcGetString(_al_device, ALC_DEVICE_SPECIFIER)));
    Log::print("  EXTENSIONS: %s\n", or_empty(alcGetString(_al_device, ALC_EXTENSIONS)));
    Log::print("  VERSION: %s\n", or_empty(alGetString(AL_VERSION)));
    Log::print("  RENDERER: %s\n", or_empty(alGetString(AL_RENDERER)));
    Log::print("  VENDOR: %s\n", or_empty(alGetString(AL_VENDOR)));
    Log::print("  EXTENSIONS: %s\n", or_empty(alGetString(AL_EXTENSIONS)));
    ALCint major = 0, minor = 0, size = 0;
    alcGetIntegerv(_al_device, ALC_MAJOR_VERSION, 1, &major);
    alcGetIntegerv(_al_device, ALC_MINOR_VERSION, 1, &minor);
    alcGetIntegerv(_al_device, ALC_ATTRIBUTES_SIZE, 1, &size);
    Log::print("  Major Version: %u\n", unsigned(major));
    Log::print("  Minor Version: %u\n", unsigned(minor));
    Log::print("  Attribute list size: %u\n", unsigned(size));
    Log::print("  Software Specifier: %u\n", unsigned(alcGetEnumValue(_al_device, "Generic Software")));
    Log::print("  Hardware Specifier: %u\n", unsigned(alcGetEnumValue(_al_device, "Generic Hardware")));
    if (size != DumpedAttributes)
        return;
    ALCint values[DumpedAttributes] = {};
    alcGetIntegerv(_al_device, ALC_ALL_ATTRIBUTES, DumpedAttributes, values);
    Log::print("  Attribute ALC_FREQUENCY: %u\n", unsigned(values[1]));
    Log::print("  Attribute ALC_REFRESH: %u\n", unsigned(values[3]));
    Log::print("  Attribute ALC_SYNC: %s\n", values[5] ? "AL_TRUE" : "AL_FALSE");
    Log::print("  Attribute ALC_MONO_SOURCES: %u\n", unsigned(values[7]));
    Log::print("  Attribute ALC_STEREO_SOURCES: %u\n", unsigned(values[9]));
}

AudioDeviceAL* AudioDeviceAL::current() {
    static const u32 key = StringUtil::hash(ClassName);
    AudioDevice* device = AudioSystem::Instance()->device();
    if (!device || device->class_key() != key)
        return nullptr;
    AudioDeviceAL* al = static_cast<AudioDeviceAL*>(device);
    return al->is_valid() ? al : nullptr;
}
