#include "Core/da/da_Json.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/RegionAllocator.h"

#include "DataTreeDump.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

i32 parse_code(std::string text) {
    std::unique_ptr<RegionAllocator> region(RegionAllocator::create(4096, 4096));
    JsonValue v;
    char* end = nullptr;
    return json_parse(text.data(), &end, &v, region.get());
}

// Parses through DataParser with detection; returns the dump, or "!" + the error text.
std::string read(const std::string& text, i32 format = DataParser::formatDetect) {
    DataParser parser;
    DataTree tree;
    InMemStream stream(text.data(), u32(text.size()));
    if (!parser.parse(&stream, &tree, format))
        return std::string("!") + parser.error_text();
    return test::dump(tree);
}

} // namespace

TEST(JsonReader, ValuesBecomeNodesAndTypedAttributes) {
    EXPECT_EQ(read(R"({"a": 1, "b": [true, null], "c": {}})"), "a:n=1\nb {\n  0:b=1\n  1:s=\"null\"\n}\n");
    EXPECT_EQ(read(R"([{"x": 2}, {"x": 3}])"), "0 {\n  x:n=2\n}\n1 {\n  x:n=3\n}\n");
    EXPECT_EQ(read(R"({"k": "v", "k": [], "k": -2.5e1, "f": false})"), "k:s=\"v\"\nk:n=-25\nf:b=0\n");
    EXPECT_EQ(read("[01]"), "0:n=1\n");
    EXPECT_EQ(read("[1e300, -1e300]"), "0:n=inf\n1:n=-inf\n");
    EXPECT_EQ(read(R"(["\u00e9"])"), "0:s=\"\xC3\xA9\"\n");
    EXPECT_EQ(read(R"(["\u20AC\/\"\\\t"])"), "0:s=\"\xE2\x82\xAC/\"\\\t\"\n");
    // \u0000 is written as one NUL byte, which ends the text there.
    EXPECT_EQ(read(R"(["ab\u0000cd"])"), "0:s=\"ab\"\n");
    // Separators are not demanded and a trailing comma is accepted; the rest after the top level is ignored.
    EXPECT_EQ(read(R"({"a" 1 "b" [1 2],} trailing)"), "a:n=1\nb {\n  0:n=1\n  1:n=2\n}\n");
    // A top-level scalar (explicit format only) is an attribute with the empty name.
    EXPECT_EQ(read("7", DataParser::formatJSON), ":n=7\n");
}

TEST(JsonReader, ErrorCodes) {
    const std::pair<const char*, i32> cases[] = {
        {"{\"a\": 1,}", JSON_OK},
        {"{,}", JSON_UNEXPECTED_CHARACTER},
        {"{1: 2}", JSON_UNQUOTED_KEY},
        {"[1, 2", JSON_UNKNOWN_ERROR},
        {"[1}", JSON_MISMATCH_BRACKET},
        {"}", JSON_STACK_UNDERFLOW},
        {"[-x]", JSON_BAD_NUMBER},
        {"[1x]", JSON_BAD_NUMBER},
        {"[\"a\"x]", JSON_BAD_STRING},
        {"[\"\\q\"]", JSON_BAD_STRING},
        {"[\"\\u12G4\"]", JSON_BAD_STRING},
        {"[\"a\x7f\"]", JSON_BAD_STRING},
        {"[\"a\x01\"]", JSON_BAD_STRING},
        {"[\"abc", JSON_BAD_STRING},
        {"[tru]", JSON_BAD_IDENTIFIER},
        {"[nulls]", JSON_BAD_IDENTIFIER},
        {"{\"a\"}", JSON_UNEXPECTED_CHARACTER},
        {"{\"a\",1}", JSON_UNEXPECTED_CHARACTER},
        {"[:1]", JSON_UNEXPECTED_CHARACTER},
        {"[1,,2]", JSON_UNEXPECTED_CHARACTER},
        {"[1:2]", JSON_UNEXPECTED_CHARACTER},
        {"[.5]", JSON_UNEXPECTED_CHARACTER},
        {"", JSON_UNKNOWN_ERROR},
        {"   ", JSON_UNKNOWN_ERROR},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(parse_code(text), code) << text;
    EXPECT_EQ(parse_code(std::string(32, '[') + std::string(32, ']')), JSON_OK);
    EXPECT_EQ(parse_code(std::string(33, '[') + std::string(33, ']')), JSON_STACK_OVERFLOW);
    EXPECT_EQ(parse_code(std::string(100000, '[')), JSON_STACK_OVERFLOW);
}

TEST(JsonReader, FailureLeavesTheTreeAndReportsTheText) {
    DataParser parser;
    DataTree tree;
    std::string good = R"({"keep": 1})";
    InMemStream first(good.data(), u32(good.size()));
    ASSERT_TRUE(parser.parse(&first, &tree));
    for (const auto& [text, message] : std::map<std::string, std::string>{{"", "Json error: unknown error"},
                                                                          {"[1}", "Json error: mismatch bracket"}}) {
        InMemStream stream(text.data(), u32(text.size()));
        EXPECT_FALSE(parser.parse(&stream, &tree, DataParser::formatJSON));
        EXPECT_EQ(std::string(parser.error_text()), message);
        EXPECT_EQ(test::dump(tree), "keep:n=1\n");
    }
}

TEST(JsonValue, NanBoxing) {
    EXPECT_TRUE(JsonValue(1.5).is_double());
    EXPECT_TRUE(JsonValue(-1e300).is_double());
    const JsonValue nan(std::numeric_limits<f64>::quiet_NaN());
    EXPECT_TRUE(nan.is_double());
    EXPECT_EQ(nan.bits(), 0x7FF8000000000000ULL);
    char text[] = "x";
    const JsonValue s(JSON_STRING, text);
    EXPECT_FALSE(s.is_double());
    EXPECT_EQ(s.tag(), JSON_STRING);
    EXPECT_EQ(s.to_string(), text);
    EXPECT_EQ(JsonValue(JSON_NULL, nullptr).tag(), JSON_NULL);
    test::AssertRecorder asserts;
    EXPECT_EQ(JsonValue(JSON_TRUE, nullptr).to_string(), nullptr);
    EXPECT_TRUE(asserts.fired("tag () == JSON_STRING"));
}

// The public suite: every "y_" case parses and every "n_" case is refused, except the cases the reader's
// documented rules decide otherwise, each listed with its reason. "i_" cases only must not crash.
TEST(JsonReader, PublicSuite) {
    const std::filesystem::path dir = TARVOS_JSON_SUITE_DIR;
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "JSON suite not installed (npm unavailable): " << dir;
    // Cases whose outcome the reader's documented rules decide against the suite, grouped by reason.
    const std::map<std::string, const char*> exceptions = {
        {"y_string_with_del_character.json", "A raw DEL byte inside a string is refused."},
        {"y_string_unescaped_char_delete.json", "A raw DEL byte inside a string is refused."},
        {"n_structure_double_array.json", "The text after a complete top-level value is not examined."},
        {"n_object_trailing_comment.json", "The text after a complete top-level value is not examined."},
        {"n_object_trailing_comment_open.json", "The text after a complete top-level value is not examined."},
        {"n_object_trailing_comment_slash_open.json", "The text after a complete top-level value is not examined."},
        {"n_object_trailing_comment_slash_open_incomplete.json",
         "The text after a complete top-level value is not examined."},
        {"n_array_comma_after_close.json", "The text after a complete top-level value is not examined."},
        {"n_object_with_trailing_garbage.json", "The text after a complete top-level value is not examined."},
        {"n_structure_array_with_extra_array_close.json", "The text after a complete top-level value is not examined."},
        {"n_array_extra_close.json", "The text after a complete top-level value is not examined."},
        {"n_structure_object_with_trailing_garbage.json", "The text after a complete top-level value is not examined."},
        {"n_structure_trailing_#.json", "The text after a complete top-level value is not examined."},
        {"n_structure_object_followed_by_closing_object.json",
         "The text after a complete top-level value is not examined."},
        {"n_structure_array_trailing_garbage.json", "The text after a complete top-level value is not examined."},
        {"n_structure_close_unopened_array.json", "The text after a complete top-level value is not examined."},
        {"n_multidigit_number_then_00.json", "The text ends at its first NUL byte."},
        {"n_array_1_true_without_comma.json", "Separators are not demanded between values."},
        {"n_object_missing_semicolon.json", "Separators are not demanded between values."},
        {"n_number_1_000.json", "Separators are not demanded between values."},
        {"n_array_number_and_comma.json", "A ',' before a closing bracket is accepted."},
        {"n_array_extra_comma.json", "A ',' before a closing bracket is accepted."},
        {"n_object_trailing_comma.json", "A ',' before a closing bracket is accepted."},
        {"n_object_lone_continuation_byte_in_key_and_trailing_comma.json",
         "A ',' before a closing bracket is accepted."},
        {"n_structure_whitespace_formfeed.json", "Form feed is whitespace."},
        {"n_number_2.e+3.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_2.e-3.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_2.e3.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_0.e1.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_-2..json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_real_without_fractional_part.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_neg_real_without_int_part.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_with_leading_zero.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_neg_int_starting_with_zero.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
        {"n_number_-01.json",
         "Numbers are read by the engine's number reader: leading zeros, '-.5' and '2.' are numbers."},
    };
    std::ostringstream unexpected;
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool accepted = parse_code(text) == JSON_OK;
        ++checked;
        if (name[0] == 'i')
            continue;
        const bool expected = (name[0] == 'y') != (exceptions.count(name) != 0);
        if (accepted != expected)
            unexpected << (accepted ? "accepted " : "refused ") << name << "\n";
    }
    EXPECT_GT(checked, 300);
    EXPECT_EQ(unexpected.str(), "");
}
