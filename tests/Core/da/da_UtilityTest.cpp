#include "Core/da/da_Attribute.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_Stream.h"

#include "DataTreeDump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

TEST(AttributeValidator, RangeAndListsWithTheirMessages) {
    AttributeValidator none;
    char message[256] = "untouched";
    EXPECT_TRUE(none.check_number(1e30f, sizeof(message), message));
    EXPECT_TRUE(none.check_text("anything", sizeof(message), message));
    EXPECT_STREQ(message, "untouched");

    AttributeValidator range;
    range.set_range(0, 1);
    EXPECT_TRUE(range.check_number(0, sizeof(message), message));
    EXPECT_TRUE(range.check_number(1, sizeof(message), message));
    EXPECT_TRUE(range.check_number(0.5f, sizeof(message), message));
    EXPECT_FALSE(range.check_number(1.5f, sizeof(message), message));
    EXPECT_STREQ(message, "out of range 0.000000 - 1.000000 (1.500000)");
    EXPECT_FALSE(range.check_text("0.5", sizeof(message), message));
    EXPECT_STREQ(message, "out of range, a number is expected");

    const f32 allowed[] = {0.25f, 0.5f};
    AttributeValidator list;
    list.set_numbers(allowed, 2);
    EXPECT_TRUE(list.check_number(0.2500004f, sizeof(message), message));
    EXPECT_FALSE(list.check_number(0.26f, sizeof(message), message));
    EXPECT_STREQ(message, "out of range, must be one of:\n0.250000\n0.500000\n");
    char small[12];
    EXPECT_FALSE(list.check_number(0.26f, sizeof(small), small));
    EXPECT_STREQ(small, "out of rang");

    const char* words[] = {"low", "high"};
    AttributeValidator texts;
    texts.set_texts(words, 2);
    EXPECT_TRUE(texts.check_text("low", sizeof(message), message));
    EXPECT_FALSE(texts.check_text("Low", sizeof(message), message));
    EXPECT_STREQ(message, "out of range, must be one of:\nlow\nhigh\n");
    AttributeValidator empty_list;
    empty_list.set_texts(words, 0);
    EXPECT_FALSE(empty_list.check_text("low", sizeof(message), message));
    EXPECT_STREQ(message, "out of range, must be one of:\n");
}

TEST(DataUtility, NumberBitsOfNumbersOnly) {
    test::AssertRecorder asserts;
    DataTree tree;
    tree.create_root();
    tree.add_attribute(0, "one")->set_number(1.0f);
    tree.add_attribute(0, "raw")->set_number(2.0f, true);
    tree.add_attribute(0, "text")->set_string(&tree, "1");
    u32 bits = 7;
    EXPECT_TRUE(DataUtility::get_number_bits(tree.node(0), "one", &bits));
    EXPECT_EQ(bits, 0x3F800000u);
    EXPECT_TRUE(DataUtility::get_number_bits(tree.node(0), "raw", &bits));
    EXPECT_EQ(bits, 0x40000000u);
    bits = 7;
    EXPECT_FALSE(DataUtility::get_number_bits(tree.node(0), "text", &bits));
    EXPECT_FALSE(DataUtility::get_number_bits(tree.node(0), "missing", &bits));
    EXPECT_EQ(bits, 7u);
    EXPECT_FALSE(DataUtility::get_number_bits(nullptr, "one", &bits));
    EXPECT_FALSE(DataUtility::get_number_bits(tree.node(0), "one", nullptr));
    EXPECT_TRUE(asserts.fired("node"));
    EXPECT_TRUE(asserts.fired("val"));
}

TEST(DataUtility, ParsesStreamsAndDiskFiles) {
    test::LogSession log;
    DataTree tree;
    const char text[] = "a = 1\n";
    InMemStream in(text, sizeof(text) - 1);
    EXPECT_TRUE(DataUtility::parse_stream(&in, &tree));
    EXPECT_EQ(test::dump(tree), "a:n=1\n");

    char dir[] = "/tmp/datautilXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string main = std::string(dir) + "/main.tc", inc = std::string(dir) + "/inc.tc";
    FILE* f = std::fopen(inc.c_str(), "w");
    std::fputs("b = 2\n", f);
    std::fclose(f);
    f = std::fopen(main.c_str(), "w");
    std::fprintf(f, "#include <%s>\nc = 3\n", inc.c_str());
    std::fclose(f);
    EXPECT_TRUE(DataUtility::parse_file(main.c_str(), &tree));
    EXPECT_EQ(test::dump(tree), "b:n=2\nc:n=3\n");

    log.clear();
    EXPECT_FALSE(DataUtility::parse_file((std::string(dir) + "/missing.tc").c_str(), &tree));
    EXPECT_EQ(test::dump(tree), "b:n=2\nc:n=3\n"); // untouched
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("error|InputDiskFile|can't open \"", 0), 0u);

    // A file that does not parse is named in the message.
    log.clear();
    f = std::fopen(main.c_str(), "w");
    std::fputs("a {\n  b = 1\n", f);
    std::fclose(f);
    EXPECT_FALSE(DataUtility::parse_file(main.c_str(), &tree));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|DataParser::CFGParser|" + main +
                                                    "(3): error: the input ends inside the block \"a\"\n"});
    std::remove(main.c_str());
    std::remove(inc.c_str());
    rmdir(dir);
}

} // namespace
