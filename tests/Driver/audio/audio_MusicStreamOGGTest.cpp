#include "AudioTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/mt/mt_ThreadPool.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_System.h"
#include "Driver/audio/audio_Volume.h"
#include "OggFiles.h"

#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <thread>

#include <sys/resource.h>

using audio_test::LoopbackTest;
using audio_test::ogg_file;
using audio_test::ogg_folder_file;
using audio_test::reference_pcm;

namespace {

constexpr u32 BlockFrames = MusicStreamOGG::BlockSize / 4;
// Rendered in pieces smaller than a buffer, the worker refilling between them.
constexpr u32 Piece = 4096;

// The times the calling thread has blocked and given up its core.
u64 voluntary_switches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return u64(usage.ru_nvcsw);
}

class MusicStreamOGG_ : public LoopbackTest {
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
        ASSERT_TRUE(MusicStreamOGG::is_worker_running());
    }
    void TearDown() override {
        MusicStreamOGG::resume();
        for (MusicStreamOGG* stream : streams)
            device->destroy_music_stream(stream, nullptr);
        settle();
        EXPECT_EQ(GainObject::registered_count(), 0u);
        AudioSystem::Instance()->uninitialize();
        EXPECT_FALSE(MusicStreamOGG::is_worker_running());
        Audio::set_music_volume(1.0f);
    }

    // A new stream with the file attached (not yet carried out).
    MusicStreamOGG* stream_of(const std::string& file) {
        streams.push_back(device->create_music_stream());
        streams.back()->attach(input(file));
        return streams.back();
    }
    InStream* input(const std::string& file) {
        files.push_back(file.find('.') == std::string::npos ? ogg_file(file) : ogg_folder_file(file));
        inputs.push_back(std::make_unique<InMemStream>(files.back().data(), u32(files.back().size())));
        return inputs.back().get();
    }

    static void expect_state(MusicStreamOGG* stream, u32 state) {
        EXPECT_TRUE(wait_for([&] { return stream->state() == state; })) << "state " << stream->state();
    }
    // Left and right samples rendered, scaled to 16 bits, the worker refilling after every piece.
    std::vector<f32> render(u32 frames) {
        std::vector<f32> out;
        for (u32 done = 0; done < frames; done += Piece) {
            std::vector<float> samples(size_t(Piece) * 2, -9.0f);
            render_samples(device->al_device(), samples.data(), ALCsizei(Piece));
            for (float s : samples)
                out.push_back(s * 32768.0f);
            settle();
        }
        out.resize(size_t(frames) * 2);
        return out;
    }
    // The first sample of out that differs from expected by more than tolerance, or -1.
    static i64 mismatch(const std::vector<f32>& out, const std::vector<i16>& expected, f32 scale = 1.0f) {
        for (size_t i = 0; i < out.size() && i < expected.size(); ++i)
            if (std::fabs(out[i] - f32(expected[i]) * scale) > 1.0f)
                return i64(i);
        return out.size() == expected.size() ? -1 : i64(std::min(out.size(), expected.size()));
    }
    static std::vector<i16> frames_of(const std::vector<i16>& pcm, u32 first, u32 count) {
        return std::vector<i16>(pcm.begin() + ptrdiff_t(first) * 2, pcm.begin() + ptrdiff_t(first + count) * 2);
    }
    // Plays the stream at its own gain 1 and waits until both buffers are queued.
    static void play(MusicStreamOGG* stream) {
        stream->set_gain(1.0f);
        stream->play();
        expect_state(stream, MusicStreamOGG::statePlaying);
    }

    AudioDeviceAL* device = nullptr;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    std::vector<MusicStreamOGG*> streams;
    std::vector<std::vector<u8>> files;
    std::vector<std::unique_ptr<InMemStream>> inputs;
};

} // namespace

// The file over and over, oggdec's decoding of it end to end, for frames frames.
static std::vector<i16> looped(const std::vector<i16>& pcm, u32 frames) {
    std::vector<i16> out;
    while (out.size() < size_t(frames) * 2)
        out.insert(out.end(), pcm.begin(), pcm.end());
    out.resize(size_t(frames) * 2);
    return out;
}

TEST_F(MusicStreamOGG_, AFileThatEndsInsideABufferGoesOnFromItsStartWithoutAGap) {
    // 2.7 blocks: the third buffer holds the last 0.7 block and the file's first 0.3 block, and so on.
    MusicStreamOGG* stream = stream_of("blocks_2_7");
    play(stream);
    const std::vector<i16> pcm = reference_pcm("blocks_2_7");
    EXPECT_EQ(mismatch(render(6 * BlockFrames), looped(pcm, 6 * BlockFrames)), -1);
    EXPECT_TRUE(stream->is_playing());
}

TEST_F(MusicStreamOGG_, FilesShorterThanTwoBlocksPlayAndLoopWithoutAGap) {
    for (const char* file : {"block_and_half", "two_blocks"}) {
        SCOPED_TRACE(file);
        MusicStreamOGG* stream = stream_of(file);
        play(stream);
        const std::vector<i16> pcm = reference_pcm(file);
        EXPECT_EQ(mismatch(render(4 * BlockFrames), looped(pcm, 4 * BlockFrames)), -1);
        stream->stop();
        expect_state(stream, MusicStreamOGG::stateIdle);
    }
}

TEST_F(MusicStreamOGG_, PlayAfterPauseGoesOnFromThePausedSampleWithoutPrimingAgain) {
    MusicStreamOGG* stream = stream_of("stereo");
    play(stream);
    const std::vector<i16> pcm = reference_pcm("stereo");
    // Past the first buffer, which now holds the third block: the second and third stay queued.
    EXPECT_EQ(mismatch(render(5 * Piece), frames_of(pcm, 0, 5 * Piece)), -1);
    stream->pause();
    expect_state(stream, MusicStreamOGG::statePaused);
    EXPECT_FALSE(stream->is_playing());
    const std::vector<f32> paused = render(Piece);
    EXPECT_TRUE(std::all_of(paused.begin(), paused.end(), [](f32 s) { return s == 0.0f; }));

    // Play on the paused source goes on inside the second block, where the pause left it.
    stream->play();
    expect_state(stream, MusicStreamOGG::statePlaying);
    EXPECT_EQ(mismatch(render(2 * BlockFrames), frames_of(pcm, 5 * Piece, 2 * BlockFrames)), -1);
    // Play while playing changes nothing.
    stream->play();
    settle();
    EXPECT_EQ(mismatch(render(Piece), frames_of(pcm, 5 * Piece + 2 * BlockFrames, Piece)), -1);
}

TEST_F(MusicStreamOGG_, AStallLongerThanTheQueueLeavesAGapAndTheMusicGoesOnWhereItStood) {
    MusicStreamOGG* stream = stream_of("stereo");
    play(stream);
    const std::vector<i16> pcm = looped(reference_pcm("stereo"), 12 * BlockFrames);
    EXPECT_EQ(mismatch(render(5 * Piece), frames_of(pcm, 0, 5 * Piece)), -1);

    // The worker's threads held up while the mixer goes on for 1.58 s: the worker waits for the OpenAL lock
    // at its next call (every buffer is refilled, so it has nothing under way), and the queue of two
    // blocks, 0.74 s, plays dry: the third block is the last one heard.
    constexpr u32 Stall = 17 * Piece;
    constexpr u32 Stood = 3 * BlockFrames;
    settle();
    std::vector<f32> held;
    {
        AlLockScope stall;
        for (u32 done = 0; done < Stall; done += Piece) {
            std::vector<float> samples(size_t(Piece) * 2, -9.0f);
            render_samples(device->al_device(), samples.data(), ALCsizei(Piece));
            for (float s : samples)
                held.push_back(s * 32768.0f);
        }
    }
    const std::vector<f32> queued(held.begin(), held.begin() + ptrdiff_t(Stood - 5 * Piece) * 2);
    EXPECT_EQ(mismatch(queued, frames_of(pcm, 5 * Piece, Stood - 5 * Piece)), -1);
    EXPECT_TRUE(std::all_of(held.begin() + ptrdiff_t(queued.size()), held.end(), [](f32 s) { return s == 0.0f; }));

    // The worker comes back: the stream starts again with the blocks after the last one played, and
    // decodes nothing more while no sample is mixed.
    settle();
    EXPECT_TRUE(stream->is_playing());
    const u64 decoded = stream->blocks_decoded();
    for (int i = 0; i < 10; ++i)
        settle();
    EXPECT_EQ(stream->blocks_decoded(), decoded) << "the worker decodes while nothing is played";
    EXPECT_EQ(mismatch(render(3 * BlockFrames), frames_of(pcm, Stood, 3 * BlockFrames)), -1);
    // One block decoded for each block played (the third one's end is the end of what was mixed).
    EXPECT_GE(stream->blocks_decoded(), decoded + 2);
    EXPECT_LE(stream->blocks_decoded(), decoded + 3);
    EXPECT_TRUE(stream->is_playing());
}

TEST_F(MusicStreamOGG_, StopThenPlayStartsFromTheBeginning) {
    MusicStreamOGG* stream = stream_of("stereo");
    play(stream);
    const std::vector<i16> pcm = reference_pcm("stereo");
    render(5 * Piece);
    stream->stop();
    expect_state(stream, MusicStreamOGG::stateIdle);
    EXPECT_TRUE(stream->is_attached());
    play(stream);
    EXPECT_EQ(mismatch(render(2 * Piece), frames_of(pcm, 0, 2 * Piece)), -1);

    // Restart reopens the file and plays it from its start as well.
    render(5 * Piece);
    stream->restart();
    settle();
    expect_state(stream, MusicStreamOGG::statePlaying);
    EXPECT_EQ(mismatch(render(2 * Piece), frames_of(pcm, 0, 2 * Piece)), -1);
}

TEST_F(MusicStreamOGG_, ASecondAttachReplacesTheFirstFile) {
    MusicStreamOGG* stream = stream_of("stereo");
    InStream* first = inputs.back().get();
    stream->attach(input("blocks_2_7"));
    play(stream);
    EXPECT_EQ(mismatch(render(2 * Piece), frames_of(reference_pcm("blocks_2_7"), 0, 2 * Piece)), -1);
    // The first input is still the caller's and readable.
    first->seek(0);
    EXPECT_EQ(first->read_uint32(), 0x5367674fu); // "OggS"

    // A file that is not Ogg leaves the stream detached with the stream's error after the decoder's.
    log.clear();
    stream->attach(input("not_ogg.wav"));
    EXPECT_TRUE(wait_for([&] { return !stream->is_attached(); }));
    settle();
    EXPECT_EQ(errors("OGGStream"), std::vector<std::string>{"failed to initialize Vorbis info\n"});
    EXPECT_EQ(errors("MusicStreamOGG"), std::vector<std::string>{"failed to initialize OGG stream\n"});
    EXPECT_EQ(stream->state(), u32(MusicStreamOGG::stateIdle));
    stream->play();
    settle();
    EXPECT_EQ(stream->state(), u32(MusicStreamOGG::stateIdle));

    // Attaching it again is tried again, quietly, until the stream has played; then a failure is reported anew.
    for (int i = 0; i < 3; ++i)
        stream->attach(inputs.back().get());
    settle();
    EXPECT_FALSE(stream->is_attached());
    EXPECT_EQ(errors("OGGStream").size() + errors("MusicStreamOGG").size(), 2u);
    stream->attach(input("stereo"));
    play(stream);
    stream->attach(input("not_ogg.wav"));
    settle();
    EXPECT_FALSE(stream->is_attached());
    EXPECT_EQ(errors("OGGStream").size(), 2u);
    EXPECT_EQ(errors("MusicStreamOGG"), std::vector<std::string>(2, "failed to initialize OGG stream\n"));
}

TEST_F(MusicStreamOGG_, CommandsAfterADestroyInTheSameRoundAreSkipped) {
    MusicStreamOGG* doomed = stream_of("stereo");
    play(doomed);
    streams.clear();
    MusicStreamOGG::suspend();
    device->destroy_music_stream(doomed, nullptr);
    doomed->play();
    doomed->set_gain(0.5f);
    MusicStreamOGG::resume();
    settle();
    EXPECT_EQ(GainObject::registered_count(), 0u);
    const std::vector<f32> out = render(Piece);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](f32 s) { return s == 0.0f; }));
}

TEST_F(MusicStreamOGG_, ANewStreamAtTheAddressOfADeletedOneKeepsItsOwnCommands) {
    // The same storage holds two streams one after the other; the first one's command is skipped, the
    // second one's are carried out.
    alignas(MusicStreamOGG) static unsigned char storage[sizeof(MusicStreamOGG)];
    MusicStreamOGG* first = new (storage) MusicStreamOGG();
    settle();
    MusicStreamOGG::suspend();
    first->attach(input("blocks_2_7"));
    first->~MusicStreamOGG();
    MusicStreamOGG* second = new (storage) MusicStreamOGG();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    streams.push_back(second);
    second->attach(input("stereo"));
    second->set_gain(1.0f);
    second->play();
    MusicStreamOGG::resume();
    expect_state(second, MusicStreamOGG::statePlaying);
    EXPECT_EQ(mismatch(render(Piece), frames_of(reference_pcm("stereo"), 0, Piece)), -1);
    // The worker deletes the stream as it deletes every other: take it back out of the storage first.
    streams.clear();
    MusicStreamOGG::suspend();
    EXPECT_FALSE(second->is_playing());
    second->~MusicStreamOGG();
}

TEST_F(MusicStreamOGG_, SuspendWhileStoppedAndASecondResumeDoNothing) {
    ThreadPool& pool = ThreadPool::default_pool();
    const u32 busy = pool.worker_count() - pool.idle_worker_count();
    EXPECT_TRUE(MusicStreamOGG::resume());
    settle();
    EXPECT_EQ(pool.worker_count() - pool.idle_worker_count(), busy);
    EXPECT_TRUE(MusicStreamOGG::suspend());
    EXPECT_FALSE(MusicStreamOGG::is_worker_running());
    // Nothing to wait for: the calling thread does not block. A few stray switches are allowed; a wait for
    // the worker in each call would give one at least.
    const u64 switches = voluntary_switches();
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(MusicStreamOGG::suspend());
    EXPECT_LT(voluntary_switches() - switches, 8u);
    EXPECT_FALSE(MusicStreamOGG::is_worker_running());
}

TEST_F(MusicStreamOGG_, SuspendReleasesTheVoiceAndKeepsTheAttachment) {
    MusicStreamOGG* stream = stream_of("stereo");
    play(stream);
    MusicStreamOGG::suspend();
    EXPECT_EQ(stream->state(), u32(MusicStreamOGG::stateIdle));
    EXPECT_TRUE(stream->is_attached());
    MusicStreamOGG::resume();
    play(stream);
    EXPECT_EQ(mismatch(render(Piece), frames_of(reference_pcm("stereo"), 0, Piece)), -1);
}

TEST_F(MusicStreamOGG_, TheMusicVolumeReachesAPlayingStream) {
    MusicStreamOGG* stream = stream_of("stereo");
    play(stream);
    const std::vector<i16> pcm = reference_pcm("stereo");
    Audio::set_music_volume(0.5f);
    settle();
    EXPECT_EQ(mismatch(render(Piece), frames_of(pcm, 0, Piece), 0.5f), -1);
    // The stream's own gain multiplies in, once the mixer's short ramp to the new gain has passed.
    stream->set_gain(0.5f);
    settle();
    render(Piece);
    EXPECT_EQ(mismatch(render(Piece), frames_of(pcm, 2 * Piece, Piece), 0.25f), -1);
}

TEST_F(MusicStreamOGG_, AFileOfAnotherRatePlaysAtItsOwnPitch) {
    MusicStreamOGG* stream = stream_of("tone48k");
    play(stream);
    const std::vector<f32> out = render(44100);
    // Rising zero crossings of the left channel over the second, after the first piece.
    u32 crossings = 0;
    for (size_t i = 2 * Piece; i + 2 < out.size(); i += 2)
        crossings += out[i] < 0.0f && out[i + 2] >= 0.0f;
    const f64 seconds = f64(44100 - Piece) / 44100.0;
    EXPECT_NEAR(crossings / seconds, 440.0, 3.0);
}

TEST_F(MusicStreamOGG_, PostsIntoAFullRingWhileTheWorkerIsStoppedAreDropped) {
    MusicStreamOGG* stream = stream_of("stereo");
    settle();
    MusicStreamOGG::suspend();
    log.clear();
    // The posts past the ring's size are dropped without blocking the calling thread: a wait on the free
    // entries in each would give 64 voluntary switches at least.
    constexpr u32 Dropped = 64;
    const u64 switches = voluntary_switches();
    u32 taken = 0;
    for (u32 i = 0; i < MusicStreamOGG::RingSize + Dropped; ++i)
        taken += stream->pause() ? 1 : 0;
    EXPECT_LT(voluntary_switches() - switches, 8u);
    EXPECT_EQ(taken, MusicStreamOGG::RingSize);
    EXPECT_EQ(errors("MusicStreamOGG"), std::vector<std::string>(Dropped, "command ring full, dropping command 5\n"));
    // The volume change posts too, and is dropped the same way.
    Audio::set_music_volume(0.8f);
    EXPECT_EQ(errors("MusicStreamOGG").size(), Dropped + 1);
    MusicStreamOGG::resume();
    settle();
    play(stream);
}
