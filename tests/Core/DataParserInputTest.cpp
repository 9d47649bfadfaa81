// The text reader gives the same trees and messages however its input arrives: in place from a
// stream that holds its bytes in memory, or in chunks from one that does not, with statements,
// comments and errors straddling the chunk boundary.
#include "Core/StringUtil.h"
#include "Core/da_Parser.h"
#include "Core/da_Tree.h"
#include "Core/io_MemStream.h"

#include "DataTreeDump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A memory stream that lends none of its bytes in place, so the reader takes them in chunks.
class ChunkedStream : public InMemStream {
public:
    using InMemStream::InMemStream;
    const u8* peek(u32) override { return nullptr; }
};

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

// The chunk the reader takes from a stream without in-place bytes.
constexpr size_t Chunk = 64 * 1024;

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
        {"n {", true, "n {\n}\n"},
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
    const char* const numbers[] = {"0.1",
                                   "12.25",
                                   "-0.5",
                                   "3.14159265358979",
                                   "1.000000001",
                                   ".5",
                                   "7.",
                                   "-0.0",
                                   "0.000001",
                                   "99.99",
                                   "2147483.647",
                                   "123456789012.5",
                                   "0.0000000001234",
                                   "12345678901234567890.5",
                                   "+16777217.0",
                                   "340282346638528859811704183484516925440.0"};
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

} // namespace
