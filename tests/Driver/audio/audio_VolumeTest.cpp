#include "Driver/audio/audio_Volume.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace {

// Records every gain applied to it, as "<name>=<gain>".
class RecordingGain : public GainObject {
public:
    RecordingGain(const char* name, std::vector<std::string>& applied) : _name(name), _applied(applied) {}
    bool is_playing() override { return false; }
    bool is_attached() override { return false; }
    bool play() override { return false; }
    bool stop() override { return false; }
    bool pause() override { return false; }
    bool attach(InStream*) override { return false; }
    bool detach() override { return false; }
    bool restart() override { return false; }
    void apply_gain(f32 gain) override { _applied.push_back(_name + "=" + std::to_string(gain)); }

private:
    std::string _name;
    std::vector<std::string>& _applied;
};

class AudioVolume : public ::testing::Test {
protected:
    AudioVolume() { reset(); }
    ~AudioVolume() override { reset(); }

    // The master volume has no setter but the configuration.
    void reset() {
        DataTree::Node* node = volumes({{"master_volume", 1.0f}, {"sfx_volume", 1.0f}, {"music_volume", 1.0f}});
        Audio::load_volume_config(node);
    }
    DataTree::Node* volumes(const std::vector<std::pair<const char*, f32>>& values) {
        tree.clear();
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "AudioSystem"));
        for (const auto& [key, value] : values)
            tree.add_attribute(id, key)->set_number(value);
        return tree.node(id);
    }

    test::AssertRecorder asserts;
    DataTree tree;
    std::vector<std::string> applied;
};

} // namespace

TEST_F(AudioVolume, SettersClampOnlyBeyondAThousandthOutsideTheUnitRange) {
    const std::pair<f32, f32> rows[] = {{1.0005f, 1.0005f}, {1.01f, 1.0f},  {-0.0005f, -0.0005f}, {-0.5f, 0.0f},
                                        {0.25f, 0.25f},     {1.001f, 1.0f}, {-0.001f, 0.0f},      {0.0f, 0.0f}};
    for (const auto& [value, stored] : rows) {
        Audio::set_music_volume(value);
        EXPECT_EQ(Audio::music_volume(), stored) << value;
        Audio::set_sfx_volume(value);
        EXPECT_EQ(Audio::sfx_volume(), stored) << value;
        EXPECT_EQ(Audio::master_volume(), 1.0f);
    }
}

TEST_F(AudioVolume, AConfigWithOnlySfxVolumeChangesThatAlone) {
    Audio::set_music_volume(0.5f);
    Audio::load_volume_config(volumes({{"sfx_volume", 0.3f}}));
    EXPECT_EQ(Audio::sfx_volume(), 0.3f);
    EXPECT_EQ(Audio::master_volume(), 1.0f);
    EXPECT_EQ(Audio::music_volume(), 0.5f);
    Audio::load_volume_config(volumes({{"master_volume", 2.0f}, {"music_volume", -0.0005f}}));
    EXPECT_EQ(Audio::master_volume(), 1.0f);
    EXPECT_EQ(Audio::music_volume(), -0.0005f);
    Audio::load_volume_config(nullptr);
    EXPECT_EQ(Audio::sfx_volume(), 0.3f);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(AudioVolume, AValueThatIsNotANumberKeepsTheVolume) {
    test::LogSession log;
    Audio::set_sfx_volume(0.5f);
    Audio::set_sfx_volume(std::nanf(""));
    Audio::load_volume_config(volumes({{"music_volume", std::nanf("")}}));
    EXPECT_EQ(Audio::sfx_volume(), 0.5f);
    EXPECT_EQ(Audio::music_volume(), 1.0f);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"error|Audio|sfx_volume is not a number, keeping 0.500000\n",
                                                     "error|Audio|music_volume is not a number, keeping 1.000000\n"}));
}

TEST_F(AudioVolume, AVolumeOfAnotherTypeFiresTheNumberAssertion) {
    DataTree::Node* node = volumes({});
    tree.add_attribute(u32(node->id()), "sfx_volume")->set_bool(true);
    Audio::load_volume_config(tree.node(u32(node->id())));
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
}

TEST_F(AudioVolume, ApplyAllVisitsTheObjectsInCreationOrder) {
    GainObject::apply_all();
    EXPECT_EQ(GainObject::registered_count(), 0u);
    {
        RecordingGain first("first", applied);
        auto* second = new RecordingGain("second", applied);
        RecordingGain third("third", applied);
        second->set_gain(0.5f);
        EXPECT_EQ(second->gain(), 0.5f);
        applied.clear();
        GainObject::apply_all();
        EXPECT_EQ(applied, (std::vector<std::string>{"first=1.000000", "second=0.500000", "third=1.000000"}));

        // Removal keeps the order of the others; every setter and each configured volume applies them all.
        delete second;
        applied.clear();
        Audio::set_music_volume(0.7f);
        Audio::set_sfx_volume(0.7f);
        EXPECT_EQ(applied,
                  (std::vector<std::string>{"first=1.000000", "third=1.000000", "first=1.000000", "third=1.000000"}));
        applied.clear();
        Audio::load_volume_config(volumes({{"master_volume", 1.0f}, {"sfx_volume", 1.0f}, {"music_volume", 1.0f}}));
        EXPECT_EQ(applied.size(), 6u);
    }
    EXPECT_EQ(GainObject::registered_count(), 0u);
}
