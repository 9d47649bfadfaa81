#include "AudioTestSupport.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_ListenerAL.h"
#include "Driver/audio/audio_Volume.h"

#include <cmath>

using audio_test::LoopbackTest;

namespace {

class AudioListenerAL_ : public LoopbackTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.initialize(nullptr));
        listener = static_cast<AudioListenerAL*>(device.get_listener());
        ASSERT_NE(listener, nullptr);
        log.clear();
    }
    void TearDown() override { device.uninitialize(); }

    static std::vector<float> raw(ALenum parameter, int count) {
        std::vector<float> values(size_t(count), -99.0f);
        alGetListenerfv(parameter, values.data());
        return values;
    }

    AudioDeviceAL device;
    AudioListenerAL* listener = nullptr;
};

} // namespace

TEST_F(AudioListenerAL_, InitLooksAlongPlusZWithYUp) {
    Vector3 at(9.0f, 9.0f, 9.0f), up(9.0f, 9.0f, 9.0f);
    ASSERT_TRUE(listener->get_orientation(at, up));
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_EQ(at.z, 1.0f);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(up.z, 0.0f);
    // OpenAL looks along -z.
    EXPECT_EQ(raw(AL_ORIENTATION, 6), (std::vector<float>{0.0f, 0.0f, -1.0f, 0.0f, 1.0f, -0.0f}));
    EXPECT_EQ(raw(AL_POSITION, 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(raw(AL_GAIN, 1), std::vector<float>{1.0f});
}

TEST_F(AudioListenerAL_, VectorsCrossWithTheirZNegated) {
    ASSERT_TRUE(listener->set_position(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(raw(AL_POSITION, 3), (std::vector<float>{1.0f, 2.0f, -3.0f}));
    const Vector3 position = listener->get_position();
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(position.z, 3.0f);

    ASSERT_TRUE(listener->set_velocity(Vector3(-4.0f, 5.0f, -6.0f)));
    EXPECT_EQ(raw(AL_VELOCITY, 3), (std::vector<float>{-4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(listener->get_velocity().z, -6.0f);

    ASSERT_TRUE(listener->set_orientation(Vector3(1.0f, 0.0f, 2.0f), Vector3(0.0f, 1.0f, 3.0f)));
    EXPECT_EQ(raw(AL_ORIENTATION, 6), (std::vector<float>{1.0f, 0.0f, -2.0f, 0.0f, 1.0f, -3.0f}));
    Vector3 at, up;
    ASSERT_TRUE(listener->get_orientation(at, up));
    EXPECT_EQ(at.z, 2.0f);
    EXPECT_EQ(up.z, 3.0f);
    EXPECT_TRUE(errors("AudioListenerAL").empty());
}

TEST_F(AudioListenerAL_, GainsAreClampedAsVolumesAreAndOpenALJudgesTheRest) {
    const float rows[] = {1.2f, -0.0005f, 0.5f, 1.0005f, -0.5f, 0.0f};
    for (float gain : rows) {
        SCOPED_TRACE(gain);
        log.clear();
        alListenerf(AL_GAIN, 0.25f);
        // What OpenAL does with the clamped value, asked directly.
        const float clamped = gain <= -0.001f ? 0.0f : (gain - 1.0f >= 0.001f ? 1.0f : gain);
        alListenerf(AL_GAIN, clamped);
        const ALenum refused = alGetError();
        const float expected = raw(AL_GAIN, 1)[0];
        alListenerf(AL_GAIN, 0.25f);

        EXPECT_EQ(listener->set_gain(gain), refused == AL_NO_ERROR);
        EXPECT_EQ(raw(AL_GAIN, 1)[0], expected);
        EXPECT_EQ(listener->gain(), Audio::clamp_volume(expected));
        if (refused != AL_NO_ERROR) {
            EXPECT_EQ(errors("AudioListenerAL"),
                      std::vector<std::string>{"set gain failed:\n" + std::to_string(refused) + "\n"});
        }
    }
    // 1.2 is stored as 1; -0.0005 passes the clamp and OpenAL refuses it.
    EXPECT_TRUE(listener->set_gain(1.2f));
    EXPECT_EQ(raw(AL_GAIN, 1)[0], 1.0f);
    EXPECT_FALSE(listener->set_gain(-0.0005f));
}

TEST_F(AudioListenerAL_, EveryOperationReportsItsALErrorWithItsText) {
    alListenerf(AL_POSITION, 0.0f); // leaves an error pending
    const u32 pending = u32(alGetError());
    ASSERT_NE(pending, 0u);
    const std::string text = al_error_text(AL_INVALID_VALUE);
    struct Row {
        const char* message;
        bool (*call)(AudioListenerAL&);
    };
    const Row rows[] = {
        {"Failde to set pos:\n", [](AudioListenerAL& l) { return l.set_position(Vector3(std::nanf(""), 0.0f, 0.0f)); }},
        {"Failed to set velocity:\n",
         [](AudioListenerAL& l) { return l.set_velocity(Vector3(0.0f, std::nanf(""), 0.0f)); }},
        {"Failed to set orientation:\n",
         [](AudioListenerAL& l) {
             return l.set_orientation(Vector3(0.0f, 0.0f, std::nanf("")), Vector3(0.0f, 1.0f, 0.0f));
         }},
        {"Failed to get listener gain:\n",
         [](AudioListenerAL& l) {
             alListenerf(AL_GAIN, -1.0f);
             return l.gain() != 1.0f;
         }},
        {"Failed to get listener position :\n",
         [](AudioListenerAL& l) {
             alListenerf(AL_GAIN, -1.0f);
             return l.get_position().x != 0.0f;
         }},
        {"Failed to get velocity:\n",
         [](AudioListenerAL& l) {
             alListenerf(AL_GAIN, -1.0f);
             return l.get_velocity().x != 0.0f;
         }},
    };
    for (const Row& row : rows) {
        log.clear();
        EXPECT_FALSE(row.call(*listener)) << row.message;
        EXPECT_EQ(errors("AudioListenerAL"), std::vector<std::string>{row.message + text + "\n"});
    }
    // A failed orientation read leaves the outputs as they were.
    log.clear();
    alListenerf(AL_GAIN, -1.0f);
    Vector3 at(7.0f, 7.0f, 7.0f), up(8.0f, 8.0f, 8.0f);
    EXPECT_FALSE(listener->get_orientation(at, up));
    EXPECT_EQ(at.x, 7.0f);
    EXPECT_EQ(up.z, 8.0f);
    EXPECT_EQ(errors("AudioListenerAL"), std::vector<std::string>{"Failed to get orientation:\n" + text + "\n"});
}

TEST_F(AudioListenerAL_, DumpPrintsTheListenersValues) {
    ASSERT_TRUE(listener->set_position(Vector3(1.0f, 2.0f, 3.0f)));
    listener->dump();
    EXPECT_EQ(log.raw_text(), "  [AudioListener]:\n"
                              "    gain               = 1.000000\n"
                              "    position           = 1.000000,2.000000,3.000000\n"
                              "    velocity           = 0.000000,0.000000,0.000000\n"
                              "    orientation front  = 0.000000,0.000000,1.000000\n"
                              "    orientation top    = 0.000000,1.000000,0.000000\n");
}
