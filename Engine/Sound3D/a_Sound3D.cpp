#include "Engine/Sound3D/a_Sound3D.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/audio/audio_Buffer.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_Source.h"
#include "Driver/audio/audio_SourceManager.h"
#include "Driver/audio/audio_System.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"

namespace {

constexpr const char* Channel = "Sound3D";
constexpr u32 DebugPass = 2;

Array<Sound3D*>& sound_list() {
    static Array<Sound3D*> list;
    return list;
}

f32 s_gain_boost = 0.0f;

const AudioBuffer* buffer_of(u32 handle) {
    return static_cast<const AudioBuffer*>(Handle::get(Handle(handle)));
}

} // namespace

const HString& Sound3D::static_class_name() {
    static const HString name("Sound3D");
    return name;
}

const Array<Sound3D*>& Sound3D::sounds() {
    return sound_list();
}

void Sound3D::set_gain_boost(f32 boost) {
    s_gain_boost = boost;
}

f32 Sound3D::gain_boost() {
    return s_gain_boost;
}

Sound3D::Sound3D() {
    sound_list().push_back(this);
}

Sound3D::~Sound3D() {
    Array<Sound3D*>& list = sound_list();
    for (Sound3D*& entry : list) {
        if (entry == this) {
            list.erase(&entry);
            break;
        }
    }
}

bool Sound3D::drop_source() {
    if (!_source)
        return false;
    // A voice that plays is silenced and stopped by the pool once its silence has been mixed, without a click.
    if (_state == statePlaying && AudioSourceManager::Instance()->release_fading(_source)) {
        _source = nullptr;
        _state = stateIdle;
        return true;
    }
    if (_state == statePlaying)
        _source->stop();
    _source->detach_buffer();
    _state = stateIdle;
    if (_source->has_buffer())
        return false;
    AudioSourceManager::Instance()->release(_source);
    _source = nullptr;
    return true;
}

bool Sound3D::set_buffer(const char* name) {
    drop_source();
    _buffer = AudioSystem::Instance()->find_buffer(name);
    const AudioBuffer* buffer = buffer_of(_buffer);
    if (!buffer)
        return false;
    if (buffer->channel_count() == 1)
        return true;
    Log::error(Channel, "can't create 3d-sound from non-mono buffer \"%s\" (%u channels)\n", buffer->name().text(),
               buffer->channel_count());
    Debug::check(false, "_buffer->channel_count() == 1", "", "a_Sound3D", __LINE__, false);
    return false;
}

bool Sound3D::set_buffer_by_id(u32 name_hash) {
    drop_source();
    _buffer = AudioSystem::Instance()->find_buffer_by_id(name_hash);
    return buffer_of(_buffer) != nullptr;
}

bool Sound3D::apply_source_params() {
    const f32 master = AudioWorld3D::Instance()->master_gain();
    _source->attach_buffer(_buffer);
    _source_position = world_position();
    _source->set_position(_source_position);
    _source->set_velocity({0.0f, 0.0f, 0.0f});
    _source->set_direction({0.0f, 0.0f, 0.0f});
    _source->set_reference_distance(_reference_distance);
    _source->set_max_distance(_max_distance);
    _source->set_gain(_gain * master);
    _source->set_min_gain(0.0f);
    _source->set_max_gain(6.0f * master);
    _source->set_pitch(_pitch);
    _source->set_looping(_looping);
    _source->set_rolloff_factor(1.0f);
    return _source->has_buffer();
}

bool Sound3D::play() {
    if (_state == statePlaying || !buffer_of(_buffer))
        return false;
    if (!_source) {
        _source = AudioSourceManager::Instance()->reserve();
        if (!_source)
            return false;
    }
    _source->set_category(AudioSource::categorySfx);
    if (!apply_source_params())
        return false;
    _state = stateQueued;
    return true;
}

bool Sound3D::stop() {
    return drop_source();
}

void Sound3D::set_world_matrix(const Matrix4& matrix) {
    set_local_xform(matrix);
    _flags = u8(_flags | flagMoved);
}

void Sound3D::bounding_sphere(BoundingSphere& out) {
    out = BoundingSphere(current_world_position(), _max_distance);
}

void Sound3D::draw(RenderDX9& device, u32 pass) {
    (void)device;
    if (pass != DebugPass)
        return;
    const Matrix4& xform = world_xform();
    if (_source) {
        DbgDraw::sphere(xform, _reference_distance, ColourReference);
        DbgDraw::sphere(xform, _max_distance, ColourRange);
    } else {
        DbgDraw::sphere(xform, _max_distance, ColourRangeIdle);
    }
}

void Sound3D::update(f32 velocity_scale, f32 gain_scale, const Vector3& listener_position) {
    // The sphere's centre is the world position, brought up to date by the refresh.
    const Vector3 position = update_bounding_sphere().center;
    if (_state == stateQueued && _source &&
        _max_distance * _max_distance > (position - listener_position).length_sq()) {
        _source->set_gain(_gain);
        _source->set_looping(_looping);
        _source->play();
        _state = statePlaying;
    }
    if (!_source)
        return;
    const Vector3 velocity = (position - _source_position) * velocity_scale;
    if (_source->move_playing(position, moved() ? nullptr : &velocity, gain_scale * _gain)) {
        _source_position = position;
        _flags = u8(_flags & ~flagMoved);
    } else if (!_looping && _state == statePlaying) {
        _source->detach_buffer();
        AudioSourceManager::Instance()->release(_source);
        _source = nullptr;
        _state = stateIdle;
    }
}

void Sound3D::update_all(f32 dt, const Vector3& listener_position) {
    const f32 velocity_scale = dt > 1e-6f ? 1.0f / dt : 0.0f;
    // The master gain and the boost hold for the whole pass.
    const f32 gain_scale = (1.0f + s_gain_boost) * AudioWorld3D::Instance()->master_gain();
    Array<Sound3D*>& list = sound_list();
    // One hold of the OpenAL lock and one error read for the pass over every voice.
    AlBatchScope batch(Channel, "the Sound3D voices");
    for (u32 i = 0; i < list.count(); ++i)
        list[i]->update(velocity_scale, gain_scale, listener_position);
}

void Sound3D::visualize_all(RenderDX9& device, u32 pass) {
    Array<Sound3D*>& list = sound_list();
    for (u32 i = 0; i < list.count(); ++i)
        list[i]->draw(device, pass);
}
