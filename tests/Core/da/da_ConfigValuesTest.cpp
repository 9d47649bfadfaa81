// The typed reader of configuration values: every value type against every requested type, under
// both ways of reporting a wrong type, and the conversion of numbers to u32.
#include "Core/da/da_ConfigValues.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// A tree "/video" whose node carries the one attribute "mode" that set gives its value.
struct OneAttribute {
    explicit OneAttribute(const std::function<void(DataTree&, DataTree::Attribute*)>& set) {
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "video"));
        node = tree.node(id);
        set(tree, tree.add_attribute(id, "mode"));
    }
    DataTree tree;
    const DataTree::Node* node = nullptr;
};

struct Request {
    const char* name;
    const char* type;      // the word of the error line
    const char* assertion; // the getter's type assertion
    const char* fallback;  // the default, as text
    // Reads "mode" with the default in place; the variable afterwards, as text.
    std::function<bool(const ConfigValues&, const DataTree::Node*, std::string&)> read;
};

const std::vector<Request>& requests() {
    static const std::vector<Request> list = {
        {"bool", "bool", "_type == typeBool", "false",
         [](const ConfigValues& v, const DataTree::Node* n, std::string& shown) {
             bool value = false;
             const bool read = v.read_bool(n, "mode", value);
             shown = value ? "true" : "false";
             return read;
         }},
        {"number", "number", "_type == typeNumber || _type == typeBinaryFloat", "1.25",
         [](const ConfigValues& v, const DataTree::Node* n, std::string& shown) {
             f32 value = 1.25f;
             const bool read = v.read_number(n, "mode", value);
             char text[32];
             std::snprintf(text, sizeof text, "%g", value);
             shown = text;
             return read;
         }},
        {"u32", "number", "_type == typeNumber || _type == typeBinaryFloat", "42",
         [](const ConfigValues& v, const DataTree::Node* n, std::string& shown) {
             u32 value = 42;
             const bool read = v.read_u32(n, "mode", value);
             shown = std::to_string(value);
             return read;
         }},
        {"string", "text", "_type == typeString", "default",
         [](const ConfigValues& v, const DataTree::Node* n, std::string& shown) {
             const char* value = "default";
             const bool read = v.read_string(n, "mode", value);
             shown = value;
             return read;
         }},
    };
    return list;
}

TEST(ConfigValues, EveryValueTypeAgainstEveryRequestedType) {
    using Set = std::function<void(DataTree&, DataTree::Attribute*)>;
    struct Value {
        const char* what;
        Set set;
        // What each request reads (bool, number, u32, text); null where the type is wrong.
        const char* read[4];
    };
    const std::vector<Value> values = {
        {"none", [](DataTree&, DataTree::Attribute*) {}, {nullptr, nullptr, nullptr, nullptr}},
        {"number", [](DataTree&, DataTree::Attribute* a) { a->set_number(7.5f); }, {nullptr, "7.5", "7", nullptr}},
        {"binary float",
         [](DataTree&, DataTree::Attribute* a) { a->set_number(7.5f, true); },
         {nullptr, "7.5", "7", nullptr}},
        {"bool", [](DataTree&, DataTree::Attribute* a) { a->set_bool(true); }, {"true", nullptr, nullptr, nullptr}},
        {"text",
         [](DataTree& t, DataTree::Attribute* a) { a->set_string(&t, "seven"); },
         {nullptr, nullptr, nullptr, "seven"}},
        {"color",
         [](DataTree&, DataTree::Attribute* a) { a->set_color(0x80FF0000u); },
         {nullptr, nullptr, nullptr, nullptr}},
        {"UTF-16 text",
         [](DataTree& t, DataTree::Attribute* a) { a->set_wstring(&t, u"seven"); },
         {nullptr, nullptr, nullptr, nullptr}},
        {"date",
         [](DataTree&, DataTree::Attribute* a) { a->set_date(Date(1, 2)); },
         {nullptr, nullptr, nullptr, nullptr}},
        {"timespan",
         [](DataTree&, DataTree::Attribute* a) { a->set_timespan(Timespan(3, 0)); },
         {nullptr, nullptr, nullptr, nullptr}},
    };
    test::LogSession log;
    for (const Value& value : values) {
        const OneAttribute config(value.set);
        for (size_t r = 0; r < requests().size(); ++r) {
            const Request& request = requests()[r];
            const std::string what = std::string(value.what) + " read as " + request.name;
            const char* expected = value.read[r];
            for (const bool logging : {true, false}) {
                log.clear();
                test::AssertRecorder asserts;
                const ConfigValues reader = logging ? ConfigValues::logging("input") : ConfigValues::asserting();
                std::string shown;
                EXPECT_EQ(request.read(reader, config.node, shown), expected != nullptr) << what;
                EXPECT_EQ(shown, expected ? expected : request.fallback) << what;
                std::vector<std::string> lines;
                size_t failures = 0;
                if (!expected && logging)
                    lines.push_back(std::string("error|input|\"mode\" of \"video\" must be a ") + request.type +
                                    ", keeping its default\n");
                if (!expected && !logging) {
                    failures = 1;
                    EXPECT_TRUE(asserts.fired(request.assertion)) << what;
                }
                // The assertion handler writes its own raw line; the reader adds none.
                std::vector<std::string> written;
                for (const std::string& line : log.lines())
                    if (line.rfind("raw|", 0) != 0)
                        written.push_back(line);
                EXPECT_EQ(written, lines) << what << (logging ? " logging" : " asserting");
                EXPECT_EQ(asserts.count(), failures) << what << (logging ? " logging" : " asserting");
            }
        }
    }
}

TEST(ConfigValues, AMissingNodeOrKeyKeepsTheDefaultSilently) {
    const OneAttribute config([](DataTree&, DataTree::Attribute* a) { a->set_number(3); });
    test::LogSession log;
    test::AssertRecorder asserts;
    for (const ConfigValues& reader : {ConfigValues::logging("input"), ConfigValues::asserting()}) {
        for (const DataTree::Node* node : {static_cast<const DataTree::Node*>(nullptr), config.node}) {
            bool flag = true;
            f32 number = 2.0f;
            u32 count = 9;
            const char* text = "kept";
            EXPECT_FALSE(reader.read_bool(node, "absent", flag));
            EXPECT_FALSE(reader.read_number(node, "absent", number));
            EXPECT_FALSE(reader.read_u32(node, "absent", count));
            EXPECT_FALSE(reader.read_string(node, "absent", text));
            EXPECT_TRUE(flag);
            EXPECT_EQ(number, 2.0f);
            EXPECT_EQ(count, 9u);
            EXPECT_STREQ(text, "kept");
        }
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(ConfigValues, NumbersBecomeU32ByTruncationWithinTheRange) {
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        f32 value;
        u32 expected;
    };
    const Case cases[] = {
        {-5.0f, 0},
        {-0.0f, 0},
        {0.0f, 0},
        {0.99f, 0},
        {1.0f, 1},
        {3.9f, 3},
        {65536.5f, 65536},
        {16777216.0f, 16777216},
        {4294967040.0f, 4294967040u}, // the largest float below 2^32
        {4294967296.0f, 0xFFFFFFFFu},
        {1e20f, 0xFFFFFFFFu},
        {inf, 0xFFFFFFFFu},
        {-inf, 0},
        {nan, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConfigValues::to_u32(c.value), c.expected) << c.value;
}

TEST(ConfigValues, ANaNIsRefusedWhenLoggingAndReadAsItIsWhenAsserting) {
    for (const bool binary : {false, true}) {
        const OneAttribute config([binary](DataTree&, DataTree::Attribute* a) {
            a->set_number(std::numeric_limits<f32>::quiet_NaN(), binary);
        });
        test::LogSession log;
        test::AssertRecorder asserts;
        f32 number = 2.0f;
        u32 count = 9;
        const ConfigValues logging = ConfigValues::logging("input");
        EXPECT_FALSE(logging.read_number(config.node, "mode", number));
        EXPECT_FALSE(logging.read_u32(config.node, "mode", count));
        EXPECT_EQ(number, 2.0f);
        EXPECT_EQ(count, 9u);
        const std::string line = "error|input|\"mode\" of \"video\" is not a number, keeping its default\n";
        EXPECT_EQ(log.lines(), (std::vector<std::string>{line, line}));

        log.clear();
        const ConfigValues asserting = ConfigValues::asserting();
        EXPECT_TRUE(asserting.read_number(config.node, "mode", number));
        EXPECT_TRUE(std::isnan(number));
        EXPECT_TRUE(asserting.read_u32(config.node, "mode", count));
        EXPECT_EQ(count, 0u);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(asserts.count(), 0u);
    }
}

} // namespace
