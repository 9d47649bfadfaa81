// UiSounds: the application's short interface sounds, played by buffer name. It keeps a growing list of Sound
// objects: a play reuses the first one that is not playing, or appends a new one when all play (or none exists
// yet). Sounds are never removed; they go with the list. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"

class Sound;

namespace ktw1 {

class UiSounds {
public:
    UiSounds() = default;
    // Stops and deletes every sound.
    ~UiSounds();
    UiSounds(const UiSounds&) = delete;
    UiSounds& operator=(const UiSounds&) = delete;

    // Binds the named buffer to a free sound, plays it and sets its gain. A buffer that is not found is reported
    // by the sound ("Sound") and plays nothing; the sound stays in the list for the next play.
    void play(const char* name, f32 gain);

    u32 count() const { return _sounds.count(); }
    const Sound* sound(u32 i) const { return i < _sounds.count() ? _sounds[i] : nullptr; }

private:
    Array<Sound*> _sounds;
};

} // namespace ktw1
