#include "Engine/Sound3D/a_AudioScene.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"

namespace {

OwnedPool<AudioScene> s_pool;

const char* name_at(const NameTable& names, u32 index) {
    return index < names.count() ? names.name(index) : nullptr;
}

Vector3 read_vector(InStream& stream) {
    const f32 x = stream.read_float_ordered();
    const f32 y = stream.read_float_ordered();
    const f32 z = stream.read_float_ordered();
    return Vector3(x, y, z);
}

} // namespace

AudioScene::AudioScene(const char* name) : VersionedResource(name, LogChannel, Version) {}

AudioScene::~AudioScene() {
    do_unload();
}

bool AudioScene::load_payload(InStream& stream, const ResourceHeader&) {
    const char* scene = name().text();
    // Read aside, so that a damaged record leaves the scene as it was.
    NameTable names(MemoryManager::string_allocator());
    if (!names.read(stream)) {
        Log::error(LogChannel, "\"%s\": the name table is damaged\n", scene);
        return false;
    }
    u32 count = 0;
    if (!stream.read_record_count(LogChannel, scene, "ambient-sounds", AmbientRecordBytes, count))
        return false;
    FixedArray<Ambient> ambients;
    if (count && !ambients.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u ambient-sounds of \"%s\"\n", count, scene);
        return false;
    }
    for (Ambient& a : ambients) {
        a.name = name_at(names, stream.read_uint32_ordered());
        a.volume_type = stream.read_uint32_ordered();
        a.axis = stream.read_uint32_ordered();
        a.position = read_vector(stream);
        a.size = read_vector(stream);
    }
    if (!stream.read_record_count(LogChannel, scene, "music streams", MusicRecordBytes, count))
        return false;
    FixedArray<Music> music;
    if (count && !music.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u music streams of \"%s\"\n", count, scene);
        return false;
    }
    for (Music& m : music) {
        m.name = name_at(names, stream.read_uint32_ordered());
        m.volume_type = stream.read_uint32_ordered();
        m.axis = stream.read_uint32_ordered();
        m.position = read_vector(stream);
        m.rotation.x = stream.read_float_ordered();
        m.rotation.y = stream.read_float_ordered();
        m.rotation.z = stream.read_float_ordered();
        m.rotation.w = stream.read_float_ordered();
        m.extents = read_vector(stream);
    }
    // The records point into names, whose texts keep their addresses through the swap.
    _names.swap(names);
    _ambients = static_cast<FixedArray<Ambient>&&>(ambients);
    _music = static_cast<FixedArray<Music>&&>(music);
    return true;
}

bool AudioScene::do_unload() {
    _ambients.release();
    _music.release();
    return true;
}

void AudioScene::dump(u32) {
    Log::write("  [AudioScene] \"%s\":\n", name().text());
    Log::write("    %u ambient-sounds:\n", ambient_count());
    for (u32 i = 0; i < ambient_count(); ++i)
        Log::write("    [%03u] %s\n", i, _ambients[i].name ? _ambients[i].name : "(null)");
    Log::write("    %u music streams:\n", music_count());
    for (u32 i = 0; i < music_count(); ++i)
        Log::write("    [%03u] %s\n", i, _music[i].name ? _music[i].name : "(null)");
}

const ShortName& AudioScene::class_key() {
    static const ShortName key(ClassName);
    return key;
}

void AudioScene::register_pool() {
    s_pool.register_pool(ClassName);
}

void AudioScene::unregister_pool() {
    s_pool.unregister_pool();
}

bool AudioScene::is_pool_registered() {
    return s_pool.registered();
}
