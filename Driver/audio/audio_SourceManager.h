// AudioSourceManager: the pool of voices the sounds borrow. The first reserve asks the audio system's
// device for its whole budget of mono voices; afterwards voices are only lent and taken back, the lowest
// free one first. When every voice is lent, reserve answers null: nothing is created on demand and no voice
// is stolen. Messages go to the channel "AudioSourceManager".
#pragma once

#include "Core/base/Types.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"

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
    // Deletes every voice through the device and empties the table; takes no lock (the 3D audio world's
    // shutdown, when no sound holds a voice). Always true.
    bool release_all();

    u32 count() const { return _sources.count(); }

private:
    struct Entry {
        AudioSource* source;
        u32 is_allocated;
    };

    void fill();

    Array<Entry> _sources;
    Mutex _lock;
};
