#include "Engine/Sound3D/a_AudioWorld3D.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/base/Registration.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Device.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_SourceManager.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Volume.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Sound3D/a_AmbientMusic3D.h"
#include "Engine/Sound3D/a_AmbientSound3D.h"
#include "Engine/Sound3D/a_AudioBufferSet.h"
#include "Engine/Sound3D/a_AudioScene.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Engine/Sound3D/a_Sound3D.h"

namespace {

// The module's pools and enumerations, registered in this order and unregistered in reverse.
const Registration Registrations[] = {
    {&AudioScene::register_pool, &AudioScene::unregister_pool},
    {&AmbientSound3D::register_enum, nullptr},
    {&AmbientMusic3D::register_enum, nullptr},
    {&AudioBufferSet::register_pool, &AudioBufferSet::unregister_pool},
};

AudioDevice* device() {
    return AudioSystem::Instance()->device();
}

AudioListener* listener() {
    AudioDevice* d = device();
    return d ? d->get_listener() : nullptr;
}

// "master_gain" of the node; 1 when the node or the attribute is absent (or the attribute is no number,
// after the accessor's assertion).
f32 configured_master_gain(DataTree::Node* node) {
    const DataTree::Attribute* a = node ? node->find_attribute("master_gain") : nullptr;
    if (!a)
        return 1.0f;
    const f32 value = a->get_number();
    return a->type() == DataTree::typeNumber || a->type() == DataTree::typeBinaryFloat ? value : 1.0f;
}

// The music file of a scene record, opened on the disk file system when its path stays inside that
// file system's root; null otherwise.
InStream* open_music(const char* path) {
    if (!path || !*path || StringUtil::is_absolute_path(path) || !StringUtil::path_stays_inside(path))
        return nullptr;
    return FileSystem::Instance(0)->open_input(path);
}

void build_music_zone(const AudioScene::Music& record) {
    InStream* input = open_music(record.name);
    if (!input) {
        Log::error(AudioWorld3D::ModuleName, "Cannot open input stream for %s\n", record.name ? record.name : "");
        return;
    }
    AmbientMusic3D* zone = new AmbientMusic3D();
    if (!zone) {
        FileSystem::Instance(0)->close(input);
        return;
    }
    if (!zone->open(input))
        FileSystem::Instance(0)->close(input);
    zone->set_transform(record.position, record.rotation);
    zone->set_volume_type(i32(record.volume_type));
    zone->set_volume(record.extents, i32(record.axis));
}

} // namespace

AudioWorld3D* AudioWorld3D::Instance() {
    static AudioWorld3D* instance = new AudioWorld3D();
    return instance;
}

void AudioWorld3D::set_master_gain(f32 gain) {
    _master_gain = Audio::clamp_volume(gain);
}

bool AudioWorld3D::do_initialize(DataTree::Node* config) {
    AudioSourceManager::Instance();
    AudioListener* l = listener();
    _listener_valid = false;
    _listener_last_position = Vector3(0.0f, 0.0f, 0.0f);
    const f32 gain = configured_master_gain(config);
    if (!l)
        return false;
    set_master_gain(gain);
    l->set_gain(_master_gain);
    l->set_position(Vector3(0.0f, 0.0f, 0.0f));
    l->set_velocity(Vector3(0.0f, 0.0f, 0.0f));
    l->set_orientation(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));
    AudioDevice* d = device();
    d->set_doppler_factor(1.0f);
    d->set_doppler_velocity(1.0f);
    d->set_speed_of_sound(SpeedOfSound);
    d->set_distance_model(DistanceModel);
    d->enable_distance_model(true);
    register_all(Registrations);
    return true;
}

bool AudioWorld3D::do_uninitialize() {
    clear_ambients();
    unregister_all(Registrations);
    _listener_valid = false;
    return AudioSourceManager::Instance()->release_all();
}

void AudioWorld3D::do_update(f32 dt) {
    AudioListener* l = listener();
    if (!l)
        return;
    {
        // The voices' calls take the OpenAL lock one by one; holding it over the pass makes each of those a
        // re-entry by its owner. The music zones post their commands after it, so that a post waiting for
        // the worker never waits on a worker that waits for this lock.
        AlLockScope lock;
        const Vector3 position = l->get_position();
        Vector3 at(0.0f, 0.0f, 0.0f), up(0.0f, 0.0f, 0.0f);
        l->get_orientation(at, up);
        Sound3D::update_all(0.001f * dt, position);
        Sound::update_all(position, at);
        AmbientSound3D::update_all(_ambient_point.x, _ambient_point.y, _ambient_point.z);
        AudioSourceManager::Instance()->finish_stops();
    }
    AmbientMusic3D::update_all(_ambient_point);
}

bool AudioWorld3D::update_listener(cam::Camera* camera, f32 x, f32 y, f32 z) {
    AudioListener* l = listener();
    if (!l || !camera)
        return true;
    const f32 now = 0.001f * f32(Core::Instance()->time());
    if (!_listener_valid) {
        _listener_valid = true;
        _listener_last_position = Vector3(0.0f, 0.0f, 0.0f);
        _listener_last_time = now;
    }
    const f32 span = now - _listener_last_time;
    const f32 k = span > 1e-6f ? 1.0f / span : 0.0f;
    const Vector3 position = camera->position();
    l->set_position(position);
    l->set_orientation(camera->direction(), camera->up());
    l->set_velocity((position - _listener_last_position) * k);
    _listener_last_position = position;
    _listener_last_time = now;
    _ambient_point = Vector3(x, y, z);
    return true;
}

bool AudioWorld3D::set_listener_position(const Vector3& position) {
    _ambient_point = position;
    if (AudioListener* l = listener())
        l->set_position(position);
    return true;
}

bool AudioWorld3D::set_listener_matrix(const Matrix4& placement) {
    _ambient_point = placement.translation();
    if (AudioListener* l = listener()) {
        l->set_position(placement.translation());
        l->set_orientation(placement.column(2), placement.column(1));
    }
    return true;
}

void AudioWorld3D::load_scene(const char* scene_name) {
    if (!AudioScene::is_pool_registered())
        return;
    Resource* found = ResourceCache::Instance()->find(AudioScene::class_key(), HString(scene_name ? scene_name : ""));
    if (!found)
        return;
    const AudioScene* scene = static_cast<const AudioScene*>(found);
    for (u32 i = 0; i < scene->ambient_count(); ++i) {
        const AudioScene::Ambient& record = scene->ambient(i);
        AmbientSound3D* zone = new AmbientSound3D();
        if (!zone)
            continue;
        zone->set_buffer(record.name);
        zone->set_position(record.position.x, record.position.y, record.position.z);
        zone->set_volume_type(i32(record.volume_type));
        zone->set_volume(record.size.x, record.size.y, record.size.z, i32(record.axis));
    }
    for (u32 i = 0; i < scene->music_count(); ++i)
        build_music_zone(scene->music(i));
}

void AudioWorld3D::clear_ambients() {
    AmbientSound3D::delete_all();
    AmbientMusic3D::delete_all();
}

void AudioWorld3D::visualize(RenderDX9& device, u32 pass) {
    Sound3D::visualize_all(device, pass);
    if (pass != DebugPass)
        return;
    AmbientSound3D::draw_all();
    AmbientMusic3D::draw_all();
}
