#include "Game/Music/kt_MusicStreams.h"

#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_System.h"

namespace ktw1 {

namespace {

class DeviceStreams : public MusicStreams {
public:
    GainObject* create_stream() override {
        AudioDeviceAL* device = AudioDeviceAL::current();
        return device && MusicStreamOGG::is_worker_running() ? device->create_music_stream() : nullptr;
    }
    void destroy_stream(GainObject* stream, InStream* file) override {
        // Only create_stream's streams come back, and those are the device's.
        MusicStreamOGG* music = static_cast<MusicStreamOGG*>(stream);
        if (music && MusicStreamOGG::is_worker_running()) {
            AudioDeviceAL* device = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device());
            if (device)
                device->destroy_music_stream(music, file);
            else
                music->post_destroy(file);
            return;
        }
        // A stopped worker touches no stream and has released every voice; a command would only wait in its
        // ring, so the stream and the file end here.
        delete music;
        if (file)
            FileSystem::Instance(0)->close(file);
    }
};

} // namespace

MusicStreams& MusicStreams::audio_device() {
    static DeviceStreams streams;
    return streams;
}

} // namespace ktw1
