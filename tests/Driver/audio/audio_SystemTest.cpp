#include "AudioTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Volume.h"

#include <cstdio>
#include <cstdlib>

using audio_test::LoopbackTest;
using audio_test::RecordingOutput;

namespace {

class AudioSystem_ : public LoopbackTest {
protected:
    ~AudioSystem_() override {
        if (system.is_initialized())
            system.uninitialize();
    }
    DataTree::Node* module_node(f32 sfx) {
        tree.clear();
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "AudioSystem"));
        tree.add_attribute(id, "sfx_volume")->set_number(sfx);
        const u32 audio = u32(tree.add_node(id, "audio"));
        tree.add_attribute(audio, "sample_rate")->set_number(22050.0f);
        return tree.node(id);
    }
    static ResourcePool* registered_pool() { return ResourceCache::Instance()->pool(StringUtil::hash("AudioBuffer")); }

    AudioSystem system;
};

} // namespace

TEST_F(AudioSystem_, FindBufferBeforeInitialisationGivesZero) {
    EXPECT_EQ(registered_pool(), nullptr);
    EXPECT_EQ(system.find_buffer("missing"), 0u);
    EXPECT_EQ(system.find_buffer_by_id(StringUtil::hash("missing")), 0u);
}

TEST_F(AudioSystem_, InitialisesTheDeviceWithItsAudioChildAndTheVolumesWithItsOwnNode) {
    const f32 before = Audio::sfx_volume();
    ASSERT_TRUE(system.initialize(module_node(0.5f)));
    EXPECT_STREQ(system.name(), "AudioSystem");
    auto* device = static_cast<AudioDeviceAL*>(system.device());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->class_key(), StringUtil::hash("AudioDeviceAL"));
    EXPECT_TRUE(device->is_valid());
    EXPECT_EQ(device->sample_rate(), 22050u);
    EXPECT_EQ(context_attribute(device->al_device(), ALC_FREQUENCY), 22050);
    EXPECT_EQ(Audio::sfx_volume(), 0.5f);
    EXPECT_EQ(registered_pool(), AudioSystem::buffer_pool());
    EXPECT_EQ(system.find_buffer("missing"), 0u);
    const auto& lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "note|AudioSystem|created \"AudioDeviceAL\" AudioDevice\n"),
              lines.end());

    ASSERT_TRUE(system.uninitialize());
    EXPECT_EQ(system.device(), nullptr);
    EXPECT_EQ(registered_pool(), nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    Audio::set_sfx_volume(before);
}

TEST_F(AudioSystem_, TheBufferPoolAsksTheDeviceForItsBuffers) {
    const u8 record[20] = {};
    InMemStream stream(record, sizeof(record));
    // Without a device the pool's assertion fires and nothing is made.
    EXPECT_FALSE(AudioSystem::buffer_pool()->create("sound", "package", stream));
    EXPECT_TRUE(asserts.fired("audiodevice"));

    ASSERT_TRUE(system.initialize(nullptr));
    auto* device = static_cast<AudioDeviceAL*>(system.device());
    EXPECT_FALSE(AudioSystem::buffer_pool()->create("sound", "package", stream));
    EXPECT_EQ(device->buffer_counter(), 1u);
    EXPECT_EQ(AudioSystem::buffer_pool()->count(), 0u);
    EXPECT_EQ(system.find_buffer("sound"), 0u);
}

TEST_F(AudioSystem_, WithoutASoundDeviceTheModuleFailsAndTheNextTryStartsAfresh) {
    RecordingOutput nothing;
    select_audio_output(&nothing);
    EXPECT_FALSE(system.initialize(nullptr));
    EXPECT_EQ(errors("AudioDeviceAL"), std::vector<std::string>{"sound devices not found\n"});
    EXPECT_NE(system.device(), nullptr);
    EXPECT_EQ(registered_pool(), nullptr);

    select_audio_output(audio_output(outputLoopback));
    EXPECT_TRUE(system.initialize(nullptr));
    EXPECT_TRUE(static_cast<AudioDeviceAL*>(system.device())->is_valid());
}

TEST(AudioDeviceTable, KeepsClassesSortedAndReplacesACreator) {
    static int made = 0;
    AudioDevice::register_class("AudioDeviceTestB", [] { return static_cast<AudioDevice*>(nullptr); });
    AudioDevice::register_class("AudioDeviceTestA", [] {
        ++made;
        return static_cast<AudioDevice*>(new AudioDeviceAL());
    });
    EXPECT_EQ(AudioDevice::create("AudioDeviceTestB"), nullptr);
    EXPECT_EQ(AudioDevice::create("NoSuchDevice"), nullptr);
    AudioDevice* device = AudioDevice::create("AudioDeviceTestA");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->class_key(), StringUtil::hash("AudioDeviceTestA"));
    delete device;
    AudioDevice::register_class("AudioDeviceTestA", [] { return static_cast<AudioDevice*>(nullptr); });
    EXPECT_EQ(AudioDevice::create("AudioDeviceTestA"), nullptr);
    EXPECT_EQ(made, 1);
}

// Runs the child program with the environment and returns what it printed.
static std::string run_child(const std::string& environment, const char* mode) {
    const std::string command = "env " + environment + " " TARVOS_AUDIO_CHILD " " + mode + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    output += "exit " + std::to_string(WEXITSTATUS(status)) + "\n";
    return output;
}

static std::string temp_home(const char* name) {
    const std::string home = std::string(TARVOS_AUDIO_TEMP) + "/" + name;
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
    return home;
}

TEST(AudioSystemProcess, ADeviceOfTwentySourcesGivesTwentyMonoVoices) {
    const std::string home = temp_home("twenty");
    FILE* conf = std::fopen((home + "/alsoft.conf").c_str(), "w");
    ASSERT_NE(conf, nullptr);
    std::fputs("[general]\nsources = 20\n", conf);
    std::fclose(conf);
    const std::string output = run_child("HOME=" + home + " ALSOFT_CONF=" + home + "/alsoft.conf", "voices");
    // The child counts the sources OpenAL itself gives on such a device first, then the device's voices.
    unsigned sources = 0, mono = 0, stereo = 0;
    const size_t reference = output.find("reference sources ");
    const size_t voices = output.find("\nvoices ");
    ASSERT_TRUE(reference != std::string::npos && voices != std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + reference, "reference sources %u", &sources), 1) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + voices, "\nvoices %u/%u", &mono, &stereo), 2) << output;
    EXPECT_EQ(sources, 20u);
    const unsigned probed_mono = sources < 64 ? sources : 64;
    const unsigned probed_stereo = sources - probed_mono < 32 ? sources - probed_mono : 32;
    EXPECT_EQ(mono, probed_mono);
    EXPECT_EQ(stereo, probed_stereo < 8 ? probed_stereo : 8);
    EXPECT_NE(output.find("exit 0\n"), std::string::npos) << output;
}

TEST(AudioSystemProcess, TheModuleInitialisesOnOpenALsNullDriverAndLogsItsDump) {
    const std::string home = temp_home("null");
    const std::string output = run_child("HOME=" + home + " ALSOFT_DRIVERS=null", "module");
    EXPECT_NE(output.find("note|AudioSystem|created \"AudioDeviceAL\" AudioDevice\n"), std::string::npos) << output;
    EXPECT_NE(output.find("note|AudioDevice|details:\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  max mono/stereo voices     = 64/8\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  DEVICE_SPECIFIER: "), std::string::npos) << output;
    EXPECT_NE(output.find("initialized 1\n"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 0\n"), std::string::npos) << output;
}

TEST(AudioSystemProcess, WithoutAnyOutputTheModuleFailsAndTheProgramGoesOnSilent) {
    const std::string home = temp_home("none");
    const std::string output = run_child("HOME=" + home + " ALSOFT_DRIVERS=none", "module");
    EXPECT_NE(output.find("error|AudioDeviceAL|sound devices not found\n"), std::string::npos) << output;
    EXPECT_NE(output.find("error|AudioSystem|initialization FAILED\n"), std::string::npos) << output;
    EXPECT_NE(output.find("initialized 0\n"), std::string::npos) << output;
    EXPECT_NE(output.find("exit 1\n"), std::string::npos) << output;
}
