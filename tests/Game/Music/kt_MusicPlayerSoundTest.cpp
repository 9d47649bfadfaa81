// The music player on OpenAL Soft's loopback device, with the audio device's own streams (each command recorded on
// its way): the level's tune paused under "tense" and resumed where it stopped, a file that is not Ogg tried every
// frame and reported once, and the world map's loop from the program's data. Rendered samples are compared with
// the PCM that oggdec decodes from the same files.
#include "Core/da/da_Utility.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/AudioTestSupport.h"
#include "Driver/audio/OggFiles.h"
#include "Game/Music/kt_MusicPlayerConfig.h"

#include "MusicTestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

using ktw1::MusicPlayer;
using music_test::RecordingStream;
using music_test::RecordingStreams;

// A frame of the game: 50 ms of sound at 44,100 Hz.
constexpr u32 FrameMs = 50;
constexpr u32 FrameSamples = 2205;
// Rendered in pieces smaller than a stream's buffer, the music worker refilling between them.
constexpr u32 Piece = 2205;

class MusicSoundTest : public audio_test::LoopbackTest {
protected:
    void SetUp() override {
        tree.clear();
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "AudioSystem"));
        for (const char* volume : {"master_volume", "sfx_volume", "music_volume"})
            tree.add_attribute(id, volume)->set_number(1.0f);
        tree.add_node(id, "audio");
        ASSERT_TRUE(AudioSystem::Instance()->initialize(tree.node(id)));
        device = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device());
        render_samples =
            reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device->al_device(), "alcRenderSamplesSOFT"));
        ASSERT_NE(render_samples, nullptr);
        // The driver tests' files and oggdec's PCM of them, in a folder the tracks name relative to.
        audio_test::ogg_file("stereo");
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(std::string(TARVOS_AUDIO_TEMP) + "/ogg-files");
        log.clear();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_dir);
        settle();
        EXPECT_EQ(GainObject::registered_count(), 0u) << "every stream is deleted";
        AudioSystem::Instance()->uninitialize();
    }

    // Left and right samples rendered, scaled to 16 bits, the worker refilling after every piece.
    std::vector<f32> render(u32 frames) {
        std::vector<f32> out;
        for (u32 done = 0; done < frames; done += Piece) {
            const u32 n = std::min(Piece, frames - done);
            std::vector<float> samples(size_t(n) * 2, -9.0f);
            render_samples(device->al_device(), samples.data(), ALCsizei(n));
            for (float s : samples)
                out.push_back(s * 32768.0f);
            settle();
        }
        return out;
    }
    // One frame: its sound, then the player's update and the worker carrying out its commands.
    void frame(MusicPlayer& player) {
        render(FrameSamples);
        player.update(f32(FrameMs));
        settle();
    }
    // Whether the rendered frames equal the PCM's from frame first on, each sample within 1.
    static bool matches(const std::vector<f32>& out, const std::vector<i16>& pcm, u32 first) {
        if (size_t(first) * 2 + out.size() > pcm.size())
            return false;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::fabs(out[i] - f32(pcm[size_t(first) * 2 + i])) > 1.0f)
                return false;
        return true;
    }
    // The frame of the PCM at which the rendered frames lie, searched from frame 0, or -1.
    static i64 position_of(const std::vector<f32>& out, const std::vector<i16>& pcm) {
        for (u32 first = 0; size_t(first) * 2 + out.size() <= pcm.size(); ++first)
            if (std::fabs(out[0] - f32(pcm[size_t(first) * 2])) <= 1.0f && matches(out, pcm, first))
                return first;
        return -1;
    }
    void load(MusicPlayer& player, const std::string& text) {
        music_test::ConfigNode parsed(text);
        ASSERT_NE(parsed.node, nullptr);
        player.load(parsed.node);
    }

    AudioDeviceAL* device = nullptr;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    std::filesystem::path previous_dir;
};

TEST_F(MusicSoundTest, TheTunePausedUnderTenseGoesOnWhereItStopped) {
    RecordingStreams streams({"bgm", "tense"}, true);
    MusicPlayer player(&streams);
    // "stereo": 3 s of a rising sweep over a tone, so every position sounds its own; "blocks_2_7" loops under it.
    load(player, "kt_MusicPlayerConfig { crossfade_duration = 0.8\n"
                 "  track { semantics = \"bgm\" file = \"stereo.ogg\" fadein_duration = 0.1 }\n"
                 "  track { semantics = \"tense\" file = \"blocks_2_7.ogg\" fadein_duration = 0.1 } }\n");
    ASSERT_EQ(player.track_count(), 2u);
    RecordingStream* bgm = streams[0];
    RecordingStream* tense = streams[1];
    const std::vector<i16> pcm = audio_test::reference_pcm("stereo");

    player.play_immediately("bgm");
    ASSERT_TRUE(wait_for([&] { return bgm->is_playing(); }));
    // The tune from its beginning, alone, for 20 frames.
    u32 played = 0;
    for (u32 i = 0; i < 20; ++i) {
        const std::vector<f32> out = render(FrameSamples);
        EXPECT_TRUE(matches(out, pcm, played)) << "frame " << i;
        played += FrameSamples;
        player.update(f32(FrameMs));
        settle();
    }

    // "tense" from its beginning while the tune fades out and pauses; the tune plays until the pause.
    streams.log.take();
    player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
    settle();
    while (player.is_crossfading()) {
        frame(player);
        played += FrameSamples;
    }
    EXPECT_EQ(streams.log.take(),
              (std::vector<std::string>{"tense attach", "tense play", "tense gain 1", "tense gain 0", "bgm gain 0.5",
                                        "tense gain 0.5", "bgm pause", "tense gain 1"}));
    EXPECT_TRUE(wait_for([&] { return bgm->is_attached() && !bgm->is_playing(); }));
    EXPECT_TRUE(tense->is_playing());
    for (u32 i = 0; i < 10; ++i)
        frame(player);

    // The calm again: the tune resumes, "tense" stops and lets go of its file.
    player.play("bgm", MusicPlayer::outgoingStop, MusicPlayer::incomingResume);
    settle();
    u32 since_resume = 0;
    while (player.is_crossfading()) {
        frame(player);
        since_resume += FrameSamples;
    }
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_TRUE(wait_for([&] { return !tense->is_attached() && !tense->is_playing(); }));
    EXPECT_TRUE(bgm->is_playing());
    // Past the mixer's short ramp to gain 1, the tune alone: it lies where it paused plus what played since.
    render(FrameSamples);
    since_resume += FrameSamples;
    const std::vector<f32> out = render(4 * FrameSamples);
    const i64 at = position_of(out, pcm);
    ASSERT_GE(at, 0) << "the tune alone at gain 1";
    EXPECT_NEAR(f64(at - i64(since_resume)), f64(played), 0.05 * 44100.0) << "within 50 ms of the pause";
}

TEST_F(MusicSoundTest, TheTuneIsHeardAgainAfterTheGamesThreadsStallLongerThanItsQueue) {
    RecordingStreams streams({"bgm"}, true);
    MusicPlayer player(&streams);
    load(player, "kt_MusicPlayerConfig { track { semantics = \"bgm\" file = \"stereo.ogg\" } }\n");
    ASSERT_EQ(player.track_count(), 1u);
    const std::vector<i16> pcm = audio_test::reference_pcm("stereo");
    player.play_immediately("bgm");
    ASSERT_TRUE(wait_for([&] { return streams[0]->is_playing(); }));
    for (u32 i = 0; i < 10; ++i)
        frame(player);

    // 1.5 s in which only the mixer runs: neither the player's update nor the music worker (held at its next
    // call of OpenAL, whose lock the stall holds).
    settle();
    {
        AlLockScope stall;
        for (u32 done = 0; done < 30 * FrameSamples; done += FrameSamples) {
            std::vector<float> samples(size_t(FrameSamples) * 2, 0.0f);
            render_samples(device->al_device(), samples.data(), ALCsizei(FrameSamples));
        }
    }
    settle();

    // The game's frames again: the tune goes on from a place past where it was when the stall began.
    for (u32 i = 0; i < 4; ++i)
        frame(player);
    const std::vector<f32> out = render(4 * FrameSamples);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](f32 s) { return s != 0.0f; })) << "the tune is silent";
    EXPECT_GT(position_of(out, pcm), i64(10 * FrameSamples)) << "the tune where it stood";
    EXPECT_TRUE(streams[0]->is_playing());
}

TEST_F(MusicSoundTest, AFileThatIsNotOggIsTriedEveryFrameAndReportedOnce) {
    RecordingStreams streams({"bgm"}, true);
    MusicPlayer player(&streams);
    load(player, "kt_MusicPlayerConfig { track { semantics = \"bgm\" file = \"not_ogg.wav\" } }\n");
    ASSERT_EQ(player.track_count(), 1u);
    streams.log.take();
    player.play_immediately("bgm");
    settle();
    u32 attaches = 0;
    bool silent = true;
    for (u32 i = 0; i < 10; ++i) {
        const std::vector<f32> out = render(FrameSamples);
        silent = silent && std::all_of(out.begin(), out.end(), [](f32 s) { return s == 0.0f; });
        player.update(f32(FrameMs));
        settle();
    }
    for (const std::string& line : streams.log.take())
        attaches += line == "bgm attach";
    EXPECT_EQ(attaches, 11u) << "the switch, then the restart rule every frame";
    EXPECT_FALSE(streams[0]->is_playing());
    EXPECT_TRUE(silent);
    EXPECT_EQ(errors("OGGStream"), std::vector<std::string>{"failed to initialize Vorbis info\n"});
    EXPECT_EQ(errors("MusicStreamOGG"), std::vector<std::string>{"failed to initialize OGG stream \"not_ogg.wav\"\n"});
}

TEST_F(MusicSoundTest, TheWorldMapPlaysItsLoopFromTheProgramsData) {
    // The world map's steps in the program's folder: its music file's node, then remove_tracks, load and "bgm".
    std::filesystem::current_path(TARVOS_PROGRAM_DATA_DIR);
    const std::string raw = std::string(TARVOS_AUDIO_TEMP) + "/worldmap-" + std::to_string(getpid()) + ".raw";
    const std::string command = "oggdec -Q -R -o '" + raw + "' music/worldmap.ogg";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::read_file(raw);
    std::remove(raw.c_str());
    std::vector<i16> pcm(bytes.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = i16(u16(u8(bytes[2 * i]) | u8(bytes[2 * i + 1]) << 8));
    EXPECT_GE(pcm.size() / 2, 8u * 44100u) << "a loop of 8 to 12 s";
    EXPECT_LE(pcm.size() / 2, 12u * 44100u);

    DataTree config;
    ASSERT_TRUE(DataUtility::parse_file(ktw1::kt_MusicPlayerConfig::MapFileName, &config));
    MusicPlayer player;
    player.remove_tracks();
    player.load(config.get_node(ktw1::kt_MusicPlayerConfig::MapNodePath));
    player.play_immediately("bgm");
    ASSERT_EQ(player.track_count(), 1u);
    settle();
    player.update(16.0f);
    settle();
    // A second of the loop from its beginning (the update has left the playing track alone).
    const std::vector<f32> out = render(44100);
    EXPECT_TRUE(matches(out, pcm, 0));
}

} // namespace
