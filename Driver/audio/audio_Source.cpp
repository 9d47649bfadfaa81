#include "Driver/audio/audio_Source.h"

#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Driver/audio/audio_Volume.h"

namespace {

struct Registry {
    Mutex lock;
    Array<AudioSource*> sources;
};

// Lives until the process ends: sources may be destroyed by exit handlers.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

} // namespace

AudioSource::AudioSource() {
    Registry& r = registry();
    r.lock.lock();
    r.sources.push_back(this);
    r.lock.unlock();
}

AudioSource::~AudioSource() {
    unregister(this);
}

void AudioSource::unregister(AudioSource* source) {
    Registry& r = registry();
    r.lock.lock();
    for (u32 i = 0; i < r.sources.count(); ++i) {
        if (r.sources[i] == source) {
            r.sources.erase(&r.sources[i]);
            break;
        }
    }
    r.lock.unlock();
}

void AudioSource::let_go_of_buffer_everywhere(u32 al_buffer) {
    Registry& r = registry();
    r.lock.lock();
    for (AudioSource* source : r.sources)
        source->let_go_of_buffer(al_buffer);
    r.lock.unlock();
}

void AudioSource::refresh_all_gains() {
    Registry& r = registry();
    r.lock.lock();
    for (AudioSource* source : r.sources)
        source->apply_gain_pair(source->_gain_left, source->_gain_right);
    r.lock.unlock();
}

void AudioSource::set_gain(f32 gain) {
    const f32 g = gain * category_factor(_category);
    _gain_left = g;
    _gain_right = g;
    apply_gain(g);
}

bool AudioSource::apply_motion(const Vector3& position, const Vector3* velocity, f32 gain) {
    if (!is_playing())
        return false;
    set_position(position);
    if (velocity)
        set_velocity(*velocity);
    apply_gain(gain);
    return true;
}

void AudioSource::set_gain_pair(f32 a, f32 b) {
    const f32 factor = category_factor(_category);
    _gain_left = a * factor;
    _gain_right = b * factor;
    apply_gain_pair(_gain_left, _gain_right);
}
