#include "Core/io/io_BasicStream.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A put area of a few bytes; write takes at most `limit` bytes per call.
struct LimitedBuffer : StreamBuffer {
    u8 area[4] = {};
    std::vector<int> overflowed;
    std::string text;
    u32 limit = 100;
    LimitedBuffer() {
        _put = area;
        _put_end = area + sizeof(area);
    }
    int overflow(int byte) override {
        overflowed.push_back(byte);
        return limit ? byte : -1;
    }
    u32 write(const void*, u32 count) override { return count < limit ? count : limit; }
    int write_text(const char* t) override {
        text = t;
        return int(text.size());
    }
    u32 fill(u8, u32 count) override { return count < limit ? count : limit; }
};

struct TestStream : BasicStream {
    explicit TestStream(LimitedBuffer* b) : StreamAdaptor(b) {}
};

TEST(BasicStream, BytesGoToThePutAreaUntilItIsFull) {
    LimitedBuffer buffer;
    TestStream s(&buffer);
    EXPECT_EQ(s.size(), 0u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.write_int8(i8('a' + i)), 1u);
    EXPECT_TRUE(buffer.overflowed.empty());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.area), 4), "abcd");
    EXPECT_EQ(s.write_int8('e'), 1u);
    EXPECT_EQ(buffer.overflowed, std::vector<int>{'e'});
    buffer.limit = 0;
    EXPECT_EQ(s.write_int8('f'), 0u);
    EXPECT_TRUE(s.eof());
}

TEST(BasicStream, AShortWriteFailsTheStream) {
    LimitedBuffer buffer;
    buffer.limit = 2;
    TestStream s(&buffer);
    EXPECT_EQ(s.write_uint16(1), 2u);
    EXPECT_FALSE(s.eof());
    EXPECT_EQ(s.write_uint32(1), 0u);
    EXPECT_TRUE(s.eof());
    s._state = 0;
    EXPECT_EQ(s.write("abc", 3), 2u);
    EXPECT_TRUE(s.eof());
    s._state = 0;
    EXPECT_EQ(s.fill(2, 'x'), 2u);
    EXPECT_FALSE(s.eof());
}

TEST(BasicStream, PrintfPassesAtMost1023CharactersAndMovesAreRefused) {
    LimitedBuffer buffer;
    TestStream s(&buffer);
    EXPECT_EQ(s.printf("%s", std::string(2000, 'p').c_str()), 1023);
    EXPECT_EQ(buffer.text, std::string(1023, 'p'));
    test::AssertRecorder asserts;
    s.seek(1);
    s.skip(1);
    s.back(1);
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_TRUE(asserts.fired("Not implemented. You MUST override this method in a subclass."));
}

} // namespace
