#include "Core/da/da_Json.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/RegionAllocator.h"

#include "DataTreeDump.h"
#include "ReaderDiffSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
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

// ---- The reader against its reference ----
//
// The reader reads every document as the reader it replaced did (kept in ReaderReference.h): seeded
// generated documents that mix the common forms with every kind of near miss, all their truncations,
// every byte value inside strings and keys, and the fuzz corpus. json_parse is held to the old
// json_parse in the same way (result, end position and values).

namespace {

class LogLines {
public:
    void clear() { _session.clear(); }
    std::string text() {
        std::string out;
        for (const std::string& line : _session.lines())
            out += line;
        return out;
    }

private:
    test::LogSession _session;
};

// Documents of the reader's grammar and its near misses, from a seed.
class JsonGenerator {
public:
    // Every other seed gives documents without near misses, which read without an error.
    explicit JsonGenerator(u32 seed) : _rng(seed), _clean(seed % 2 == 0) {}

    std::string document() {
        std::string text = space();
        const u32 kind = pick(20);
        if (kind == 0)
            text += scalar();
        else if (kind == 1)
            text += nested(30 + pick(_clean ? 3 : 5));
        else
            text += pick(2) ? object(0) : array(0);
        text += space();
        if (pick(8) == 0)
            text += pick(2) ? " trailing" : "]";
        return text;
    }

private:
    u32 pick(u32 n) { return u32(_rng() % n); }
    // A near miss, one time in n.
    bool rare(u32 n) { return !_clean && pick(n) == 0; }

    std::string space() {
        static const char* const kinds[] = {" ", "\t", "\n", "\v", "\f", "\r", "  ", "\n    "};
        std::string s;
        for (u32 n = pick(4) == 0 ? pick(3) : 0; n; --n)
            s += kinds[pick(8)];
        return pick(3) ? s : s + " ";
    }

    std::string digits(u32 n) {
        std::string s;
        for (u32 i = 0; i < n; ++i)
            s += char('0' + pick(10));
        return s;
    }

    std::string number() {
        static const char* const odd[] = {"0x1p3",
                                          "0x1.8p1",
                                          "-0x10p-2",
                                          "0x",
                                          "0x1",
                                          "1.2.3",
                                          "-",
                                          "-.5",
                                          "-.",
                                          "2.",
                                          "1e400",
                                          "1e-400",
                                          "-0",
                                          "-0.0",
                                          "00",
                                          "0.",
                                          "1e",
                                          "1e+",
                                          "1E-2",
                                          "4294967296",
                                          "123456789",
                                          "1234567890",
                                          "0.1234567",
                                          "0.12345678",
                                          "-999999999.5",
                                          "99999999999999999999999999",
                                          "3.4028235e38",
                                          "3.4028236e38",
                                          "1e-45"};
        const std::string sign = pick(3) == 0 ? "-" : "";
        if (rare(12))
            return odd[pick(sizeof(odd) / sizeof(odd[0]))];
        switch (pick(5)) {
        case 0:
            return sign + digits(1 + pick(12));
        case 1:
            return sign + digits(pick(10)) + "." + digits(pick(10));
        case 2:
            return sign + digits(1 + pick(4)) + (pick(2) ? "e" : "E") +
                   (pick(2)   ? ""
                    : pick(2) ? "+"
                              : "-") +
                   digits(rare(4) ? 0 : 1 + pick(3));
        default:
            return sign + digits(1 + pick(3)) + (pick(2) ? "." + digits(1 + pick(3)) : "");
        }
    }

    std::string text_body() {
        static const char* const escapes[] = {"\\\"",    "\\\\",    "\\/",     "\\b",     "\\f",     "\\n",
                                              "\\r",     "\\t",     "\\u00e9", "\\u20AC", "\\u0000", "\\uD83D",
                                              "\\uffff", "\\u0041", "\\q",     "\\u12G4", "\\u12",   "\\"};
        const u32 length = pick(10) == 0 ? 16 + pick(300) : pick(12);
        std::string s;
        for (u32 i = 0; i < length; ++i) {
            const u32 k = pick(40);
            if (k < 2)
                s += escapes[pick(rare(50) ? 18 : 14)];
            else if (k == 2)
                s += char(0x80 + pick(128));
            else if (k == 3 && rare(100))
                s += char(1 + pick(31));
            else if (k == 4 && rare(100))
                s += '\x7f';
            else
                s += "abcdefghijklmnopqrstuvwxyz _-0123456789ABCDEF"[pick(45)];
        }
        return s;
    }

    std::string string() { return "\"" + text_body() + "\"" + (rare(100) ? "x" : ""); }

    std::string scalar() {
        switch (pick(8)) {
        case 0:
        case 1:
        case 2:
            return number();
        case 3:
        case 4:
            return string();
        default: {
            static const char* const words[] = {"true", "false", "null", "true", "false", "null", "tru", "nulls", "f"};
            return words[pick(rare(10) ? 9 : 6)];
        }
        }
    }

    std::string separator() { return pick(30) == 0 ? "" : rare(30) ? ",," : ","; }

    std::string value(u32 depth) {
        const u32 k = pick(10);
        if (depth < 6 && k < 2)
            return object(depth + 1);
        if (depth < 6 && k < 4)
            return array(depth + 1);
        return scalar();
    }

    std::string array(u32 depth) {
        std::string s = "[" + space();
        for (u32 n = pick(7), i = 0; i < n; ++i)
            s += (i ? separator() + space() : "") + value(depth) + space();
        if (pick(15) == 0)
            s += ",";
        return s + (rare(60) ? "}" : "]");
    }

    std::string object(u32 depth) {
        std::string s = "{" + space();
        for (u32 n = pick(7), i = 0; i < n; ++i) {
            s += i ? separator() + space() : "";
            s += rare(50) ? number() : pick(6) == 0 ? "\"k\"" : string();
            s += space() + (rare(40) ? "" : ":") + space() + value(depth) + space();
        }
        if (pick(15) == 0)
            s += ",";
        return s + (rare(60) ? "]" : "}");
    }

    std::string nested(u32 levels) {
        std::string s;
        for (u32 i = 0; i < levels; ++i)
            s += pick(2) ? "[" : "{\"n\":";
        s += scalar();
        for (u32 i = 0; i < levels; ++i)
            s += "]";
        return s;
    }

    std::mt19937 _rng;
    bool _clean;
};

// "same", or what differs between the reference's reading and the reader's.
std::string compare_readers(const std::string& text, i32 format, LogLines& log) {
    const test::Reading want = test::read_document(true, format, text.data(), u32(text.size()), log);
    const test::Reading got = test::read_document(false, format, text.data(), u32(text.size()), log);
    if (want == got)
        return "same";
    return "reference:\n" + want.text() + "\nreader:\n" + got.text();
}

// The values of json_parse as text: numbers by their bits, texts and keys as literals.
void dump_value(const JsonValue& v, std::string& out) {
    char bits[32];
    switch (v.tag()) {
    case JSON_NUMBER:
        std::snprintf(bits, sizeof(bits), "%016llx", static_cast<unsigned long long>(v.bits()));
        out += bits;
        return;
    case JSON_STRING:
        out += test::literal(v.to_string());
        return;
    case JSON_ARRAY:
    case JSON_OBJECT:
        out += v.tag() == JSON_ARRAY ? "[" : "{";
        for (const JsonNode* n = v.to_node(); n; n = n->next) {
            if (n->key)
                out += test::literal(n->key) + ":";
            dump_value(n->value, out);
            out += ",";
        }
        out += v.tag() == JSON_ARRAY ? "]" : "}";
        return;
    default:
        out += std::to_string(v.tag());
    }
}

// "same", or how json_parse and the old json_parse differ on the text.
std::string compare_parsers(const std::string& text) {
    std::string results[2];
    for (int i = 0; i < 2; ++i) {
        std::string copy = text;
        std::unique_ptr<RegionAllocator> region(RegionAllocator::create(4096, 4096));
        JsonValue v;
        char* end = nullptr;
        const i32 code = i ? json_parse(copy.data(), &end, &v, region.get())
                           : reference::json_parse(copy.data(), &end, &v, region.get());
        results[i] = std::to_string(code) + " at " + std::to_string(end - copy.data()) + ": ";
        if (code == JSON_OK)
            dump_value(v, results[i]);
    }
    return results[0] == results[1] ? "same" : "reference " + results[0] + "\nnew " + results[1];
}

// Checks one document both ways, reporting the shortest disagreeing text found.
void expect_same(const std::string& text, LogLines& log, const std::string& label) {
    const std::string readers = compare_readers(text, DataParser::formatJSON, log);
    if (readers != "same") {
        const std::string small = test::shrink(
            text, [&](const std::string& t) { return compare_readers(t, DataParser::formatJSON, log) != "same"; });
        ADD_FAILURE() << label << ": the reader disagrees; shortest text: " << test::literal(small) << "\n"
                      << compare_readers(small, DataParser::formatJSON, log);
    }
    if (compare_parsers(text) != "same") {
        const std::string small =
            test::shrink(text, [&](const std::string& t) { return compare_parsers(t) != "same"; });
        ADD_FAILURE() << label << ": json_parse disagrees; shortest text: " << test::literal(small) << "\n"
                      << compare_parsers(small);
    }
}

} // namespace

TEST(JsonReaderReference, GeneratedDocuments) {
    LogLines log;
    for (u32 seed = 1; seed <= 3000; ++seed) {
        JsonGenerator gen(seed);
        expect_same(gen.document(), log, "seed " + std::to_string(seed));
        if (HasFailure())
            return;
    }
}

TEST(JsonReaderReference, Truncations) {
    LogLines log;
    for (u32 seed = 5001; seed <= 5100; ++seed) {
        JsonGenerator gen(seed);
        const std::string text = gen.document();
        // Long documents are cut at fewer places.
        const size_t step = 1 + text.size() / 400;
        for (size_t n = 0; n <= text.size() && !HasFailure(); n += step)
            expect_same(text.substr(0, n), log, "seed " + std::to_string(seed) + " cut at " + std::to_string(n));
    }
}

// Each byte raw in a string, a key and an escape, around the positions where a scanner goes from one
// block of bytes to the next; and raw between values.
TEST(JsonReaderReference, EveryByteInStrings) {
    LogLines log;
    for (int b = 0; b < 256 && !HasFailure(); ++b) {
        const std::string c(1, char(b));
        for (u32 before : {0u, 1u, 14u, 15u, 16u, 31u, 33u}) {
            const std::string pad(before, 'a');
            expect_same("[\"" + pad + c + "z\", \"" + pad + c + "\"]", log, "byte " + std::to_string(b));
            expect_same("{\"" + pad + c + "\": \"v" + c + pad + "\", \"" + c + "\": 1}", log,
                        "key byte " + std::to_string(b));
            expect_same("[\"" + pad + "\\" + c + "\", \"\\u00" + c + "0\"]", log, "escape byte " + std::to_string(b));
        }
        expect_same("[1" + c + "2, " + c + "]", log, "raw byte " + std::to_string(b));
    }
}

// The checked-in fuzz seeds (those the fuzz target reads as JSON), whole, cut at every length and with
// each byte replaced.
TEST(JsonReaderReference, FuzzCorpus) {
    LogLines log;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TARVOS_FUZZ_CORPUS_DIR "/readers")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.empty() || data[0] == 'x' || data[0] == 'b')
            continue;
        ++files;
        const std::string text = data.substr(1);
        const std::string name = entry.path().filename().string();
        for (size_t n = 0; n <= text.size() && !HasFailure(); ++n)
            expect_same(text.substr(0, n), log, name + " cut at " + std::to_string(n));
        for (size_t i = 0; i < text.size() && !HasFailure(); ++i)
            for (const char c : {'\0', '"', '\\', ',', ']', '}', '9', ' '}) {
                std::string changed = text;
                changed[i] = c;
                expect_same(changed, log, name + " byte " + std::to_string(i) + " changed");
            }
    }
    EXPECT_GE(files, 2);
}

// Documents of tens of thousands of values, whose tokens fill many of the reader's blocks, read whole
// and with an error at their end.
TEST(JsonReaderReference, LargeDocuments) {
    LogLines log;
    for (u32 seed = 9000; seed < 9003 && !HasFailure(); ++seed) {
        // Generated documents that read as an array's element.
        std::string text = "[";
        for (u32 i = 0; text.size() < 300000; ++i) {
            JsonGenerator gen(seed * 1000 + 2 * i);
            const std::string element = gen.document();
            std::string probe = "[" + element + "]";
            std::unique_ptr<RegionAllocator> region(RegionAllocator::create(4096, 4096));
            JsonValue v;
            char* end = nullptr;
            if (reference::json_parse(probe.data(), &end, &v, region.get()) == JSON_OK &&
                end == probe.data() + probe.size())
                text += (text.size() > 1 ? ",\n" : "") + element;
        }
        const std::string label = "seed " + std::to_string(seed);
        const std::string whole = text + "]";
        const test::Reading r =
            test::read_document(false, DataParser::formatJSON, whole.data(), u32(whole.size()), log);
        EXPECT_TRUE(r.ok && r.attributes > 8000) << label << ": " << r.error << ", " << r.attributes << " attributes";
        expect_same(whole, log, label);
        expect_same(text, log, label + " unclosed");
        expect_same(text + "}", log, label + " closed by '}'");
    }
}
