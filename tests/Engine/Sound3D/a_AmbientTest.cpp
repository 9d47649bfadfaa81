// The ambient sound and music zones on the loopback device: when a zone starts and stops, where a box
// zone places its sound and how loud, how the music zones fade by shape, and their lists.
#include "AudioWorldTestSupport.h"

using sound_test::WorldRig;

namespace {

class Ambient_ : public WorldRig {};

TEST_F(Ambient_, SphereSoundZoneStartsALoopingSoundInsideItsRadius) {
    AmbientSound3D* zone = sound_zone(AmbientSound3D::volumeSphere, Vector3(10.0f, 0.0f, 0.0f), 0);
    EXPECT_EQ(zone->sound()->max_distance(), 10.0f);
    const struct {
        Vector3 point;
        bool playing;
    } steps[] = {
        {{0.0f, 9.99f, 0.0f}, true},  {{0.0f, 10.0f, 0.0f}, false}, {{0.0f, 0.0f, -9.99f}, true},
        {{0.0f, 0.0f, -9.99f}, true}, {{7.1f, 7.1f, 0.0f}, false},
    };
    for (const auto& step : steps) {
        zone->update(step.point);
        EXPECT_EQ(zone->sound()->is_playing(), step.playing)
            << step.point.x << " " << step.point.y << " " << step.point.z;
        EXPECT_EQ(zone->sound()->gain(), 1.0f) << "a sphere leaves the gain alone";
    }
    EXPECT_TRUE(zone->sound()->looping());
    EXPECT_EQ(zone->sound()->world_position().x, 0.0f);
}

TEST_F(Ambient_, BoxSoundZonePlacesAndFadesItsSound) {
    const struct {
        i32 axis;
        Vector3 point;
        bool inside;
        Vector3 placed;
        f32 gain;
    } rows[] = {
        {0, {4.0f, 1.0f, 1.0f}, true, {0.0f, 0.0f, 1.0f}, 0.6f},
        {0, {10.0f, 0.0f, 0.0f}, true, {0.0f, 0.0f, 0.0f}, 0.0f},
        {0, {-10.0f, 0.0f, 0.0f}, false, {0.0f, 0.0f, 0.0f}, 0.0f},
        {0, {-2.5f, 4.0f, -1.0f}, true, {0.0f, 0.0f, -1.0f}, 0.75f},
        // Across y the height is the point's own; across z it is the centre's again.
        {1, {3.0f, 4.0f, 1.0f}, true, {3.0f, 0.0f, 1.0f}, 0.2f},
        {2, {3.0f, 4.0f, -1.5f}, true, {3.0f, 0.0f, 0.0f}, 0.25f},
        {0, {4.0f, 5.5f, 0.0f}, false, {0.0f, 0.0f, 0.0f}, 0.6f},
    };
    for (const auto& row : rows) {
        AmbientSound3D* zone = sound_zone(AmbientSound3D::volumeBox, Vector3(10.0f, 5.0f, 2.0f), row.axis);
        zone->update(row.point);
        Sound3D* sound = zone->sound();
        EXPECT_EQ(sound->is_playing(), row.inside) << row.axis << " " << row.point.x;
        EXPECT_NEAR(sound->gain(), row.gain, 1e-6f) << row.axis << " " << row.point.x;
        const Vector3 placed = sound->world_position();
        EXPECT_NEAR(placed.x, row.placed.x, 1e-6f) << row.axis << " " << row.point.x;
        EXPECT_NEAR(placed.y, row.placed.y, 1e-6f) << row.axis << " " << row.point.x;
        EXPECT_NEAR(placed.z, row.placed.z, 1e-6f) << row.axis << " " << row.point.x;
        EXPECT_TRUE(sound->moved());
        delete zone;
    }
}

TEST_F(Ambient_, OtherSoundZonesCoverTheWholeLevel) {
    AmbientSound3D* zone = sound_zone(0, Vector3(1.0f, 1.0f, 1.0f), 0);
    zone->update(Vector3(1000.0f, -50.0f, 3.0f));
    EXPECT_TRUE(zone->sound()->is_playing());
}

TEST_F(Ambient_, SphereMusicZoneFadesWithTheDistance) {
    AmbientMusic3D* zone = music_zone(AmbientMusic3D::volumeSphere, Vector3(20.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(zone->axis(), AmbientMusic3D::SphereAxis);
    ASSERT_TRUE(zone->stream()->is_attached());
    zone->update(Vector3(3.0f, 0.0f, 4.0f));
    EXPECT_FLOAT_EQ(zone->stream()->gain(), 0.75f);
    EXPECT_TRUE(wait_for([&] { return zone->stream()->is_playing(); }));
    zone->update(Vector3(0.0f, 20.0f, 0.0f));
    EXPECT_TRUE(wait_for([&] { return !zone->stream()->is_playing(); }));
    EXPECT_FLOAT_EQ(zone->stream()->gain(), 0.75f) << "leaving keeps the gain";

    // A stream without its input is given the gain but not started.
    AmbientMusic3D* detached = music_zone(AmbientMusic3D::volumeSphere, Vector3(20.0f, 0.0f, 0.0f), 0);
    detached->stream()->detach();
    settle();
    ASSERT_FALSE(detached->stream()->is_attached());
    detached->update(Vector3(5.0f, 0.0f, 0.0f));
    settle();
    EXPECT_FLOAT_EQ(detached->stream()->gain(), 0.75f);
    EXPECT_FALSE(detached->stream()->is_playing());
    EXPECT_EQ(detached->stream()->state(), u32(MusicStreamOGG::stateIdle));
}

TEST_F(Ambient_, BoxMusicZoneFadesWithTheSquaredDistanceFromItsAxis) {
    const struct {
        i32 axis;
        Vector3 point;
        f32 gain;
    } rows[] = {
        {0, {10.0f, 3.0f, 0.0f}, 0.64f}, // c = 9 + 16, s = 9
        {0, {53.0f, 0.0f, 0.0f}, 0.64f}, // past the end: measured to (50, 0, 0)
        {0, {-52.0f, 0.0f, 4.0f}, 0.2f}, // s = 4 + 16
        {1, {0.0f, 2.0f, 4.0f}, 1.0f - 16.0f / 2516.0f},
        {2, {30.0f, 0.0f, 5.0f}, 1.0f - 901.0f / 2509.0f},
    };
    for (const auto& row : rows) {
        AmbientMusic3D* zone = music_zone(AmbientMusic3D::volumeBox, Vector3(50.0f, 3.0f, 4.0f), row.axis);
        ASSERT_TRUE(zone->stream()->is_attached());
        zone->update(row.point);
        EXPECT_NEAR(zone->stream()->gain(), row.gain, 1e-6f) << row.axis << " " << row.point.x;
        EXPECT_TRUE(wait_for([&] { return zone->stream()->is_playing(); })) << row.axis << " " << row.point.x;
        zone->update(Vector3(0.0f, 0.0f, 60.0f));
        EXPECT_TRUE(wait_for([&] { return !zone->stream()->is_playing(); })) << row.axis << " " << row.point.x;
        delete zone;
    }
    // A rotated box: a quarter turn about z lays the x axis along y.
    AmbientMusic3D* turned = music_zone(AmbientMusic3D::volumeBox, Vector3(50.0f, 3.0f, 4.0f), 0);
    turned->set_transform(Vector3(1.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    turned->update(Vector3(4.0f, 30.0f, 0.0f));
    EXPECT_NEAR(turned->stream()->gain(), 0.64f, 1e-5f);
}

TEST_F(Ambient_, SegmentDistance) {
    const Vector3 x(1.0f, 0.0f, 0.0f);
    const struct {
        Vector3 point;
        f32 expected;
    } rows[] = {
        {{0.0f, 2.0f, 0.0f}, 4.0f},  {{5.0f, 0.0f, 1.0f}, 1.0f},  {{7.0f, 0.0f, 0.0f}, 4.0f},
        {{-5.0f, 3.0f, 0.0f}, 9.0f}, {{-6.0f, 0.0f, 0.0f}, 1.0f}, {{-8.0f, 0.0f, 4.0f}, 25.0f},
    };
    for (const auto& row : rows)
        EXPECT_FLOAT_EQ(AmbientMusic3D::segment_distance_sq(row.point, Vector3(0.0f, 0.0f, 0.0f), x, 5.0f),
                        row.expected)
            << row.point.x << " " << row.point.y << " " << row.point.z;
}

TEST_F(Ambient_, MusicNoneAndUnknownTypesNeverStart) {
    for (i32 type : {i32(AmbientMusic3D::volumeNone), 7}) {
        AmbientMusic3D* zone = music_zone(type, Vector3(50.0f, 50.0f, 50.0f), 0);
        const f32 gain = zone->stream()->gain();
        for (int i = 0; i < 3; ++i)
            zone->update(Vector3(0.0f, 0.0f, 0.0f));
        settle();
        EXPECT_FALSE(zone->stream()->is_playing()) << type;
        EXPECT_EQ(zone->stream()->gain(), gain) << type;
    }
    // A box whose axis is none of the three is never inside.
    AmbientMusic3D* no_axis = music_zone(AmbientMusic3D::volumeBox, Vector3(50.0f, 50.0f, 50.0f), 3);
    no_axis->update(Vector3(0.0f, 0.0f, 0.0f));
    settle();
    EXPECT_FALSE(no_axis->stream()->is_playing());
}

TEST_F(Ambient_, ClearAmbientsEmptiesBothLists) {
    for (int i = 0; i < 4; ++i) {
        sound_zone(AmbientSound3D::volumeSphere, Vector3(10.0f, 0.0f, 0.0f), 0)->update(Vector3(0.0f, 0.0f, 0.0f));
        music_zone(AmbientMusic3D::volumeSphere, Vector3(10.0f, 0.0f, 0.0f), 0)->update(Vector3(0.0f, 0.0f, 0.0f));
    }
    ASSERT_EQ(AmbientSound3D::instances().count(), 4u);
    ASSERT_EQ(AmbientMusic3D::instances().count(), 4u);
    const u32 sounds = Sound3D::sounds().count();
    world()->clear_ambients();
    EXPECT_EQ(AmbientSound3D::instances().count(), 0u);
    EXPECT_EQ(AmbientMusic3D::instances().count(), 0u);
    EXPECT_EQ(Sound3D::sounds().count(), sounds - 4) << "each zone deleted its sound";
    EXPECT_EQ(lent_count(8), 0u) << "every voice is back";
    settle();
    EXPECT_EQ(GainObject::registered_count(), 0u) << "every stream was destroyed";
}

TEST_F(Ambient_, ZoneWithoutABufferNeverPlays) {
    AmbientSound3D* zone = sound_zone(AmbientSound3D::volumeSphere, Vector3(10.0f, 0.0f, 0.0f), 0, "no-such-buffer");
    zone->update(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(zone->sound()->is_playing());
}

} // namespace
