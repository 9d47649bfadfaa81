// The main loop's sound recording, a test-only switch beside the fixed step (g_LoopScript.h), read from the
// environment at the loop's start, so that a replayed run's sound is heard in the game's own time.
//
// TARVOS_SOUND_RECORD=<file>: with TARVOS_FRAME_STEP set, the audio device opens OpenAL Soft's loopback output, and
// every reading of the loop's clock renders the step's samples (the step's milliseconds at the device's rate, the
// fractions carried over) and appends them to <file>, a RIFF WAVE file of 32-bit float stereo samples whose header
// is completed when the recording closes. Beside it, <file>.frames gets a line "<first sample> <frame>" for every
// reading: the sample the reading's samples start at and the loop's frame counter then (the step that runs after
// the reading). Readings while no valid OpenAL device exists render nothing and are marked all the same. Without a
// fixed step the switch is logged and ignored: the real clock's sound plays on the real output. The steps run faster
// or slower than the real clock, while the music worker keeps the real clock: so that what a step asked of the music
// (a start, a stop, a gain) is in the samples that follow it, as it is when the worker keeps up with the real
// output, each reading first waits until the worker has finished a whole round.
//
// Messages go to the channel "SoundRecord". Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Engine/Shell/g_LoopScript.h"

#include <cstdio>

struct ShellState;

namespace shell {

class SoundRecorder {
public:
    SoundRecorder() = default;
    ~SoundRecorder();
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    // Reads TARVOS_SOUND_RECORD; when it names a file and step_ms is not 0, selects the loopback output for the
    // audio device that starts next and opens the file and its marks (an error is logged and false returned when
    // either cannot be written). False also when the variable is unset.
    bool open_from_environment(u32 step_ms);
    bool open(const char* path);
    // Renders ms milliseconds of the mix and marks them with frame.
    void render(f64 ms, u32 frame);
    // Completes the header and closes both files; the recorder records nothing afterwards.
    void close();
    bool is_open() const { return _wave != nullptr; }
    // The samples (per channel) written so far.
    u64 samples() const { return _samples; }

private:
    // Waits until the music worker, when it runs, has finished a whole round after the call.
    void catch_up_music();

    std::FILE* _wave = nullptr;
    std::FILE* _marks = nullptr;
    u32 _rate = 0;
    f64 _carry = 0.0;
    u64 _samples = 0;
    bool _failed = false;
    bool _worker_late = false;
};

// The fixed step's clock that renders each reading's sound into the recorder first.
class RecordingClock : public LoopClock {
public:
    RecordingClock(u32 step_ms, SoundRecorder& recorder, const ShellState& state)
        : _clock(step_ms), _recorder(recorder), _state(state) {}
    f64 tick_ms() override;

private:
    FixedStepClock _clock;
    SoundRecorder& _recorder;
    const ShellState& _state;
};

} // namespace shell
