#include "Core/io_Stream.h"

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
