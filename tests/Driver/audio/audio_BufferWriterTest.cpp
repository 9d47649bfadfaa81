#include "AudioTestSupport.h"
#include "BufferRecords.h"
#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_BufferAL.h"
#include "tools/audio_buffer_writer.h"
#include "tools/package_builder.h"

using audio_test::LoopbackTest;
using audio_test::record_file;

namespace {

class AudioBufferWriter : public LoopbackTest {
protected:
    void SetUp() override { ASSERT_TRUE(device.initialize(nullptr)); }
    void TearDown() override { device.uninitialize(); }

    // The record of the payload: the resource header before it.
    static std::vector<u8> record_of(const std::vector<u8>& payload) {
        ResourceHeader header;
        header.record_size = u32(payload.size()) + ResourceHeader::CountedSize;
        header.version = tp25::AudioBufferVersion;
        header.payload_size = u32(payload.size());
        std::vector<u8> bytes(ResourceHeader::Size);
        header.encode(bytes.data());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    }

    AudioDeviceAL device;
};

} // namespace

TEST_F(AudioBufferWriter, WavFilesBecomeThePayloadsTheBufferLoads) {
    struct Row {
        const char* name;
        u32 channels, rate, size;
    };
    const Row rows[] = {{"mono_short", 1, 44100, 12288}, {"stereo", 2, 22050, 40000}, {"largest", 1, 44100, 4194302}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(tp25::audio_buffer_payload(record_file(std::string(row.name) + ".wav"), payload, error)) << error;
        EXPECT_EQ(payload, record_file(std::string(row.name) + ".payload"));
        const std::vector<u8> record = record_of(payload);
        InMemStream stream(record.data(), u32(record.size()));
        AudioBufferAL buffer(row.name);
        ASSERT_TRUE(buffer.load(stream));
        EXPECT_EQ(buffer.channel_count(), row.channels);
        EXPECT_EQ(buffer.sample_rate(), row.rate);
        EXPECT_EQ(buffer.data_size(), row.size);
    }
}

TEST_F(AudioBufferWriter, OtherDepthsAndLargeFilesAreRefused) {
    const std::pair<const char*, const char*> rows[] = {
        {"bits8", "only 16-bit PCM is taken, not 8-bit"},
        {"bits24", "only 16-bit PCM is taken, not 24-bit"},
        {"too_large", "data of 4194304 bytes: 4194304 or more are not taken"},
    };
    for (const auto& [name, text] : rows) {
        SCOPED_TRACE(name);
        std::vector<u8> payload;
        std::string error;
        EXPECT_FALSE(tp25::audio_buffer_payload(record_file(std::string(name) + ".wav"), payload, error));
        EXPECT_EQ(error, text);
    }
    std::vector<u8> cut = record_file("stereo.wav");
    cut.resize(cut.size() - 2);
    std::vector<u8> payload;
    std::string error;
    EXPECT_FALSE(tp25::audio_buffer_payload(cut, payload, error));
    EXPECT_EQ(error, "chunk \"data\" of 40000 bytes runs past the end of the file");
    EXPECT_FALSE(tp25::audio_buffer_payload(std::vector<u8>{'R', 'I', 'F', 'F'}, payload, error));
    EXPECT_EQ(error, "not a RIFF WAVE file");
}

TEST_F(AudioBufferWriter, IsRegisteredUnderItsClassAndVersion) {
    tp25::register_audio_buffer_writer();
    EXPECT_EQ(tp25::class_version("AudioBuffer"), 2);
    EXPECT_EQ(tp25::writer("AudioBuffer"), &tp25::audio_buffer_payload);
}
