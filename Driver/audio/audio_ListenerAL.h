// AudioListenerAL: the listener of the OpenAL context. It keeps nothing of its own: every operation reads
// or writes OpenAL's listener. Gains are clamped as the volumes are (values up to 0.001 outside [0, 1]
// pass). No operation clears an AL error left pending by an earlier call, so the next listener operation
// reports it. Messages go to the channel "AudioListenerAL". Main thread only.
#pragma once

#include "Driver/audio/audio_Device.h"

class AudioListenerAL : public AudioListener {
public:
    bool is_valid() const override { return true; }
    // Read gain, clamped; 0 when nothing could be read.
    f32 gain() override;
    bool set_gain(f32 gain) override;
    Vector3 get_position() override;
    bool set_position(const Vector3& position) override;
    Vector3 get_velocity() override;
    bool set_velocity(const Vector3& velocity) override;
    bool get_orientation(Vector3& at, Vector3& up) override;
    bool set_orientation(const Vector3& at, const Vector3& up) override;

    void dump();
    // Gain 1, velocity and position 0, looking along +z with +y up (OpenAL's -z); stops at the first
    // operation that fails.
    bool init();
};
