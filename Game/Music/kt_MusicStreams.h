// MusicStreams: where the music player's streams come from. In the game they are the audio device's Ogg Vorbis
// music streams (AudioDeviceAL::create_music_stream); a test puts in streams of its own, such as one that records
// each command. A stream is a GainObject (Driver/audio): play, stop, pause, attach, detach and set_gain are
// commands that the device's music worker carries out later and in order, is_playing and is_attached report what
// it has carried out so far. Main thread only.
#pragma once

class GainObject;
class InStream;

namespace ktw1 {

class MusicStreams {
public:
    virtual ~MusicStreams() = default;

    // A new stream, not attached and idle; null when none can be had.
    virtual GainObject* create_stream() = 0;
    // Takes back a stream of create_stream with its track's file (may be null), which was opened on the disk file
    // system: the stream is stopped and deleted and the file closed there, for the device's streams on the music
    // worker. The caller touches neither afterwards.
    virtual void destroy_stream(GainObject* stream, InStream* file) = 0;

    // The audio device of AudioSystem. It gives no stream while the device is missing or not valid, or its music
    // worker does not run: a command would then wait in the worker's ring, and a full ring drops commands with an
    // error each.
    static MusicStreams& audio_device();
};

} // namespace ktw1
