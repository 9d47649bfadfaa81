#include "Driver/audio/audio_SourceAL.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Driver/audio/audio_BufferAL.h"
#include "Driver/audio/audio_ErrorText.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <cmath>

namespace {

constexpr const char* Channel = "AudioSourceAL";
constexpr f32 ClampMargin = 0.001f;

bool failed(const char* message) {
    return al_error_logged(Channel, message);
}

// Values up to the margin outside the range pass unchanged.
f32 clamp(f32 value, f32 low, f32 high) {
    if (value - low <= -ClampMargin)
        return low;
    if (value - high >= ClampMargin)
        return high;
    return value;
}

// The object of a buffer handle, with the assertion "buffer" when it no longer resolves.
AudioBufferAL* resolve(u32 handle) {
    AudioBufferAL* buffer = static_cast<AudioBufferAL*>(Handle::get(Handle(handle)));
    ASSERT_TEXT(buffer != nullptr, "buffer");
    return buffer;
}

bool check_buffer(const AudioBufferAL* buffer) {
    return ASSERT_TEXT(buffer != nullptr, "buffer");
}

// The output device of the current context.
ALCdevice* current_device() {
    ALCcontext* context = alcGetCurrentContext();
    return context ? alcGetContextsDevice(context) : nullptr;
}

i64 device_clock() {
    ALCdevice* device = current_device();
    ALCint64SOFT clock = 0;
    if (device && alcIsExtensionPresent(device, "ALC_SOFT_device_clock"))
        alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &clock);
    return i64(clock);
}

u32 device_rate() {
    ALCdevice* device = current_device();
    ALCint rate = 0;
    if (device)
        alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
    return rate > 0 ? u32(rate) : AudioSourceAL::FadeRate;
}

bool finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

AudioSourceAL::~AudioSourceAL() {
    unregister(this);
}

AlBatchScope* AudioSourceAL::batch_for(bool finite) const {
    // OpenAL refuses values that are not finite: such a call is sent and checked on its own, as outside a
    // batch, after the batch has taken the errors of the calls before it.
    AlBatchScope* batch = AlBatchScope::current();
    if (!batch || !ASSERT_TEXT(_id != 0 && _id != ReleasedId, "is_valid()"))
        return nullptr;
    if (finite)
        return batch;
    batch->absorb();
    return nullptr;
}

bool AudioSourceAL::is_valid() const {
    AlLockScope scope;
    return _id != 0 && _id != ReleasedId && alIsSource(_id) != AL_FALSE;
}

// --- fade

void AudioSourceAL::reset() {
    reset_fade();
}

void AudioSourceAL::reset_fade() {
    _fade_start = 1.0f;
    _fade_target = 1.0f;
    _fading = false;
    _fade_finished = true;
    _fade_position = 0;
    _silencing = false;
    send_fade_factor(1.0f);
}

u64 AudioSourceAL::fade_position() const {
    AlLockScope scope;
    const i64 elapsed = device_clock() - _fade_clock;
    if (elapsed <= 0)
        return 0;
    // The clock counts rendered frames in nanoseconds; rounded back to frames.
    return (u64(elapsed) * device_rate() + 500000000u) / 1000000000u;
}

f32 AudioSourceAL::fade_factor() const {
    if (_fading) {
        f32 done = _fade_length ? f32(f64(_fade_position) / f64(_fade_length)) : 1.0f;
        done = done < 0.0f ? 0.0f : (done > 1.0f ? 1.0f : done);
        return _fade_start + (_fade_target - _fade_start) * done;
    }
    return _fade_finished ? _fade_target : 1.0f;
}

void AudioSourceAL::start_fade(f32 target, f32 seconds) {
    // The running fade's fraction done, read before the new one replaces it.
    f32 start = 1.0f - target;
    if (_fading) {
        update_fade();
        if (_fading)
            start = _fade_length ? f32(f64(_fade_position) / f64(_fade_length)) : 1.0f;
    }
    _fade_start = start;
    _fade_target = target;
    const f32 frames = f32(FadeRate) * seconds;
    _fade_length = frames > 0.0f ? (frames < 4294967295.0f ? u32(frames) : 0xFFFFFFFFu) : 0;
    _fade_position = 0;
    _fade_clock = device_clock();
    _fading = true;
    _fade_finished = false;
    send_fade_factor(fade_factor());
}

void AudioSourceAL::fade_in(f32 seconds) {
    ASSERT(is_valid());
    if (_fading && _fade_target == 1.0f)
        return;
    start_fade(1.0f, seconds);
}

void AudioSourceAL::fade_out(f32 seconds) {
    ASSERT(is_valid());
    if (_fading && _fade_target == 0.0f)
        return;
    start_fade(0.0f, seconds);
}

void AudioSourceAL::update_fade() {
    if (!_fading)
        return;
    _fade_position = fade_position();
    if (_fade_position >= _fade_length) {
        _fade_position = _fade_length;
        _fading = false;
        _fade_finished = true;
    }
    send_fade_factor(fade_factor());
}

bool AudioSourceAL::is_fade_finished() {
    ASSERT(is_valid());
    if (_fading)
        update_fade();
    else
        send_fade_factor(fade_factor());
    return _fade_finished;
}

void AudioSourceAL::silence() {
    ASSERT(is_valid());
    _fade_start = 0.0f;
    _fade_target = 0.0f;
    _fading = false;
    _fade_finished = true;
    _fade_length = 0;
    _fade_position = 0;
    _fade_clock = device_clock();
    _silencing = true;
    send_fade_factor(0.0f);
}

bool AudioSourceAL::is_silenced() {
    // Without the device's clock there is nothing to wait by.
    return !_silencing || _fade_clock == 0 || fade_position() >= SilenceFrames;
}

void AudioSourceAL::send_fade_factor(f32 factor) {
    if (_filter == 0)
        return;
    AlLockScope scope;
    al_clear_errors();
    alFilterf(_filter, AL_LOWPASS_GAIN, factor);
    alFilterf(_filter, AL_LOWPASS_GAINHF, 1.0f);
    alSourcei(_id, AL_DIRECT_FILTER, ALint(_filter));
    failed("failed to set fade:\n%s\n");
}

// --- parameters

f32 AudioSourceAL::pitch() {
    ASSERT(is_valid());
    AlLockScope scope;
    al_clear_errors();
    ALfloat value = 0.1f;
    alGetSourcef(_id, AL_PITCH, &value);
    if (failed("get pitch:\n%s\n"))
        return 0.1f;
    return clamp(value, 0.1f, 5.0f);
}

bool AudioSourceAL::set_pitch(f32 pitch) {
    ASSERT(is_valid());
    AlLockScope scope;
    al_clear_errors();
    alSourcef(_id, AL_PITCH, clamp(pitch, 0.1f, 5.0f));
    return !failed("set pitch:\n%s\n");
}

namespace {

f32 get_float(u32 id, ALenum parameter, f32 start, const char* message) {
    AlLockScope scope;
    al_clear_errors();
    ALfloat value = start;
    alGetSourcef(id, parameter, &value);
    failed(message);
    return value;
}

bool set_float(u32 id, ALenum parameter, f32 value, const char* message) {
    AlLockScope scope;
    al_clear_errors();
    alSourcef(id, parameter, value);
    return !failed(message);
}

Vector3 get_vector(u32 id, ALenum parameter, const char* message) {
    AlLockScope scope;
    al_clear_errors();
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetSource3f(id, parameter, &x, &y, &z);
    failed(message);
    return Vector3(x, y, -z);
}

bool set_vector(u32 id, ALenum parameter, const Vector3& value, const char* message) {
    AlLockScope scope;
    al_clear_errors();
    alSource3f(id, parameter, value.x, value.y, -value.z);
    return !failed(message);
}

ALint get_int(u32 id, ALenum parameter, ALint start, const char* message, bool& ok) {
    AlLockScope scope;
    al_clear_errors();
    ALint value = start;
    alGetSourcei(id, parameter, &value);
    ok = !failed(message);
    return value;
}

bool set_int(u32 id, ALenum parameter, ALint value, const char* message) {
    AlLockScope scope;
    al_clear_errors();
    alSourcei(id, parameter, value);
    return !failed(message);
}

} // namespace

f32 AudioSourceAL::gain() {
    ASSERT(is_valid());
    return clamp(get_float(_id, AL_GAIN, 0.0f, "get gain:\n%s\n"), 0.0f, 1.0f);
}

f32 AudioSourceAL::min_gain() {
    ASSERT(is_valid());
    return clamp(get_float(_id, AL_MIN_GAIN, 0.0f, "get min gain:\n%s\n"), 0.0f, 1.0f);
}

bool AudioSourceAL::set_min_gain(f32 gain) {
    ASSERT(is_valid());
    return set_float(_id, AL_MIN_GAIN, clamp(gain, 0.0f, 1.0f), "set gain:\n%s\n");
}

f32 AudioSourceAL::max_gain() {
    ASSERT(is_valid());
    return clamp(get_float(_id, AL_MAX_GAIN, 0.0f, "get max gain:\n%s\n"), 0.0f, 1.0f);
}

bool AudioSourceAL::set_max_gain(f32 gain) {
    ASSERT(is_valid());
    return set_float(_id, AL_MAX_GAIN, clamp(gain, 0.0f, 1.0f), "set max gain:\n%s\n");
}

f32 AudioSourceAL::reference_distance() {
    ASSERT(is_valid());
    return get_float(_id, AL_REFERENCE_DISTANCE, 0.000001f, "get min distance:\n%s\n");
}

bool AudioSourceAL::set_reference_distance(f32 distance) {
    ASSERT(is_valid());
    set_float(_id, AL_REFERENCE_DISTANCE, std::fabs(clamp(distance, 0.0f, 2000.0f)),
              "failed to set ref distance:\n%s\n");
    return true;
}

f32 AudioSourceAL::max_distance() {
    ASSERT(is_valid());
    return get_float(_id, AL_MAX_DISTANCE, 1.0f, "failed to get max distance:\n%s\n");
}

bool AudioSourceAL::set_max_distance(f32 distance) {
    ASSERT(is_valid());
    set_float(_id, AL_MAX_DISTANCE, std::fabs(clamp(distance, 0.0f, 2000.0f)), "failed to set max distance:\n%s\n");
    return true;
}

Vector3 AudioSourceAL::get_position() {
    ASSERT(is_valid());
    return get_vector(_id, AL_POSITION, "failed to get source position:\n%s\n");
}

bool AudioSourceAL::set_position(const Vector3& position) {
    if (AlBatchScope* batch = batch_for(finite(position))) {
        batch->add_update();
        alSource3f(_id, AL_POSITION, position.x, position.y, -position.z);
        return true;
    }
    ASSERT(is_valid());
    set_vector(_id, AL_POSITION, position, "failed to set source position:\n%s\n");
    return true;
}

Vector3 AudioSourceAL::get_velocity() {
    ASSERT(is_valid());
    return get_vector(_id, AL_VELOCITY, "failed to get source velocity:\n%s\n");
}

bool AudioSourceAL::set_velocity(const Vector3& velocity) {
    ASSERT(is_valid());
    return set_vector(_id, AL_VELOCITY, velocity, "failed to set source velocity:\n%s\n");
}

Vector3 AudioSourceAL::get_direction() {
    ASSERT(is_valid());
    return get_vector(_id, AL_DIRECTION, "failed to get source direction:\n%s\n");
}

bool AudioSourceAL::set_direction(const Vector3& direction) {
    ASSERT(is_valid());
    return set_vector(_id, AL_DIRECTION, direction, "failed to set source direction:\n%s\n");
}

f32 AudioSourceAL::rolloff_factor() {
    ASSERT(is_valid());
    return get_float(_id, AL_ROLLOFF_FACTOR, 1.0f, "failed to rolloff factor:\n%s\n");
}

bool AudioSourceAL::set_rolloff_factor(f32 factor) {
    ASSERT(is_valid());
    return set_float(_id, AL_ROLLOFF_FACTOR, factor, "failed to set rolloff factor:\n%s\n");
}

bool AudioSourceAL::get_cone_angles(f32& inner, f32& outer) {
    ASSERT(is_valid());
    AlLockScope scope;
    al_clear_errors();
    ALfloat in = 0.0f, out = 0.0f;
    alGetSourcef(_id, AL_CONE_INNER_ANGLE, &in);
    if (failed("failed to get inside angle:\n%s\n"))
        return false;
    alGetSourcef(_id, AL_CONE_OUTER_ANGLE, &out);
    if (failed("failed to get outside angle:\n%s\n"))
        return false;
    inner = clamp(in, 0.0f, 360.0f);
    outer = clamp(out, 0.0f, 360.0f);
    return true;
}

bool AudioSourceAL::set_cone_angles(f32 inner, f32 outer) {
    ASSERT(is_valid());
    return set_float(_id, AL_CONE_INNER_ANGLE, inner, "failed to set inside angle:\n%s\n") &&
           set_float(_id, AL_CONE_OUTER_ANGLE, outer, "failed to set outside angle:\n%s\n");
}

f32 AudioSourceAL::cone_outer_gain() {
    ASSERT(is_valid());
    return get_float(_id, AL_CONE_OUTER_GAIN, 0.0f, "failed to outside gain:\n%s\n");
}

bool AudioSourceAL::set_cone_outer_gain(f32 gain) {
    ASSERT(is_valid());
    return set_float(_id, AL_CONE_OUTER_GAIN, clamp(gain, 0.0f, 1.0f), "failed to set cone outside gain:\n%s\n");
}

bool AudioSourceAL::set_looping(bool on) {
    return set_int(_id, AL_LOOPING, on ? 1 : 0, "failed to set loop:\n%s\n");
}

bool AudioSourceAL::is_looping() {
    bool ok = false;
    return get_int(_id, AL_LOOPING, 0, "failed to get loop:\n%s\n", ok) == 1;
}

u32 AudioSourceAL::source_type() {
    bool ok = false;
    const ALint type = get_int(_id, AL_SOURCE_TYPE, AL_UNDETERMINED, "failed to get source type:\n%s\n", ok);
    if (!ok)
        return 2;
    return type == AL_STATIC ? 0 : (type == AL_STREAMING ? 1 : 2);
}

u32 AudioSourceAL::state() {
    bool ok = false;
    const ALint state = get_int(_id, AL_SOURCE_STATE, AL_INITIAL, "failed to get source state:\n%s\n", ok);
    if (!ok)
        return 0;
    switch (state) {
    case AL_INITIAL:
        return 1;
    case AL_PLAYING:
        return 2;
    case AL_STOPPED:
        return 3;
    case AL_PAUSED:
        return 4;
    default:
        return 0;
    }
}

bool AudioSourceAL::is_playing() {
    if (AlBatchScope* batch = batch_for(true)) {
        batch->add_update();
        ALint state = AL_INITIAL;
        alGetSourcei(_id, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
    ASSERT(is_valid());
    bool ok = false;
    const ALint state = get_int(_id, AL_SOURCE_STATE, AL_INITIAL, "faild to get is_plaing:\n%s\n", ok);
    return ok && state == AL_PLAYING;
}

// --- playback

namespace {

bool source_call(void (*call)(ALuint), u32 id, const char* message) {
    AlLockScope scope;
    al_clear_errors();
    call(id);
    return !failed(message);
}

} // namespace

bool AudioSourceAL::play() {
    ASSERT(is_valid());
    if (is_playing())
        return true;
    return source_call(&alSourcePlay, _id, "failed to play source:\n%s\n");
}

bool AudioSourceAL::pause() {
    ASSERT(is_valid());
    return source_call(&alSourcePause, _id, "failed to pause source:\n%s\n");
}

bool AudioSourceAL::stop() {
    ASSERT(is_valid());
    const bool result = source_call(&alSourceStop, _id, "failed to stop source:\n%s\n");
    reset_fade();
    return result;
}

bool AudioSourceAL::rewind() {
    ASSERT(is_valid());
    return source_call(&alSourceRewind, _id, "failed to rewind source:\n%s\n");
}

// --- buffers

bool AudioSourceAL::attach_al_buffer(u32 al_buffer) {
    if (_has_buffer)
        detach_buffer();
    if (!set_int(_id, AL_BUFFER, ALint(al_buffer), "failed to get attached buffer with source:\n%s\n"))
        return false;
    _has_buffer = 1;
    return true;
}

bool AudioSourceAL::attach_buffer(u32 buffer) {
    ASSERT(is_valid());
    const AudioBufferAL* object = resolve(buffer);
    return object && attach_al_buffer(object->al_buffer());
}

bool AudioSourceAL::attach_buffer_object(AudioBufferAL* buffer) {
    ASSERT(is_valid());
    return check_buffer(buffer) && attach_al_buffer(buffer->al_buffer());
}

bool AudioSourceAL::detach_buffer() {
    ASSERT(is_valid());
    if (!set_int(_id, AL_BUFFER, 0, "failed to detach buffer(s) from a source:\n%s\n"))
        return false;
    _has_buffer = 0;
    return true;
}

bool AudioSourceAL::let_go_of_buffer(u32 al_buffer) {
    // Asked of every voice by whichever thread deletes a buffer: only OpenAL's own state is read here.
    AlLockScope scope;
    if (al_buffer == 0 || !is_valid())
        return false;
    ALint attached = 0;
    ALint type = AL_UNDETERMINED;
    alGetSourcei(_id, AL_BUFFER, &attached);
    alGetSourcei(_id, AL_SOURCE_TYPE, &type);
    if (type != AL_STATIC || ALuint(attached) != al_buffer)
        return false;
    return stop() && detach_buffer();
}

u32 AudioSourceAL::queued_count() {
    bool ok = false;
    const ALint count =
        get_int(_id, AL_BUFFERS_QUEUED, 0, "failed to get queued buffers attached with source:\n%s\n", ok);
    return ok && count > 0 ? u32(count) : 0;
}

u32 AudioSourceAL::processed_count() {
    bool ok = false;
    const ALint count =
        get_int(_id, AL_BUFFERS_PROCESSED, 0, "failed to get queued processed attached with source:\n%s\n", ok);
    return ok && count > 0 ? u32(count) : 0;
}

bool AudioSourceAL::queue_al_buffer(u32 al_buffer) {
    AlLockScope scope;
    al_clear_errors();
    const ALuint name = al_buffer;
    alSourceQueueBuffers(_id, 1, &name);
    return !failed("source failed to equeue buffer:\n%s\n");
}

bool AudioSourceAL::queue_buffer(u32 buffer) {
    ASSERT(is_valid());
    const AudioBufferAL* object = resolve(buffer);
    return object && queue_al_buffer(object->al_buffer());
}

bool AudioSourceAL::queue_buffer_object(AudioBufferAL* buffer) {
    ASSERT(is_valid());
    return check_buffer(buffer) && queue_al_buffer(buffer->al_buffer());
}

bool AudioSourceAL::unqueue_buffer(u32 buffer) {
    ASSERT(is_valid());
    const AudioBufferAL* object = resolve(buffer);
    if (!object)
        return false;
    AlLockScope scope;
    al_clear_errors();
    ALuint name = object->al_buffer();
    alSourceUnqueueBuffers(_id, 1, &name);
    return !failed("failed to unqueue buffer with source:\n%s\n");
}

bool AudioSourceAL::unqueue_buffer_object(AudioBufferAL* buffer) {
    ASSERT(is_valid());
    if (!check_buffer(buffer))
        return false;
    AlLockScope scope;
    al_clear_errors();
    ALuint name = buffer->al_buffer();
    alSourceUnqueueBuffers(_id, 1, &name);
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    Log::error(Channel, "failed to unqueue buffer with source %i :\n%s\n", int(buffer->al_buffer()),
               al_error_text(u32(error)));
    return false;
}

bool AudioSourceAL::unqueue_all() {
    AlLockScope scope;
    al_clear_errors();
    ALint count = 0;
    alGetSourcei(_id, AL_BUFFERS_QUEUED, &count);
    for (ALint i = 0; i < count; ++i) {
        ALuint name = 0;
        alSourceUnqueueBuffers(_id, 1, &name);
    }
    al_clear_errors();
    return true;
}

bool AudioSourceAL::set_sample_offset(u32 samples) {
    ASSERT(is_valid());
    return set_int(_id, AL_SAMPLE_OFFSET, ALint(samples), "failed to set (samples) source offset :\n%s\n");
}

u32 AudioSourceAL::sample_offset() {
    ASSERT(is_valid());
    bool ok = false;
    const ALint offset = get_int(_id, AL_SAMPLE_OFFSET, 0, "failed to get (samples) source offset :\n%s\n", ok);
    return offset > 0 ? u32(offset) : 0;
}

// --- gains

bool AudioSourceAL::apply_gain(f32 gain) {
    ASSERT(is_valid());
    return set_float(_id, AL_GAIN, clamp(gain, 0.0f, 1.0f), "set gain:\n%s\n");
}

bool AudioSourceAL::apply_motion(const Vector3& position, const Vector3* velocity, f32 gain) {
    if (!ASSERT_TEXT(_id != 0 && _id != ReleasedId, "is_valid()"))
        return false;
    // As batch_for, with the name checked once: the call of every playing voice in a frame's pass.
    if (AlBatchScope* batch = AlBatchScope::current()) {
        if (finite(position) && std::isfinite(gain) && (!velocity || finite(*velocity))) {
            batch->add_update();
            ALint state = AL_INITIAL;
            alGetSourcei(_id, AL_SOURCE_STATE, &state);
            if (state != AL_PLAYING)
                return false;
            alSource3f(_id, AL_POSITION, position.x, position.y, -position.z);
            if (velocity)
                alSource3f(_id, AL_VELOCITY, velocity->x, velocity->y, -velocity->z);
            alSourcef(_id, AL_GAIN, clamp(gain, 0.0f, 1.0f));
            return true;
        }
        batch->absorb();
    }
    AlLockScope scope;
    ALint state = AL_INITIAL;
    alGetSourcei(_id, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING) {
        failed("faild to get is_plaing:\n%s\n");
        return false;
    }
    alSource3f(_id, AL_POSITION, position.x, position.y, -position.z);
    if (velocity)
        alSource3f(_id, AL_VELOCITY, velocity->x, velocity->y, -velocity->z);
    alSourcef(_id, AL_GAIN, clamp(gain, 0.0f, 1.0f));
    return !failed("failed to move source:\n%s\n");
}

bool AudioSourceAL::apply_gain_pair(f32 a, f32 b) {
    if (AlBatchScope* batch = batch_for(std::isfinite(a) && std::isfinite(b))) {
        batch->add_update();
        alSourcef(_id, AL_GAIN, clamp(a > b ? a : b, 0.0f, 1.0f));
        return true;
    }
    ASSERT(is_valid());
    return set_float(_id, AL_GAIN, clamp(a > b ? a : b, 0.0f, 1.0f), "set gain:\n%s\n");
}

// --- life

bool AudioSourceAL::create() {
    return generate();
}

bool AudioSourceAL::generate() {
    ASSERT(!is_valid());
    {
        AlLockScope scope;
        al_clear_errors();
        ALuint id = 0;
        alGenSources(1, &id);
        if (failed("failed to create source:\n%s\n"))
            return false;
        _id = id;
    }
    if (!is_valid()) {
        Log::error(Channel, "Failed to create valid source:\n%s\n", al_error_text(0));
        return false;
    }
    {
        AlLockScope scope;
        al_clear_errors();
        ALuint filter = 0;
        alGenFilters(1, &filter);
        if (!failed("failed to create fade filter:\n%s\n")) {
            alFilteri(filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
            if (failed("failed to create fade filter:\n%s\n"))
                alDeleteFilters(1, &filter);
            else
                _filter = filter;
        }
        if (_filter == 0)
            return false;
    }
    reset_fade();
    set_position(Vector3(0.0f, 0.0f, 0.0f));
    set_velocity(Vector3(0.0f, 0.0f, 0.0f));
    set_direction(Vector3(0.0f, 1.0f, 0.0f));
    set_pitch(1.0f);
    set_gain(1.0f);
    set_min_gain(0.0f);
    set_max_gain(1.0f);
    set_cone_outer_gain(0.0f);
    set_cone_angles(360.0f, 360.0f);
    set_reference_distance(0.000001f);
    set_max_distance(1.0f);
    return true;
}

bool AudioSourceAL::release() {
    ASSERT(is_valid());
    unregister(this);
    AlLockScope scope;
    al_clear_errors();
    const ALuint id = _id;
    alDeleteSources(1, &id);
    if (failed("failed to delete source:\n%s\n"))
        return false;
    _id = ReleasedId;
    if (_filter) {
        const ALuint filter = _filter;
        alDeleteFilters(1, &filter);
        al_clear_errors();
        _filter = 0;
    }
    return true;
}

void AudioSourceAL::dump() {
    Log::print("  [AudioSource]:\n");
    if (!is_valid()) {
        Log::print("    Invalid AudioSource.");
        return;
    }
    f32 inner = 0.0f, outer = 0.0f;
    get_cone_angles(inner, outer);
    Log::print("    playing            = %s\n", is_playing() ? "true" : "false");
    Log::print("    gain               = %f\n", double(gain()));
    Log::print("    max_gain           = %f\n", double(max_gain()));
    Log::print("    min_gain           = %f\n", double(min_gain()));
    Log::print("    ref_distance       = %f\n", double(reference_distance()));
    Log::print("    max_distance       = %f\n", double(max_distance()));
    Log::print("    rolloff            = %f\n", double(rolloff_factor()));
    Log::print("    inside cone angle  = %f\n", double(inner));
    Log::print("    outside cone angle = %f\n", double(outer));
    Log::print("    outside gain       = %f\n", double(cone_outer_gain()));
    Log::print("    loop               = %s\n", is_looping() ? "sustain loop" : "no");
    const Vector3 position = get_position();
    const Vector3 direction = get_direction();
    const Vector3 velocity = get_velocity();
    Log::print("    position           = (%f,%f,%f)\n", double(position.x), double(position.y), double(position.z));
    Log::print("    direction          = (%f,%f,%f)\n", double(direction.x), double(direction.y), double(direction.z));
    Log::print("    velocity           = (%f,%f,%f)\n", double(velocity.x), double(velocity.y), double(velocity.z));
    switch (source_type()) {
    case 0:
        Log::print("    type = Static\n");
        Log::print("    attached buffer = %s\n", has_buffer() ? "yes" : "no");
        break;
    case 1:
        Log::print("    type = Stream\n");
        Log::print("    queue attached  = %u\n", queued_count());
        Log::print("    queue processed = %u\n", processed_count());
        break;
    default:
        Log::print("    type = Unknown\n");
        break;
    }
}
