// What the sound tests share: the process's audio system on OpenAL Soft's loopback device with a small pool
// of voices, "AudioBuffer" resources compiled by the buffer writer from tones that sox makes, and the
// loopback's rendered output.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/ct/Handle.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_Resource.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_BufferAL.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_SourceAL.h"
#include "Driver/audio/audio_SourceManager.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Volume.h"
#include "TestSupport.h"
#include "tools/audio_buffer_writer.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace sound_test {

// A WAV file of a sine tone made by sox: channels, seconds, amplitude (0 to 1). Each test process writes a
// file of its own (the tests run side by side) and removes it after reading.
inline std::vector<u8> sox_tone(u32 channels, f32 seconds, f32 amplitude) {
    const std::string file = std::string(TARVOS_SOUND_TEMP) + "/tone-" + std::to_string(getpid()) + ".wav";
    const std::string command = "/usr/bin/sox -n -r 44100 -b 16 -c " + std::to_string(channels) + " '" + file +
                                "' synth " + std::to_string(seconds) + " sine 440 vol " + std::to_string(amplitude);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(file.c_str());
    return bytes;
}

// The audio system on a loopback device of the given number of mono voices.
class AudioRig : public ::testing::Test {
protected:
    explicit AudioRig(u32 voices = 4) : _voices(voices) {}

    void SetUp() override {
        // The volumes are the process's: a case before this one (an application's settings) may have left others.
        set_volumes(1.0f, 1.0f);
        select_audio_output(audio_output(outputLoopback));
        tree.clear();
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "AudioSystem"));
        const u32 audio = u32(tree.add_node(id, "audio"));
        tree.add_attribute(audio, "mono_voices")->set_number(f32(_voices));
        ASSERT_TRUE(AudioSystem::Instance()->initialize(tree.node(id)));
        ASSERT_EQ(AudioSystem::Instance()->device()->max_mono_voices(), _voices);
        render_samples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(al_device(), "alcRenderSamplesSOFT"));
        ASSERT_NE(render_samples, nullptr);
        log.clear();
    }
    void TearDown() override {
        AudioSourceManager::Instance()->release_all();
        AudioSystem::buffer_pool()->destroy_all();
        set_volumes(1.0f, 1.0f);
        AudioSystem::Instance()->uninitialize();
        select_audio_output(nullptr);
    }

    static ALCdevice* al_device() {
        return static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device())->al_device();
    }

    // Compiles the WAV into an "AudioBuffer" record and makes the resource of that name.
    static bool add_buffer(const char* name, const std::vector<u8>& wav) {
        std::vector<u8> payload;
        std::string error;
        if (!tp25::audio_buffer_payload(wav, payload, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        ResourceHeader header;
        header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
        header.version = tp25::AudioBufferVersion;
        header.payload_size = u32(payload.size());
        std::vector<u8> record(ResourceHeader::Size);
        header.encode(record.data());
        record.insert(record.end(), payload.begin(), payload.end());
        InMemStream stream(record.data(), u32(record.size()));
        return AudioSystem::buffer_pool()->create(name, "package", stream);
    }
    // Half a second of tone: "stereo" and "mono", plus "long_mono" of five seconds.
    static void add_tones() {
        ASSERT_TRUE(add_buffer("stereo", sox_tone(2, 0.5f, 0.5f)));
        ASSERT_TRUE(add_buffer("mono", sox_tone(1, 0.5f, 0.5f)));
        ASSERT_TRUE(add_buffer("long_mono", sox_tone(1, 5.0f, 0.5f)));
        ASSERT_TRUE(add_buffer("long_stereo", sox_tone(2, 5.0f, 0.5f)));
    }

    static void set_volumes(f32 master, f32 sfx) {
        DataTree volumes;
        volumes.create_root();
        volumes.add_attribute(0, "master_volume")->set_number(master);
        volumes.add_attribute(0, "sfx_volume")->set_number(sfx);
        Audio::load_volume_config(volumes.node(0));
    }

    static ALuint al_id(AudioSource* source) { return static_cast<AudioSourceAL*>(source)->al_id(); }
    static float al_float(AudioSource* source, ALenum parameter) {
        ALfloat value = -99.0f;
        alGetSourcef(al_id(source), parameter, &value);
        return value;
    }
    static ALint al_int(AudioSource* source, ALenum parameter) {
        ALint value = -99;
        alGetSourcei(al_id(source), parameter, &value);
        return value;
    }
    // Voices lent by the manager now.
    static u32 lent_count(u32 voices) {
        std::vector<AudioSource*> taken;
        while (AudioSource* s = AudioSourceManager::Instance()->reserve())
            taken.push_back(s);
        for (AudioSource* s : taken)
            AudioSourceManager::Instance()->release(s);
        return voices - u32(taken.size());
    }

    // Renders frames of the loopback device's stereo floats.
    std::vector<float> render(u32 frames) {
        std::vector<float> samples(size_t(frames) * 2, 0.0f);
        render_samples(al_device(), samples.data(), ALCsizei(frames));
        return samples;
    }
    // Renders on one frame at a time, appended to out, until the last left sample is at least 0.9 of the
    // amplitude: a cut after it lands near a crest of the wave (at most a period of 440 Hz).
    void render_to_crest(std::vector<float>& out, float amplitude) {
        for (int i = 0; i < 200 && std::fabs(out[out.size() - 2]) < 0.9f * amplitude; ++i) {
            const std::vector<float> frame = render(1);
            out.insert(out.end(), frame.begin(), frame.end());
        }
    }
    // Renders the mix after a stop of a 440 Hz sine of the amplitude (out: what was rendered before it, the stop at
    // cut) and its next 4,096 frames: no step of either channel is larger than the sine's own and a fade's over one
    // mix, and from the second mix on all is silent.
    void expect_stop_fades_out(std::vector<float>& out, size_t cut, float amplitude, u32 mix) {
        for (u32 frames : {mix, 4096u}) {
            const std::vector<float> next = render(frames);
            out.insert(out.end(), next.begin(), next.end());
        }
        for (u32 channel : {0u, 1u})
            EXPECT_LE(largest_step(out, channel), allowed_step(amplitude, 440.0f, mix)) << channel;
        EXPECT_TRUE(std::all_of(out.begin() + ptrdiff_t(cut + mix * 2), out.end(), [](float s) { return s == 0.0f; }));
    }
    // The largest difference of two neighbouring samples of one channel, and the channel's peak.
    static float largest_step(const std::vector<float>& samples, u32 channel) {
        float step = 0.0f;
        for (size_t i = channel + 2; i < samples.size(); i += 2)
            step = std::max(step, std::fabs(samples[i] - samples[i - 2]));
        return step;
    }
    static float peak(const std::vector<float>& samples, u32 channel) {
        float top = 0.0f;
        for (size_t i = channel; i < samples.size(); i += 2)
            top = std::max(top, std::fabs(samples[i]));
        return top;
    }
    // The largest step a sine of the amplitude at the frequency (Hz) takes between two samples at 44,100 Hz,
    // plus the step of a linear fade of that amplitude to silence over the frames given.
    static float allowed_step(float amplitude, float frequency, u32 fade_frames) {
        return amplitude * (2.0f * float(M_PI) * frequency / 44100.0f) + amplitude / float(fade_frames);
    }

    // The root mean square of one channel (0 left, 1 right) of rendered frames.
    static double rms(const std::vector<float>& samples, u32 channel) {
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = channel; i < samples.size(); i += 2, ++n)
            sum += double(samples[i]) * samples[i];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }

    bool logged(const std::string& line) {
        return std::find(log.lines().begin(), log.lines().end(), line) != log.lines().end();
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    DataTree tree;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;

private:
    u32 _voices;
};

inline const Vector3 Origin{0.0f, 0.0f, 0.0f};

// A translation.
inline Matrix4 at(f32 x, f32 y, f32 z) {
    return Matrix4(1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1);
}

} // namespace sound_test
