#include "Engine/Sound3D/a_AudioWorld3D.h"

#include "Driver/audio/audio_Volume.h"

AudioWorld3D* AudioWorld3D::Instance() {
    static AudioWorld3D* instance = new AudioWorld3D();
    return instance;
}

void AudioWorld3D::set_master_gain(f32 gain) {
    _master_gain = Audio::clamp_volume(gain);
}
