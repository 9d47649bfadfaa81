#include "AudioTestSupport.h"
#include "BufferRecords.h"
#include "Core/ct/Handle.h"
#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_BufferAL.h"
#include "Driver/audio/audio_SourceAL.h"

#include <memory>

using audio_test::buffer_record;
using audio_test::LoopbackTest;

namespace {

class AudioBufferAL_ : public LoopbackTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.initialize(nullptr));
        log.clear();
    }
    void TearDown() override { device.uninitialize(); }

    // A buffer of the device loaded from the named record.
    std::unique_ptr<AudioBufferAL> load(const char* record, bool& loaded) {
        std::unique_ptr<AudioBufferAL> buffer(static_cast<AudioBufferAL*>(device.create_buffer(record)));
        const std::vector<u8> bytes = buffer_record(record);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        loaded = buffer && buffer->load(stream);
        return buffer;
    }

    static ALint buffer_value(ALuint buffer, ALenum parameter) {
        ALint value = -1;
        alGetBufferi(buffer, parameter, &value);
        return value;
    }

    AudioDeviceAL device;
};

} // namespace

TEST_F(AudioBufferAL_, ADeviceBufferOwnsAHandleAndNoOpenALBuffer) {
    std::unique_ptr<AudioBuffer> buffer(device.create_buffer("click"));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Handle::get(Handle(buffer->handle())), buffer.get());
    EXPECT_EQ(static_cast<AudioBufferAL*>(buffer.get())->al_buffer(), 0u);
    EXPECT_EQ(device.buffer_counter(), 1u);
    const u32 handle = buffer->handle();
    buffer.reset();
    EXPECT_EQ(Handle::get(Handle(handle)), nullptr);
}

TEST_F(AudioBufferAL_, RecordsAreAcceptedOrRefusedByTheirFormat) {
    struct Row {
        const char* record;
        bool accepted;
        const char* error;
    };
    const Row rows[] = {
        {"min", true, nullptr},
        {"largest", true, nullptr},
        // The size checks pass 4,194,303 bytes; OpenAL takes only whole samples.
        {"largest_odd", false, "failed to fill pcm data:\nAn invalid value was passed to an OpenAL function.\n"},
        {"short", false, "pcm wave data too small (12287 < 12288)\n"},
        {"too_large", false, "pcm wave data too large (4194304 > 4194304)\n"},
        {"bits8", false, "Incompatible bitrate. Must be 16.\n"},
        {"bits24", false, "Incompatible bitrate. Must be 16.\n"},
        {"rate0", false, "zero samplerate.\n"},
        {"channels6", false, "Incompatible channel amount.\n"},
        {"version1", false, "version mismatch in \"version1\": need 2, got 1; package must be rebuilt\n"},
        {"version3", false, "version mismatch in \"version3\": need 2, got 3; package must be rebuilt\n"},
        {"cut", false, "pcm data of 40000 bytes in \"cut\" runs past the 12288 bytes that remain\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.record);
        log.clear();
        bool loaded = false;
        const std::unique_ptr<AudioBufferAL> buffer = load(row.record, loaded);
        EXPECT_EQ(loaded, row.accepted);
        if (row.accepted) {
            EXPECT_TRUE(errors("AudioBufferAL").empty());
            ASSERT_NE(buffer->al_buffer(), 0u);
            EXPECT_TRUE(alIsBuffer(buffer->al_buffer()));
            EXPECT_EQ(buffer_value(buffer->al_buffer(), AL_SIZE), ALint(buffer->data_size()));
            EXPECT_EQ(buffer_value(buffer->al_buffer(), AL_BITS), 16);
            EXPECT_EQ(buffer_value(buffer->al_buffer(), AL_FREQUENCY), 44100);
            EXPECT_EQ(buffer->system_memory(), buffer->data_size());
        } else {
            EXPECT_EQ(errors("AudioBufferAL"), std::vector<std::string>{row.error});
        }
    }
}

TEST_F(AudioBufferAL_, RefusedVersionsMakeNoOpenALBuffer) {
    for (const char* record : {"version1", "version3"}) {
        SCOPED_TRACE(record);
        // The next name OpenAL would give is taken now and given back, so a buffer made by the load would
        // show as a live name.
        ALuint probe = 0;
        alGenBuffers(1, &probe);
        alDeleteBuffers(1, &probe);
        bool loaded = true;
        const std::unique_ptr<AudioBufferAL> buffer = load(record, loaded);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(buffer->al_buffer(), 0u);
        EXPECT_FALSE(alIsBuffer(probe));
    }
}

TEST_F(AudioBufferAL_, UploadsMustMatchTheCreatedSize) {
    AudioBufferAL buffer("stream");
    ASSERT_TRUE(buffer.create(22050, 16, 2, 65536));
    EXPECT_EQ(buffer.channel_count(), 2u);
    EXPECT_EQ(buffer.sample_rate(), 22050u);
    const std::vector<u8> pcm(65536, 0);
    EXPECT_TRUE(buffer.upload(pcm.data(), 65536));
    EXPECT_FALSE(buffer.upload(pcm.data(), 65534));
    EXPECT_FALSE(buffer.upload(nullptr, 65536));
    EXPECT_EQ(errors("AudioBufferAL"),
              (std::vector<std::string>{"invalid data_sz value (not equal)\n", "invalid pcm_data value\n"}));
    EXPECT_EQ(buffer_value(buffer.al_buffer(), AL_CHANNELS), 2);
}

TEST_F(AudioBufferAL_, GenerateTwiceIsRefused) {
    AudioBufferAL buffer("twice");
    ASSERT_TRUE(buffer.generate());
    const u32 first = buffer.al_buffer();
    EXPECT_FALSE(buffer.generate());
    EXPECT_EQ(buffer.al_buffer(), first);
    EXPECT_EQ(errors("AudioBufferAL"), std::vector<std::string>{"buffer already generated\n"});
    EXPECT_TRUE(buffer.unload());
    EXPECT_FALSE(alIsBuffer(first));
    EXPECT_TRUE(buffer.generate());
}

TEST_F(AudioBufferAL_, ABufferAttachedToASourceIsKeptByUnload) {
    AudioBufferAL buffer("held");
    const std::vector<u8> pcm(12288, 0);
    ASSERT_TRUE(buffer.create(44100, 16, 1, 12288));
    ASSERT_TRUE(buffer.upload(pcm.data(), 12288));
    ALuint source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, ALint(buffer.al_buffer()));
    EXPECT_FALSE(buffer.unload());
    EXPECT_EQ(errors("AudioBufferAL"),
              std::vector<std::string>{"failed to delete buffer:\nThe requested operation is not valid.\n"});
    EXPECT_TRUE(alIsBuffer(buffer.al_buffer()));
    alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(1, &source);
    EXPECT_TRUE(buffer.unload());
}

TEST_F(AudioBufferAL_, AVoiceOfTheDeviceThatHoldsTheBufferLetsGoOfItAtUnload) {
    // As at quit: a package unloads the sounds that the pooled voices played last.
    AudioBufferAL buffer("held");
    const std::vector<u8> pcm(12288, 0);
    ASSERT_TRUE(buffer.create(44100, 16, 1, 12288));
    ASSERT_TRUE(buffer.upload(pcm.data(), 12288));
    std::unique_ptr<AudioSourceAL> holder(static_cast<AudioSourceAL*>(device.create_source()));
    std::unique_ptr<AudioSourceAL> other(static_cast<AudioSourceAL*>(device.create_source()));
    AudioBufferAL kept("kept");
    ASSERT_TRUE(kept.create(44100, 16, 1, 12288));
    ASSERT_TRUE(kept.upload(pcm.data(), 12288));
    ASSERT_TRUE(holder && other);
    ASSERT_TRUE(holder->attach_buffer_object(&buffer));
    ASSERT_TRUE(other->attach_buffer_object(&kept));
    ASSERT_TRUE(holder->play());
    const ALuint name = buffer.al_buffer();
    EXPECT_TRUE(buffer.unload());
    EXPECT_EQ(errors("AudioBufferAL"), std::vector<std::string>{});
    EXPECT_FALSE(alIsBuffer(name));
    EXPECT_FALSE(holder->has_buffer());
    EXPECT_FALSE(holder->is_playing());
    // A voice that holds another buffer keeps it.
    EXPECT_TRUE(other->has_buffer());
    ALint attached = 0;
    alGetSourcei(other->al_id(), AL_BUFFER, &attached);
    EXPECT_EQ(ALuint(attached), kept.al_buffer());
    device.delete_source(holder.release());
    device.delete_source(other.release());
}
