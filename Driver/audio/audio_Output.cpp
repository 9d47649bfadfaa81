#include "Driver/audio/audio_Output.h"

#include <AL/alext.h>

#include <cstring>

namespace {

// OpenAL Soft's devices.
class DefaultOutput : public AudioOutput {
public:
    ALCdevice* open(const char* name) override { return is_hardware_name(name) ? nullptr : alcOpenDevice(nullptr); }
};

// The loopback device, rendering stereo float samples when asked (alcRenderSamplesSOFT).
class LoopbackOutput : public AudioOutput {
public:
    ALCdevice* open(const char* name) override {
        if (is_hardware_name(name))
            return nullptr;
        auto open_loopback =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        return open_loopback ? open_loopback(nullptr) : nullptr;
    }
    u32 format_attributes(ALCint* out) const override {
        out[0] = ALC_FORMAT_CHANNELS_SOFT;
        out[1] = ALC_STEREO_SOFT;
        out[2] = ALC_FORMAT_TYPE_SOFT;
        out[3] = ALC_FLOAT_SOFT;
        return 4;
    }
};

DefaultOutput s_default;
LoopbackOutput s_loopback;

AudioOutput* const Outputs[] = {&s_default, &s_loopback};
static_assert(sizeof(Outputs) / sizeof(Outputs[0]) == outputCount, "one output per kind");

AudioOutput* s_selected = nullptr;

} // namespace

bool AudioOutput::is_hardware_name(const char* name) {
    return name && (std::strcmp(name, "Generic Hardware") == 0 || std::strcmp(name, "DirectSound3D") == 0);
}

AudioOutput* audio_output(u32 kind) {
    return kind < outputCount ? Outputs[kind] : nullptr;
}

void select_audio_output(AudioOutput* output) {
    s_selected = output;
}

AudioOutput* selected_audio_output() {
    return s_selected ? s_selected : &s_default;
}
