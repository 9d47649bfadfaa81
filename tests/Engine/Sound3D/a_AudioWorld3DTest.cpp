// The 3D audio world module on the loopback device: its initialisation (master gain, listener and device
// set-up), the listener on the camera, the order of the per-frame pass, and building a level's zones from
// its audio scene, including the music paths that must stay inside the disk file system's root and the
// files the zones hand back to it.
#include "AudioWorldTestSupport.h"
#include "Core/app/Core.h"
#include "Core/da/da_Enum.h"
#include "Core/io/io_FileSystemHDD.h"
#include "Engine/Camera/cam_Camera.h"

#include <atomic>

#include <dirent.h>

using sound_test::SceneAmbient;
using sound_test::SceneMusic;
using sound_test::WorldRig;

namespace {

// The disk file system counting the input streams it has open.
class CountingDisk : public FileSystemHDD {
public:
    InStream* open_input(const char* path) override {
        InStream* stream = FileSystemHDD::open_input(path);
        open += stream ? 1 : 0;
        return stream;
    }
    void close(Stream* stream) override {
        open -= stream ? 1 : 0;
        FileSystemHDD::close(stream);
    }
    std::atomic<i32> open{0};
};

class AudioWorld3D_ : public WorldRig {
protected:
    static AudioListener* listener() { return AudioSystem::Instance()->device()->get_listener(); }
    static void expect_near(const Vector3& actual, const Vector3& expected, const char* what) {
        EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
        EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
    }
    static u32 open_files() {
        u32 n = 0;
        if (DIR* dir = opendir("/proc/self/fd")) {
            while (readdir(dir))
                ++n;
            closedir(dir);
        }
        return n;
    }
};

TEST_F(AudioWorld3D_, MasterGainIsClampedWithTheAudioTolerance) {
    const struct {
        bool given;
        f32 value, expected;
    } rows[] = {
        {false, 0.0f, 1.0f}, {true, 1.5f, 1.0f}, {true, -0.0005f, -0.0005f}, {true, -0.5f, 0.0f}, {true, 0.25f, 0.25f}};
    for (const auto& row : rows) {
        ASSERT_TRUE(initialize_world(row.given ? &row.value : nullptr)) << row.value;
        EXPECT_EQ(world()->master_gain(), row.expected) << row.value;
    }
    // The last row also reaches the listener.
    EXPECT_FLOAT_EQ(listener()->gain(), 0.25f);
}

TEST_F(AudioWorld3D_, InitialisationSetsUpTheDeviceAndTheListener) {
    listener()->set_position(Vector3(3.0f, 4.0f, 5.0f));
    ASSERT_TRUE(initialize_world(nullptr));
    AudioDevice* device = AudioSystem::Instance()->device();
    EXPECT_FLOAT_EQ(device->doppler_factor(), 1.0f);
    EXPECT_FLOAT_EQ(device->speed_of_sound(), 343.3f);
    EXPECT_EQ(device->distance_model(), 2u);
    expect_near(listener()->get_position(), Vector3(0.0f, 0.0f, 0.0f), "position");
    expect_near(listener()->get_velocity(), Vector3(0.0f, 0.0f, 0.0f), "velocity");
    EXPECT_TRUE(ResourceCache::Instance()->pool(AudioScene::class_key().hash()));
    EXPECT_TRUE(ResourceCache::Instance()->pool(ShortName("AudioBufferSet").hash()));
    EXPECT_TRUE(Enum::is_registered("audio.AmbientSound3D.VolumeType"));
    EXPECT_TRUE(Enum::is_registered("audio.AmbientMusic3D.VolumeType"));
    world()->uninitialize();
    EXPECT_FALSE(ResourceCache::Instance()->pool(AudioScene::class_key().hash()));
    EXPECT_FALSE(ResourceCache::Instance()->pool(ShortName("AudioBufferSet").hash()));
    ASSERT_TRUE(initialize_world(nullptr));
}

TEST_F(AudioWorld3D_, ListenerFollowsTheCameraWithItsVelocity) {
    cam::Camera camera;
    camera.look_at(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 10.0f));
    camera.set_position(Vector3(5.0f, 0.0f, 0.0f));
    // The first call after initialisation: no velocity, whatever the position.
    EXPECT_TRUE(world()->update_listener(&camera, 1.0f, 2.0f, 3.0f));
    expect_near(listener()->get_velocity(), Vector3(0.0f, 0.0f, 0.0f), "first call");
    expect_near(listener()->get_position(), Vector3(5.0f, 0.0f, 0.0f), "first position");
    expect_near(world()->ambient_point(), Vector3(1.0f, 2.0f, 3.0f), "ambient point");

    ASSERT_TRUE(initialize_world(nullptr));
    camera.set_position(Vector3(0.0f, 0.0f, 0.0f));
    world()->update_listener(&camera, 0.0f, 0.0f, 0.0f);
    expect_near(listener()->get_velocity(), Vector3(0.0f, 0.0f, 0.0f), "after re-initialisation");
    Core::Instance()->update(20.0f);
    camera.set_position(Vector3(1.0f, 0.0f, 0.0f));
    world()->update_listener(&camera, 0.0f, 0.0f, 0.0f);
    expect_near(listener()->get_velocity(), Vector3(50.0f, 0.0f, 0.0f), "20 ms later");
    expect_near(listener()->get_position(), Vector3(1.0f, 0.0f, 0.0f), "position");
    Vector3 at, up;
    ASSERT_TRUE(listener()->get_orientation(at, up));
    expect_near(at, camera.direction(), "at");
    expect_near(up, camera.up(), "up");
    // No time between two calls: no velocity.
    camera.set_position(Vector3(2.0f, 0.0f, 0.0f));
    world()->update_listener(&camera, 0.0f, 0.0f, 0.0f);
    expect_near(listener()->get_velocity(), Vector3(0.0f, 0.0f, 0.0f), "same time");
    EXPECT_TRUE(world()->update_listener(nullptr, 0.0f, 0.0f, 0.0f));
}

// A placement puts the listener at its translation, facing its forward column with its up column; the velocity the
// camera gave stays; the ambient zones are judged from there on, as from the point the camera's call named before.
TEST_F(AudioWorld3D_, AMatrixPlacesTheListenerAtItsTranslationAlongItsAxes) {
    cam::Camera camera;
    world()->update_listener(&camera, 7.0f, 8.0f, 9.0f);
    Core::Instance()->update(20.0f);
    camera.set_position(Vector3(1.0f, 0.0f, 0.0f));
    world()->update_listener(&camera, 0.0f, 0.0f, 0.0f);
    const Vector3 velocity = listener()->get_velocity();
    // A quarter turn about y (x' = z, z' = -x) at (4, 5, -6).
    const Matrix4 placement(0, 0, 1, 4, 0, 1, 0, 5, -1, 0, 0, -6, 0, 0, 0, 1);
    EXPECT_TRUE(world()->set_listener_matrix(placement));
    expect_near(listener()->get_position(), Vector3(4.0f, 5.0f, -6.0f), "position");
    Vector3 at, up;
    ASSERT_TRUE(listener()->get_orientation(at, up));
    expect_near(at, Vector3(1.0f, 0.0f, 0.0f), "at");
    expect_near(up, Vector3(0.0f, 1.0f, 0.0f), "up");
    expect_near(listener()->get_velocity(), velocity, "velocity");
    expect_near(world()->ambient_point(), Vector3(4.0f, 5.0f, -6.0f), "ambient point");
    EXPECT_TRUE(world()->set_listener_position(Vector3(-1.0f, 2.0f, 3.0f)));
    expect_near(listener()->get_position(), Vector3(-1.0f, 2.0f, 3.0f), "position alone");
    expect_near(world()->ambient_point(), Vector3(-1.0f, 2.0f, 3.0f), "ambient point with the position");
}

// A box zone's sound is started and given its gain by the ambient step, which runs after the 3D sounds':
// the voice starts, and takes the gain, one frame later.
TEST_F(AudioWorld3D_, AmbientZonesRunAfterTheSounds) {
    AmbientSound3D* zone = sound_zone(AmbientSound3D::volumeBox, Vector3(10.0f, 5.0f, 2.0f), 0);
    AmbientMusic3D* music = music_zone(AmbientMusic3D::volumeSphere, Vector3(20.0f, 0.0f, 0.0f), 0);
    cam::Camera camera;
    world()->update_listener(&camera, 4.0f, 1.0f, 1.0f);
    Sound3D* sound = zone->sound();
    world()->update(16.0f);
    EXPECT_EQ(sound->state(), Sound3D::stateQueued) << "queued by the ambient step, after the sounds' step";
    EXPECT_FLOAT_EQ(sound->gain(), 0.6f);
    EXPECT_NEAR(music->stream()->gain(), 1.0f - std::sqrt(18.0f) / 20.0f, 1e-6f) << "the music zone ran too";
    world()->update(16.0f);
    EXPECT_EQ(sound->state(), Sound3D::statePlaying);
    EXPECT_NEAR(al_float(sound->source(), AL_GAIN), 0.6f, 1e-6f);
    EXPECT_EQ(al_int(sound->source(), AL_LOOPING), AL_TRUE);
}

TEST_F(AudioWorld3D_, LoadSceneBuildsTheZonesInFileOrder) {
    const std::vector<SceneAmbient> ambients = {
        {0, 1, 0, {1.0f, 2.0f, 3.0f}, {10.0f, 0.0f, 0.0f}},
        {1, 2, 2, {-4.0f, 0.0f, 8.0f}, {10.0f, 5.0f, 2.0f}},
    };
    const std::vector<SceneMusic> music = {
        {2, 2, 1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {50.0f, 3.0f, 4.0f}},
        {3, 1, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {20.0f, 0.0f, 0.0f}},
    };
    ASSERT_TRUE(add_scene("level", sound_test::scene_record({"long_mono", "mono", "music/tune.ogg", "music/./tune.ogg"},
                                                            ambients, music)));
    world()->load_scene("level");
    const Array<AmbientSound3D*>& sounds = AmbientSound3D::instances();
    ASSERT_EQ(sounds.count(), 2u);
    EXPECT_EQ(sounds[0]->volume_type(), 1);
    EXPECT_EQ(sounds[0]->transform().translation().z, 3.0f);
    EXPECT_EQ(sounds[0]->sound()->max_distance(), 10.0f);
    EXPECT_EQ(sounds[0]->sound()->buffer(), AudioSystem::Instance()->find_buffer("long_mono"));
    EXPECT_EQ(sounds[1]->volume_type(), 2);
    EXPECT_EQ(sounds[1]->axis(), 2);
    EXPECT_EQ(sounds[1]->size().y, 5.0f);
    EXPECT_EQ(sounds[1]->sound()->buffer(), AudioSystem::Instance()->find_buffer("mono"));
    const Array<AmbientMusic3D*>& zones = AmbientMusic3D::instances();
    ASSERT_EQ(zones.count(), 2u);
    EXPECT_EQ(zones[0]->volume_type(), 2);
    EXPECT_EQ(zones[0]->axis(), 1);
    EXPECT_EQ(zones[0]->position().y, 1.0f);
    EXPECT_EQ(zones[0]->extents().x, 50.0f);
    EXPECT_NE(zones[0]->stream(), nullptr);
    EXPECT_EQ(zones[1]->axis(), AmbientMusic3D::SphereAxis);
    settle();
    EXPECT_TRUE(zones[0]->stream()->is_attached());

    // An unknown scene adds nothing.
    world()->load_scene("elsewhere");
    EXPECT_EQ(AmbientSound3D::instances().count(), 2u);
    world()->clear_ambients();
    EXPECT_EQ(AmbientSound3D::instances().count(), 0u);
    EXPECT_EQ(AmbientMusic3D::instances().count(), 0u);
}

TEST_F(AudioWorld3D_, MusicPathsOutsideTheRootOrMissingAreReportedAndSkipped) {
    std::vector<SceneMusic> music;
    const std::vector<std::string> names = {"../music/tune.ogg", "/etc/passwd", "music/missing.ogg",
                                            "music/../../x.ogg", "music/tune.ogg"};
    for (u32 i = 0; i < names.size(); ++i)
        music.push_back({i, 1, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}});
    music.push_back({99, 1, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}});
    ASSERT_TRUE(add_scene("paths", sound_test::scene_record(names, {}, music)));
    log.clear();
    world()->load_scene("paths");
    ASSERT_EQ(AmbientMusic3D::instances().count(), 1u) << "only the path inside the root";
    for (const std::string& name : {names[0], names[1], names[2], names[3], std::string()})
        EXPECT_TRUE(logged("error|AudioWorld3D|Cannot open input stream for " + name + "\n")) << name;
}

TEST_F(AudioWorld3D_, LevelLoadsAndClearsGiveEveryFileBack) {
    const std::vector<SceneMusic> music = {
        {0, 1, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {20.0f, 0.0f, 0.0f}},
        {0, 2, 0, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {50.0f, 3.0f, 4.0f}},
    };
    const std::vector<SceneAmbient> ambients = {{1, 1, 0, {0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}}};
    ASSERT_TRUE(add_scene("level", sound_test::scene_record({"music/tune.ogg", "long_mono"}, ambients, music)));
    cam::Camera camera;
    world()->update_listener(&camera, 1.0f, 0.0f, 0.0f);
    // One round first, so that buffers the file system and the worker keep for reuse exist.
    world()->load_scene("level");
    world()->update(16.0f);
    world()->clear_ambients();
    settle();
    const u32 before = open_files();
    for (int i = 0; i < 100; ++i) {
        world()->load_scene("level");
        world()->update(16.0f);
        world()->clear_ambients();
    }
    settle();
    EXPECT_EQ(open_files(), before);
    EXPECT_EQ(GainObject::registered_count(), 0u) << "every stream was destroyed";

    // Every input that a zone opened is closed by the file system that opened it.
    CountingDisk* disk = new CountingDisk();
    FileSystem* previous = FileSystem::set_slot(0, disk);
    for (int i = 0; i < 10; ++i) {
        world()->load_scene("level");
        world()->update(16.0f);
        EXPECT_EQ(disk->open.load(), 2) << i;
        world()->clear_ambients();
        settle();
        EXPECT_EQ(disk->open.load(), 0) << i;
    }
    EXPECT_EQ(FileSystem::set_slot(0, previous), disk);
    delete disk;
}

// A level of sixteen music zones built, cleared and built again at once: the worker closes the first
// level's files while the main thread opens the second's on the same disk file system. Every zone of both
// levels gets its stream, and every file opened is closed again.
TEST_F(AudioWorld3D_, SixteenMusicZonesRebuiltAtOnceKeepEveryFile) {
    constexpr u32 Zones = 16;
    std::vector<std::string> names;
    std::vector<SceneMusic> music;
    for (u32 i = 0; i < Zones; ++i) {
        names.push_back("music/tune" + std::to_string(i) + ".ogg");
        std::filesystem::copy_file("music/tune.ogg", names.back());
        music.push_back({i, 1, 0, {f32(i), 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {5.0f, 0.0f, 0.0f}});
    }
    ASSERT_TRUE(add_scene("sixteen", sound_test::scene_record(names, {}, music)));
    FileSystemHDD* disk = new FileSystemHDD();
    FileSystem* previous = FileSystem::set_slot(0, disk);
    // Each level is cleared right after its first frame, while the worker still takes up the one before.
    for (int round = 0; round < 80; ++round) {
        world()->load_scene("sixteen");
        world()->update(16.0f);
        const Array<AmbientMusic3D*>& zones = AmbientMusic3D::instances();
        EXPECT_EQ(zones.count(), Zones) << "round " << round;
        for (AmbientMusic3D* zone : zones)
            EXPECT_NE(zone->stream(), nullptr) << "round " << round;
        world()->clear_ambients();
    }
    world()->load_scene("sixteen");
    world()->update(16.0f);
    const Array<AmbientMusic3D*>& zones = AmbientMusic3D::instances();
    EXPECT_EQ(zones.count(), Zones);
    for (AmbientMusic3D* zone : zones) {
        ASSERT_NE(zone->stream(), nullptr);
        EXPECT_TRUE(wait_for([&] { return zone->stream()->is_attached(); }));
    }
    world()->clear_ambients();
    settle();
    EXPECT_EQ(disk->open_count(), 0u) << "every file opened is closed";
    EXPECT_EQ(FileSystem::set_slot(0, previous), disk);
    delete disk;
}

} // namespace

namespace {

// The program's demo level: the audio scene of its package and its tune, read as the program reads them (the
// scene from the package, the music relative to the working directory, the program's data folder).
TEST_F(AudioWorld3D_, DemoLevelHasASphereOfSoundAndABoxOfMusic) {
    const std::string package = TARVOS_LEVEL_PACKAGE;
    const std::string folder = package.substr(0, package.rfind('/'));
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    cache->search_paths().add(folder.c_str());
    ASSERT_TRUE(cache->load_package("demo-level"));
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(TARVOS_PROGRAM_DATA_DIR);
    world()->load_scene("demo-level");
    std::filesystem::current_path(here);
    const Array<AmbientSound3D*>& sounds = AmbientSound3D::instances();
    const Array<AmbientMusic3D*>& music = AmbientMusic3D::instances();
    ASSERT_EQ(sounds.count(), 1u);
    ASSERT_EQ(music.count(), 1u);
    EXPECT_EQ(sounds[0]->volume_type(), AmbientSound3D::volumeSphere);
    EXPECT_NE(sounds[0]->sound()->buffer(), 0u) << "the wind's buffer is in the package";
    EXPECT_EQ(music[0]->volume_type(), AmbientMusic3D::volumeBox);
    ASSERT_NE(music[0]->stream(), nullptr);
    settle();
    EXPECT_TRUE(music[0]->stream()->is_attached());

    // Standing at the centre of both: the wind starts, and the music plays at full gain.
    cam::Camera camera;
    world()->update_listener(&camera, 0.0f, 1.0f, 0.0f);
    world()->update(16.0f);
    world()->update(16.0f);
    EXPECT_EQ(sounds[0]->sound()->state(), Sound3D::statePlaying);
    EXPECT_TRUE(wait_for([&] { return music[0]->stream()->is_playing(); }));
    EXPECT_NEAR(music[0]->stream()->gain(), 1.0f - 1.0f / 400.0f, 1e-6f);
    world()->clear_ambients();
    settle();
    EXPECT_TRUE(cache->unload_package("demo-level"));
}

} // namespace
