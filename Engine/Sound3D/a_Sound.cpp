#include "Engine/Sound3D/a_Sound.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Math.h"
#include "Driver/audio/audio_Buffer.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_Source.h"
#include "Driver/audio/audio_SourceManager.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Volume.h"

namespace {

constexpr const char* Channel = "Sound";
// Both gains below this: the sound is silent and gives its voice back.
constexpr f32 SilentGain = 0.01f;
constexpr f32 ClampTolerance = 0.001f;

Array<Sound*>& sound_list() {
    static Array<Sound*> list;
    return list;
}

Vector3 s_listener_position{0.0f, 0.0f, 0.0f};
Vector3 s_listener_direction{0.0f, 0.0f, 1.0f};

const AudioBuffer* buffer_of(u32 handle) {
    return static_cast<const AudioBuffer*>(Handle::get(Handle(handle)));
}

// Divided by its length when that is above 1e-6, otherwise unchanged.
Vector3 normalised_or_kept(const Vector3& v) {
    const f32 length = v.length();
    return length > 1e-6f ? v / length : v;
}

} // namespace

const HString& Sound::static_class_name() {
    static const HString name("Sound");
    return name;
}

const Array<Sound*>& Sound::sounds() {
    return sound_list();
}

const Vector3& Sound::listener_position() {
    return s_listener_position;
}

const Vector3& Sound::listener_direction() {
    return s_listener_direction;
}

Sound::Sound() {
    sound_list().push_back(this);
}

Sound::~Sound() {
    Array<Sound*>& list = sound_list();
    for (Sound*& entry : list) {
        if (entry == this) {
            list.erase(&entry);
            break;
        }
    }
}

void Sound::release_source() {
    // A voice that plays is silenced and stopped by the pool once its silence has been mixed, without a click.
    if (AudioSourceManager::Instance()->release_fading(_source)) {
        _source = nullptr;
        return;
    }
    _source->stop();
    const bool detached = _source->detach_buffer();
    Debug::check(detached, "_source->detach_buffer()", "", "a_Sound", __LINE__, false);
    AudioSourceManager::Instance()->release(_source);
    _source = nullptr;
}

bool Sound::bind_buffer(u32 handle, const char* name, u32 name_hash) {
    if (_source) {
        release_source();
        _state = stateIdle;
    }
    _gain_left = 1.0f;
    _gain_right = 1.0f;
    _buffer = handle;
    const AudioBuffer* buffer = buffer_of(_buffer);
    if (!buffer)
        return false;
    if (buffer->channel_count() != 2) {
        if (name)
            Log::warning(Channel, "invalid channel-count in \"%s\" (%u), must be stereo\n", name,
                         buffer->channel_count());
        else
            Log::warning(Channel, "invalid channel-count in \"%08X\" (%u), must be stereo\n", name_hash,
                         buffer->channel_count());
    }
    return true;
}

bool Sound::set_buffer(const char* name) {
    return bind_buffer(AudioSystem::Instance()->find_buffer(name), name, 0);
}

bool Sound::set_buffer_by_id(u32 name_hash) {
    return bind_buffer(AudioSystem::Instance()->find_buffer_by_id(name_hash), nullptr, name_hash);
}

void Sound::set_positional(bool positional, i32 falloff) {
    _flags = positional ? u8(_flags | flagPositional) : u8(_flags & ~flagPositional);
    _falloff = falloff;
}

void Sound::set_distances(f32 min_distance, f32 max_distance) {
    ASSERT(min_distance > 0);
    ASSERT(max_distance > 0);
    ASSERT(max_distance > min_distance);
    _min_distance = min_distance;
    _max_distance = max_distance;
}

void Sound::set_looping(bool on) {
    _flags = on ? u8(_flags | flagLooping) : u8(_flags & ~flagLooping);
    if (_source)
        _source->set_looping(on);
}

void Sound::set_gain(f32 gain) {
    if (_source)
        _source->set_gain(gain);
}

bool Sound::play() {
    if (positional()) {
        const f32 distance_sq = (world_position() - s_listener_position).length_sq();
        const f32 val = distance_sq;
        Debug::check(val > -Mathf::Epsilon, "val > -Epsilon", "", "a_Sound", __LINE__, false);
        const f32 distance = distance_sq > 0.0f ? Mathf::sqrt(distance_sq) : 0.0f;
        if (distance > _max_distance) {
            _state = looping() ? stateWaiting : stateIdle;
            return looping();
        }
    }
    if (!buffer_of(_buffer))
        return false;

    if (!_source) {
        AudioSource* source = AudioSourceManager::Instance()->reserve();
        if (!source)
            return false;
        source->set_category(AudioSource::categorySfx);
        if (!source->attach_buffer(_buffer)) {
            AudioSourceManager::Instance()->release(source);
            _state = stateIdle;
            return false;
        }
        _source = source;
    } else if (_source->is_playing()) {
        _source->stop();
    }
    if (!_source->has_buffer())
        return false;

    _source->set_max_distance(1000.0f);
    _source->set_position(s_listener_position);
    _source->set_min_gain(0.0f);
    _source->set_max_gain(1.0f);
    _source->set_rolloff_factor(0.0f);
    _source->set_pitch(1.0f);
    _source->set_looping(looping());

    _state = stateDone;
    if (_source->play()) {
        _state = statePlaying;
        update_gain(s_listener_position, s_listener_direction);
        return true;
    }
    const bool detached = _source->detach_buffer();
    Debug::check(detached, "_source->detach_buffer()", "", "a_Sound", __LINE__, false);
    AudioSourceManager::Instance()->release(_source);
    _source = nullptr;
    _state = stateIdle;
    return false;
}

void Sound::stop() {
    if (!_source)
        return;
    release_source();
    _state = stateIdle;
}

void Sound::update_gain(const Vector3& listener_position, const Vector3& listener_forward) {
    const f32 volume = Audio::master_volume() * Audio::sfx_volume();
    if (!positional()) {
        _gain_left = volume;
        _gain_right = volume;
    } else {
        const Vector3 right = normalised_or_kept({listener_forward.z, 0.0f, -listener_forward.x});
        const Vector3 position = world_position();
        const Vector3 toward =
            normalised_or_kept({position.x - listener_position.x, 0.0f, position.z - listener_position.z});
        f32 distance = (position - listener_position).length();
        if (distance - _min_distance <= -ClampTolerance)
            distance = _min_distance;
        else if (distance - _max_distance >= ClampTolerance)
            distance = _max_distance;
        // Distances that meet leave nothing to fade over: full gain instead of a division by zero.
        const f32 span = _max_distance - _min_distance;
        f32 a = span > 1e-6f ? 1.0f - (distance - _min_distance) / span : 1.0f;
        if (_falloff == falloffQuadratic)
            a *= a;
        const f32 gain = volume * a;
        const f32 pan = (1.0f + toward.dot(right)) * 0.5f;
        _gain_left = gain * (1.0f - pan);
        _gain_right = gain * pan;
    }
    if (_source)
        _source->set_gain_pair(_gain_left, _gain_right);
}

void Sound::update_all(const Vector3& listener_position, const Vector3& listener_forward) {
    Array<Sound*>& list = sound_list();
    // One hold of the OpenAL lock and one error read for the pass over every voice.
    AlBatchScope batch(Channel, "the Sound voices");
    for (u32 i = 0; i < list.count(); ++i) {
        Sound* sound = list[i];
        if (sound->_source)
            sound->_source->set_position(listener_position);
        if (sound->_state == stateWaiting &&
            (sound->world_position() - s_listener_position).length() < sound->_max_distance)
            sound->play();
        if (sound->_state != statePlaying || !sound->_source)
            continue;
        bool ended = !sound->_source->is_playing();
        if (!ended) {
            if (sound->positional())
                sound->update_gain(listener_position, listener_forward);
            ended = sound->_gain_left < SilentGain && sound->_gain_right < SilentGain;
        }
        if (ended) {
            sound->release_source();
            sound->_state = sound->looping() ? stateWaiting : stateDone;
            break;
        }
    }
    s_listener_position = listener_position;
    s_listener_direction = listener_forward;
}
