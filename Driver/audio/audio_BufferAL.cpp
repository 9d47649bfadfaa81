#include "Driver/audio/audio_BufferAL.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_Source.h"

#include <AL/al.h>

#include <cstring>

namespace {

constexpr const char* Channel = "AudioBufferAL";

// The 16 bytes of the format after the type, and the 16 unread bytes that follow them.
constexpr u32 FormatBlockSize = 16;

bool al_failed(const char* message) {
    return al_error_logged(Channel, message);
}

} // namespace

AudioBufferAL::AudioBufferAL(const char* name) : AudioBuffer(name) {
    Handle::create(_handle, this, HandleType);
}

AudioBufferAL::~AudioBufferAL() {
    do_unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

bool AudioBufferAL::is_valid() const {
    AlLockScope scope;
    return alIsBuffer(_al_buffer) != AL_FALSE;
}

bool AudioBufferAL::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream)) {
        Log::error(Channel, "record of \"%s\" is cut short before its header\n", name().text());
        return false;
    }
    if (!resource_version_matches(Channel, name().text(), Version, header.version))
        return false;
    const u32 type = stream.read_uint32_ordered();
    ASSERT(type == TypePCM);
    u8 format[FormatBlockSize];
    u8 unread[FormatBlockSize];
    if (stream.read(FormatBlockSize, format) < FormatBlockSize ||
        stream.read(FormatBlockSize, unread) < FormatBlockSize)
        return false;
    const u32 rate = streambytes::load_le32(format);
    const u32 bits = streambytes::load_le16(format + 8);
    const u32 channels = streambytes::load_le16(format + 10);
    const u32 size = streambytes::load_le32(format + 12);
    // The size comes from the file: it is checked against what the stream holds and the largest buffer
    // before anything is allocated for it.
    if (size >= MaxDataSize) {
        Log::error(Channel, "pcm wave data too large (%u > %u)\n", size, MaxDataSize);
        return false;
    }
    const u32 left = stream.remaining();
    if (size > left) {
        Log::error(Channel, "pcm data of %u bytes in \"%s\" runs past the %u bytes that remain\n", size, name().text(),
                   left);
        return false;
    }
    Allocator* allocator = MemoryManager::tmp_allocator();
    void* block = allocator->alloc(size > 0 ? size : 1);
    if (!block)
        return false;
    if (stream.read(size, block) < size) {
        allocator->free(block);
        return false;
    }
    do_unload();
    bool result = create(rate, bits, channels, size);
    if (result)
        result = upload(block, size);
    allocator->free(block);
    return result;
}

bool AudioBufferAL::create(u32 sample_rate, u32 bits, u32 channels, u32 size) {
    ASSERT(is_valid());
    _data_size = size;
    _sample_rate = sample_rate;
    _bits = bits;
    _channels = channels;
    if (bits != 16) {
        Log::error(Channel, "Incompatible bitrate. Must be 16.\n");
        return false;
    }
    if (sample_rate == 0) {
        Log::error(Channel, "zero samplerate.\n");
        return false;
    }
    if (channels != 1 && channels != 2) {
        Log::error(Channel, "Incompatible channel amount.\n");
        return false;
    }
    if (!generate()) {
        Log::error(Channel, "failed to create buffer (construct empty)\n");
        return false;
    }
    return true;
}

bool AudioBufferAL::generate() {
    if (_generated) {
        Log::error(Channel, "buffer already generated\n");
        return false;
    }
    {
        AlLockScope scope;
        al_clear_errors();
        ALuint id = 0;
        alGenBuffers(1, &id);
        if (al_failed("failed to create buffer:\n%s\n"))
            return false;
        if (id == 0) {
            Log::error(Channel, "failed to create buffer (buffer = 0):\n");
            return false;
        }
        _al_buffer = id;
    }
    _generated = true;
    set_device_memory(0);
    set_system_memory(data_size());
    return true;
}

bool AudioBufferAL::upload(const void* pcm, u32 size) {
    if (!pcm) {
        Log::error(Channel, "invalid pcm_data value\n");
        return false;
    }
    if (size != _data_size) {
        Log::error(Channel, "invalid data_sz value (not equal)\n");
        return false;
    }
    if (size == 0) {
        Log::error(Channel, "zero data-size\n");
        return false;
    }
    if (size >= MaxDataSize) {
        Log::error(Channel, "pcm wave data too large (%u > %u)\n", size, MaxDataSize);
        return false;
    }
    if (size < MinDataSize) {
        Log::error(Channel, "pcm wave data too small (%u < %u)\n", size, MinDataSize);
        return false;
    }
    AlLockScope scope;
    al_clear_errors();
    alBufferData(_al_buffer, _channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, ALsizei(size),
                 ALsizei(_sample_rate));
    return !al_failed("failed to fill pcm data:\n%s\n");
}

bool AudioBufferAL::do_unload() {
    if (!_generated)
        return true;
    // OpenAL refuses to delete a buffer that a source holds: the voices that hold it let go first.
    AudioSource::let_go_of_buffer_everywhere(_al_buffer);
    AlLockScope scope;
    if (alIsBuffer(_al_buffer)) {
        al_clear_errors();
        const ALuint id = _al_buffer;
        alDeleteBuffers(1, &id);
        if (al_failed("failed to delete buffer:\n%s\n"))
            return false;
    }
    _generated = false;
    _al_buffer = 0;
    return true;
}
