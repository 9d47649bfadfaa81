#include "AudioTestSupport.h"
#include "BufferRecords.h"
#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_BufferAL.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_SourceAL.h"

#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <memory>

using audio_test::buffer_record;
using audio_test::LoopbackTest;

namespace {

class AudioSourceAL_ : public LoopbackTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.initialize(nullptr));
        render_samples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device.al_device(), "alcRenderSamplesSOFT"));
        ASSERT_NE(render_samples, nullptr);
        source.reset(static_cast<AudioSourceAL*>(device.create_source()));
        ASSERT_NE(source, nullptr);
        log.clear();
    }
    void TearDown() override {
        if (source) {
            EXPECT_TRUE(device.delete_source(source.release()));
        }
        buffers.clear();
        device.uninitialize();
    }

    // Renders frames of the loopback device's stereo floats.
    std::vector<float> render(u32 frames) {
        std::vector<float> samples(size_t(frames) * 2, -9.0f);
        render_samples(device.al_device(), samples.data(), ALCsizei(frames));
        return samples;
    }

    // A mono or stereo buffer of the samples (looping playback needs whole frames).
    AudioBufferAL* buffer_of(const std::vector<i16>& samples, u32 channels) {
        buffers.push_back(std::make_unique<AudioBufferAL>("pcm"));
        AudioBufferAL* buffer = buffers.back().get();
        const u32 bytes = u32(samples.size() * 2);
        EXPECT_TRUE(buffer->create(44100, 16, channels, bytes));
        EXPECT_TRUE(buffer->upload(samples.data(), bytes));
        return buffer;
    }
    AudioBufferAL* constant_buffer(i16 value) { return buffer_of(std::vector<i16>(8192, value), 1); }

    float al_float(ALenum parameter) const {
        ALfloat value = -99.0f;
        alGetSourcef(source->al_id(), parameter, &value);
        return value;
    }
    ALint al_int(ALenum parameter) const {
        ALint value = -99;
        alGetSourcei(source->al_id(), parameter, &value);
        return value;
    }
    // The gain of the source's direct filter, read from OpenAL.
    float sent_factor() const {
        auto get = reinterpret_cast<LPALGETFILTERF>(alGetProcAddress("alGetFilterf"));
        ALfloat value = -1.0f;
        get(source->al_filter(), AL_LOWPASS_GAIN, &value);
        return value;
    }
    // The peak of the left channel over the samples.
    static float peak(const std::vector<float>& samples) {
        float most = 0.0f;
        for (size_t i = 0; i < samples.size(); i += 2)
            most = std::max(most, std::fabs(samples[i]));
        return most;
    }

    AudioDeviceAL device;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    std::unique_ptr<AudioSourceAL> source;
    std::vector<std::unique_ptr<AudioBufferAL>> buffers;
};

} // namespace

TEST_F(AudioSourceAL_, CreationSetsTheDefaults) {
    EXPECT_TRUE(source->is_valid());
    EXPECT_EQ(device.source_counter(), 1u);
    EXPECT_EQ(al_float(AL_PITCH), 1.0f);
    EXPECT_EQ(al_float(AL_GAIN), 1.0f);
    EXPECT_EQ(al_float(AL_MAX_GAIN), 1.0f);
    EXPECT_EQ(al_float(AL_CONE_INNER_ANGLE), 360.0f);
    EXPECT_EQ(al_float(AL_REFERENCE_DISTANCE), 0.000001f);
    EXPECT_EQ(al_float(AL_MAX_DISTANCE), 1.0f);
    ALfloat direction[3] = {};
    alGetSourcefv(source->al_id(), AL_DIRECTION, direction);
    EXPECT_EQ(direction[1], 1.0f);
    EXPECT_EQ(direction[2], -0.0f);
    EXPECT_TRUE(source->is_fade_finished());
    EXPECT_EQ(source->state(), 1u);
    EXPECT_TRUE(errors("AudioSourceAL").empty());
}

TEST_F(AudioSourceAL_, ParametersAreClampedOnTheWayIn) {
    struct Row {
        bool (AudioSourceAL::*set)(f32);
        ALenum parameter;
        f32 value;
        f32 stored;
    };
    const Row rows[] = {
        {&AudioSourceAL::set_pitch, AL_PITCH, 0.05f, 0.1f},
        {&AudioSourceAL::set_pitch, AL_PITCH, 5.0005f, 5.0005f},
        {&AudioSourceAL::set_pitch, AL_PITCH, 7.0f, 5.0f},
        {&AudioSourceAL::set_max_distance, AL_MAX_DISTANCE, -3.0f, 0.0f},
        {&AudioSourceAL::set_max_distance, AL_MAX_DISTANCE, 2500.0f, 2000.0f},
        {&AudioSourceAL::set_max_distance, AL_MAX_DISTANCE, -0.0005f, 0.0005f},
        {&AudioSourceAL::set_reference_distance, AL_REFERENCE_DISTANCE, 2500.0f, 2000.0f},
        {&AudioSourceAL::set_max_gain, AL_MAX_GAIN, 1.5f, 1.0f},
        {&AudioSourceAL::apply_gain, AL_GAIN, -0.5f, 0.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_TRUE((source.get()->*row.set)(row.value));
        EXPECT_EQ(al_float(row.parameter), row.stored);
    }
    EXPECT_TRUE(source->apply_gain_pair(0.2f, 0.7f));
    EXPECT_EQ(al_float(AL_GAIN), 0.7f);
    EXPECT_EQ(source->gain(), 0.7f);
    EXPECT_TRUE(errors("AudioSourceAL").empty());
}

TEST_F(AudioSourceAL_, VectorsCrossWithTheirZNegated) {
    EXPECT_TRUE(source->set_position(Vector3(1.0f, 2.0f, 3.0f)));
    ALfloat raw[3] = {};
    alGetSourcefv(source->al_id(), AL_POSITION, raw);
    EXPECT_EQ(std::vector<float>(raw, raw + 3), (std::vector<float>{1.0f, 2.0f, -3.0f}));
    const Vector3 position = source->get_position();
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(position.z, 3.0f);
    EXPECT_TRUE(source->set_velocity(Vector3(0.0f, 0.0f, -4.0f)));
    alGetSourcefv(source->al_id(), AL_VELOCITY, raw);
    EXPECT_EQ(raw[2], 4.0f);
}

// A playing voice moved in one call: position and velocity cross with z negated, the gain is sent with the
// category factor; a voice that is not playing is left as it was.
TEST_F(AudioSourceAL_, MovePlayingSetsAPlayingVoiceOnly) {
    ASSERT_TRUE(source->attach_buffer_object(constant_buffer(1000)));
    ASSERT_TRUE(source->set_looping(true));
    ASSERT_TRUE(source->set_velocity(Vector3(7.0f, 7.0f, 7.0f)));
    ASSERT_TRUE(source->apply_gain(0.9f));
    EXPECT_FALSE(source->move_playing(Vector3(1.0f, 2.0f, 3.0f), nullptr, 0.25f)) << "not started yet";
    EXPECT_EQ(al_float(AL_GAIN), 0.9f);
    ALfloat raw[3] = {};
    alGetSourcefv(source->al_id(), AL_POSITION, raw);
    EXPECT_EQ(std::vector<float>(raw, raw + 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));

    ASSERT_TRUE(source->play());
    const Vector3 velocity(0.0f, -5.0f, 2.0f);
    EXPECT_TRUE(source->move_playing(Vector3(1.0f, 2.0f, 3.0f), &velocity, 0.25f));
    alGetSourcefv(source->al_id(), AL_POSITION, raw);
    EXPECT_EQ(std::vector<float>(raw, raw + 3), (std::vector<float>{1.0f, 2.0f, -3.0f}));
    alGetSourcefv(source->al_id(), AL_VELOCITY, raw);
    EXPECT_EQ(std::vector<float>(raw, raw + 3), (std::vector<float>{0.0f, -5.0f, -2.0f}));
    const f32 sent = 0.25f * AudioSource::category_factor(source->category());
    EXPECT_FLOAT_EQ(al_float(AL_GAIN), sent);
    EXPECT_FLOAT_EQ(source->gain_left(), sent);
    EXPECT_FLOAT_EQ(source->gain_right(), sent);
    // Without a velocity the one set stays.
    EXPECT_TRUE(source->move_playing(Vector3(4.0f, 0.0f, 0.0f), nullptr, 0.25f));
    alGetSourcefv(source->al_id(), AL_VELOCITY, raw);
    EXPECT_EQ(raw[2], -2.0f);
    EXPECT_TRUE(log.lines().empty());
}

// Moves inside one batch: the voices are sent as outside it, the errors are read once when it closes, and a
// failure anywhere in it is logged once, naming the batch and its updates, with the first error's text, even
// when calls that read their own errors (a wrapper, a voice refused for a value that is not finite) come
// between the failure and the close.
TEST_F(AudioSourceAL_, ABatchOfMovesReportsItsFailureOnce) {
    const std::string bad_name = "A bad name (ID) was passed to an OpenAL function.";
    const std::string bad_value = "An invalid value was passed to an OpenAL function.";
    std::unique_ptr<AudioSourceAL> third(static_cast<AudioSourceAL*>(device.create_source()));
    std::unique_ptr<AudioSourceAL> lost(static_cast<AudioSourceAL*>(device.create_source()));
    for (AudioSourceAL* voice : {source.get(), third.get(), lost.get()}) {
        ASSERT_TRUE(voice->attach_buffer_object(constant_buffer(1000)));
        ASSERT_TRUE(voice->set_looping(true));
        ASSERT_TRUE(voice->play());
    }
    // The voice's OpenAL source goes behind its back: its state query fails with a bad name.
    const ALuint lost_id = lost->al_id();
    alDeleteSources(1, &lost_id);
    const f32 nan = std::nanf("");
    auto position_of = [](AudioSourceAL* voice) {
        ALfloat raw[3] = {};
        alGetSourcefv(voice->al_id(), AL_POSITION, raw);
        return std::vector<float>(raw, raw + 3);
    };
    const struct {
        bool with_lost, with_wrapper, with_nan;
        std::vector<std::string> errors;
    } cases[] = {
        {false, false, false, {}},
        {true, false, false, {"3 updates of the test voices in one batch, at least one failed:\n" + bad_name + "\n"}},
        {true,
         true,
         true,
         {"failed to move source:\n" + bad_value + "\n",
          "3 updates of the test voices in one batch, at least one failed:\n" + bad_name + "\n"}},
    };
    for (const auto& c : cases) {
        log.clear();
        const f32 x = c.with_lost ? 2.0f : 1.0f;
        {
            AlBatchScope batch("AudioSourceAL", "the test voices");
            EXPECT_TRUE(source->move_playing(Vector3(x, 0.0f, 1.0f), nullptr, 0.5f));
            if (c.with_lost) {
                EXPECT_FALSE(lost->move_playing(Vector3(x, 0.0f, 1.0f), nullptr, 0.5f));
            }
            if (c.with_wrapper) {
                EXPECT_TRUE(source->set_pitch(1.5f));
            }
            EXPECT_TRUE(third->move_playing(Vector3(x, 0.0f, 2.0f), nullptr, 0.5f));
            if (c.with_nan) {
                EXPECT_FALSE(third->move_playing(Vector3(nan, 0.0f, 0.0f), nullptr, 0.5f));
            }
        }
        EXPECT_EQ(errors("AudioSourceAL"), c.errors) << c.with_lost << c.with_wrapper << c.with_nan;
        EXPECT_EQ(position_of(source.get()), (std::vector<float>{x, 0.0f, -1.0f}));
        EXPECT_EQ(position_of(third.get()), (std::vector<float>{x, 0.0f, -2.0f}));
        EXPECT_EQ(alGetError(), AL_NO_ERROR) << "the batch read every error";
    }
    // The calls of a Sound's frame join the batch as well.
    log.clear();
    {
        AlBatchScope batch("AudioSourceAL", "the test voices");
        EXPECT_TRUE(source->set_position(Vector3(5.0f, 0.0f, 1.0f)));
        EXPECT_TRUE(source->is_playing());
        source->set_gain_pair(0.2f, 0.4f);
        EXPECT_TRUE(lost->set_position(Vector3(5.0f, 0.0f, 1.0f))) << "its failure is the batch's";
        EXPECT_FALSE(lost->is_playing());
    }
    EXPECT_EQ(errors("AudioSourceAL"),
              std::vector<std::string>{"5 updates of the test voices in one batch, at least one failed:\n" + bad_name +
                                       "\n"});
    EXPECT_EQ(position_of(source.get()), (std::vector<float>{5.0f, 0.0f, -1.0f}));
    EXPECT_FLOAT_EQ(al_float(AL_GAIN), 0.4f * AudioSource::category_factor(source->category()));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    EXPECT_TRUE(device.delete_source(third.release()));
    // Its OpenAL source is gone already; the object goes without it.
    lost.reset();
}

TEST_F(AudioSourceAL_, AStereoBufferRendersItsSamplesTimesTheGain) {
    bool loaded = false;
    buffers.push_back(std::make_unique<AudioBufferAL>("stereo"));
    const std::vector<u8> bytes = buffer_record("stereo");
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(loaded = buffers.back()->load(stream));
    ASSERT_TRUE(source->attach_buffer(buffers.back()->handle()));
    ASSERT_TRUE(source->apply_gain(0.5f));
    ASSERT_TRUE(source->play());
    const u32 frames = 44100 / 4;
    const std::vector<float> out = render(frames);
    for (u32 i = 0; i < frames * 2; ++i) {
        const float expected = float(audio_test::record_sample(i)) / 32768.0f * 0.5f;
        ASSERT_EQ(out[i], expected) << "sample " << i;
    }
}

TEST_F(AudioSourceAL_, PlayOnAPlayingSourceDoesNotRestartIt) {
    ASSERT_TRUE(source->attach_buffer_object(constant_buffer(1000)));
    ASSERT_TRUE(source->play());
    render(2000);
    const ALint before = al_int(AL_SAMPLE_OFFSET);
    EXPECT_GE(before, 2000);
    EXPECT_TRUE(source->play());
    EXPECT_EQ(al_int(AL_SAMPLE_OFFSET), before);
    EXPECT_EQ(source->sample_offset(), u32(before));
    EXPECT_TRUE(source->is_playing());
}

TEST_F(AudioSourceAL_, AttachingDetachesThePresentBufferFirst) {
    AudioBufferAL* first = constant_buffer(1);
    AudioBufferAL* second = constant_buffer(2);
    ASSERT_TRUE(source->attach_buffer(first->handle()));
    EXPECT_TRUE(source->has_buffer());
    ASSERT_TRUE(source->attach_buffer(second->handle()));
    EXPECT_EQ(al_int(AL_BUFFER), ALint(second->al_buffer()));
    // The first buffer is free again: OpenAL lets it go.
    EXPECT_TRUE(first->unload());
    EXPECT_TRUE(source->detach_buffer());
    EXPECT_FALSE(source->has_buffer());
    EXPECT_EQ(al_int(AL_BUFFER), 0);

    // A handle whose buffer has gone.
    const u32 stale = second->handle();
    buffers.clear();
    EXPECT_FALSE(source->attach_buffer(stale));
    EXPECT_TRUE(asserts.fired("buffer"));
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(AudioSourceAL_, AStreamingSourceDumpsItsQueue) {
    ASSERT_TRUE(source->queue_buffer_object(constant_buffer(1)));
    ASSERT_TRUE(source->queue_buffer(constant_buffer(2)->handle()));
    EXPECT_EQ(source->source_type(), 1u);
    source->dump();
    const std::string text = log.raw_text();
    for (const char* line :
         {"  [AudioSource]:\n", "    playing            = false\n", "    gain               = 1.000000\n",
          "    max_distance       = 1.000000\n", "    inside cone angle  = 360.000000\n",
          "    loop               = no\n", "    position           = (0.000000,0.000000,0.000000)\n",
          "    direction          = (0.000000,1.000000,0.000000)\n", "    type = Stream\n", "    queue attached  = 2\n",
          "    queue processed = 0\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // A stopped source has processed its whole queue, which then comes off.
    EXPECT_TRUE(source->play());
    EXPECT_TRUE(source->stop());
    EXPECT_EQ(source->processed_count(), 2u);
    EXPECT_TRUE(source->unqueue_all());
    EXPECT_EQ(source->queued_count(), 0u);
}

TEST_F(AudioSourceAL_, FadeOutReachesSilenceAfterItsFrames) {
    ASSERT_TRUE(source->attach_buffer_object(constant_buffer(16384)));
    ASSERT_TRUE(source->set_looping(true));
    ASSERT_TRUE(source->play());
    const float level = peak(render(1024));
    ASSERT_GT(level, 0.1f);
    source->fade_out(0.5f);
    // One block at a time, the factor sent after each as the driving thread does.
    const u32 block = 1024;
    const u32 length = 22050;
    u32 rendered = 0;
    while (!source->is_fade_finished()) {
        ASSERT_LT(rendered, length) << "the fade ran past its frames";
        const std::vector<float> out = render(block);
        rendered += block;
        // The level at the end of the block: the factor sent after the block before, within one block's step.
        const float expected = level * std::max(0.0f, 1.0f - float(rendered - block) / float(length));
        EXPECT_NEAR(std::fabs(out[out.size() - 2]), expected, level * float(block) / float(length) + 1e-6f) << rendered;
    }
    EXPECT_GE(rendered, length);
    EXPECT_LT(rendered, length + block);
    EXPECT_EQ(source->fade_factor(), 0.0f);
    // The last change ramps over one block; silence follows.
    render(block);
    EXPECT_EQ(peak(render(block)), 0.0f);
}

TEST_F(AudioSourceAL_, FadeInDuringAFadeOutStartsFromTheFractionDone) {
    ASSERT_TRUE(source->attach_buffer_object(constant_buffer(1000)));
    ASSERT_TRUE(source->play());
    source->fade_out(1.0f);
    render(11025);
    EXPECT_FALSE(source->is_fade_finished());
    EXPECT_FLOAT_EQ(source->fade_factor(), 0.75f);
    source->fade_in(1.0f);
    EXPECT_FLOAT_EQ(source->fade_factor(), 0.25f);
    // A second fade-in while one runs changes nothing.
    render(4410);
    source->update_fade();
    const f32 running = source->fade_factor();
    EXPECT_FLOAT_EQ(running, 0.25f + 0.75f * 0.1f);
    source->fade_in(0.1f);
    EXPECT_EQ(source->fade_factor(), running);
    EXPECT_EQ(sent_factor(), running);
}

TEST_F(AudioSourceAL_, StopResetsTheFade) {
    ASSERT_TRUE(source->attach_buffer_object(constant_buffer(1000)));
    ASSERT_TRUE(source->play());
    source->fade_out(1.0f);
    render(4410);
    EXPECT_FALSE(source->is_fade_finished());
    EXPECT_TRUE(source->stop());
    EXPECT_TRUE(source->is_fade_finished());
    EXPECT_EQ(source->fade_factor(), 1.0f);
    EXPECT_EQ(sent_factor(), 1.0f);
    EXPECT_EQ(source->state(), 3u);
}

TEST_F(AudioSourceAL_, AReleasedSourceIsInvalidAndDumpsSo) {
    AudioSourceAL* raw = source.release();
    const u32 id = raw->al_id();
    ASSERT_TRUE(raw->release());
    EXPECT_EQ(raw->al_id(), AudioSourceAL::ReleasedId);
    EXPECT_FALSE(alIsSource(id));
    raw->dump();
    EXPECT_EQ(log.raw_text(), "  [AudioSource]:\n    Invalid AudioSource.");
    delete raw;
}
