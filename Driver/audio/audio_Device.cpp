#include "Driver/audio/audio_Device.h"

#include "Core/ct/ClassRegistry.h"

ClassRegistry<AudioDevice>& AudioDevice::classes() {
    static ClassRegistry<AudioDevice>* registry = new ClassRegistry<AudioDevice>();
    return *registry;
}

void AudioDevice::register_class(const char* class_name, Creator creator) {
    classes().set(class_name, creator);
}

AudioDevice* AudioDevice::create(const char* class_name) {
    AudioDevice* device = classes().create(class_name);
    if (device)
        device->_class_key = ClassRegistry<AudioDevice>::key_of(class_name);
    return device;
}
