// OggStream: decodes a stereo Ogg Vorbis file, read from any engine input stream (a disk file or a file
// inside a package), into a fixed-size block of 16-bit little-endian stereo PCM, one block at a time, and
// rewinds to the start. The decoding is vorbisfile's; the data source is the stream, which stays the
// caller's. Messages go to the channel "OGGStream". One thread at a time (the music worker).
#pragma once

#include "Core/base/Types.h"

class InStream;
struct OggVorbis_File;

class OggStream {
public:
    OggStream() = default;
    // Closes.
    virtual ~OggStream();
    OggStream(const OggStream&) = delete;
    OggStream& operator=(const OggStream&) = delete;

    // Opens the decoder on the stream, from its current position, with a block of block_size bytes.
    // Refuses a null stream, a zero block, data that is not Vorbis, channel counts other than 2 and a
    // zero sample rate, each with its error unless report is false. Does not close an open decoder:
    // close first.
    bool open(InStream* stream, u32 block_size, bool report = true);
    // Whether the stream, from its start, holds an Ogg Vorbis stream that open takes (stereo, a sample rate);
    // the stream is left at its start. Nothing is logged: the caller names what it read.
    static bool is_playable(InStream* stream);
    // Zeroes the block and decodes into it: true when the whole block was filled. At the end of the data
    // or on a decoding error the block holds the samples decoded so far followed by zeros, and false.
    bool fill();
    // As fill, but at the end of the data the decoder rewinds and goes on from the first sample into the same
    // block, so that consecutive blocks play the file as a seamless loop. False, with the block ending in zeros,
    // only when the file gives no samples from its start.
    bool fill_looping();
    const u8* data() const { return _pcm; }
    u32 block_size() const { return _pcm_size; }
    // The file's sample rate while open, else 0.
    u32 sample_rate() const { return _sample_rate; }
    bool at_end() const { return _eos; }
    // Back to the first sample: false without a block or a decoder.
    bool rewind();
    // Frees the block and the decoder.
    bool close();

private:
    // fill, or with looping fill_looping.
    bool fill_block(bool looping);

    u8* _pcm = nullptr;
    u32 _pcm_size = 0;
    i32 _section = 0;
    bool _eos = true;
    OggVorbis_File* _vf = nullptr;
    u32 _sample_rate = 0;
};
