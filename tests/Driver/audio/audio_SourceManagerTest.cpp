#include "AudioTestSupport.h"
#include "Driver/audio/audio_SourceAL.h"
#include "Driver/audio/audio_SourceManager.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Volume.h"

#include <algorithm>

using audio_test::LoopbackTest;

namespace {

// The process's audio system on a loopback device of three mono voices.
class AudioSourceManager_ : public LoopbackTest {
protected:
    void SetUp() override {
        tree.clear();
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "AudioSystem"));
        const u32 audio = u32(tree.add_node(id, "audio"));
        tree.add_attribute(audio, "mono_voices")->set_number(3.0f);
        ASSERT_TRUE(AudioSystem::Instance()->initialize(tree.node(id)));
        ASSERT_EQ(AudioSystem::Instance()->device()->max_mono_voices(), 3u);
        log.clear();
    }
    void TearDown() override {
        manager().release_all();
        set_volumes(1.0f, 1.0f, 1.0f);
        AudioSystem::Instance()->uninitialize();
    }

    static AudioSourceManager& manager() { return *AudioSourceManager::Instance(); }

    u32 reserved_notes() {
        return u32(
            std::count(log.lines().begin(), log.lines().end(), "note|AudioSourceManager|reserved 3 audio-sources\n"));
    }

    void set_volumes(f32 master, f32 sfx, f32 music) {
        DataTree volumes;
        volumes.create_root();
        volumes.add_attribute(0, "master_volume")->set_number(master);
        volumes.add_attribute(0, "sfx_volume")->set_number(sfx);
        volumes.add_attribute(0, "music_volume")->set_number(music);
        Audio::load_volume_config(volumes.node(0));
    }

    static float al_gain(AudioSource* source) {
        ALfloat value = -1.0f;
        alGetSourcef(static_cast<AudioSourceAL*>(source)->al_id(), AL_GAIN, &value);
        return value;
    }
};

} // namespace

TEST_F(AudioSourceManager_, TheBudgetIsLentInCreationOrderThenNull) {
    std::vector<AudioSource*> lent;
    for (int i = 0; i < 3; ++i)
        lent.push_back(manager().reserve());
    EXPECT_EQ(manager().reserve(), nullptr);
    EXPECT_EQ(reserved_notes(), 1u);
    for (AudioSource* source : lent)
        ASSERT_NE(source, nullptr);
    // OpenAL names its sources in the order it makes them.
    EXPECT_LT(static_cast<AudioSourceAL*>(lent[0])->al_id(), static_cast<AudioSourceAL*>(lent[1])->al_id());
    EXPECT_LT(static_cast<AudioSourceAL*>(lent[1])->al_id(), static_cast<AudioSourceAL*>(lent[2])->al_id());

    EXPECT_TRUE(manager().release(lent[2]));
    EXPECT_EQ(manager().reserve(), lent[2]);
    EXPECT_TRUE(manager().release(lent[0]));
    EXPECT_TRUE(manager().release(lent[1]));
    EXPECT_EQ(manager().reserve(), lent[0]);

    // Releasing a free voice reports and still frees it; a stranger is refused.
    EXPECT_TRUE(manager().release(lent[1]));
    EXPECT_TRUE(asserts.fired("s->is_allocated"));
    AudioSourceAL stranger;
    EXPECT_FALSE(manager().release(&stranger));
}

TEST_F(AudioSourceManager_, AReservedVoiceHasItsFadeReset) {
    AudioSourceAL* source = static_cast<AudioSourceAL*>(manager().reserve());
    ASSERT_NE(source, nullptr);
    source->fade_out(1.0f);
    EXPECT_FALSE(source->is_fade_finished());
    manager().release(source);
    EXPECT_EQ(manager().reserve(), source);
    EXPECT_TRUE(source->is_fade_finished());
    EXPECT_EQ(source->fade_factor(), 1.0f);
}

TEST_F(AudioSourceManager_, ReleaseAllDeletesTheVoicesAndTheNextReserveMakesThemAgain) {
    ASSERT_NE(manager().reserve(), nullptr);
    const u32 made = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device())->source_counter();
    EXPECT_TRUE(manager().release_all());
    EXPECT_EQ(manager().count(), 0u);
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "note|AudioSourceManager|released 3 audio-sources\n"),
              log.lines().end());
    ASSERT_NE(manager().reserve(), nullptr);
    EXPECT_EQ(reserved_notes(), 2u);
    EXPECT_EQ(static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device())->source_counter(), made + 3);
}

TEST_F(AudioSourceManager_, GainsFollowTheVolumeCategories) {
    set_volumes(0.8f, 0.5f, 0.25f);
    AudioSource* source = manager().reserve();
    ASSERT_NE(source, nullptr);
    struct Row {
        u32 category;
        f32 stored;
    };
    const Row rows[] = {{AudioSource::categorySfx, 0.8f * 0.5f * 0.5f},
                        {3, 0.8f * 0.5f * 0.5f},
                        {AudioSource::categoryMusic, 0.8f * 0.25f * 0.5f},
                        {7, 0.5f},
                        {0, 0.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.category);
        source->set_category(row.category);
        source->set_gain(0.5f);
        EXPECT_EQ(source->gain_left(), row.stored);
        EXPECT_EQ(source->gain_right(), row.stored);
        EXPECT_EQ(al_gain(source), row.stored);
    }
    source->set_category(AudioSource::categorySfx);
    source->set_gain(0.5f);
    EXPECT_FLOAT_EQ(source->gain_left(), 0.2f);

    // The pair sends its larger gain; a volume change re-applies the stored pair as it is.
    source->set_gain_pair(0.25f, 1.0f);
    EXPECT_FLOAT_EQ(source->gain_left(), 0.1f);
    EXPECT_FLOAT_EQ(al_gain(source), 0.4f);
    alSourcef(static_cast<AudioSourceAL*>(source)->al_id(), AL_GAIN, 0.9f);
    Audio::set_sfx_volume(1.0f);
    EXPECT_FLOAT_EQ(al_gain(source), 0.4f);
    EXPECT_FLOAT_EQ(source->gain_left(), 0.1f);
}
