#include "Core/io/io_Stream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MemStream, ReadsAndWritesLittleEndianWithinBounds) {
    test::LogSession log;
    u8 buffer[10] = {};
    OutMemStream out(buffer, sizeof(buffer));
    EXPECT_EQ(out.write_uint32(0x04030201u), 4u);
    EXPECT_EQ(out.write("ab", 2), 2u);
    EXPECT_EQ(out.fill(3, 0xEE), 3u);
    EXPECT_EQ(out.write_uint32(1), 0u);
    EXPECT_EQ(out.write("xy", 2), 0u);
    EXPECT_EQ(out.fill(1, 0), 1u);
    EXPECT_EQ(out.fill(1, 0), 0u);
    EXPECT_EQ(out.position(), 10u);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"warning|OutMemStream|attempt to write uint32_t beyond end, returning 0\n",
                                        "warning|OutMemStream|attempt to write bytes beyond end, ignoring\n",
                                        "warning|OutMemStream|attempt to write bytes beyond end, ignoring\n"}));

    log.clear();
    InMemStream in(buffer, 7);
    EXPECT_EQ(in.read_uint32(), 0x04030201u);
    char two[4] = {};
    EXPECT_EQ(in.read(2, two), 2u);
    EXPECT_STREQ(two, "ab");
    EXPECT_EQ(in.read_uint32(), 0u);
    EXPECT_EQ(in.position(), 6u);
    EXPECT_EQ(in.read(4, two), 1u);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"warning|InMemStream|attempt to read uint32_t beyond end, returning 0\n"});
}

} // namespace

namespace {

using Lines = std::vector<std::string>;

std::vector<std::string> lines_of(InStream& in, u32 max_len) {
    std::vector<std::string> lines;
    char line[64];
    for (int guard = 0; !in.eof() && guard < 16; ++guard) {
        in.read_line(max_len, line);
        lines.push_back(line);
    }
    return lines;
}

TEST(MemStream, ReadLineTreatsAnyPairOfLineEndsAsOne) {
    struct Case {
        std::string bytes;
        u32 max_len;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"ab\r\ncd", 64, {"ab", "cd"}},
        {"ab\n\ncd", 64, {"ab", "cd"}},
        {"ab\n", 64, {"ab"}},
        {"ab\nc", 64, {"ab", "c"}},
        {"abcdef\n", 3, {"ab", "cd", "ef", ""}}, // a cut line leaves its line end for the next call
        {"ab\n\rcd\r\re", 64, {"ab", "cd", "e"}},
        {"\nx", 64, {"", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        InMemStream in(c.bytes.data(), u32(c.bytes.size()));
        EXPECT_EQ(lines_of(in, c.max_len), c.lines);
    }
    test::AssertRecorder asserts;
    InMemStream in("ab", 2);
    char dst[4] = "xyz";
    in.read_line(0, dst);
    EXPECT_TRUE(asserts.fired("max_len"));
    EXPECT_EQ(in.position(), 0u);
}

TEST(MemStream, SeekSkipBackAndPeekStayInsideTheBuffer) {
    test::LogSession log;
    const u8 bytes[4] = {1, 2, 3, 4};
    InMemStream in(bytes, 4);
    in.seek(4); // the size itself is refused
    EXPECT_EQ(in.position(), 0u);
    in.seek(3);
    EXPECT_EQ(in.read_uint8(), 4);
    in.seek(1);
    EXPECT_EQ(in.skip(4), 0u);
    EXPECT_EQ(in.position(), 1u);
    EXPECT_EQ(in.peek(2), bytes + 1);
    EXPECT_EQ(in.peek(3), nullptr); // exactly n left
    EXPECT_EQ(in.skip(3), 3u);
    EXPECT_TRUE(in.eof());
    in.back(6);
    EXPECT_EQ(in.position(), 0u);
    EXPECT_EQ(log.lines(), (Lines{"warning|InMemStream|attempt to seek beyond end (4l/4), ignoring\n",
                                  "warning|InMemStream|attempt to skip 2 beyond end, ignoring\n",
                                  "warning|InMemStream|attempt to back() 2 bytes before begin, forcing to begin\n"}));
}

TEST(MemStream, OutMemStreamOffersOnlySeekAndClampsFormattedText) {
    test::LogSession log;
    u8 buffer[4];
    OutMemStream out(buffer, 4);
    EXPECT_EQ(out.write_uint32(7), 4u);
    EXPECT_EQ(out.write_int8(1), 0u);
    out.skip(1);
    out.back(1);
    EXPECT_EQ(out.position(), 4u);
    EXPECT_EQ(out.printf("%s", "x"), 0); // no room left: nothing written, nothing moved
    EXPECT_EQ(out.position(), 4u);
    out.seek(1);
    EXPECT_EQ(out.printf("%s", "hello"), 3); // cut to the space, terminated inside it
    EXPECT_EQ(out.position(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), 2), "he");
    EXPECT_EQ(buffer[3], 0);
    EXPECT_EQ(log.lines(), (Lines{"warning|OutMemStream|attempt to write int8_t beyond end, returning 0\n",
                                  "warning|OutMemStream|not-implemented method OutMemStream::skip called\n",
                                  "warning|OutMemStream|not-implemented method OutMemStream::back called\n"}));
}

TEST(MemStream, GrowOutMemStreamGrowsInStepsOfEightAndKeepsTextFreeOfTerminators) {
    GrowOutMemStream grow;
    EXPECT_EQ(grow.data(), nullptr);
    EXPECT_FALSE(grow.eof());
    EXPECT_EQ(grow.write_int8(1), 1u);
    EXPECT_GE(grow.capacity(), 8u);
    EXPECT_EQ(grow.fill(600, 'z'), 600u);
    EXPECT_EQ(grow.capacity() % 8, 0u);
    EXPECT_EQ(grow.printf("%d-%s", 12, "ab"), 5);
    EXPECT_EQ(grow.size(), 606u);
    EXPECT_EQ(grow.position(), 606u);

    const std::string long_text(2000, 'q');
    GrowOutMemStream text;
    EXPECT_EQ(text.printf("%s", long_text.c_str()), 1022);
    EXPECT_EQ(text.printf("end"), 3);
    ASSERT_EQ(text.size(), 1025u);
    const std::string kept(reinterpret_cast<const char*>(text.data()), text.size());
    EXPECT_EQ(kept.find('\0'), std::string::npos);
    EXPECT_EQ(kept.substr(1019), "qqqend");

    test::AssertRecorder asserts;
    text.seek(0);
    text.skip(1);
    text.back(1);
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_TRUE(asserts.fired("NOT_IMPL!"));
    EXPECT_EQ(text.size(), 1025u);
}

} // namespace
