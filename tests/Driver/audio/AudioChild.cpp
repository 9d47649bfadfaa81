// A program for the audio tests that need OpenAL configured from the environment, which OpenAL reads once
// per process: "voices" counts the sources OpenAL gives on a loopback device, then initialises the device
// there and prints its voices; "module" initialises the audio system on OpenAL's default device and prints
// the log, one "<op>|<channel>|<text>" entry per call.
#include "Core/base/Log.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"

#include <AL/al.h>

#include <cstdio>
#include <cstring>

namespace {

class PrintingLogOutput : public LogOutput {
public:
    static u32 type_id_of() { return 0x41554430; }
    bool open() override { return true; }
    bool close() override { return true; }
    void set_frame(u32) override {}
    void flush() override { std::fflush(stdout); }
    void write_raw(const char* text) override { std::fputs(text, stdout); }
    void note(const char* channel, const char* text) override { print("note", channel, text); }
    void warning(const char* channel, const char* text) override { print("warning", channel, text); }
    void error(const char* channel, const char* text) override { print("error", channel, text); }
    void fatal(const char* channel, const char* text) override { print("fatal", channel, text); }

private:
    static void print(const char* op, const char* channel, const char* text) {
        std::printf("%s|%s|%s", op, channel ? channel : "", text);
    }
};

u32 reference_sources() {
    AudioOutput* output = audio_output(outputLoopback);
    ALCdevice* device = output->open(nullptr);
    ALCint attributes[2 + AudioOutput::MaxFormatAttributes + 1] = {ALC_FREQUENCY, 44100};
    output->format_attributes(attributes + 2);
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context) {
        if (device)
            alcCloseDevice(device);
        return 0;
    }
    alcMakeContextCurrent(context);
    ALuint ids[512];
    u32 made = 0;
    while (made < 512) {
        alGenSources(1, &ids[made]);
        if (alGetError() != AL_NO_ERROR)
            break;
        ++made;
    }
    alDeleteSources(ALsizei(made), ids);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    return made;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    LogOutput::register_kind(PrintingLogOutput::type_id_of(),
                             [] { return static_cast<LogOutput*>(new PrintingLogOutput); });
    LogOutput::create(PrintingLogOutput::type_id_of());
    Log::enable_output(PrintingLogOutput::type_id_of(), true);
    Log::open_session();
    int result = 1;
    if (std::strcmp(argv[1], "voices") == 0) {
        std::printf("reference sources %u\n", reference_sources());
        select_audio_output(audio_output(outputLoopback));
        AudioDeviceAL device;
        const bool initialized = device.initialize(nullptr);
        std::printf("voices %u/%u\n", device.max_mono_voices(), device.max_stereo_voices());
        device.uninitialize();
        result = initialized ? 0 : 1;
    } else if (std::strcmp(argv[1], "module") == 0) {
        const bool initialized = AudioSystem::Instance()->initialize(nullptr);
        std::printf("initialized %d\n", initialized ? 1 : 0);
        AudioSystem::Instance()->uninitialize();
        result = initialized ? 0 : 1;
    }
    Log::close_session();
    return result;
}
