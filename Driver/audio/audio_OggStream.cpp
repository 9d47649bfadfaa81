#include "Driver/audio/audio_OggStream.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr const char* Channel = "OGGStream";

InStream* stream_of(void* source) {
    return static_cast<InStream*>(source);
}

size_t read_callback(void* destination, size_t size, size_t count, void* source) {
    InStream* stream = stream_of(source);
    if (size == 0 || count == 0 || stream->eof())
        return 0;
    const u64 total = u64(stream->size());
    const u64 position = u64(stream->position());
    if (position >= total)
        return 0;
    u64 n = u64(size) * u64(count);
    if (position + n >= total)
        n = total - position;
    return stream->read(u32(n), destination);
}

// Seeking to the end or beyond is refused: vorbisfile then asks tell, which answers the size.
int seek_callback(void* source, ogg_int64_t offset, int whence) {
    InStream* stream = stream_of(source);
    const i64 size = i64(stream->size());
    i64 target = -1;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = i64(stream->position()) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target >= size)
        return -1;
    stream->seek(u32(target));
    return 0;
}

int close_callback(void*) {
    return 0;
}

long tell_callback(void* source) {
    return long(stream_of(source)->size());
}

const ov_callbacks Callbacks = {read_callback, seek_callback, close_callback, tell_callback};

} // namespace

bool OggStream::is_playable(InStream* stream) {
    if (!stream)
        return false;
    stream->seek(0);
    OggVorbis_File file;
    if (ov_test_callbacks(stream, &file, nullptr, 0, Callbacks) != 0) {
        stream->seek(0);
        return false;
    }
    const vorbis_info* vi = ov_info(&file, -1);
    const bool playable = vi && vi->channels == 2 && vi->rate > 0;
    ov_clear(&file);
    stream->seek(0);
    return playable;
}

OggStream::~OggStream() {
    close();
}

bool OggStream::open(InStream* stream, u32 block_size, bool report) {
    if (!stream) {
        if (report)
            Log::error(Channel, "failed to initialize OggStream (stream invalid)\n");
        return false;
    }
    if (block_size == 0) {
        if (report)
            Log::error(Channel, "failed to initialize OggStream (buffer zero)\n");
        return false;
    }
    _vf = new (std::nothrow) OggVorbis_File();
    if (!_vf) {
        if (report)
            Log::error(Channel, "failed to initialize OggStream (File Mem)");
        return false;
    }
    // A failure shows as missing info below; the state stays until close, whose ov_clear frees what the
    // failed open left.
    ov_open_callbacks(stream, _vf, nullptr, 0, Callbacks);
    const vorbis_info* vi = ov_info(_vf, -1);
    if (!vi) {
        if (report)
            Log::error(Channel, "failed to initialize Vorbis info\n");
        return false;
    }
    if (vi->channels != 2) {
        if (report)
            Log::error(Channel, "Invalid channel count. non-stereo ogg\n");
        return false;
    }
    if (vi->rate <= 0) {
        if (report)
            Log::error(Channel, "invalid samplerate\n");
        return false;
    }
    _pcm = new (std::nothrow) u8[block_size];
    if (!_pcm) {
        char text[StringUtil::NumberTextSize];
        if (report)
            Log::error(Channel, "failed to alloc %s bytes for buffer\n",
                       StringUtil::format_thousands(text, block_size, ','));
        return false;
    }
    _pcm_size = block_size;
    _sample_rate = u32(vi->rate);
    _eos = false;
    return true;
}

bool OggStream::fill() {
    return fill_block(false);
}

bool OggStream::fill_looping() {
    return fill_block(true);
}

bool OggStream::fill_block(bool looping) {
    if (!_pcm)
        return false;
    std::memset(_pcm, 0, _pcm_size);
    if (!_vf)
        return false;
    u32 filled = 0;
    // Whether the last read started at the first sample: a file that gives nothing from there ends the fill.
    bool from_start = false;
    while (filled < _pcm_size) {
        const long n =
            ov_read(_vf, reinterpret_cast<char*>(_pcm + filled), int(_pcm_size - filled), 0, 2, 1, &_section);
        if (n <= 0) {
            if (!looping || from_start || ov_pcm_seek(_vf, 0) != 0) {
                _eos = true;
                return false;
            }
            from_start = true;
            continue;
        }
        from_start = false;
        filled += u32(n);
    }
    return true;
}

bool OggStream::rewind() {
    if (!_pcm || !_vf)
        return false;
    ov_pcm_seek(_vf, 0);
    _eos = false;
    return true;
}

bool OggStream::close() {
    delete[] _pcm;
    _pcm = nullptr;
    if (_vf) {
        ov_clear(_vf);
        delete _vf;
        _vf = nullptr;
    }
    _eos = true;
    _pcm_size = 0;
    _section = 0;
    _sample_rate = 0;
    return true;
}
