#include "Core/io/io_MemStream.h"
#include "Driver/audio/audio_OggStream.h"
#include "OggFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using audio_test::ogg_file;
using audio_test::ogg_folder_file;
using audio_test::reference_pcm;

namespace {

constexpr u32 Block = 65536;
constexpr u32 BlockSamples = Block / 2;

class OggStream_ : public ::testing::Test {
protected:
    // Opens the decoder on the file's bytes.
    bool open(const std::string& name, u32 block = Block) {
        bytes = name.find('.') == std::string::npos ? ogg_file(name) : ogg_folder_file(name);
        stream = std::make_unique<InMemStream>(bytes.data(), u32(bytes.size()));
        return ogg.open(stream.get(), block);
    }
    std::vector<i16> block_samples() const {
        std::vector<i16> out(ogg.block_size() / 2);
        std::memcpy(out.data(), ogg.data(), ogg.block_size());
        return out;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("error|OGGStream|", 0) == 0)
                out.push_back(line.substr(16));
        return out;
    }

    test::LogSession log;
    std::vector<u8> bytes;
    std::unique_ptr<InMemStream> stream;
    OggStream ogg;
};

} // namespace

TEST_F(OggStream_, RefusedOpensNameTheirReason) {
    struct Case {
        const char* file; // null: no stream
        u32 block;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, Block, "failed to initialize OggStream (stream invalid)\n"},
        {"stereo", 0, "failed to initialize OggStream (buffer zero)\n"},
        {"mono", Block, "Invalid channel count. non-stereo ogg\n"},
        {"not_ogg.wav", Block, "failed to initialize Vorbis info\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        log.clear();
        const bool opened = c.file ? open(c.file, c.block) : ogg.open(nullptr, c.block);
        EXPECT_FALSE(opened);
        EXPECT_EQ(errors(), std::vector<std::string>{c.error});
        EXPECT_EQ(ogg.data(), nullptr);
        EXPECT_FALSE(ogg.fill());
        EXPECT_FALSE(ogg.rewind());
        EXPECT_TRUE(ogg.close());
    }
}

TEST_F(OggStream_, TheFillsTogetherAreTheDecodedFileFollowedByZeros) {
    for (const char* name : {"stereo", "block_and_half", "tone48k"}) {
        SCOPED_TRACE(name);
        ogg.close();
        ASSERT_TRUE(open(name));
        const std::vector<i16> expected = reference_pcm(name);
        std::vector<i16> decoded;
        bool full = true;
        while (full) {
            full = ogg.fill();
            const std::vector<i16> block = block_samples();
            decoded.insert(decoded.end(), block.begin(), block.end());
            ASSERT_LT(decoded.size(), expected.size() + 2 * BlockSamples) << "the fills never ended";
        }
        EXPECT_TRUE(ogg.at_end());
        ASSERT_GE(decoded.size(), expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.begin()));
        EXPECT_TRUE(
            std::all_of(decoded.begin() + ptrdiff_t(expected.size()), decoded.end(), [](i16 s) { return s == 0; }));
    }
    EXPECT_EQ(ogg.sample_rate(), 48000u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(OggStream_, AFileOfExactlyTwoBlocksEndsWithABlockOfZeros) {
    ASSERT_TRUE(open("two_blocks"));
    const std::vector<i16> expected = reference_pcm("two_blocks");
    ASSERT_EQ(expected.size(), 2 * size_t(BlockSamples));
    EXPECT_TRUE(ogg.fill());
    EXPECT_TRUE(ogg.fill());
    EXPECT_TRUE(std::equal(expected.begin() + BlockSamples, expected.end(), block_samples().begin()));
    EXPECT_FALSE(ogg.at_end());
    EXPECT_FALSE(ogg.fill());
    EXPECT_EQ(block_samples(), std::vector<i16>(BlockSamples, 0));
    EXPECT_TRUE(ogg.at_end());
}

TEST_F(OggStream_, RewindStartsAgainFromTheFirstSample) {
    ASSERT_TRUE(open("block_and_half"));
    const std::vector<i16> expected = reference_pcm("block_and_half");
    EXPECT_TRUE(ogg.fill());
    const std::vector<i16> first = block_samples();
    EXPECT_FALSE(ogg.fill());
    EXPECT_TRUE(ogg.rewind());
    EXPECT_FALSE(ogg.at_end());
    EXPECT_TRUE(ogg.fill());
    EXPECT_EQ(block_samples(), first);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));

    // A closed decoder neither rewinds nor fills; it opens again after the close.
    EXPECT_TRUE(ogg.close());
    EXPECT_TRUE(ogg.at_end());
    EXPECT_FALSE(ogg.rewind());
    EXPECT_FALSE(ogg.fill());
    stream->seek(0);
    EXPECT_TRUE(ogg.open(stream.get(), Block));
    EXPECT_TRUE(ogg.fill());
    EXPECT_EQ(block_samples(), first);
}

TEST_F(OggStream_, TruncatedFilesEndTheirFillsWithoutFault) {
    // Every cut of the file either refuses to open or decodes a prefix and ends.
    const std::vector<u8> whole = ogg_file("block_and_half");
    for (const size_t cut : {size_t(0), size_t(1), size_t(58), size_t(4000), whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        ogg.close();
        bytes.assign(whole.begin(), whole.begin() + ptrdiff_t(cut));
        stream = std::make_unique<InMemStream>(bytes.data(), u32(bytes.size()));
        if (!ogg.open(stream.get(), Block))
            continue;
        u32 fills = 0;
        while (ogg.fill())
            ASSERT_LT(++fills, 4u);
    }
}
