#include "AudioTestSupport.h"
#include "Driver/audio/audio_ErrorText.h"

#include <cmath>

using audio_test::LoopbackTest;
using audio_test::RecordingOutput;

namespace {

// What OpenAL itself gives on a fresh loopback context with the attributes the device asks for: the mono
// and stereo voices the probe can make (up to 64 and 32), counting the sources OpenAL lets one generate.
struct ReferenceVoices {
    u32 mono = 0;
    u32 stereo = 0;
};

ReferenceVoices reference_voices(u32 mono_request, u32 stereo_request) {
    ALCdevice* device = audio_output(outputLoopback)->open(nullptr);
    ALCint attributes[15] = {ALC_FREQUENCY,      44100,
                             ALC_SYNC,           0,
                             ALC_REFRESH,        60,
                             ALC_MONO_SOURCES,   ALCint(mono_request),
                             ALC_STEREO_SOURCES, ALCint(stereo_request)};
    audio_output(outputLoopback)->format_attributes(attributes + 10);
    ALCcontext* context = alcCreateContext(device, attributes);
    ALCcontext* previous = alcGetCurrentContext();
    alcMakeContextCurrent(context);
    std::vector<ALuint> sources;
    for (u32 i = 0; i < 96; ++i) {
        ALuint id = 0;
        alGenSources(1, &id);
        if (alGetError() != AL_NO_ERROR)
            break;
        sources.push_back(id);
    }
    for (ALuint id : sources)
        alDeleteSources(1, &id);
    alcMakeContextCurrent(previous);
    alcDestroyContext(context);
    alcCloseDevice(device);
    ReferenceVoices voices;
    const u32 made = u32(sources.size());
    voices.mono = made < 64 ? made : 64;
    voices.stereo = made - voices.mono < 32 ? made - voices.mono : 32;
    return voices;
}

u32 min_of(u32 a, u32 b) {
    return a < b ? a : b;
}

class AudioDeviceAL_ : public LoopbackTest {
protected:
    ~AudioDeviceAL_() override {
        if (device.al_device())
            device.uninitialize();
    }
    // The log line of the message with the error text of the code.
    static std::string message(const char* format, const char* text) {
        char line[512];
        std::snprintf(line, sizeof(line), format, text);
        return line;
    }

    AudioDeviceAL device;
};

} // namespace

TEST(AudioErrorText, GivesTheTextOfEveryCodeAndFormatsUnknownOnes) {
    struct Row {
        u32 code;
        const char* al;
        const char* alc;
    };
    const Row rows[] = {
        {0, "The function completed successfully. there is not currently an error.", "There is no current error."},
        {0xA001, "A bad name (ID) was passed to an OpenAL function.",
         "The device handle or specifier accessible driver/server."},
        {0xA002, "An invalid enum value was passed to an OpenAL function.",
         "The context argument does not valid context."},
        {0xA003, "An invalid value was passed to an OpenAL function.", "A token used is not valid, or not applicable."},
        {0xA004, "The requested operation is not valid.", "A value (e.g. Attribute) is not applicable."},
        {0xA005, "The requested operation resulted in OpenAL running out of memory.", "Unable to allocate memory."},
        {0xA006, "Unknown OpenAL error (0000A006)\n", "Unknown OpenAL Context error (0000A006)\n"},
        {0xFFFFFFFF, "Unknown OpenAL error (FFFFFFFF)\n", "Unknown OpenAL Context error (FFFFFFFF)\n"},
    };
    for (const Row& row : rows) {
        EXPECT_STREQ(al_error_text(row.code), row.al) << row.code;
        EXPECT_STREQ(alc_error_text(row.code), row.alc) << row.code;
    }
    // OpenAL's own codes are the ones of the table.
    EXPECT_EQ(AL_INVALID_VALUE, 0xA003);
    EXPECT_EQ(ALC_INVALID_ENUM, 0xA003);
}

TEST_F(AudioDeviceAL_, TriesTheDeviceNamesInOrderAndKeepsTheFirstThatOpens) {
    struct Row {
        const char* label;
        std::vector<std::pair<const char*, const char*>> config;
        std::vector<std::string> opens;
        std::vector<std::string> asked;
        bool initialized;
    };
    const Row rows[] = {
        {"defaults: hardware first", {}, {"DirectSound"}, {"Generic Hardware", "DirectSound3D", "DirectSound"}, true},
        {"no hardware: the hardware names are never tried",
         {{"hardware", "false"}},
         {"DirectSound"},
         {"DirectSound"},
         true},
        {"a hardware name reporting another specifier is closed",
         {},
         {"Generic Hardware", "Generic Software"},
         {"Generic Hardware", "DirectSound", "Generic Software"},
         true},
        {"the default device last",
         {{"hardware", "false"}},
         {"(default)"},
         {"DirectSound", "Generic Software", "MMSYSTEM", "(default)"},
         true},
        {"nothing opens",
         {},
         {},
         {"Generic Hardware", "DirectSound3D", "DirectSound", "Generic Software", "MMSYSTEM", "(default)"},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        log.clear();
        RecordingOutput output(row.opens);
        select_audio_output(&output);
        AudioDeviceAL tried;
        EXPECT_EQ(tried.initialize(row.config.empty() ? nullptr : audio_node(row.config)), row.initialized);
        EXPECT_EQ(output.asked, row.asked);
        EXPECT_FALSE(tried.is_hardware());
        EXPECT_EQ(tried.al_device() != nullptr, row.initialized);
        if (row.initialized) {
            EXPECT_EQ(tried.al_device(), output.opened.back());
            EXPECT_TRUE(errors("AudioDeviceAL").empty());
        } else {
            EXPECT_EQ(errors("AudioDeviceAL"), std::vector<std::string>{"sound devices not found\n"});
        }
        // Every device opened before the kept one is closed again (OpenAL no longer knows it).
        for (size_t i = 0; i + 1 < output.opened.size(); ++i)
            EXPECT_EQ(alcCloseDevice(output.opened[i]), ALC_FALSE);
        tried.uninitialize();
        select_audio_output(audio_output(outputLoopback));
    }
}

TEST_F(AudioDeviceAL_, WithoutANodeUsesTheDefaultsAndMeasuresTheVoices) {
    EXPECT_EQ(device.range(), 44.0f);
    ASSERT_TRUE(device.initialize(nullptr));
    EXPECT_TRUE(device.is_valid());
    EXPECT_EQ(device.sample_rate(), 44100u);
    EXPECT_EQ(device.refresh_rate(), 60u);
    EXPECT_EQ(device.bits(), 16u);
    EXPECT_EQ(device.range(), 43.0f);
    EXPECT_EQ(context_attribute(device.al_device(), ALC_FREQUENCY), 44100);
    const ReferenceVoices probe = reference_voices(64, 8);
    EXPECT_EQ(device.max_mono_voices(), min_of(64, probe.mono));
    EXPECT_EQ(device.max_stereo_voices(), min_of(8, probe.stereo));
    EXPECT_EQ(device.max_mono_voices(), 64u);
    EXPECT_EQ(device.max_stereo_voices(), 8u);
    EXPECT_EQ(device.max_buffers(), AudioDeviceAL::ProbeBuffers);
    EXPECT_EQ(device.listener_count(), 1u);
    EXPECT_NE(device.get_listener(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), device.al_context());
    EXPECT_EQ(asserts.count(), 0u);

    // The details of the device, OpenAL's answers among them.
    const std::string dump = log.raw_text();
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "note|AudioDevice|details:\n"), log.lines().end());
    EXPECT_NE(dump.find("  hardware mixing            = no\n"), std::string::npos);
    EXPECT_NE(dump.find("  max mono/stereo voices     = 64/8\n"), std::string::npos);
    EXPECT_NE(dump.find("  max buffers                = 1024\n"), std::string::npos);
    EXPECT_NE(dump.find("  refresh rate               = 60 hz\n"), std::string::npos);
    EXPECT_NE(dump.find(std::string("  VENDOR: ") + alGetString(AL_VENDOR) + "\n"), std::string::npos);
    EXPECT_NE(dump.find(std::string("  DEVICE_SPECIFIER: ") + alcGetString(device.al_device(), ALC_DEVICE_SPECIFIER)),
              std::string::npos);

    EXPECT_TRUE(device.uninitialize());
    EXPECT_FALSE(device.is_valid());
    EXPECT_EQ(device.get_listener(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    // Context operations on a closed device fire their assertion and refuse.
    EXPECT_FALSE(device.process());
    EXPECT_FALSE(device.suspend());
    EXPECT_TRUE(asserts.fired("_is_valid()"));
}

TEST_F(AudioDeviceAL_, ConfiguredVoicesAreCappedWithoutHardwareMixing) {
    ASSERT_TRUE(device.initialize(audio_node({{"hardware", "false"},
                                              {"mono_voices", "100"},
                                              {"stereo_voices", "20.9"},
                                              {"sample_rate", "22050"},
                                              {"refresh", "30"}})));
    const ReferenceVoices probe = reference_voices(100, 20);
    EXPECT_EQ(device.max_mono_voices(), min_of(64, min_of(100, probe.mono)));
    EXPECT_EQ(device.max_stereo_voices(), min_of(8, min_of(20, probe.stereo)));
    EXPECT_EQ(device.max_stereo_voices(), 8u);
    EXPECT_EQ(device.sample_rate(), 22050u);
    EXPECT_EQ(device.refresh_rate(), 30u);
    EXPECT_EQ(context_attribute(device.al_device(), ALC_FREQUENCY), 22050);
    // A key of the wrong type fires its type assertion and keeps the default.
    AudioDeviceAL other;
    select_audio_output(audio_output(outputLoopback));
    device.uninitialize();
    ASSERT_TRUE(other.initialize(audio_node({{"hardware", "7"}, {"refresh", "true"}})));
    EXPECT_TRUE(asserts.fired("_type == typeBool"));
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    EXPECT_EQ(other.refresh_rate(), 60u);
    other.uninitialize();
}

TEST_F(AudioDeviceAL_, AContextThatCannotBeCreatedFailsWithBothMessages) {
    RecordingOutput output({"DirectSound"});
    output.with_format = false;
    select_audio_output(&output);
    EXPECT_FALSE(device.initialize(nullptr));
    EXPECT_EQ(errors("AudioDeviceAL"), (std::vector<std::string>{"failed to create context with parameters",
                                                                 "Failed to create default context"}));
    EXPECT_FALSE(device.is_valid());
}

TEST_F(AudioDeviceAL_, DistanceModelsMapToOpenALsAndReadBack) {
    ASSERT_TRUE(device.initialize(nullptr));
    const std::pair<u32, ALenum> rows[] = {{1, AL_INVERSE_DISTANCE},
                                           {2, AL_INVERSE_DISTANCE_CLAMPED},
                                           {3, AL_LINEAR_DISTANCE},
                                           {4, AL_LINEAR_DISTANCE_CLAMPED},
                                           {5, AL_EXPONENT_DISTANCE},
                                           {6, AL_EXPONENT_DISTANCE_CLAMPED},
                                           {0, AL_NONE},
                                           {9, AL_NONE},
                                           {0xFFFFFFFF, AL_NONE}};
    for (const auto& [kind, model] : rows) {
        EXPECT_TRUE(device.set_distance_model(kind)) << kind;
        EXPECT_EQ(alGetInteger(AL_DISTANCE_MODEL), model) << kind;
        EXPECT_EQ(device.distance_model(), model == AL_NONE ? 0u : kind) << kind;
    }
    // Switching the model on and off leaves no error behind for the next reader.
    EXPECT_TRUE(device.enable_distance_model(false));
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_TRUE(device.enable_distance_model(true));
    device.distance_model_disabled();
    EXPECT_EQ(alGetError(), AL_NO_ERROR);
    EXPECT_EQ(device.distance_model(), 0u);
    EXPECT_TRUE(errors("AudioDeviceAL").empty());
}

TEST_F(AudioDeviceAL_, GlobalStateRoundTripsThroughOpenAL) {
    ASSERT_TRUE(device.initialize(nullptr));
    EXPECT_TRUE(device.set_doppler_factor(2.5f));
    EXPECT_EQ(alGetFloat(AL_DOPPLER_FACTOR), 2.5f);
    EXPECT_EQ(device.doppler_factor(), 2.5f);
    EXPECT_TRUE(device.set_doppler_velocity(3.0f));
    EXPECT_EQ(device.doppler_velocity(), alGetFloat(AL_DOPPLER_VELOCITY));
    EXPECT_TRUE(device.set_speed_of_sound(340.0f));
    EXPECT_EQ(device.speed_of_sound(), 340.0f);
    EXPECT_TRUE(device.process());
    EXPECT_TRUE(device.suspend());
    EXPECT_TRUE(device.process());
    // The context renders: a second of the loopback device's stereo floats.
    std::vector<float> samples(44100 * 2, 1.0f);
    auto render =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device.al_device(), "alcRenderSamplesSOFT"));
    ASSERT_NE(render, nullptr);
    render(device.al_device(), samples.data(), 44100);
    EXPECT_EQ(alcGetError(device.al_device()), ALC_NO_ERROR);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_TRUE(errors("AudioDeviceAL").empty());
}

TEST_F(AudioDeviceAL_, EveryWrapperReportsItsALErrorWithItsText) {
    ASSERT_TRUE(device.initialize(nullptr));
    // The code OpenAL itself answers to a refused value.
    alDopplerFactor(-1.0f);
    const u32 refused = u32(alGetError());
    ASSERT_NE(refused, 0u);
    const char* text = al_error_text(refused);
    struct Row {
        const char* format;
        bool (*call)(AudioDeviceAL&);
    };
    // The setters refuse negative values; the getters report an error left pending before them.
    const Row rows[] = {
        {"set doppler factor:\n%s\n", [](AudioDeviceAL& d) { return d.set_doppler_factor(-1.0f); }},
        {"set doppler velocity:\n%s\n", [](AudioDeviceAL& d) { return d.set_doppler_velocity(-1.0f); }},
        {"failed to set doppler velocity:\n%s\n", [](AudioDeviceAL& d) { return d.set_speed_of_sound(-1.0f); }},
        {"get doppler factor:\n%s\n",
         [](AudioDeviceAL& d) {
             alDopplerFactor(-1.0f);
             return d.doppler_factor() != 1.0f;
         }},
        {"get doppler velocity:\n%s\n",
         [](AudioDeviceAL& d) {
             alDopplerFactor(-1.0f);
             return d.doppler_velocity() != 1.0f;
         }},
        {"failed to get doppler velocity:\n%s\n",
         [](AudioDeviceAL& d) {
             alDopplerFactor(-1.0f);
             return d.speed_of_sound() != 343.3f;
         }},
        {"get distance model:\n%s\n",
         [](AudioDeviceAL& d) {
             alDopplerFactor(-1.0f);
             return d.distance_model() != 0u;
         }},
    };
    for (const Row& row : rows) {
        log.clear();
        EXPECT_FALSE(row.call(device)) << row.format;
        EXPECT_EQ(errors("AudioDeviceAL"), std::vector<std::string>{message(row.format, text)});
    }
    // The context calls report an ALC error of the device.
    for (const auto& [format, call] : {std::pair<const char*, bool (AudioDeviceAL::*)()>{
                                           "Failed to Process Context:\n%s\n", &AudioDeviceAL::process},
                                       {"Failed to Suspend Context:\n%s\n", &AudioDeviceAL::suspend}}) {
        log.clear();
        ALCint value = 0;
        alcGetIntegerv(device.al_device(), 0x7FFF, 1, &value);
        EXPECT_FALSE((device.*call)());
        EXPECT_EQ(errors("AudioDeviceAL"), std::vector<std::string>{message(format, alc_error_text(ALC_INVALID_ENUM))});
    }
}
