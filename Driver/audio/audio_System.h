// AudioSystem: the engine module ("AudioSystem") that owns the one audio device of the process and the
// resource pool of the "AudioBuffer" resources. initialize creates the device by its class name
// ("AudioDeviceAL") from the device table, initialises it with the "audio" child of the module's node,
// registers the buffer pool with the resource cache, reads the three volumes of the module's node
// (Audio::load_volume_config) and starts the music worker; uninitialize stops the worker, forgets the pool
// and releases the device. Without an output device the initialisation fails and the program runs silent.
// No per-frame work. Messages go to the channel "AudioSystem". Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"

class AudioDevice;
class ResourcePool;

class AudioSystem : public Module {
public:
    // The process's audio system, created on the first call and never deleted.
    static AudioSystem* Instance();

    // Tests make systems of their own; the engine uses Instance().
    AudioSystem() = default;
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    const char* name() const override { return "AudioSystem"; }

    // The device between initialisation and uninitialisation (also after a failed device initialisation);
    // null otherwise.
    AudioDevice* device() const { return _device; }
    const char* device_class() const { return _device_class; }

    // The device handle of the named buffer resource, or 0 when there is none (the cache logs its own
    // "not found").
    u32 find_buffer(const char* name) const;
    u32 find_buffer_by_id(u32 name_hash) const;

    // The pool of "AudioBuffer" resources, registered with the cache while the module is initialised.
    static ResourcePool* buffer_pool();

    // Starting and stopping the music worker.
    static void resume_music();
    static void suspend_music();

protected:
    bool do_initialize(DataTree::Node* config) override;
    bool do_uninitialize() override;

private:
    void release_device();

    AudioDevice* _device = nullptr;
    const char* _device_class = "AudioDeviceAL";
};
