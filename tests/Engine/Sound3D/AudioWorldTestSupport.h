// What the 3D audio world's tests share: the audio rig with the world initialised on it, the music worker
// waited on, Ogg Vorbis tunes that sox and oggenc make in a folder of the process's own (the disk file
// system reads them relative to it while a test runs), and compiled "AudioScene" records.
#pragma once

#include "Core/io/io_FileSystem.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Engine/Sound3D/a_AmbientMusic3D.h"
#include "Engine/Sound3D/a_AmbientSound3D.h"
#include "Engine/Sound3D/a_AudioScene.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "SoundTestSupport.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

namespace sound_test {

// An AudioScene payload by the format's layout: the names, then ambient and music records.
struct SceneAmbient {
    u32 name, type, axis;
    f32 position[3], size[3];
};
struct SceneMusic {
    u32 name, type, axis;
    f32 position[3], rotation[4], extents[3];
};

inline std::vector<u8> scene_record(const std::vector<std::string>& names, const std::vector<SceneAmbient>& ambients,
                                    const std::vector<SceneMusic>& music) {
    std::vector<u8> out(ResourceHeader::Size);
    auto put = [&](u32 v) { out.insert(out.end(), {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}); };
    auto putf = [&](f32 f) {
        u32 v;
        std::memcpy(&v, &f, 4);
        put(v);
    };
    u32 bytes = 0;
    for (const std::string& n : names)
        bytes += u32(n.size() + 4) & ~3u;
    put(bytes);
    put(u32(names.size()));
    for (const std::string& n : names) {
        out.insert(out.end(), n.begin(), n.end());
        out.resize(out.size() + 4 - n.size() % 4, 0);
    }
    put(u32(ambients.size()));
    for (const SceneAmbient& a : ambients) {
        put(a.name), put(a.type), put(a.axis);
        for (f32 f : a.position)
            putf(f);
        for (f32 f : a.size)
            putf(f);
    }
    put(u32(music.size()));
    for (const SceneMusic& m : music) {
        put(m.name), put(m.type), put(m.axis);
        for (f32 f : m.position)
            putf(f);
        for (f32 f : m.rotation)
            putf(f);
        for (f32 f : m.extents)
            putf(f);
    }
    ResourceHeader header;
    header.record_size = u32(out.size()) - ResourceHeader::Size + ResourceHeader::CountedSize;
    header.version = AudioScene::Version;
    header.payload_size = u32(out.size()) - ResourceHeader::Size;
    header.encode(out.data());
    return out;
}

// The audio rig with the 3D world initialised on it (master gain from the node when given), working in
// a folder of the process's own that holds "tune.ogg", a second of stereo tone.
class WorldRig : public AudioRig {
protected:
    explicit WorldRig(u32 voices = 8) : AudioRig(voices) {}

    void SetUp() override {
        AudioRig::SetUp();
        if (HasFatalFailure())
            return;
        add_tones();
        _previous_dir = std::filesystem::current_path();
        _dir = std::string(TARVOS_SOUND_TEMP) + "/world-" + std::to_string(getpid());
        std::filesystem::create_directories(_dir + "/music");
        std::filesystem::current_path(_dir);
        make_tune("music/tune.ogg");
        ASSERT_TRUE(initialize_world(nullptr));
    }
    void TearDown() override {
        world()->clear_ambients();
        settle();
        world()->uninitialize();
        std::filesystem::current_path(_previous_dir);
        std::filesystem::remove_all(_dir);
        AudioRig::TearDown();
    }

    static AudioWorld3D* world() { return AudioWorld3D::Instance(); }
    // Uninitialises the world when it runs and initialises it with a node holding the attributes.
    bool initialize_world(const f32* master_gain) {
        if (world()->is_initialized())
            world()->uninitialize();
        world_tree.clear();
        world_tree.create_root();
        const u32 id = u32(world_tree.add_node(0, "AudioWorld3D"));
        if (master_gain)
            world_tree.add_attribute(id, "master_gain")->set_number(*master_gain);
        return world()->initialize(world_tree.node(id));
    }

    static void make_tune(const std::string& path) {
        const std::string command = "/usr/bin/sox -q -n -r 44100 -b 16 -c 2 tune.wav synth 1 sine 440 gain -n -3 && "
                                    "/usr/bin/oggenc -Q -o '" +
                                    path + "' tune.wav && rm tune.wav";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    static bool wait_for(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Until the music worker has finished two more rounds, so that one whole round ran after the call.
    static void settle() {
        if (!MusicStreamOGG::is_worker_running())
            return;
        const u64 start = MusicStreamOGG::worker_rounds();
        ASSERT_TRUE(wait_for([&] { return MusicStreamOGG::worker_rounds() >= start + 2; })) << "the worker is stuck";
    }

    // A music zone on the file, of the type, volume and axis, at the origin unrotated.
    static AmbientMusic3D* music_zone(i32 type, const Vector3& extents, i32 axis, const char* file = "music/tune.ogg") {
        AmbientMusic3D* zone = new AmbientMusic3D();
        InStream* input = FileSystem::Instance(0)->open_input(file);
        EXPECT_NE(input, nullptr) << file;
        EXPECT_TRUE(zone->open(input));
        zone->set_transform(Vector3(0.0f, 0.0f, 0.0f), Quaternion());
        zone->set_volume_type(type);
        zone->set_volume(extents, axis);
        settle();
        return zone;
    }
    static AmbientSound3D* sound_zone(i32 type, const Vector3& size, i32 axis, const char* buffer = "long_mono") {
        AmbientSound3D* zone = new AmbientSound3D();
        zone->set_buffer(buffer);
        zone->set_position(0.0f, 0.0f, 0.0f);
        zone->set_volume_type(type);
        zone->set_volume(size.x, size.y, size.z, axis);
        return zone;
    }

    // Enters the scene record into the "AudioScene" pool under the name.
    static bool add_scene(const char* name, const std::vector<u8>& record) {
        InMemStream stream(record.data(), u32(record.size()));
        ResourcePool* pool = ResourceCache::Instance()->pool(AudioScene::class_key().hash());
        return pool && pool->create(name, "package", stream);
    }

    DataTree world_tree;

private:
    std::filesystem::path _previous_dir;
    std::string _dir;
};

} // namespace sound_test
