#include "Driver/audio/audio_System.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/HString.h"
#include "Driver/audio/audio_Buffer.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_Volume.h"

namespace {

constexpr const char* Channel = "AudioSystem";
constexpr const char* BufferClass = "AudioBuffer";

AudioDevice* create_device_al() {
    return new AudioDeviceAL();
}

// The "AudioBuffer" resources: made by the audio system's device, then loaded from their record.
class AudioBufferPool : public ResourcePool {
public:
    AudioBufferPool() : ResourcePool(BufferClass) {}

    // The system whose device makes the buffers: the one that registered the pool last.
    void set_owner(const AudioSystem* owner) { _owner = owner; }

    bool create(const char* name, const char* package, InStream& stream) override {
        AudioDevice* device = _owner ? _owner->device() : nullptr;
        ASSERT_TEXT(device != nullptr, "audiodevice");
        AudioBuffer* buffer = device ? device->create_buffer(name) : nullptr;
        if (!buffer)
            return false;
        if (!static_cast<Resource*>(buffer)->load(stream)) {
            delete buffer;
            return false;
        }
        return enter(buffer, package, 0);
    }

private:
    const AudioSystem* _owner = nullptr;
};

AudioBufferPool& pool() {
    static AudioBufferPool* instance = new AudioBufferPool();
    return *instance;
}

u32 handle_of(const Resource* resource) {
    return resource ? static_cast<const AudioBuffer*>(resource)->handle() : 0;
}

} // namespace

AudioSystem* AudioSystem::Instance() {
    static AudioSystem* instance = new AudioSystem();
    return instance;
}

AudioSystem::~AudioSystem() {
    if (is_initialized())
        do_uninitialize();
    release_device();
}

ResourcePool* AudioSystem::buffer_pool() {
    return &pool();
}

void AudioSystem::resume_music() {
    MusicStreamOGG::resume();
}

void AudioSystem::suspend_music() {
    MusicStreamOGG::suspend();
}

bool AudioSystem::do_initialize(DataTree::Node* config) {
    // A device whose initialisation failed before is released before the next one is made.
    release_device();
    AudioDevice::register_class(AudioDeviceAL::ClassName, &create_device_al);
    _device = AudioDevice::create(_device_class);
    if (!_device) {
        Log::error(Channel, "failed to create audio-device\n");
        return false;
    }
    Log::note(Channel, "created \"%s\" AudioDevice\n", _device_class);
    if (!_device->initialize(config ? config->find_child("audio") : nullptr))
        return false;
    pool().set_owner(this);
    ResourceCache::Instance()->register_class(buffer_pool());
    Audio::load_volume_config(config);
    resume_music();
    return true;
}

bool AudioSystem::do_uninitialize() {
    suspend_music();
    if (!_device)
        return false;
    ResourceCache::Instance()->unregister_class(buffer_pool());
    pool().set_owner(nullptr);
    const bool result = _device->uninitialize();
    delete _device;
    _device = nullptr;
    return result;
}

void AudioSystem::release_device() {
    if (!_device)
        return;
    _device->uninitialize();
    delete _device;
    _device = nullptr;
}

u32 AudioSystem::find_buffer(const char* name) const {
    // The caller's text is looked up where it lies: a sound set on every footstep takes nothing from a heap.
    HString key;
    key.borrow(name);
    return handle_of(ResourceCache::Instance()->find(ShortName(BufferClass), key));
}

u32 AudioSystem::find_buffer_by_id(u32 name_hash) const {
    return handle_of(ResourceCache::Instance()->find_by_id(ShortName(BufferClass), name_hash));
}
