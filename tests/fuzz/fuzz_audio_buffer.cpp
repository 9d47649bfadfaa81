// Fuzz target of the audio buffer loader: every input is a whole compiled "AudioBuffer" record (header
// and payload), loaded into a buffer on OpenAL Soft's loopback device (no sound card). The PCM of a
// record is usually far shorter than the size it names, so each input is loaded a second time with its
// PCM padded with silence to that size (when it is under 1 MiB), which reaches the upload. Loads may
// fail; they must not crash, hang, leak or touch memory they do not own.
#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_BufferAL.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A loopback device with a current context, made once.
bool open_loopback() {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    ALCdevice* device = open ? open(nullptr) : nullptr;
    const ALCint attributes[] = {ALC_FREQUENCY,  44100, ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT, 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    return context && alcMakeContextCurrent(context);
}

constexpr u32 PcmSizeAt = 36;
constexpr u32 PcmAt = 56;
constexpr u32 PaddedLimit = 1u << 20;

void load(const std::vector<u8>& record) {
    InMemStream stream(record.data(), u32(record.size()));
    AudioBufferAL buffer("fuzz");
    if (buffer.load(stream) && (!buffer.is_valid() || buffer.data_size() < AudioBufferAL::MinDataSize))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = open_loopback();
    if (!ready)
        std::abort();
    std::vector<u8> record(data, data + size);
    load(record);
    if (size >= PcmAt) {
        u32 named = 0;
        std::memcpy(&named, data + PcmSizeAt, 4);
        if (named < PaddedLimit && size - PcmAt < named) {
            record.resize(PcmAt + named, 0);
            load(record);
        }
    }
    return 0;
}
