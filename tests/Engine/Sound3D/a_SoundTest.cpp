// Sounds on the loopback device: the engine's attenuation and pan, the waiting of looping sounds, the
// per-frame pass and its retirement order, and what reaches OpenAL of the gain pair. The expected gains are
// worked out by hand from the attenuation and pan rules in the tables below.
#include "Engine/Sound3D/a_Sound.h"

#include "SoundTestSupport.h"

#include <memory>

using sound_test::at;
using sound_test::Origin;

namespace {

const Vector3 Forward{0.0f, 0.0f, 1.0f};

class SoundTest : public sound_test::AudioRig {
protected:
    void SetUp() override {
        AudioRig::SetUp();
        add_tones();
        // The listener snapshot is the class's: every test starts at the origin, looking along +z.
        Sound::update_all(Origin, Forward);
        log.clear();
    }
    void TearDown() override {
        for (auto& sound : sounds)
            sound->stop();
        sounds.clear();
        AudioRig::TearDown();
    }

    // A sound of the buffer at the position; positional with the distances when max > 0.
    Sound* make(const Vector3& p, f32 min = 0.0f, f32 max = 0.0f, bool looping = false,
                i32 falloff = Sound::falloffLinear, const char* buffer = "long_stereo") {
        sounds.push_back(std::make_unique<Sound>());
        Sound* sound = sounds.back().get();
        sound->set_world_matrix(at(p.x, p.y, p.z));
        EXPECT_TRUE(sound->set_buffer(buffer));
        sound->set_looping(looping);
        if (max > 0.0f) {
            sound->set_positional(true, falloff);
            sound->set_distances(min, max);
        }
        return sound;
    }

    std::vector<std::unique_ptr<Sound>> sounds;
};

} // namespace

TEST_F(SoundTest, GainFallsFromTheMinimumToTheMaximumDistance) {
    // Straight ahead (pan 1/2), min 1, max 10: a = 1 - (d - 1) / 9, quadratic a squared; each side a / 2.
    struct Row {
        f32 d;
        i32 falloff;
        f32 a;
    };
    const Row rows[] = {{0.5f, Sound::falloffLinear, 1.0f},
                        {1.0f, Sound::falloffLinear, 1.0f},
                        {5.5f, Sound::falloffLinear, 0.5f},
                        {7.75f, Sound::falloffLinear, 0.25f},
                        {5.5f, Sound::falloffQuadratic, 0.25f},
                        {5.5f, 7, 0.5f},
                        {0.9995f, Sound::falloffLinear, 1.0f + 0.0005f / 9.0f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.d);
        Sound* sound = make({0.0f, 0.0f, row.d}, 1.0f, 10.0f, false, row.falloff);
        ASSERT_TRUE(sound->play());
        EXPECT_TRUE(sound->is_playing());
        EXPECT_NEAR(sound->gain_left(), row.a / 2, 1e-6f);
        EXPECT_NEAR(sound->gain_right(), row.a / 2, 1e-6f);
        Sound::update_all(Origin, Forward);
        EXPECT_EQ(sound->state(), Sound::statePlaying);
        EXPECT_NEAR(al_float(sound->source(), AL_GAIN), row.a / 2, 1e-6f);
        sound->stop();
        EXPECT_EQ(sound->state(), Sound::stateIdle);
    }
}

TEST_F(SoundTest, AtTheMaximumDistanceTheSoundEndsInThatFrame) {
    for (const bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        Sound* sound = make({0.0f, 0.0f, 10.0f}, 1.0f, 10.0f, looping);
        ASSERT_TRUE(sound->play());
        EXPECT_EQ(sound->gain_left(), 0.0f);
        EXPECT_EQ(sound->gain_right(), 0.0f);
        Sound::update_all(Origin, Forward);
        EXPECT_EQ(sound->state(), looping ? Sound::stateWaiting : Sound::stateDone);
        EXPECT_EQ(sound->source(), nullptr);
        EXPECT_EQ(lent_count(4), 0u);
    }
}

TEST_F(SoundTest, PanSplitsTheGainByTheHorizontalDirection) {
    // Listener forward +z, so right is +x. Five units away, min 1, max 9: g = 1/2.
    struct Row {
        Vector3 p;
        Vector3 forward;
        f32 left, right;
    };
    const Row rows[] = {
        {{5, 0, 0}, Forward, 0.0f, 0.5f},    {{-5, 0, 0}, Forward, 0.5f, 0.0f},    {{0, 0, 5}, Forward, 0.25f, 0.25f},
        {{0, 0, -5}, Forward, 0.25f, 0.25f}, {{0, 5, 0}, Forward, 0.25f, 0.25f},   {{5, 0, 0}, {1, 0, 0}, 0.25f, 0.25f},
        {{0, 0, 5}, {1, 0, 0}, 0.5f, 0.0f},  {{0, 0, 5}, {0, 0, 3}, 0.25f, 0.25f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.p.x) + " " + std::to_string(row.p.y) + " " + std::to_string(row.p.z));
        Sound* sound = make(row.p, 1.0f, 9.0f);
        ASSERT_TRUE(sound->play());
        Sound::update_all(Origin, row.forward);
        EXPECT_NEAR(sound->gain_left(), row.left, 1e-6f);
        EXPECT_NEAR(sound->gain_right(), row.right, 1e-6f);
        // A voice has one gain: the larger of the pair is sent.
        EXPECT_NEAR(al_float(sound->source(), AL_GAIN), std::max(row.left, row.right), 1e-6f);
        // The voice stays on the listener without rolloff.
        EXPECT_EQ(al_float(sound->source(), AL_ROLLOFF_FACTOR), 0.0f);
        sound->stop();
    }
    Sound::update_all(Origin, Forward);
}

TEST_F(SoundTest, APannedSoundIsHeardEquallyOnBothSides) {
    Sound* sound = make({5, 0, 0}, 1.0f, 9.0f);
    ASSERT_TRUE(sound->play());
    Sound::update_all(Origin, Forward);
    ASSERT_EQ(sound->gain_left(), 0.0f);
    render(4096);
    const std::vector<float> out = render(8192);
    // The tone's level is amplitude / sqrt 2; the voice sends the larger gain, 1/2, to both sides unpanned.
    const double expected = 0.5 * 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(rms(out, 0), expected, expected * 0.002);
    EXPECT_NEAR(rms(out, 1), expected, expected * 0.002);
}

TEST_F(SoundTest, TheGlobalVolumesActTwice) {
    set_volumes(0.8f, 0.5f);
    Sound* plain = make(Origin);
    ASSERT_TRUE(plain->play());
    EXPECT_FLOAT_EQ(plain->gain_left(), 0.4f);
    EXPECT_FLOAT_EQ(al_float(plain->source(), AL_GAIN), 0.16f);
    plain->stop();

    Sound* ahead = make({0, 0, 5.5f}, 1.0f, 10.0f);
    ASSERT_TRUE(ahead->play());
    EXPECT_FLOAT_EQ(ahead->gain_left(), 0.4f * 0.25f);
    EXPECT_FLOAT_EQ(al_float(ahead->source(), AL_GAIN), 0.4f * 0.4f * 0.25f);
}

TEST_F(SoundTest, OutOfRangeALoopingSoundWaitsAndStartsWithThePreviousListener) {
    Sound* once = make({0, 0, 50}, 1.0f, 30.0f);
    EXPECT_FALSE(once->play());
    EXPECT_EQ(once->state(), Sound::stateIdle);
    EXPECT_EQ(once->source(), nullptr);

    Sound* loop = make({0, 0, 50}, 1.0f, 30.0f, true);
    EXPECT_TRUE(loop->play());
    EXPECT_EQ(loop->state(), Sound::stateWaiting);
    EXPECT_FALSE(loop->is_playing());
    EXPECT_EQ(loop->source(), nullptr);
    EXPECT_EQ(lent_count(4), 0u);

    // Stopping a waiting sound leaves it waiting.
    loop->stop();
    EXPECT_EQ(loop->state(), Sound::stateWaiting);

    const Vector3 near{0, 0, 40};
    Sound::update_all(near, Forward); // tested against the origin of the frame before
    EXPECT_EQ(loop->state(), Sound::stateWaiting);
    Sound::update_all(near, Forward);
    EXPECT_EQ(loop->state(), Sound::statePlaying);
    ASSERT_NE(loop->source(), nullptr);
    EXPECT_EQ(al_int(loop->source(), AL_LOOPING), AL_TRUE);
    EXPECT_EQ(al_int(loop->source(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(once->state(), Sound::stateIdle);

    // Walking away again: silent at the maximum, the voice goes back and the sound waits once more.
    Sound::update_all({0, 0, 80}, Forward);
    EXPECT_EQ(loop->state(), Sound::stateWaiting);
    EXPECT_EQ(loop->source(), nullptr);
}

TEST_F(SoundTest, APassStopsAfterTheFirstSoundThatEnds) {
    Sound* first = make({0, 0, 10}, 1.0f, 10.0f);
    Sound* second = make({0, 0, 10}, 1.0f, 10.0f);
    Sound* behind = make(Origin);
    ASSERT_TRUE(first->play());
    ASSERT_TRUE(second->play());
    ASSERT_TRUE(behind->play());
    Sound::update_all({1, 0, 0}, Forward);
    EXPECT_EQ(first->state(), Sound::stateDone);
    EXPECT_EQ(second->state(), Sound::statePlaying);
    // Nothing behind the ended sound was visited: its voice is still where the last play put it.
    ALfloat p[3] = {};
    alGetSourcefv(al_id(behind->source()), AL_POSITION, p);
    EXPECT_EQ(p[0], 0.0f);
    Sound::update_all({1, 0, 0}, Forward);
    EXPECT_EQ(second->state(), Sound::stateDone);
    alGetSourcefv(al_id(behind->source()), AL_POSITION, p);
    EXPECT_EQ(p[0], 0.0f);
    Sound::update_all({1, 0, 0}, Forward);
    EXPECT_EQ(behind->state(), Sound::statePlaying);
    alGetSourcefv(al_id(behind->source()), AL_POSITION, p);
    EXPECT_EQ(p[0], 1.0f);
}

TEST_F(SoundTest, AQuietNonPositionalSoundEndsAtTheNextUpdate) {
    struct Row {
        f32 master, sfx;
        i32 after;
    };
    const Row rows[] = {{0.05f, 0.1f, Sound::stateDone}, {0.1f, 0.1f, Sound::statePlaying}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.master * row.sfx);
        set_volumes(row.master, row.sfx);
        Sound* sound = make(Origin);
        ASSERT_TRUE(sound->play());
        EXPECT_EQ(sound->state(), Sound::statePlaying);
        Sound::update_all(Origin, Forward);
        EXPECT_EQ(sound->state(), row.after);
        sound->stop();
    }
}

TEST_F(SoundTest, SetGainReachesAHeldVoiceUntilTheNextUpdate) {
    Sound* idle = make(Origin);
    idle->set_gain(0.5f); // no voice: nothing to do
    EXPECT_EQ(idle->gain_left(), 1.0f);

    set_volumes(1.0f, 0.5f);
    Sound* plain = make(Origin);
    ASSERT_TRUE(plain->play());
    plain->set_gain(0.5f);
    EXPECT_FLOAT_EQ(al_float(plain->source(), AL_GAIN), 0.25f);
    Sound::update_all(Origin, Forward);
    EXPECT_FLOAT_EQ(al_float(plain->source(), AL_GAIN), 0.25f);

    Sound* ahead = make({0, 0, 5.5f}, 1.0f, 10.0f);
    ASSERT_TRUE(ahead->play());
    ahead->set_gain(1.0f);
    EXPECT_FLOAT_EQ(al_float(ahead->source(), AL_GAIN), 0.5f);
    Sound::update_all(Origin, Forward);
    EXPECT_FLOAT_EQ(al_float(ahead->source(), AL_GAIN), 0.5f * 0.5f * 0.25f);
}

TEST_F(SoundTest, SetBufferStopsAPlayingSoundAndRebindsAWaitingOne) {
    Sound* playing = make(Origin);
    ASSERT_TRUE(playing->play());
    EXPECT_TRUE(playing->set_buffer("stereo"));
    EXPECT_EQ(playing->state(), Sound::stateIdle);
    EXPECT_EQ(playing->source(), nullptr);
    EXPECT_EQ(lent_count(4), 0u);

    Sound* waiting = make({0, 0, 50}, 1.0f, 30.0f, true);
    ASSERT_TRUE(waiting->play());
    EXPECT_TRUE(waiting->set_buffer("stereo"));
    EXPECT_EQ(waiting->state(), Sound::stateWaiting);
    Sound::update_all({0, 0, 40}, Forward);
    Sound::update_all({0, 0, 40}, Forward);
    ASSERT_EQ(waiting->state(), Sound::statePlaying);
    auto* stereo = static_cast<AudioBufferAL*>(Handle::get(Handle(AudioSystem::Instance()->find_buffer("stereo"))));
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ(ALuint(al_int(waiting->source(), AL_BUFFER)), stereo->al_buffer());
}

TEST_F(SoundTest, BuffersThatAreNotStereoAreWarnedAboutAndStillPlay) {
    Sound sound;
    EXPECT_TRUE(sound.set_buffer("mono"));
    EXPECT_TRUE(logged("warning|Sound|invalid channel-count in \"mono\" (1), must be stereo\n"));
    EXPECT_TRUE(sound.set_buffer_by_id(StringUtil::hash("mono")));
    char line[80];
    snprintf(line, sizeof(line), "warning|Sound|invalid channel-count in \"%08X\" (1), must be stereo\n",
             StringUtil::hash("mono"));
    EXPECT_TRUE(logged(line));
    EXPECT_TRUE(sound.play());
    sound.stop();

    log.clear();
    EXPECT_FALSE(sound.set_buffer("missing"));
    EXPECT_FALSE(sound.play());
    for (const std::string& l : log.lines())
        EXPECT_EQ(l.rfind("warning|Sound|", 0), std::string::npos) << l;
}

TEST_F(SoundTest, DistancesThatMeetAreStoredAndGiveFullGain) {
    Sound* sound = make({0, 0, 5}, 1.0f, 10.0f);
    sound->set_distances(5.0f, 5.0f);
    EXPECT_TRUE(asserts.fired("max_distance > min_distance"));
    EXPECT_EQ(sound->min_distance(), 5.0f);
    EXPECT_EQ(sound->max_distance(), 5.0f);
    ASSERT_TRUE(sound->play());
    EXPECT_FLOAT_EQ(sound->gain_left(), 0.5f);
    sound->set_distances(-1.0f, 0.0f);
    EXPECT_TRUE(asserts.fired("min_distance > 0"));
    EXPECT_TRUE(asserts.fired("max_distance > 0"));
    EXPECT_EQ(sound->min_distance(), -1.0f);
}

TEST_F(SoundTest, WithoutAFreeVoicePlayFailsAndLeavesTheState) {
    std::vector<Sound*> all;
    for (int i = 0; i < 4; ++i) {
        all.push_back(make(Origin));
        ASSERT_TRUE(all.back()->play());
    }
    Sound* extra = make(Origin);
    EXPECT_FALSE(extra->play());
    EXPECT_EQ(extra->state(), Sound::stateIdle);
}

TEST_F(SoundTest, ASoundStoppedMidWaveFadesOutOverTheNextMixAndItsVoiceIsStoppedAfter) {
    // The next mix after the stop: OpenAL ramps the voice's silence over it.
    constexpr u32 Mix = 256;
    Sound* sound = make(Origin, 0.0f, 0.0f, true);
    ASSERT_TRUE(sound->play());
    AudioSource* voice = sound->source();
    std::vector<float> out = render(1024);
    const float amplitude = peak(out, 0);
    ASSERT_GT(amplitude, 0.1f);
    render_to_crest(out, amplitude);
    const size_t cut = out.size();
    sound->stop();
    EXPECT_EQ(sound->source(), nullptr);
    EXPECT_EQ(sound->state(), Sound::stateIdle);
    expect_stop_fades_out(out, cut, amplitude, Mix);

    // Once its silence has been mixed the pool stops the voice, takes its buffer off and lends it again.
    AudioSourceManager::Instance()->finish_stops();
    EXPECT_EQ(al_int(voice, AL_SOURCE_STATE), AL_STOPPED);
    EXPECT_EQ(al_int(voice, AL_BUFFER), 0);
    EXPECT_EQ(lent_count(4), 0u);
}
