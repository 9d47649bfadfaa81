#include "Driver/audio/audio_ListenerAL.h"

#include "Core/base/Log.h"
#include "Driver/audio/audio_ErrorText.h"
#include "Driver/audio/audio_Volume.h"

#include <AL/al.h>

namespace {

constexpr const char* Channel = "AudioListenerAL";

bool failed(const char* message) {
    return al_error_logged(Channel, message);
}

} // namespace

f32 AudioListenerAL::gain() {
    AlLockScope scope;
    ALfloat value = 0.0f;
    alGetListenerf(AL_GAIN, &value);
    failed("Failed to get listener gain:\n%s\n");
    return Audio::clamp_volume(value);
}

bool AudioListenerAL::set_gain(f32 gain) {
    AlLockScope scope;
    alListenerf(AL_GAIN, Audio::clamp_volume(gain));
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR)
        return true;
    Log::error(Channel, "set gain failed:\n%i\n", int(error));
    return false;
}

Vector3 AudioListenerAL::get_position() {
    AlLockScope scope;
    ALfloat values[3] = {0.0f, 0.0f, 0.0f};
    alGetListenerfv(AL_POSITION, values);
    failed("Failed to get listener position :\n%s\n");
    return Vector3(values[0], values[1], -values[2]);
}

bool AudioListenerAL::set_position(const Vector3& position) {
    AlLockScope scope;
    const ALfloat values[3] = {position.x, position.y, -position.z};
    alListenerfv(AL_POSITION, values);
    return !failed("Failde to set pos:\n%s\n");
}

Vector3 AudioListenerAL::get_velocity() {
    AlLockScope scope;
    ALfloat x = 0.0f, y = 0.0f, z = 0.0f;
    alGetListener3f(AL_VELOCITY, &x, &y, &z);
    failed("Failed to get velocity:\n%s\n");
    return Vector3(x, y, -z);
}

bool AudioListenerAL::set_velocity(const Vector3& velocity) {
    AlLockScope scope;
    alListener3f(AL_VELOCITY, velocity.x, velocity.y, -velocity.z);
    return !failed("Failed to set velocity:\n%s\n");
}

bool AudioListenerAL::get_orientation(Vector3& at, Vector3& up) {
    AlLockScope scope;
    ALfloat values[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    alGetListenerfv(AL_ORIENTATION, values);
    if (failed("Failed to get orientation:\n%s\n"))
        return false;
    at = Vector3(values[0], values[1], -values[2]);
    up = Vector3(values[3], values[4], -values[5]);
    return true;
}

bool AudioListenerAL::set_orientation(const Vector3& at, const Vector3& up) {
    AlLockScope scope;
    const ALfloat values[6] = {at.x, at.y, -at.z, up.x, up.y, -up.z};
    alListenerfv(AL_ORIENTATION, values);
    return !failed("Failed to set orientation:\n%s\n");
}

void AudioListenerAL::dump() {
    if (!is_valid())
        return;
    Log::print("  [AudioListener]:\n");
    Log::print("    gain               = %f\n", double(gain()));
    const Vector3 position = get_position();
    Log::print("    position           = %f,%f,%f\n", double(position.x), double(position.y), double(position.z));
    const Vector3 velocity = get_velocity();
    Log::print("    velocity           = %f,%f,%f\n", double(velocity.x), double(velocity.y), double(velocity.z));
    Vector3 at(0.0f, 0.0f, 0.0f);
    Vector3 up(0.0f, 0.0f, 0.0f);
    get_orientation(at, up);
    Log::print("    orientation front  = %f,%f,%f\n", double(at.x), double(at.y), double(at.z));
    Log::print("    orientation top    = %f,%f,%f\n", double(up.x), double(up.y), double(up.z));
}

bool AudioListenerAL::init() {
    return set_gain(1.0f) && set_velocity(Vector3(0.0f, 0.0f, 0.0f)) && set_position(Vector3(0.0f, 0.0f, 0.0f)) &&
           set_orientation(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
}
