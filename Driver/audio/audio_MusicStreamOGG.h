// MusicStreamOGG: one Ogg Vorbis file played as endless background music. The file is decoded in 64 KiB
// blocks into two buffers that the stream's own source plays in turn; a finished buffer is refilled and
// queued again, and at the end of the file the decoder goes on from its first sample inside the same block,
// so the music loops without a gap.
//
// All decoding and every source and buffer call of every stream happen on one music worker, a task of the
// default thread pool, started and stopped by the audio system (resume, suspend). The game only posts
// commands into a 32-entry ring and reads two flags. Each entry names its stream by address and serial
// number, so that commands for a stream deleted meanwhile are skipped even when a new stream has taken
// its address. A post into a full ring waits at most 100 ms, and only while the worker runs; otherwise
// the command is dropped with an error. Messages go to the channel "MusicStreamOGG".
//
// States: 0 idle, 1 ready (the next worker pass primes both buffers and starts the source), 2 playing,
// 3 paused (the source is paused, its buffers stay queued, so play goes on from the paused sample),
// 4 resume pending.
//
// A playing stream whose source has played its queue dry (the worker held up longer than the two buffers
// last) is refilled with the blocks that follow and started again, so the music goes on where it stood
// after a gap; until then the worker decodes nothing for it.
//
// A file that does not open as Ogg Vorbis is reported once ("failed to initialize OGG stream\n" after the
// decoder's own error); attaching files that fail again stays quiet until the stream has played, so a
// caller that retries every frame does not fill the log.
#pragma once

#include "Core/str/FixedString.h"

#include "Core/base/Types.h"
#include "Driver/audio/audio_OggStream.h"
#include "Driver/audio/audio_Volume.h"

#include <atomic>

class AudioBufferAL;
class AudioSourceAL;
class InStream;

class MusicStreamOGG : public GainObject {
public:
    // Each buffer's size: 16,384 stereo frames of 16-bit samples.
    static constexpr u32 BlockSize = 65536;
    static constexpr u32 RingSize = 32;
    // How long a post into a full ring waits for the running worker.
    static constexpr u32 FullRingWaitMs = 100;

    enum State : u32 { stateIdle = 0, stateReady = 1, statePlaying = 2, statePaused = 3, stateResumePending = 4 };
    enum Command : u32 {
        commandAttach = 1,
        commandDetach = 2,
        commandPlay = 3,
        commandStop = 4,
        commandPause = 5,
        commandRestart = 6,
        commandDestroy = 7,
        commandVolume = 8,
    };

    // Registers the stream; the worker takes it up at its next hand-over.
    MusicStreamOGG();
    // Leaves the worker's lists and closes the decoder. Neither stops the source nor deletes the buffers:
    // the destroy command does that on the worker before it deletes the stream.
    ~MusicStreamOGG() override;

    bool is_playing() override { return _state.load() == statePlaying; }
    bool is_attached() override { return _attached.load(); }
    // Each posts its command; false when the command was dropped.
    bool play() override;
    bool stop() override;
    bool pause() override;
    bool attach(InStream* stream) override;
    void set_source_name(const char* name) override { _source_name.assign(name ? name : ""); }
    bool detach() override;
    bool restart() override;
    void apply_gain(f32 gain) override;
    // The registry's volume changes reach the stream as commands posted after its lock is left.
    bool defer_gain(DeferredGain& out) override;
    // The destroy command: the worker stops and deletes the stream, then closes the file stream (may be
    // null) through the first file system. The caller must not touch the stream afterwards.
    bool post_destroy(InStream* file);

    u32 state() const { return _state.load(); }
    u32 serial() const { return _serial; }
    // Blocks the worker has decoded for this stream since it was made.
    u64 blocks_decoded() const { return _blocks_decoded.load(); }

    // Starts the worker (nothing when it runs); true.
    static bool resume();
    // Stops the worker and waits until it has left its loop; every voice is released, the streams and
    // their attachments stay. True.
    static bool suspend();
    static bool is_worker_running();
    // Rounds the worker has finished since the process started (for waiting on it).
    static u64 worker_rounds();
    // Ends the command phase of the worker's round once the commands posted before it are carried out, so that
    // the round goes on without its pause for more commands (for waiting on rounds). False when the ring is full.
    static bool end_command_phase();

private:
    friend struct MusicWorker;

    void carry_out(u32 code, uintptr_t value);
    void on_attach(InStream* stream);
    void on_detach();
    void on_play();
    void on_pause();
    void on_restart();
    void on_volume(f32 gain);
    // Closes the decoder and forgets the input.
    void forget_input();
    // Opens the decoder on the stream from its start.
    void open_input(InStream* stream);
    // Creates the source when there is none and prepares it; then ready, or resume pending when paused.
    void start_voice();
    bool prepare_voice();
    void release_voice();
    // The worker pass over one stream with a source.
    void service();
    void prime();
    // Fills the next block, going on from the file's start when it ends inside the block.
    bool decode_into(AudioBufferAL* buffer);
    // A playing stream whose source has run dry: both buffers take the blocks that follow the last one
    // played, and the source starts again with them.
    void refill_dry();
    void delete_buffers();
    bool post(u32 code, uintptr_t value);

    OggStream _ogg;
    InStream* _input = nullptr;
    u32 _next_buffer = 0;
    AudioSourceAL* _source = nullptr;
    AudioBufferAL* _buffer1 = nullptr;
    AudioBufferAL* _buffer2 = nullptr;
    f32 _volume = 0.5f;
    std::atomic<u32> _state{stateIdle};
    std::atomic<bool> _attached{false};
    std::atomic<u64> _blocks_decoded{0};
    // The buffers refilled after the source ran dry wait for a play that failed (the worker's own).
    bool _dry_replay = false;
    u32 _serial = 0;
    // A refused file was reported and the stream has not played since (the worker's own).
    bool _open_failure_reported = false;
    FixedString<256> _source_name;
};
