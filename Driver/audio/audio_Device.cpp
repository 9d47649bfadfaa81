#include "Driver/audio/audio_Device.h"

#include "Core/str/StringUtil.h"

Array<AudioDevice::Entry>& AudioDevice::creators() {
    static Array<Entry>* table = new Array<Entry>();
    return *table;
}

u32 AudioDevice::search(u32 key, bool& found) {
    const Array<Entry>& table = creators();
    u32 low = 0;
    u32 high = table.count();
    while (low < high) {
        const u32 middle = low + (high - low) / 2;
        if (table[middle].key < key)
            low = middle + 1;
        else
            high = middle;
    }
    found = low < table.count() && table[low].key == key;
    return low;
}

void AudioDevice::register_class(const char* class_name, Creator creator) {
    const u32 key = StringUtil::hash(class_name);
    bool found = false;
    const u32 at = search(key, found);
    if (found) {
        creators()[at].creator = creator;
        return;
    }
    const Entry entry{key, creator};
    creators().insert_raw(at, 1, &entry);
}

AudioDevice* AudioDevice::create(const char* class_name) {
    const u32 key = StringUtil::hash(class_name);
    bool found = false;
    const u32 at = search(key, found);
    if (!found)
        return nullptr;
    AudioDevice* device = creators()[at].creator();
    if (device)
        device->_class_key = key;
    return device;
}
