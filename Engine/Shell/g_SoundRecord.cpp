#include "Engine/Shell/g_SoundRecord.h"

#include "Core/base/Log.h"
#include "Core/mt/mt_Thread.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Engine/Shell/g_Shell.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* Channel = "SoundRecord";
constexpr const char* RecordVariable = "TARVOS_SOUND_RECORD";
constexpr u32 Channels = 2;
constexpr u32 SampleBytes = 4;
constexpr u32 HeaderBytes = 44;
// The samples rendered in one call at most; a longer step is rendered in pieces.
constexpr u32 ChunkSamples = 4096;
constexpr u32 MarksSuffixSize = 8; // ".frames"
// The longest a step waits for the music worker's round (a guard against a stuck worker only).
constexpr u32 WorkerWaitMs = 2000;

void put_u16(unsigned char* at, u32 value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void put_u32(unsigned char* at, u32 value) {
    put_u16(at, value & 0xFFFF);
    put_u16(at + 2, value >> 16);
}

// The canonical 44-byte header of a float stereo WAVE file holding data_bytes of samples.
void wave_header(unsigned char* out, u32 rate, u32 data_bytes) {
    std::memcpy(out, "RIFF", 4);
    put_u32(out + 4, 36 + data_bytes);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put_u32(out + 16, 16);
    put_u16(out + 20, 3); // IEEE float
    put_u16(out + 22, Channels);
    put_u32(out + 24, rate);
    put_u32(out + 28, rate * Channels * SampleBytes);
    put_u16(out + 32, Channels * SampleBytes);
    put_u16(out + 34, SampleBytes * 8);
    std::memcpy(out + 36, "data", 4);
    put_u32(out + 40, data_bytes);
}

} // namespace

namespace shell {

SoundRecorder::~SoundRecorder() {
    close();
}

bool SoundRecorder::open_from_environment(u32 step_ms) {
    const char* path = std::getenv(RecordVariable);
    if (!path || !*path)
        return false;
    if (!step_ms) {
        Log::error(Channel, "%s needs a fixed frame step, the sound plays on the real output\n", RecordVariable);
        return false;
    }
    return open(path);
}

bool SoundRecorder::open(const char* path) {
    close();
    const size_t length = std::strlen(path);
    char marks[1024] = {};
    if (length + MarksSuffixSize > sizeof(marks)) {
        Log::error(Channel, "the recording's path is longer than %u characters\n",
                   u32(sizeof(marks) - MarksSuffixSize));
        return false;
    }
    std::memcpy(marks, path, length);
    std::memcpy(marks + length, ".frames", MarksSuffixSize);
    _wave = std::fopen(path, "wb");
    _marks = _wave ? std::fopen(marks, "w") : nullptr;
    unsigned char header[HeaderBytes] = {};
    wave_header(header, 44100, 0);
    if (!_wave || !_marks || std::fwrite(header, 1, HeaderBytes, _wave) != HeaderBytes) {
        Log::error(Channel, "cannot write the recording \"%s\" and its frames\n", path);
        if (_wave)
            std::fclose(_wave);
        if (_marks)
            std::fclose(_marks);
        _wave = _marks = nullptr;
        return false;
    }
    _rate = 0;
    _carry = 0.0;
    _samples = 0;
    _failed = false;
    select_audio_output(audio_output(outputLoopback));
    Log::note(Channel, "the mixed sound is recorded to \"%s\" at the loop's steps\n", path);
    return true;
}

void SoundRecorder::render(f64 ms, u32 frame) {
    if (!_wave || _failed)
        return;
    std::fprintf(_marks, "%llu %u\n", static_cast<unsigned long long>(_samples), frame);
    AudioDeviceAL* device = AudioDeviceAL::current();
    if (!device || !device->al_device())
        return;
    ALCdevice* al = device->al_device();
    static const auto render_samples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!render_samples || !alcIsExtensionPresent(al, "ALC_SOFT_loopback")) {
        Log::error(Channel, "the device renders no samples on request, nothing more is recorded\n");
        _failed = true;
        return;
    }
    ALCint rate = 0;
    alcGetIntegerv(al, ALC_FREQUENCY, 1, &rate);
    if (rate <= 0 || (_rate && u32(rate) != _rate)) {
        Log::error(Channel, "the device's rate %d is not the recording's %u, nothing more is recorded\n", rate, _rate);
        _failed = true;
        return;
    }
    _rate = u32(rate);
    catch_up_music();
    _carry += ms * f64(_rate) * 0.001;
    u64 count = u64(_carry);
    _carry -= f64(count);
    f32 buffer[ChunkSamples * Channels];
    while (count > 0) {
        const u32 n = count < ChunkSamples ? u32(count) : ChunkSamples;
        {
            AlLockScope scope;
            render_samples(al, buffer, ALCsizei(n));
        }
        if (std::fwrite(buffer, SampleBytes * Channels, n, _wave) != n) {
            Log::error(Channel, "the recording cannot be written on, nothing more is recorded\n");
            _failed = true;
            return;
        }
        _samples += n;
        count -= n;
    }
}

void SoundRecorder::catch_up_music() {
    if (!MusicStreamOGG::is_worker_running())
        return;
    // Two more rounds: one whole round begins after the call, so every command posted before it is carried out.
    // Each of the two ends a round's command phase, so that neither round pauses for more commands.
    const u64 start = MusicStreamOGG::worker_rounds();
    MusicStreamOGG::end_command_phase();
    MusicStreamOGG::end_command_phase();
    for (u32 waited = 0; MusicStreamOGG::worker_rounds() < start + 2; ++waited) {
        if (waited >= WorkerWaitMs) {
            if (!_worker_late)
                Log::error(Channel, "the music worker has not finished a round in %u ms; the step is rendered as it "
                                    "stands\n", WorkerWaitMs);
            _worker_late = true;
            return;
        }
        Thread::sleep(1);
    }
}

void SoundRecorder::close() {
    if (!_wave)
        return;
    const u64 bytes = _samples * Channels * SampleBytes;
    unsigned char header[HeaderBytes] = {};
    wave_header(header, _rate ? _rate : 44100, bytes < 0xFFFFFFD0u ? u32(bytes) : 0xFFFFFFD0u);
    if (std::fseek(_wave, 0, SEEK_SET) != 0 || std::fwrite(header, 1, HeaderBytes, _wave) != HeaderBytes)
        Log::error(Channel, "the recording's header cannot be written\n");
    std::fclose(_wave);
    std::fclose(_marks);
    _wave = _marks = nullptr;
    Log::note(Channel, "%llu samples recorded\n", static_cast<unsigned long long>(_samples));
}

f64 RecordingClock::tick_ms() {
    const f64 ms = _clock.tick_ms();
    _recorder.render(ms, _state.frame_counter);
    return ms;
}

} // namespace shell
