#include "Game/App/kt_UiSounds.h"

#include "Core/base/Log.h"
#include "Engine/Sound3D/a_Sound.h"

namespace ktw1 {

UiSounds::~UiSounds() {
    for (u32 i = 0; i < _sounds.count(); ++i) {
        _sounds[i]->stop();
        delete _sounds[i];
    }
    _sounds.clear();
}

void UiSounds::play(const char* name, f32 gain) {
    Sound* sound = nullptr;
    for (u32 i = 0; i < _sounds.count() && !sound; ++i)
        if (!_sounds[i]->is_playing())
            sound = _sounds[i];
    if (!sound) {
        sound = new Sound();
        if (_sounds.push_back(sound) == Array<Sound*>::npos) {
            Log::error("KTW1", "no memory for another interface sound, \"%s\" not played\n", name);
            delete sound;
            return;
        }
    }
    if (!sound->set_buffer(name))
        return;
    sound->play();
    sound->set_gain(gain);
}

} // namespace ktw1
