// AudioSourceManager: the pool of voices the sounds borrow. The first reserve asks the audio system's
// device for its whole budget of mono voices; afterwards voices are only lent and taken back, the lowest
// free one first. When every voice is lent, reserve answers null: nothing is created on demand and no voice
// is stolen. Messages go to the channel "AudioSourceManager".
//
// A playing voice given back by release_fading is silenced first (AudioSource::silence): it plays on at no
// gain until its silence has been mixed, and only then is it stopped and its buffer detached (finish_stops,
// or the reserve that hands it out), so that a sound stopped mid-wave does not click. Such a voice is lent
// again only when no other voice is free; its stop is then finished at once.
#pragma once

#include "Core/base/Types.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"

#include <atomic>

class AudioSource;

class AudioSourceManager {
public:
    // The process's manager, created on the first call and kept until the process ends.
    static AudioSourceManager* Instance();

    AudioSourceManager() = default;
    AudioSourceManager(const AudioSourceManager&) = delete;
    AudioSourceManager& operator=(const AudioSourceManager&) = delete;

    // A free voice, its fade reset; null when none is free. Creates the budget when the table is empty.
    AudioSource* reserve();
    // Takes a lent voice back; false for a voice not in the table.
    bool release(AudioSource* source);
    // Takes a lent voice that plays back, silencing it first; false (nothing done) for a voice that does not
    // play or is not in the table, which the caller stops and releases itself.
    bool release_fading(AudioSource* source);
    // Stops the silenced voices whose silence has been mixed and detaches their buffers. Without a silenced
    // voice it returns at once, taking no lock.
    void finish_stops();
    // Deletes every voice through the device and empties the table; takes no lock (the 3D audio world's
    // shutdown, when no sound holds a voice). Always true.
    bool release_all();

    u32 count() const { return _sources.count(); }

private:
    struct Entry {
        AudioSource* source;
        u32 is_allocated;
        // Given back by release_fading, not yet stopped.
        u32 is_stopping;
    };

    // Stops the voice of a stopping entry and detaches its buffer.
    static void finish_stop(AudioSource* source);

    void fill();

    Array<Entry> _sources;
    Mutex _lock;
    // The entries whose is_stopping is set; written under _lock.
    std::atomic<u32> _stopping{0};
};
