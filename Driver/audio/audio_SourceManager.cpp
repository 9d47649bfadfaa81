#include "Driver/audio/audio_SourceManager.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/audio/audio_Device.h"
#include "Driver/audio/audio_Source.h"
#include "Driver/audio/audio_System.h"

namespace {

constexpr const char* Channel = "AudioSourceManager";

} // namespace

AudioSourceManager* AudioSourceManager::Instance() {
    static AudioSourceManager* instance = new AudioSourceManager();
    return instance;
}

void AudioSourceManager::fill() {
    AudioDevice* device = AudioSystem::Instance()->device();
    if (device) {
        const u32 budget = device->max_mono_voices();
        for (u32 i = 0; i < budget; ++i) {
            AudioSource* source = device->create_source();
            if (!source)
                continue;
            if (_sources.push_back(Entry{source, 0, 0}) == Array<Entry>::npos)
                device->delete_source(source);
        }
    }
    Log::note(Channel, "reserved %u audio-sources\n", _sources.count());
}

AudioSource* AudioSourceManager::reserve() {
    finish_stops();
    AudioSource* found = nullptr;
    bool stopping = false;
    _lock.lock();
    if (_sources.count() == 0)
        fill();
    for (Entry& entry : _sources) {
        if (entry.is_allocated == 0 && entry.is_stopping == 0) {
            entry.is_allocated = 1;
            found = entry.source;
            break;
        }
    }
    // Every other voice is lent: a silenced one is stopped before its silence has been mixed.
    for (u32 i = 0; !found && i < _sources.count(); ++i) {
        Entry& entry = _sources[i];
        if (entry.is_allocated == 0) {
            entry.is_allocated = 1;
            if (entry.is_stopping != 0)
                _stopping.fetch_sub(1, std::memory_order_release);
            entry.is_stopping = 0;
            found = entry.source;
            stopping = true;
        }
    }
    _lock.unlock();
    if (stopping)
        finish_stop(found);
    if (found)
        found->reset();
    return found;
}

void AudioSourceManager::finish_stop(AudioSource* source) {
    source->stop();
    source->detach_buffer();
}

bool AudioSourceManager::release_fading(AudioSource* source) {
    if (!source || !source->is_playing())
        return false;
    Entry* found = nullptr;
    _lock.lock();
    for (Entry& entry : _sources) {
        if (entry.source == source) {
            found = &entry;
            break;
        }
    }
    if (found) {
        Debug::check(found->is_allocated != 0, "s->is_allocated", "", "a_SourceManager", __LINE__, false);
        found->is_allocated = 0;
        if (found->is_stopping == 0)
            _stopping.fetch_add(1, std::memory_order_release);
        found->is_stopping = 1;
    }
    _lock.unlock();
    // Silenced after it is marked, so that a voice the table does not know is left to the caller untouched.
    if (found)
        source->silence();
    return found != nullptr;
}

void AudioSourceManager::finish_stops() {
    // Called every frame: with no voice silenced there is nothing to walk.
    if (_stopping.load(std::memory_order_acquire) == 0)
        return;
    _lock.lock();
    for (Entry& entry : _sources) {
        if (entry.is_stopping != 0 && entry.is_allocated == 0 && entry.source->is_silenced()) {
            finish_stop(entry.source);
            entry.is_stopping = 0;
            _stopping.fetch_sub(1, std::memory_order_release);
        }
    }
    _lock.unlock();
}

bool AudioSourceManager::release(AudioSource* source) {
    bool known = false;
    _lock.lock();
    for (Entry& entry : _sources) {
        if (entry.source == source) {
            Debug::check(entry.is_allocated != 0, "s->is_allocated", "", "a_SourceManager", __LINE__, false);
            entry.is_allocated = 0;
            known = true;
            break;
        }
    }
    _lock.unlock();
    return known;
}

bool AudioSourceManager::release_all() {
    const u32 count = _sources.count();
    AudioDevice* device = AudioSystem::Instance()->device();
    for (Entry& entry : _sources) {
        // Without a device the voices can only be dropped.
        if (!device || !device->delete_source(entry.source))
            delete entry.source;
    }
    if (count > 0)
        Log::note(Channel, "released %u audio-sources\n", count);
    _sources.clear();
    _stopping.store(0, std::memory_order_release);
    return true;
}
