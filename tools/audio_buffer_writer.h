// The payload of a compiled "AudioBuffer" resource (version 2) from a 16-bit PCM WAV file, little-endian:
//   u32 type 1 (PCM), u32 sample rate, u32 byte rate, u16 bits (16), u16 channels (1 or 2), u32 PCM size,
//   16 zero bytes, then the PCM as the file holds it.
// PCM under 12,288 bytes is padded with silence to that size, the least the engine loads.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 AudioBufferVersion = 2;
constexpr u32 AudioBufferMinPcm = 12288;
constexpr u32 AudioBufferMaxPcm = 4194304;

// False with the reason in error for a file that is not a RIFF WAVE file with a PCM format chunk and a
// data chunk inside it, or whose sound is not 16-bit, mono or stereo, at a rate above 0, in whole frames
// and under 4 MiB.
bool audio_buffer_payload(const std::vector<u8>& wav, std::vector<u8>& payload, std::string& error);

// Registers the "AudioBuffer" writer with the package builder.
void register_audio_buffer_writer();

} // namespace tp25
