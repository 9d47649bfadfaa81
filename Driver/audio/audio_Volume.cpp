#include "Driver/audio/audio_Volume.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/mt_Mutex.h"
#include "Driver/audio/audio_Source.h"

#include <atomic>
#include <cmath>

namespace {

constexpr f32 ClampMargin = 0.001f;

struct Registry {
    Mutex lock;
    Array<GainObject*> objects;
};

// Lives until the process ends: music streams may be destroyed by exit handlers.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

void store(std::atomic<f32>& volume, const char* name, f32 value) {
    // A value that is not a number would reach every voice's gain.
    if (std::isnan(value)) {
        Log::error("Audio", "%s is not a number, keeping %f\n", name, double(volume.load()));
        return;
    }
    volume.store(Audio::clamp_volume(value));
    AudioSource::refresh_all_gains();
    GainObject::apply_all();
}

} // namespace

namespace Audio {

std::atomic<f32> detail::master_volume{1.0f};
std::atomic<f32> detail::sfx_volume{1.0f};
std::atomic<f32> detail::music_volume{1.0f};

f32 clamp_volume(f32 value) {
    if (value <= -ClampMargin)
        return 0.0f;
    if (value - 1.0f >= ClampMargin)
        return 1.0f;
    return value;
}

void set_sfx_volume(f32 value) {
    store(detail::sfx_volume, "sfx_volume", value);
}

void set_music_volume(f32 value) {
    store(detail::music_volume, "music_volume", value);
}

void load_volume_config(const DataTree::Node* node) {
    if (!node)
        return;
    const DataTree::Attribute* master = node->find_attribute("master_volume");
    const DataTree::Attribute* sfx = node->find_attribute("sfx_volume");
    const DataTree::Attribute* music = node->find_attribute("music_volume");
    if (master)
        store(detail::master_volume, "master_volume", master->get_number());
    if (sfx)
        store(detail::sfx_volume, "sfx_volume", sfx->get_number());
    if (music)
        store(detail::music_volume, "music_volume", music->get_number());
}

} // namespace Audio

GainObject::GainObject() {
    Registry& r = registry();
    r.lock.lock();
    ASSERT(r.objects.push_back(this) != Array<GainObject*>::npos);
    r.lock.unlock();
}

GainObject::~GainObject() {
    Registry& r = registry();
    r.lock.lock();
    for (GainObject*& object : r.objects) {
        if (object == this) {
            r.objects.erase(&object);
            break;
        }
    }
    r.lock.unlock();
}

void GainObject::set_gain(f32 gain) {
    _gain = gain;
    apply_gain(gain);
}

void GainObject::apply_all() {
    Registry& r = registry();
    Array<DeferredGain> deferred;
    r.lock.lock();
    for (GainObject* object : r.objects) {
        DeferredGain entry;
        entry.object = object;
        entry.gain = object->_gain;
        if (object->defer_gain(entry) && entry.post)
            ASSERT(deferred.push_back(entry) != Array<DeferredGain>::npos);
        else
            object->apply_gain(object->_gain);
    }
    r.lock.unlock();
    for (const DeferredGain& entry : deferred)
        entry.post(entry.object, entry.serial, entry.gain);
}

void GainObject::lock_registry() {
    registry().lock.lock();
}

void GainObject::unlock_registry() {
    registry().lock.unlock();
}

u32 GainObject::registered_count() {
    Registry& r = registry();
    r.lock.lock();
    const u32 count = r.objects.count();
    r.lock.unlock();
    return count;
}
