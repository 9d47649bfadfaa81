// AudioBufferAL: an audio buffer in one OpenAL buffer object.
//
// The compiled record (version 2), after the 20-byte resource header, little-endian:
//   20 u32 type, in the stream's byte order; 1 (PCM)
//   24 u32 sample rate (Hz)
//   28 u32 not read (the writer stores the byte rate)
//   32 u16 bits per sample; 16
//   34 u16 channels; 1 or 2
//   36 u32 PCM size in bytes
//   40 16 bytes not read
//   56 the PCM: signed 16-bit samples, left/right interleaved for 2 channels
// The PCM is 12,288 bytes up to below 4 MiB. Messages go to the channel "AudioBufferAL". A pooled buffer
// lives on the main thread; a music stream's buffers on its worker.
#pragma once

#include "Driver/audio/audio_Buffer.h"

class AudioBufferAL : public AudioBuffer {
public:
    static constexpr u32 Version = 2;
    static constexpr u32 TypePCM = 1;
    static constexpr u32 MinDataSize = 12288;
    static constexpr u32 MaxDataSize = 4194304;

    // Takes the handle; no OpenAL call.
    explicit AudioBufferAL(const char* name);
    // Deletes the OpenAL buffer as unload does and gives the handle back.
    ~AudioBufferAL() override;

    u32 channel_count() const override { return _channels; }
    u32 bits() const override { return _bits; }
    u32 data_size() const override { return _data_size; }
    u32 sample_rate() const override { return _sample_rate; }
    bool upload(const void* pcm, u32 size) override;
    bool create(u32 sample_rate, u32 bits, u32 channels, u32 size) override;
    bool is_valid() const override;

    // Makes the OpenAL buffer once; a second call is refused.
    bool generate();
    u32 al_buffer() const { return _al_buffer; }

protected:
    bool do_load(InStream& stream) override;
    bool do_unload() override;
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }

private:
    u32 _al_buffer = 0;
    u32 _sample_rate = 0;
    u32 _bits = 0;
    u32 _channels = 0;
    u32 _data_size = 0;
    bool _generated = false;
};
