// AudioBuffer: the resource class "AudioBuffer", one piece of 16-bit PCM sound held by the output device,
// found by name through the audio system. Every buffer owns a handle in the global handle table (type 1),
// through which the sound layer refers to it. The OpenAL implementation is AudioBufferAL.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Handle.h"
#include "Core/rc/rc_Resource.h"

class AudioBuffer : public Resource {
public:
    // The handle type of audio buffers.
    static constexpr u32 HandleType = 1;

    explicit AudioBuffer(const char* name) : Resource(name) {}

    // The buffer's handle; valid for the life of the object.
    u32 handle() const { return _handle.value(); }

    virtual u32 channel_count() const = 0;
    virtual u32 bits() const = 0;
    virtual u32 data_size() const = 0;
    virtual u32 sample_rate() const = 0;
    // Fills the buffer with exactly data_size bytes of PCM.
    virtual bool upload(const void* pcm, u32 size) = 0;
    // Fixes the format and size and makes the device's buffer, empty.
    virtual bool create(u32 sample_rate, u32 bits, u32 channels, u32 size) = 0;
    virtual bool is_valid() const = 0;

protected:
    Handle _handle;
};
