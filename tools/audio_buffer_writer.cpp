#include "tools/audio_buffer_writer.h"

#include "Core/io/io_Stream.h"
#include "tools/package_builder.h"

#include <cstring>

namespace tp25 {

namespace {

constexpr u16 FormatPCM = 1;
constexpr u32 TypePCM = 1;

struct WavFormat {
    u16 tag = 0, channels = 0, bits = 0;
    u32 rate = 0;
};

} // namespace

bool audio_buffer_payload(const std::vector<u8>& wav, std::vector<u8>& payload, std::string& error) {
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 || std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    // The chunks run to the end of the RIFF chunk or of the file, whichever comes first.
    const size_t end = std::min(wav.size(), size_t(streambytes::load_le32(wav.data() + 4)) + 8);
    WavFormat format;
    bool has_format = false;
    const u8* data = nullptr;
    u32 data_size = 0;
    for (size_t at = 12; at + 8 <= end;) {
        const u8* chunk = wav.data() + at;
        const u32 size = streambytes::load_le32(chunk + 4);
        if (size > end - at - 8) {
            error = "chunk \"" + std::string(reinterpret_cast<const char*>(chunk), 4) + "\" of " +
                    std::to_string(size) + " bytes runs past the end of the file";
            return false;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format.tag = streambytes::load_le16(chunk + 8);
            format.channels = streambytes::load_le16(chunk + 10);
            format.rate = streambytes::load_le32(chunk + 12);
            format.bits = streambytes::load_le16(chunk + 22);
            has_format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !data) {
            data = chunk + 8;
            data_size = size;
        }
        at += 8 + size + (size & 1);
    }
    if (!has_format || !data) {
        error = has_format ? "no data chunk" : "no format chunk";
        return false;
    }
    if (format.tag != FormatPCM) {
        error = "format " + std::to_string(format.tag) + " is not PCM";
        return false;
    }
    if (format.bits != 16) {
        error = "only 16-bit PCM is taken, not " + std::to_string(format.bits) + "-bit";
        return false;
    }
    if (format.channels != 1 && format.channels != 2) {
        error = std::to_string(format.channels) + " channels: only mono and stereo are taken";
        return false;
    }
    if (format.rate == 0) {
        error = "a sample rate of 0";
        return false;
    }
    const u32 frame = u32(format.channels) * 2;
    if (data_size % frame != 0) {
        error = "data of " + std::to_string(data_size) + " bytes is not whole frames of " + std::to_string(frame);
        return false;
    }
    if (data_size >= AudioBufferMaxPcm) {
        error = "data of " + std::to_string(data_size) + " bytes: " + std::to_string(AudioBufferMaxPcm) +
                " or more are not taken";
        return false;
    }
    const u32 size = data_size < AudioBufferMinPcm ? AudioBufferMinPcm : data_size;
    payload.clear();
    put32(payload, TypePCM);
    put32(payload, format.rate);
    put32(payload, format.rate * frame);
    put16(payload, format.bits);
    put16(payload, format.channels);
    put32(payload, size);
    payload.insert(payload.end(), 16, 0);
    payload.insert(payload.end(), data, data + data_size);
    payload.insert(payload.end(), size - data_size, 0);
    return true;
}

void register_audio_buffer_writer() {
    register_writer("AudioBuffer", AudioBufferVersion, audio_buffer_payload);
}

} // namespace tp25
