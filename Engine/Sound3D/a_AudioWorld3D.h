// AudioWorld3D: the 3D audio world. For now it holds the master gain of the 3D sounds, which every Sound3D
// reads for each gain it applies; the module around it (listener read-back, the per-frame pass, audio
// scenes) arrives with the ambient layer. Main thread only.
#pragma once

#include "Core/base/Types.h"

class AudioWorld3D {
public:
    // The process's world, created on first use and never deleted.
    static AudioWorld3D* Instance();

    AudioWorld3D() = default;
    AudioWorld3D(const AudioWorld3D&) = delete;
    AudioWorld3D& operator=(const AudioWorld3D&) = delete;

    // In [0, 1]; 1 until set.
    f32 master_gain() const { return _master_gain; }
    // Clamped to [0, 1] by the audio clamp rule (0.001 of tolerance).
    void set_master_gain(f32 gain);

private:
    f32 _master_gain = 1.0f;
};
