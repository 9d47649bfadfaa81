// The text reader gives the same trees and messages however its input arrives: in place from a
// stream that holds its bytes in memory, or in chunks from one that does not, with statements,
// comments and errors straddling the chunk boundary.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"

#include "DataTreeDump.h"
#include "TextReaderTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using test::ChunkedStream;

struct Result {
    bool ok;
    std::string error;
    std::string tree;
};

Result parse(const std::string& text, bool chunked) {
    DataParser parser;
    DataTree tree;
    bool ok;
    if (chunked) {
        ChunkedStream in(text.data(), u32(text.size()));
        ok = parser.parse(&in, &tree, DataParser::formatText);
    } else {
        InMemStream in(text.data(), u32(text.size()));
        ok = parser.parse(&in, &tree, DataParser::formatText);
    }
    return {ok, parser.error_text(), test::dump(tree)};
}

using test::Chunk;

TEST(DataParserInput, StatementsAcrossTheChunkBoundaryReadAsInPlace) {
    test::LogSession log;
    const char* const tails[] = {
        "name = \"crate number 7\"\npos_x = 12.25; visible = true\nchild { kind = box }\n",
        "q = \"a\\\"b\\nc\" w = [[x\ny]] c = #FF8800 n:n = 1e3 v = $(eval 2 * 3)\n",
        "a = 1 // comment\nb /* block\n */ = 2\n#define D 5\nd = $(D)\n",
        "s = \"two\nlines\" t = \"x*y\" u = \"a/b\"\n",
    };
    for (const char* tail : tails) {
        const std::string expected = parse(tail, false).tree;
        for (size_t shift = 0; shift < std::strlen(tail) + 2; ++shift) {
            // Padding made of statements, so line numbers and the tree both see it.
            std::string text;
            while (text.size() + 6 < Chunk - shift)
                text += "p = 1\n";
            text.append(Chunk - shift - text.size(), ' ');
            text += tail;
            const Result in_place = parse(text, false);
            const Result chunked = parse(text, true);
            ASSERT_TRUE(in_place.ok) << in_place.error;
            EXPECT_EQ(chunked.ok, in_place.ok) << tail << shift;
            EXPECT_EQ(chunked.tree, in_place.tree) << tail << shift;
            EXPECT_EQ(in_place.tree.substr(in_place.tree.size() - expected.size()), expected) << tail << shift;
        }
    }
}

TEST(DataParserInput, ErrorsKeepTheirPositionsAtEveryOffset) {
    test::LogSession log;
    struct Case {
        const char* tail;
        const char* error; // after the file name and the line number of the tail's first line
    } cases[] = {
        {"a = b/c\n", "(L:6): error: unexpected character ('/')\n"},
        {"a = \"x*/\"\n", "(L:7): error: expected an expression\n"},
        {"a = 1 *", ""}, // a statement cut by the end of the input is dropped
        {"a = 1 */", "(L:7): error: expected an expression\n"},
        {"x = \"open", ""},
        {"/* open\n", "(L:1): error: unclosed multi-line comment\n"},
        {"// c * d */\n", "(L:10): error: expected an expression\n"},
        {"a b = 1\n", "(L:3): error: expected '{' or '=', got 'b' (0x62)\n"},
        {"i = 2147483648\n", "(L): error: number out of range (\"2147483648\")\n"},
        {"n = 1.5e39\n", ""}, // not a decimal: a text
        {"k:n = 1e39\n", "(L): error: number out of range (\"1e39\")\n"},
        {"}\n", "(L:1): error: unexpected '}' with no block open\n"},
    };
    for (const Case& c : cases) {
        for (size_t shift = 0; shift < std::strlen(c.tail) + 2; ++shift) {
            std::string text;
            u32 lines = 0;
            while (text.size() + 6 < Chunk - shift) {
                text += "p = 1\n";
                ++lines;
            }
            text.append(Chunk - shift - text.size(), ' ');
            const u32 column = u32(text.size() - 6 * lines);
            text += c.tail;
            std::string error = c.error;
            if (!error.empty()) {
                const size_t at = error.find('L');
                error.replace(at, 1, std::to_string(lines + 1));
                // Columns on the tail's first line count the padding's spaces before it.
                const size_t colon = error.find(':', at);
                if (colon < error.find(')')) {
                    const u32 col = u32(std::stoul(error.substr(colon + 1))) + column;
                    error.replace(colon + 1, error.find(')') - colon - 1, std::to_string(col));
                }
                error = "stream" + error;
            }
            for (bool chunked : {false, true}) {
                const Result r = parse(text, chunked);
                EXPECT_EQ(r.ok, error.empty()) << c.tail << shift << chunked;
                EXPECT_EQ(r.error, error) << c.tail << shift << chunked;
            }
        }
    }
}

TEST(DataParserInput, LongTokensAndTheLastByte) {
    test::LogSession log;
    const std::string name63(63, 'n'), text1023(1023, 't');
    const struct {
        std::string text;
        bool ok;
        std::string expected;
    } cases[] = {
        {name63 + " = 1\n", true, name63 + ":n=1\n"},
        {"s = \"" + text1023 + "\"\n", true, "s:s=\"" + text1023 + "\"\n"},
        {"s = " + text1023 + "\n", true, "s:s=\"" + text1023 + "\"\n"},
        {"s = \"" + text1023 + "x\"\n", false, "stream(1:1030): error: value longer than 1023 characters\n"},
        {"a = 1\n", true, "a:n=1\n"},
        {"a = 1", true, ""},
        {"a = \"q\"", true, "a:s=\"q\"\n"},
        {"n {", false, "stream(1): error: the input ends inside the block \"n\"\n"},
        {"a = 1\n}", false, "stream(2:1): error: unexpected '}' with no block open\n"},
    };
    for (const auto& c : cases) {
        for (bool chunked : {false, true}) {
            const Result r = parse(c.text, chunked);
            EXPECT_EQ(r.ok, c.ok) << c.text.substr(0, 80);
            EXPECT_EQ(c.ok ? r.tree : r.error, c.expected) << c.text.substr(0, 80);
        }
    }
}

TEST(DataParserInput, DecimalsMatchTheFloatParser) {
    test::LogSession log;
    const char* const numbers[] = {"0.1", "12.25", "-0.5", "3.14159265358979", "1.000000001", ".5", "7.", "-0.0",
                                   "0.000001", "99.99", "2147483.647", "123456789012.5", "0.0000000001234",
                                   "12345678901234567890.5", "+16777217.0", "340282346638528859811704183484516925440.0",
                                   // Around the nine digits that one accumulator holds.
                                   "1234.56789", "12345.67890", "-99999.9999", "999999999.", "9999999999.",
                                   ".123456789", ".1234567891", "0.00000001", "00000000.1", "214748364.7",
                                   "2147483.6475"};
    for (const char* number : numbers) {
        DataParser parser;
        DataTree tree;
        // '+' is no plain character: such a number is written in quotes.
        const std::string value = number[0] == '+' ? std::string("\"") + number + "\"" : std::string(number);
        const std::string text = "v = " + value + "\n";
        InMemStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(parser.parse(&in, &tree, DataParser::formatText)) << number;
        const f32 want = f32(StringUtil::parse_float(number));
        u32 want_bits;
        std::memcpy(&want_bits, &want, 4);
        ASSERT_EQ(tree.node(0)->attributes().count(), 1u);
        EXPECT_EQ(tree.node(0)->attributes()[0]->type(), DataTree::typeNumber) << number;
        EXPECT_EQ(tree.node(0)->attributes()[0]->value_bits(), want_bits) << number;
    }
}

TEST(DataParserInput, NamesSharingTheirFirstBytesKeepTheirOwnHashes) {
    test::LogSession log;
    const Result r = parse("material_a = 1\nmaterial_b = 2\nmaterial_a = 3\nmat = 4\nmaterial_ab = 5\n"
                           "n { material_b = 6 }\n",
                           false);
    EXPECT_EQ(r.tree,
              "material_a:n=1\nmaterial_b:n=2\nmaterial_a:n=3\nmat:n=4\nmaterial_ab:n=5\nn {\n  material_b:n=6\n}\n");
    DataParser parser;
    DataTree tree;
    const std::string text = "material_a = 1\nmaterial_b = 2\nmaterial_ab = 5\nn { material_b = 6 }\n";
    InMemStream in(text.data(), u32(text.size()));
    ASSERT_TRUE(parser.parse(&in, &tree, DataParser::formatText));
    for (const DataTree::Attribute* a : tree.node(0)->attributes())
        EXPECT_EQ(a->name_hash(), StringUtil::hash(a->name())) << a->name();
    EXPECT_EQ(tree.find_attribute("/n.material_b")->get_number(), 6.0f);
    // A second document into the same tree starts afresh.
    InMemStream again(text.data(), u32(text.size()));
    ASSERT_TRUE(parser.parse(&again, &tree, DataParser::formatText));
    EXPECT_EQ(tree.find_attribute("/n/material_b")->get_number(), 6.0f);
}

TEST(DataParserInput, IntegersAroundTheShortForm) {
    test::LogSession log;
    const struct {
        const char* text;
        bool ok;
        i32 value;
    } cases[] = {
        {"7", true, 7},
        {"-0", true, 0},
        {"123456789", true, 123456789},
        {"-999999999", true, -999999999},
        {"1234567890", true, 1234567890},
        {"0000000000012", true, 12},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, i32(-2147483647 - 1)},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const auto& c : cases) {
        DataParser parser;
        DataTree tree;
        const std::string text = std::string("v = ") + c.text + "\n";
        InMemStream in(text.data(), u32(text.size()));
        EXPECT_EQ(parser.parse(&in, &tree, DataParser::formatText), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(parser.error_text(), "stream(1): error: number out of range (\"" + std::string(c.text) + "\")\n");
            continue;
        }
        ASSERT_EQ(tree.node(0)->attributes().count(), 1u);
        const f32 want = f32(c.value);
        u32 want_bits;
        std::memcpy(&want_bits, &want, 4);
        EXPECT_EQ(tree.node(0)->attributes()[0]->value_bits(), want_bits) << c.text;
    }
}

TEST(DataParserInput, EveryColourByteReadsBack) {
    test::LogSession log;
    // "/**/" before a value hands the statement to the character-at-a-time reader.
    for (const char* gap : {"", "/**/"}) {
        std::string text;
        for (u32 x = 0; x < 256; ++x) {
            char line[96];
            std::snprintf(line, sizeof(line), "a = %s#%02X%02x%02X\nb = %s#%02x0000%02X\n", gap, x, x, x, gap, x, x);
            text += line;
        }
        text += "c = #12345g\nd = #1234567\ne = #FFFFFF\n";
        DataParser parser;
        DataTree tree;
        InMemStream in(text.data(), u32(text.size()));
        ASSERT_TRUE(parser.parse(&in, &tree, DataParser::formatText)) << parser.error_text();
        const auto& attributes = tree.node(0)->attributes();
        ASSERT_EQ(attributes.count(), 2 * 256u + 3);
        for (u32 x = 0; x < 256; ++x) {
            ASSERT_EQ(attributes[2 * x]->type(), DataTree::typeColor) << gap << x;
            EXPECT_EQ(attributes[2 * x]->get_color(), 0xFF000000u | x << 16 | x << 8 | x) << gap << x;
            EXPECT_EQ(attributes[2 * x + 1]->get_color(), x << 24 | x << 16) << gap << x;
        }
        EXPECT_EQ(attributes[2 * 256]->type(), DataTree::typeString) << gap;
        EXPECT_EQ(attributes[2 * 256 + 1]->type(), DataTree::typeString) << gap;
        EXPECT_EQ(attributes[2 * 256 + 2]->get_color(), 0xFFFFFFFFu) << gap;
    }
}

// The in-place reader scans names and values sixteen bytes at a time: tokens of every length up to
// three blocks, with each kind of byte at each place, and ending at the input's last byte, read as the
// character reader reads them.
TEST(DataParserInput, TokensOfEveryLengthReadAsByTheCharacterReader) {
    test::LogSession log;
    const char* const name_marks = "_.-#(9Z:+*/=!\x80";
    const char* const plain_marks = "_.-#(),9zZ/=*+:!\"'[\x80\x01";
    const char* const quoted_marks = " \\$*\n\t{}=;/\x7f\xc3";
    const char* const enders[] = {"\n", ";", " ", "\t", "}", "\r\n", ""};
    for (u32 length = 1; length <= 48; ++length) {
        for (u32 at = 0; at < length; ++at) {
            for (u32 kind = 0; kind < 3; ++kind) {
                const char* const marks = kind == 0 ? name_marks : kind == 1 ? plain_marks : quoted_marks;
                const char mark = marks[(length + at) % std::strlen(marks)];
                std::string token(length, kind == 2 ? 'q' : 'k');
                if (!(kind < 2 && at == 0 && !(mark >= 'a' && mark <= 'z')))
                    token[at] = mark;
                const char* const ender = enders[(length * 3 + at) % 7];
                std::string fast, slow;
                if (kind == 0) {
                    fast = token + " = 1" + ender;
                    slow = token + " = /**/1" + ender;
                } else {
                    const std::string value = kind == 1 ? token : "\"" + token + "\"";
                    fast = "n = " + value + ender;
                    slow = "n = /**/" + value + ender;
                }
                if (std::strcmp(ender, "}") == 0) {
                    fast = "b { " + fast;
                    slow = "b { " + slow;
                }
                for (bool chunked : {false, true}) {
                    const Result want = parse(slow, chunked);
                    const Result got = parse(fast, chunked);
                    EXPECT_EQ(got.ok, want.ok) << fast;
                    EXPECT_EQ(got.tree, want.tree) << fast;
                }
            }
        }
    }
}

} // namespace
