// 3D sounds on the loopback device: the deferred start, the gains of each frame, the velocity taken from the
// node's motion, the giving back of voices, and the distance model heard in the rendered output.
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Engine/Sound3D/a_Sound3D.h"

#include "SoundTestSupport.h"

#include <memory>

using sound_test::at;
using sound_test::Origin;

namespace {

class Sound3DTest : public sound_test::AudioRig {
protected:
    explicit Sound3DTest(u32 voices = 4) : AudioRig(voices) {}

    void SetUp() override {
        AudioRig::SetUp();
        add_tones();
        log.clear();
    }
    void TearDown() override {
        for (auto& sound : sounds)
            sound->stop();
        sounds.clear();
        Sound3D::set_gain_boost(0.0f);
        AudioWorld3D::Instance()->set_master_gain(1.0f);
        AudioRig::TearDown();
    }

    Sound3D* make(const Vector3& p, bool looping = false, const char* buffer = "long_mono") {
        sounds.push_back(std::make_unique<Sound3D>());
        Sound3D* sound = sounds.back().get();
        sound->set_world_matrix(at(p.x, p.y, p.z));
        EXPECT_TRUE(sound->set_buffer(buffer));
        sound->set_looping(looping);
        return sound;
    }

    std::vector<std::unique_ptr<Sound3D>> sounds;
};

class Sound3DPoolTest : public Sound3DTest {
protected:
    Sound3DPoolTest() : Sound3DTest(64) {}
};

} // namespace

TEST_F(Sound3DTest, AQueuedSoundStartsWhenTheListenerComesInRange) {
    Sound3D* sound = make(Origin);
    ASSERT_TRUE(sound->play());
    EXPECT_EQ(sound->state(), Sound3D::stateQueued);
    EXPECT_TRUE(sound->is_playing());
    ASSERT_NE(sound->source(), nullptr);
    EXPECT_EQ(al_float(sound->source(), AL_MAX_DISTANCE), 2000.0f);
    EXPECT_EQ(al_float(sound->source(), AL_REFERENCE_DISTANCE), 1.0f);
    EXPECT_EQ(al_float(sound->source(), AL_ROLLOFF_FACTOR), 1.0f);
    for (const f32 z : {2500.0f, 2000.0f}) {
        Sound3D::update_all(0.02f, {0, 0, z});
        EXPECT_EQ(sound->state(), Sound3D::stateQueued) << z;
        EXPECT_NE(sound->source(), nullptr);
        EXPECT_EQ(al_int(sound->source(), AL_SOURCE_STATE), AL_INITIAL);
    }
    EXPECT_EQ(lent_count(4), 1u);
    Sound3D::update_all(0.02f, {0, 0, 1999.0f});
    EXPECT_EQ(sound->state(), Sound3D::statePlaying);
    EXPECT_EQ(al_int(sound->source(), AL_SOURCE_STATE), AL_PLAYING);
    // Playing already: nothing to do.
    EXPECT_FALSE(sound->play());
}

TEST_F(Sound3DTest, TheBoostAndTheMasterGainScaleEveryFrame) {
    struct Row {
        f32 boost, master, gain, sfx, stored;
    };
    const Row rows[] = {
        {5.0f, 1.0f, 0.5f, 1.0f, 3.0f}, {5.0f, 1.0f, 0.5f, 0.5f, 1.5f}, {0.0f, 0.5f, 0.5f, 1.0f, 0.25f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        set_volumes(1.0f, row.sfx);
        Sound3D::set_gain_boost(row.boost);
        AudioWorld3D::Instance()->set_master_gain(row.master);
        Sound3D* sound = make(Origin);
        sound->set_gain(row.gain);
        ASSERT_TRUE(sound->play());
        EXPECT_FLOAT_EQ(sound->source()->gain_left(), row.gain * row.master * row.sfx);
        // 6 x master asked, within what a voice takes.
        EXPECT_FLOAT_EQ(al_float(sound->source(), AL_MAX_GAIN), 1.0f);
        Sound3D::update_all(0.02f, Origin);
        EXPECT_FLOAT_EQ(sound->source()->gain_left(), row.stored);
        sound->stop();
    }
}

TEST_F(Sound3DTest, TheVelocityFollowsTheNodesMotion) {
    Sound3D* moving = make(Origin);
    Sound3D* placed = make(Origin);
    ASSERT_TRUE(moving->play());
    ASSERT_TRUE(placed->play());
    Sound3D::update_all(0.5f, Origin);
    EXPECT_FALSE(placed->moved());

    moving->set_local_xform(at(2, 0, -1));
    placed->set_world_matrix(at(2, 0, -1));
    EXPECT_TRUE(placed->moved());
    Sound3D::update_all(0.5f, Origin);
    const Vector3 v = moving->source()->get_velocity();
    EXPECT_FLOAT_EQ(v.x, 4.0f);
    EXPECT_FLOAT_EQ(v.z, -2.0f);
    EXPECT_EQ(moving->source()->get_position(), Vector3(2, 0, -1));
    // Placed: moved, and the velocity it had (none) kept.
    EXPECT_EQ(placed->source()->get_position(), Vector3(2, 0, -1));
    EXPECT_EQ(placed->source()->get_velocity(), Vector3(0, 0, 0));
    EXPECT_FALSE(placed->moved());

    moving->set_local_xform(at(3, 0, 0));
    Sound3D::update_all(0.0f, Origin);
    EXPECT_EQ(moving->source()->get_velocity(), Vector3(0, 0, 0));
    EXPECT_EQ(moving->source()->get_position(), Vector3(3, 0, 0));
}

TEST_F(Sound3DTest, OneShotsGiveTheirVoiceBackWhenOpenALStopsAndLoopsKeepIt) {
    for (const bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        Sound3D* sound = make(Origin, looping);
        ASSERT_TRUE(sound->play());
        Sound3D::update_all(0.02f, Origin);
        ASSERT_EQ(sound->state(), Sound3D::statePlaying);
        EXPECT_EQ(al_int(sound->source(), AL_LOOPING), looping ? AL_TRUE : AL_FALSE);
        alSourceStop(al_id(sound->source()));
        Sound3D::update_all(0.02f, Origin);
        EXPECT_EQ(sound->state(), looping ? Sound3D::statePlaying : Sound3D::stateIdle);
        EXPECT_EQ(sound->source() != nullptr, looping);
        EXPECT_EQ(sound->is_playing(), looping);
        EXPECT_EQ(lent_count(4), looping ? 1u : 0u);
        sound->stop();
    }
}

TEST_F(Sound3DTest, StopGivesTheVoiceBackAndIsFalseWithoutOne) {
    Sound3D* sound = make(Origin);
    EXPECT_FALSE(sound->stop());
    EXPECT_EQ(sound->state(), Sound3D::stateIdle);
    ASSERT_TRUE(sound->play());
    EXPECT_TRUE(sound->stop());
    EXPECT_EQ(sound->state(), Sound3D::stateIdle);
    EXPECT_EQ(sound->source(), nullptr);
    EXPECT_FALSE(sound->is_playing());
    EXPECT_EQ(lent_count(4), 0u);

    // A new buffer drops the voice of a queued sound too.
    ASSERT_TRUE(sound->play());
    EXPECT_TRUE(sound->set_buffer("mono"));
    EXPECT_EQ(sound->state(), Sound3D::stateIdle);
    EXPECT_EQ(lent_count(4), 0u);
    EXPECT_FALSE(sound->set_buffer("missing"));
    EXPECT_FALSE(sound->play());
    EXPECT_TRUE(sound->set_buffer_by_id(StringUtil::hash("stereo"))); // the channels are not checked here
}

TEST_F(Sound3DTest, AStereoBufferIsRefusedButStaysBound) {
    Sound3D sound;
    EXPECT_FALSE(sound.set_buffer("stereo"));
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(),
                         "error|Sound3D|can't create 3d-sound from non-mono buffer \"stereo\" (2 channels)\n"),
              1);
    EXPECT_TRUE(asserts.fired("_buffer->channel_count() == 1"));
    EXPECT_EQ(sound.buffer(), AudioSystem::Instance()->find_buffer("stereo"));
    EXPECT_TRUE(sound.play());
    EXPECT_TRUE(sound.stop());
}

TEST_F(Sound3DTest, TheBoundsAreTheRangeAroundTheWorldPosition) {
    Sound3D* sound = make({1, 2, 3});
    sound->set_max_distance(50.0f);
    const BoundingSphere& bounds = sound->update_bounding_sphere();
    EXPECT_EQ(bounds.center, Vector3(1, 2, 3));
    EXPECT_EQ(bounds.radius, 50.0f);
    EXPECT_EQ(bounds.radius_sq, 2500.0f);
    EXPECT_STREQ(sound->class_name().text(), "Sound3D");
}

TEST_F(Sound3DTest, TheInverseDistanceModelQuartersTheLevelAtFourTimesTheDistance) {
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    double level[2] = {};
    const f32 distances[2] = {1.0f, 4.0f};
    for (int i = 0; i < 2; ++i) {
        Sound3D* sound = make({distances[i], 0, 0}, true);
        ASSERT_TRUE(sound->play());
        Sound3D::update_all(0.02f, Origin);
        ASSERT_EQ(sound->state(), Sound3D::statePlaying);
        render(4096); // past the gain ramp of the start
        const std::vector<float> out = render(8820);
        level[i] = rms(out, 0) + rms(out, 1);
        sound->stop();
        render(4096);
    }
    EXPECT_GT(level[0], 0.05);
    EXPECT_NEAR(level[1] / level[0], 0.25, 0.0025);
}

TEST_F(Sound3DPoolTest, TheSixtyFifthSoundFindsNoVoice) {
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(make(Origin)->play()) << i;
    EXPECT_FALSE(make(Origin)->play());
    Sound stereo;
    ASSERT_TRUE(stereo.set_buffer("stereo"));
    EXPECT_FALSE(stereo.play());
    EXPECT_EQ(stereo.state(), Sound::stateIdle);
}

TEST_F(Sound3DTest, ASoundStoppedMidWaveFadesOutOverTheNextMixAndItsVoiceIsStoppedAfter) {
    constexpr u32 Mix = 256;
    Sound3D* sound = make({0, 0, 2}, true);
    ASSERT_TRUE(sound->play());
    Sound3D::update_all(0.02f, Origin);
    ASSERT_EQ(sound->state(), Sound3D::statePlaying);
    AudioSource* voice = sound->source();
    std::vector<float> out = render(1024);
    const float amplitude = std::max(peak(out, 0), peak(out, 1));
    ASSERT_GT(amplitude, 0.05f);
    render_to_crest(out, peak(out, 0));
    const size_t cut = out.size();
    EXPECT_TRUE(sound->stop());
    EXPECT_EQ(sound->source(), nullptr);
    expect_stop_fades_out(out, cut, amplitude, Mix);

    // A voice given back before its silence has been mixed is stopped when every other one is lent.
    AudioSourceManager::Instance()->finish_stops();
    EXPECT_EQ(al_int(voice, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(lent_count(4), 0u);
    ASSERT_TRUE(sound->play());
    Sound3D::update_all(0.02f, Origin);
    std::vector<AudioSource*> others;
    while (AudioSource* s = AudioSourceManager::Instance()->reserve())
        others.push_back(s);
    ASSERT_EQ(others.size(), 3u);
    voice = sound->source();
    EXPECT_TRUE(sound->stop());
    EXPECT_EQ(AudioSourceManager::Instance()->reserve(), voice);
    EXPECT_EQ(al_int(voice, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(al_int(voice, AL_BUFFER), 0);
    AudioSourceManager::Instance()->release(voice);
    for (AudioSource* s : others)
        AudioSourceManager::Instance()->release(s);
}

TEST_F(Sound3DTest, EachSilencedVoiceIsStoppedOnceItsOwnSilenceHasBeenMixed) {
    Sound3D* first = make({0, 0, 2}, true);
    Sound3D* second = make({0, 0, -2}, true);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(second->play());
    Sound3D::update_all(0.02f, Origin);
    AudioSource* a = first->source();
    AudioSource* b = second->source();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    render(256);
    EXPECT_TRUE(first->stop());
    // 4,096 frames are more than the 50 ms (2,205 frames) a silenced voice plays on.
    render(4096);
    EXPECT_TRUE(second->stop());
    AudioSourceManager::Instance()->finish_stops();
    EXPECT_EQ(al_int(a, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(al_int(a, AL_BUFFER), 0);
    EXPECT_EQ(al_int(b, AL_SOURCE_STATE), AL_PLAYING);
    render(4096);
    AudioSourceManager::Instance()->finish_stops();
    EXPECT_EQ(al_int(b, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(al_int(b, AL_BUFFER), 0);
    EXPECT_EQ(lent_count(4), 0u);
}
