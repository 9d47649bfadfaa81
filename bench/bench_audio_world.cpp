// One frame of the 3D audio world against a raw OpenAL loop making the same source calls, in the same run,
// pinned to one core, on OpenAL Soft's loopback device (no sound card).
//
// The world holds 64 playing looping Sound3D spread around the listener, 8 looping positional Sounds and one
// music zone streaming an Ogg Vorbis tune (sox and oggenc write it once). The 64 Sound3D take the device's
// whole budget of voices (64), so the Sounds wait without one: their part of the pass is the list walk. BM_World runs
// AudioWorld3D::do_update for one 16.7 ms frame: the listener read back, every Sound3D's position, velocity
// and gain, every Sound's position and gain pair, and the zone's gain (the music worker decodes on its own
// thread), then the stops of the voices silenced by earlier stops, which the pool finishes once their
// silence has been mixed. BM_RawAL makes the same OpenAL source calls on the same voices directly and keeps
// its own silenced voices, finishing their stops each frame the same way. No sound stops in the measured
// frames: on both sides that part of the frame finds no stop to finish. BM_Mix renders one frame's samples
// (735 stereo frames at 44.1 kHz) of those voices through the loopback device: the mixing cost the control
// calls sit beside. The counter "frame_%" is one iteration's CPU time as a share of a 16.7 ms
// frame (the machines are shared: wall time includes waits for the core).
// Nothing allocates per frame.
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_SourceAL.h"
#include "Driver/audio/audio_System.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Sound3D/a_AmbientMusic3D.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "tools/audio_buffer_writer.h"

#include "BenchMain.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr u32 Sounds3D = 64;
constexpr u32 Sounds2D = 8;
constexpr u32 MixFrames = 735;
constexpr f64 FrameSeconds = 16.7e-3;
constexpr f32 FrameMs = 16.7f;

std::vector<Sound3D*> g_sounds3d;
std::vector<Sound*> g_sounds;
std::vector<ALuint> g_voices3d, g_voices2d;
AmbientMusic3D* g_music = nullptr;
LPALCRENDERSAMPLESSOFT g_render = nullptr;
std::vector<float> g_mix(size_t(MixFrames) * 2);
bool g_ready = false;

std::vector<u8> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool add_buffer(const char* name, const std::vector<u8>& wav) {
    std::vector<u8> payload;
    std::string error;
    if (!tp25::audio_buffer_payload(wav, payload, error)) {
        std::fprintf(stderr, "bench_audio_world: %s\n", error.c_str());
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
    return AudioSystem::buffer_pool()->create(name, "bench", stream);
}

ALuint al_id(AudioSource* source) {
    return source ? static_cast<AudioSourceAL*>(source)->al_id() : 0;
}

void prepare() {
    char folder[] = "/tmp/bench_audio_world_XXXXXX";
    if (!mkdtemp(folder))
        return;
    const std::string dir = folder;
    const std::string command = "sox -q -n -r 44100 -b 16 -c 1 '" + dir + "/mono.wav' synth 2 sine 440 vol 0.3 && " +
                                "sox -q -n -r 44100 -b 16 -c 2 '" + dir + "/stereo.wav' synth 2 sine 330 vol 0.3 && " +
                                "sox -q -n -r 44100 -b 16 -c 2 '" + dir +
                                "/tune.wav' synth 10 sine 200-800 sine 300 gain -n -6 && oggenc -Q -o '" + dir +
                                "/tune.ogg' '" + dir + "/tune.wav'";
    if (std::system(command.c_str()) != 0)
        return;

    select_audio_output(audio_output(outputLoopback));
    static DataTree tree;
    tree.create_root();
    const u32 id = u32(tree.add_node(0, "AudioSystem"));
    const u32 audio = u32(tree.add_node(id, "audio"));
    tree.add_attribute(audio, "mono_voices")->set_number(f32(Sounds3D));
    if (!AudioSystem::Instance()->initialize(tree.node(id)) || !AudioWorld3D::Instance()->initialize(nullptr))
        return;
    AudioDeviceAL* device = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device());
    g_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device->al_device(), "alcRenderSamplesSOFT"));
    if (!add_buffer("mono", read_file(dir + "/mono.wav")) || !add_buffer("stereo", read_file(dir + "/stereo.wav")))
        return;

    cam::Camera camera;
    AudioWorld3D::Instance()->update_listener(&camera, 0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < Sounds3D; ++i) {
        Sound3D* s = new Sound3D();
        const f32 a = 6.2831853f * f32(i) / f32(Sounds3D);
        s->set_world_matrix(
            Matrix4(1, 0, 0, 10.0f * std::cos(a), 0, 1, 0, 0, 0, 0, 1, 10.0f * std::sin(a), 0, 0, 0, 1));
        s->set_buffer("mono");
        s->set_max_distance(100.0f);
        s->set_looping(true);
        s->play();
        g_sounds3d.push_back(s);
    }
    for (u32 i = 0; i < Sounds2D; ++i) {
        Sound* s = new Sound();
        s->set_world_matrix(Matrix4(1, 0, 0, 2.0f * f32(i), 0, 1, 0, 0, 0, 0, 1, 5.0f, 0, 0, 0, 1));
        s->set_buffer("stereo");
        s->set_positional(true, Sound::falloffLinear);
        s->set_distances(1.0f, 100.0f);
        s->set_looping(true);
        s->play();
        g_sounds.push_back(s);
    }
    g_music = new AmbientMusic3D();
    InStream* input = FileSystem::Instance(0)->open_input((dir + "/tune.ogg").c_str());
    if (!input || !g_music->open(input))
        return;
    g_music->set_volume_type(AmbientMusic3D::volumeSphere);
    g_music->set_volume(Vector3(1000.0f, 0.0f, 0.0f), 0);
    // Two frames start every voice; the stream starts on the worker meanwhile.
    for (int i = 0; i < 2; ++i)
        AudioWorld3D::Instance()->update(FrameMs);
    u32 playing3d = 0, playing2d = 0;
    for (Sound3D* s : g_sounds3d) {
        playing3d += s->state() == Sound3D::statePlaying ? 1 : 0;
        g_voices3d.push_back(al_id(s->source()));
    }
    for (Sound* s : g_sounds) {
        playing2d += s->is_playing() ? 1 : 0;
        if (s->source())
            g_voices2d.push_back(al_id(s->source()));
    }
    // A frame's time between the updates: each update restarts a stream that is not playing yet.
    for (int i = 0; i < 300 && !g_music->stream()->is_playing(); ++i) {
        usleep(16700);
        AudioWorld3D::Instance()->update(FrameMs);
    }
    std::fprintf(stderr, "bench_audio_world: %u of %u Sound3D and %u of %u Sounds playing, music %s\n", playing3d,
                 Sounds3D, playing2d, Sounds2D, g_music->stream()->is_playing() ? "playing" : "silent");
    g_ready = playing3d == Sounds3D && g_music->stream()->is_playing() && g_render;
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The raw side's stops without a click, kept as the pool keeps its own: a voice it silences is stopped and
// its buffer taken off once the device has mixed 50 ms since the silence (device clock, nanoseconds).
struct RawStop {
    ALuint voice;
    ALCint64SOFT silenced_at;
};
constexpr ALCint64SOFT RawSilenceNs = 50000000;
RawStop g_raw_stops[Sounds3D + Sounds2D];
u32 g_raw_stopping = 0;

void raw_finish_stops(ALCdevice* device) {
    if (g_raw_stopping == 0)
        return;
    ALCint64SOFT now = 0;
    alcGetInteger64vSOFT(device, ALC_DEVICE_CLOCK_SOFT, 1, &now);
    for (u32 i = 0; i < g_raw_stopping;) {
        if (now - g_raw_stops[i].silenced_at < RawSilenceNs) {
            ++i;
            continue;
        }
        alSourceStop(g_raw_stops[i].voice);
        alSourcei(g_raw_stops[i].voice, AL_BUFFER, 0);
        g_raw_stops[i] = g_raw_stops[--g_raw_stopping];
    }
}

f64 thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return f64(t.tv_sec) + 1e-9 * f64(t.tv_nsec);
}

// "frame_%": one iteration's CPU time as a percentage of a 16.7 ms frame.
void frame_share(benchmark::State& state, f64 seconds) {
    state.counters["frame_%"] = 100.0 * seconds / (f64(state.iterations()) * FrameSeconds);
}

void BM_World(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the audio world could not be set up");
        return;
    }
    AudioWorld3D* world = AudioWorld3D::Instance();
    const f64 start = thread_seconds();
    for (auto _ : state)
        world->update(FrameMs);
    frame_share(state, thread_seconds() - start);
}
BENCHMARK(BM_World);

// The same source calls as the world's pass, on the same voices: the listener read back, per Sound3D its
// state, position, velocity and gain; per Sound its position on the listener, its state and its gain; then the
// stops of its silenced voices.
void BM_RawAL(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the audio world could not be set up");
        return;
    }
    ALCdevice* device = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device())->al_device();
    const f32 gain = 0.5f;
    const f64 start = thread_seconds();
    for (auto _ : state) {
        ALfloat lx, ly, lz, orientation[6];
        alGetListener3f(AL_POSITION, &lx, &ly, &lz);
        alGetListenerfv(AL_ORIENTATION, orientation);
        for (ALuint v : g_voices3d) {
            ALint s = AL_INITIAL;
            alGetSourcei(v, AL_SOURCE_STATE, &s);
            if (s != AL_PLAYING)
                continue;
            alSource3f(v, AL_POSITION, lx, ly, lz);
            alSource3f(v, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
            alSourcef(v, AL_GAIN, gain);
        }
        for (ALuint v : g_voices2d) {
            ALint s = AL_INITIAL;
            alSource3f(v, AL_POSITION, lx, ly, lz);
            alGetSourcei(v, AL_SOURCE_STATE, &s);
            if (s == AL_PLAYING)
                alSourcef(v, AL_GAIN, gain);
        }
        raw_finish_stops(device);
        benchmark::ClobberMemory();
    }
    frame_share(state, thread_seconds() - start);
}
BENCHMARK(BM_RawAL);

void BM_Mix(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the audio world could not be set up");
        return;
    }
    ALCdevice* device = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device())->al_device();
    const f64 start = thread_seconds();
    for (auto _ : state) {
        g_render(device, g_mix.data(), ALCsizei(MixFrames));
        benchmark::DoNotOptimize(g_mix.data());
    }
    frame_share(state, thread_seconds() - start);
}
BENCHMARK(BM_Mix);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
