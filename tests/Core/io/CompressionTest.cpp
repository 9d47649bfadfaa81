#include "Core/io/Compression.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <liblzf/lzf.h>
#include <lz4.h>

#include <string>
#include <vector>

namespace {

std::string sample_text() {
    std::string s;
    for (int i = 0; i < 200; ++i)
        s += "block " + std::to_string(i % 17) + " of the sample text; ";
    return s;
}

std::vector<char> lzf_pack(const std::string& s) {
    std::vector<char> out(s.size() + 64);
    const unsigned n = lzf_compress(s.data(), unsigned(s.size()), out.data(), unsigned(out.size()));
    out.resize(n);
    return out;
}

std::vector<char> lz4_pack(const std::string& s) {
    std::vector<char> out(LZ4_compressBound(int(s.size())));
    const int n = LZ4_compress_default(s.data(), out.data(), int(s.size()), int(out.size()));
    out.resize(n > 0 ? n : 0);
    return out;
}

struct Packed {
    u32 method;
    std::vector<char> (*pack)(const std::string&);
};

const Packed Methods[] = {{Compression::methodLZF, &lzf_pack}, {Compression::methodLZ4, &lz4_pack}};

} // namespace

TEST(Compression, EncodedBlocksDecodeToTheirStatedSize) {
    const std::string text = sample_text();
    for (const Packed& m : Methods) {
        const std::vector<char> packed = m.pack(text);
        ASSERT_FALSE(packed.empty());
        std::vector<char> out(text.size());
        EXPECT_TRUE(Compression::decompress(m.method, packed.data(), u32(packed.size()), out.data(), u32(out.size())));
        EXPECT_EQ(std::string(out.begin(), out.end()), text) << m.method;
    }
}

TEST(Compression, ABlockShorterOrLongerThanItsStatedSizeIsRefused) {
    test::LogSession log;
    const std::string text = sample_text();
    for (const Packed& m : Methods) {
        const std::vector<char> packed = m.pack(text);
        // A header that claims more bytes than the block holds: the decoder stops short.
        std::vector<char> larger(text.size() + 100, 'x');
        EXPECT_FALSE(
            Compression::decompress(m.method, packed.data(), u32(packed.size()), larger.data(), u32(larger.size())))
            << m.method;
        // A header that claims fewer: the block does not fit.
        std::vector<char> smaller(text.size() - 1);
        EXPECT_FALSE(
            Compression::decompress(m.method, packed.data(), u32(packed.size()), smaller.data(), u32(smaller.size())))
            << m.method;
    }
}

TEST(Compression, UnknownMethodsLeaveTheDestinationUntouched) {
    const std::string text = sample_text();
    const std::vector<char> packed = lzf_pack(text);
    for (u32 method : {0u, 2u, 3u, 5u, 0xFFFFFFFFu}) {
        std::vector<char> out(text.size(), '#');
        EXPECT_FALSE(Compression::decompress(method, packed.data(), u32(packed.size()), out.data(), u32(out.size())));
        EXPECT_EQ(std::string(out.begin(), out.end()), std::string(text.size(), '#')) << method;
    }
}

TEST(Compression, CorruptAndEmptyBlocksAreRefused) {
    test::LogSession log;
    const std::string text = sample_text();
    for (const Packed& m : Methods) {
        std::vector<char> packed = m.pack(text);
        std::vector<char> out(text.size());
        // Cut in half: the decoder reports an error or too few bytes.
        EXPECT_FALSE(
            Compression::decompress(m.method, packed.data(), u32(packed.size() / 2), out.data(), u32(out.size())))
            << m.method;
        std::vector<char> garbage(64, '\xff');
        EXPECT_FALSE(
            Compression::decompress(m.method, garbage.data(), u32(garbage.size()), out.data(), u32(out.size())));
        EXPECT_FALSE(Compression::decompress(m.method, packed.data(), 0, out.data(), u32(out.size())));
        EXPECT_FALSE(Compression::decompress(m.method, packed.data(), u32(packed.size()), out.data(), 0));
    }
}
