// Attribute tables: loading, defaults, saving, text output and log dumps over a schema that uses every kind.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// ---- the schema: every kind, a named and an unnamed nested record, an array of records ----

struct Inner {
    f32 x;
    u8 on;
};

struct Item {
    i32 id;
    ShortName label;
    FixedString<64> note;
};

struct Everything {
    i32 count;
    f32 speed;
    f32 exact;
    u8 flag;
    u32 tint;
    FixedString<64> title;
    Date when;
    Timespan span;
    FixedString<256> notes;
    FixedWString<256> wide;
    FixedWString<2048> long_wide;
    ShortName name;
    Enum mode;
    TagSet tags;
    Inner physics;
    Inner inner;
    CArray<Item, 4> items;
};

void register_types() {
    static bool done = false;
    if (done)
        return;
    done = true;
    Enum::register_type("ReflectionMode");
    Enum::register_item("ReflectionMode", 0, "modeOff");
    Enum::register_item("ReflectionMode", 3, "modeFast");
    TagSet::register_type("ReflectionTags");
    TagSet::register_tag("ReflectionTags", "red");
    TagSet::register_tag("ReflectionTags", "green");
    TagSet::register_tag("ReflectionTags", "blue");
}

struct Tables {
    AttributeTable everything{"everything", "test.Everything"};
    AttributeTable inner{"inner"};
    AttributeTable item{"item"};

    Tables() {
        register_types();
        AttributeTable& t = everything;
        t.add_int("count", offsetof(Everything, count), 7);
        t.add_float("speed", offsetof(Everything, speed), 1.5f, "", "in range 1 - 128");
        t.add_float("exact", offsetof(Everything, exact), 0.1f, "Binary");
        t.add_bool("flag", offsetof(Everything, flag), 1);
        t.add_color("tint", offsetof(Everything, tint), 0x80FF0000u);
        t.add_string("title", offsetof(Everything, title), "untitled");
        t.add_date("when", offsetof(Everything, when), 0);
        t.add_timespan("span", offsetof(Everything, span), 1500000);
        t.add_long_string("notes", offsetof(Everything, notes), "none");
        t.add_wstring("wide", offsetof(Everything, wide), u"ignored");
        t.add_long_wstring("long_wide", offsetof(Everything, long_wide), u"lw");
        t.add_name("name", offsetof(Everything, name), "nobody");
        t.add_enum("mode", offsetof(Everything, mode), "ReflectionMode", "modeFast");
        t.add_tag_set("tags", offsetof(Everything, tags), "ReflectionTags", "red,blue");
        t.add_struct(offsetof(Everything, physics), &inner, "physics");
        t.add_struct(offsetof(Everything, inner), &inner);
        t.add_struct_array(offsetof(Everything, items), static_cast<decltype(Everything::items)*>(nullptr), &item);
        t.finish();

        inner.add_float("x", offsetof(Inner, x), 2.0f);
        inner.add_bool("on", offsetof(Inner, on), 0);
        inner.finish();
        item.add_int("id", offsetof(Item, id), -1);
        item.add_name("label", offsetof(Item, label), "item");
        item.add_string("note", offsetof(Item, note), "");
        item.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Every member compared by its bytes (texts up to their terminators).
void expect_same(const Everything& a, const Everything& b) {
    EXPECT_EQ(a.count, b.count);
    u32 bits_a, bits_b;
    std::memcpy(&bits_a, &a.speed, 4), std::memcpy(&bits_b, &b.speed, 4);
    EXPECT_EQ(bits_a, bits_b) << "speed";
    std::memcpy(&bits_a, &a.exact, 4), std::memcpy(&bits_b, &b.exact, 4);
    EXPECT_EQ(bits_a, bits_b) << "exact";
    EXPECT_EQ(a.flag != 0, b.flag != 0);
    EXPECT_EQ(a.tint, b.tint);
    EXPECT_STREQ(a.title.text(), b.title.text());
    EXPECT_EQ(a.when.value(), b.when.value());
    EXPECT_EQ(a.span.value(), b.span.value());
    EXPECT_STREQ(a.notes.text(), b.notes.text());
    EXPECT_EQ(std::u16string(a.wide.text()), std::u16string(b.wide.text()));
    EXPECT_EQ(std::u16string(a.long_wide.text()), std::u16string(b.long_wide.text()));
    EXPECT_STREQ(a.name.text(), b.name.text());
    EXPECT_EQ(a.name.hash(), b.name.hash());
    EXPECT_EQ(a.mode.value(), b.mode.value());
    EXPECT_EQ(a.tags.mask(), b.tags.mask());
    EXPECT_EQ(a.physics.x, b.physics.x);
    EXPECT_EQ(a.physics.on != 0, b.physics.on != 0);
    EXPECT_EQ(a.inner.x, b.inner.x);
    ASSERT_EQ(a.items.count(), b.items.count());
    for (u32 i = 0; i < a.items.count(); ++i) {
        EXPECT_EQ(a.items[i].id, b.items[i].id);
        EXPECT_STREQ(a.items[i].label.text(), b.items[i].label.text());
        EXPECT_EQ(a.items[i].label.hash(), b.items[i].label.hash());
        EXPECT_STREQ(a.items[i].note.text(), b.items[i].note.text());
    }
}

std::string text_of(const AttributeTable& t, void* object) {
    GrowOutMemStream out;
    AttributeTable::write_block_begin(0, t.name(), &out);
    t.write_text(object, 0, &out);
    AttributeTable::write_block_end(0, &out);
    return std::string(reinterpret_cast<const char*>(out.data()), out.size());
}

bool parse_text(const std::string& text, DataTree& tree) {
    InMemStream in(text.data(), u32(text.size()));
    DataParser parser;
    const bool ok = parser.parse(&in, &tree, DataParser::formatText);
    EXPECT_TRUE(ok) << parser.error_text() << "\n" << text;
    return ok;
}

const DataTree::Node* block(DataTree& tree, const char* name) {
    const DataTree::Node* root = tree.node(u32(tree.root()));
    return root ? root->find_child(name) : nullptr;
}

class ReflectionTest : public testing::Test {
protected:
    void SetUp() override {
        (void)tables();
        std::memset(static_cast<void*>(&a), 0, sizeof(a));
        std::memset(static_cast<void*>(&b), 0, sizeof(b));
        std::memset(static_cast<void*>(&c), 0, sizeof(c));
        table().set_defaults(&a);
        table().set_defaults(&b);
        table().set_defaults(&c);
    }
    static const AttributeTable& table() { return tables().everything; }

    // Values that the text form must carry unchanged.
    void fill_tricky(Everything& e) {
        e.count = -123456;
        e.speed = 0.25f;
        e.exact = 1.0f / 3.0f + 1e-7f; // six decimals cannot hold these bits
        e.flag = 2;
        e.tint = 0x12345678u;
        e.title = "\"quoted\" \\ back */ $(x) end\\";
        e.when = Date(2021, 7, 4, 12, 30, 15, 250);
        const i64 span =
            3 * TimeUnits::Day + 5 * TimeUnits::Hour + 7 * TimeUnits::Second + 125 * TimeUnits::Millisecond;
        e.span = Timespan(u32(u64(span)), u32(u64(span) >> 32));
        e.notes = "a\\nb \\\" c // d /* e */ f ]] g $(x h \\\\ i";
        e.wide = u"wide ]] */ // /* $(x) \"q\" end]";
        e.long_wide = u"[[nested]] \x00e9\x4e2d";
        e.name = "na\"me";
        e.mode.assign("modeOff");
        e.tags.assign("green");
        e.physics = Inner{-4.5f, 1};
        e.inner = Inner{8.0f, 0};
        e.items.clear();
        e.items.push_back(Item{1, ShortName("first"), FixedString<64>("one \\")});
        e.items.push_back(Item{2, ShortName("second"), FixedString<64>("\"two\"")});
        e.items.push_back(Item{3, ShortName("third"), FixedString<64>("*/")});
    }

    Everything a, b, c;
};

TEST_F(ReflectionTest, DefaultsTypesAndNestedNamesComeFromTheTable) {
    EXPECT_EQ(a.count, 7);
    EXPECT_EQ(a.speed, 1.5f);
    EXPECT_EQ(a.exact, 0.1f);
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(a.tint, 0x80FF0000u);
    EXPECT_STREQ(a.title.text(), "untitled");
    EXPECT_EQ(a.span.value(), 1500000);
    EXPECT_STREQ(a.notes.text(), "none");
    EXPECT_EQ(a.wide.length(), 0u); // a wide string's default is always empty
    EXPECT_EQ(std::u16string(a.long_wide.text()), u"lw");
    EXPECT_STREQ(a.name.text(), "nobody");
    EXPECT_STREQ(a.mode.type()->name, "ReflectionMode");
    EXPECT_EQ(a.mode.value(), 3u);
    EXPECT_STREQ(a.tags.type()->name, "ReflectionTags");
    EXPECT_EQ(a.tags.mask(), 0x5u);
    EXPECT_EQ(a.physics.x, 2.0f);
    EXPECT_EQ(a.items.count(), 0u);
    EXPECT_STREQ(table().record(14).name(), "physics");
    EXPECT_STREQ(table().record(15).name(), "inner");
    EXPECT_STREQ(table().record(16).name(), "item");
    EXPECT_TRUE(table().record(2).is_binary());
    EXPECT_FALSE(table().record(1).is_binary());
}

TEST_F(ReflectionTest, SaveTextParseLoadKeepsEveryValue) {
    fill_tricky(a);

    // Object -> tree -> object.
    DataTree saved;
    saved.create_root();
    const i32 node = saved.add_node(0, "everything");
    ASSERT_TRUE(table().save(&a, u32(node), &saved));
    EXPECT_EQ(saved.node(u32(node))->find_attribute("exact")->type(), DataTree::typeBinaryFloat);
    EXPECT_EQ(saved.node(u32(node))->find_attribute("speed")->type(), DataTree::typeNumber);
    ASSERT_NE(saved.node(u32(node))->find_child("physics"), nullptr);
    ASSERT_TRUE(table().load(saved.node(u32(node)), &b));
    expect_same(a, b);

    // Object -> text -> tree -> object.
    const std::string text = text_of(table(), &b);
    DataTree parsed;
    ASSERT_TRUE(parse_text(text, parsed));
    ASSERT_NE(block(parsed, "everything"), nullptr);
    ASSERT_TRUE(table().load(block(parsed, "everything"), &c));
    expect_same(a, c);
    // Writing what was read gives the same text again.
    EXPECT_EQ(text_of(table(), &c), text);
}

TEST_F(ReflectionTest, TextsTheReaderTreatsSpeciallyComeBackUnchanged) {
    const char* texts[] = {
        "\\",  "\\\\", "a\\nb", "\\\"", "\"", "\"\"",  "x\"",    "*/",          "/*x*/",     "//",     "$(name)", "$()",
        "$$(", "]]",   "[[x]]", "a\\",  "",   "plain", "ends *", "\"start\\\"", "}{ = ; #x", "$(eval", "tab\tin",
    };
    for (const char* text : texts) {
        a.title = text;
        a.notes = text;
        a.name = text;
        std::u16string wide(text, text + std::strlen(text));
        a.wide = wide.c_str();
        DataTree tree;
        const std::string written = text_of(table(), &a);
        ASSERT_TRUE(parse_text(written, tree)) << text;
        ASSERT_TRUE(table().load(block(tree, "everything"), &b));
        EXPECT_STREQ(b.title.text(), text) << written;
        EXPECT_STREQ(b.notes.text(), text);
        EXPECT_STREQ(b.name.text(), text);
        EXPECT_EQ(std::u16string(b.wide.text()), wide) << written;
    }
}

TEST_F(ReflectionTest, ALineBreakReadsBackAsWrittenUpToTheFieldsCapacity) {
    // A value that fills the title with line breaks in it keeps every one of them, read after read.
    const size_t capacity = decltype(a.title)::Capacity;
    std::string full = "one\ntwo\n";
    full += std::string(capacity - full.size() - 4, 'x') + "\nend";
    ASSERT_EQ(full.size(), capacity);
    for (const std::string& text : {std::string("two\nlines"), full}) {
        a.title = text.c_str();
        std::string written = text_of(table(), &a);
        for (int round = 0; round < 2; ++round) {
            DataTree tree;
            ASSERT_TRUE(parse_text(written, tree)) << written;
            ASSERT_TRUE(table().load(block(tree, "everything"), &b));
            EXPECT_EQ(std::string(b.title.text()), text) << "round " << round;
            written = text_of(table(), &b);
        }
    }
}

TEST_F(ReflectionTest, FilesOfTheEarlierWriterReadAsBefore) {
    // Written as the plain escape writes them: quotes and line feeds escaped, backslashes as they are.
    const char* file = "everything\n{\n"
                       "    title:s = \"say \\\"hi\\\"\\nnext\"\n"
                       "    notes:s = \"data\\textures\\x.png\"\n"
                       "    name:s = \"plain\"\n"
                       "    wide:w = [[two words]]\n"
                       "    exact:f = 0x3DCCCCCD /* 0.1000  */\n"
                       "}\n";
    DataTree tree;
    ASSERT_TRUE(parse_text(file, tree));
    ASSERT_TRUE(table().load(block(tree, "everything"), &a));
    EXPECT_STREQ(a.title.text(), "say \"hi\"\nnext");
    EXPECT_STREQ(a.notes.text(), "data\\textures\\x.png");
    EXPECT_STREQ(a.name.text(), "plain");
    EXPECT_EQ(std::u16string(a.wide.text()), u"two words");
    EXPECT_EQ(a.exact, 0.1f);
}

TEST_F(ReflectionTest, AnUntypedQuotedValueReadsIntoATextMemberAsWrittenAndIntoANumberAsItsNumber) {
    // Quoted texts that the reader's rules type as a number, a truth value or a colour; and plain ones, which stay
    // the reader's to type. Each row is read by both of the reader's paths: a short document, and one whose
    // statements hold a comment before '=', which the character reader takes.
    const struct {
        const char* value; // as written after '='
        const char* text;  // what a text member reads
    } rows[] = {{"\"01\"", "01"},   {"\"12\"", "12"},           {"\"-3.50\"", "-3.50"},
                {"\"yes\"", "yes"}, {"\"#FF0000\"", "#FF0000"}, {"\"plain\"", "plain"}};
    for (const auto& row : rows) {
        for (const char* gap : {" = ", " /* c */ = "}) {
            const std::string file = std::string("everything\n{\n    title") + gap + row.value + "\n    notes" + gap +
                                     row.value + "\n    name" + gap + row.value + "\n}\n";
            DataTree tree;
            ASSERT_TRUE(parse_text(file, tree)) << file;
            a.title = "old";
            ASSERT_TRUE(table().load(block(tree, "everything"), &a));
            EXPECT_STREQ(a.title.text(), row.text) << file;
            EXPECT_STREQ(a.notes.text(), row.text) << file;
            EXPECT_STREQ(a.name.text(), row.text) << file;
        }
    }
    // The typing rules stay: a quoted number reads into a number member as that number.
    DataTree tree;
    ASSERT_TRUE(parse_text("everything\n{\n    count = \"12\"\n    speed = \"2.5\"\n}\n", tree));
    EXPECT_EQ(block(tree, "everything")->find_attribute("count")->type(), DataTree::typeNumber);
    ASSERT_TRUE(table().load(block(tree, "everything"), &a));
    EXPECT_EQ(a.count, 12);
    EXPECT_EQ(a.speed, 2.5f);
    // And whatever the writer writes of such a text reads back equal.
    a.title = "01";
    a.notes = "yes";
    a.name = "#FF0000";
    DataTree written;
    ASSERT_TRUE(parse_text(text_of(table(), &a), written));
    ASSERT_TRUE(table().load(block(written, "everything"), &b));
    EXPECT_STREQ(b.title.text(), "01");
    EXPECT_STREQ(b.notes.text(), "yes");
    EXPECT_STREQ(b.name.text(), "#FF0000");
}

TEST_F(ReflectionTest, LoadKeepsAbsentMembersAndTakesAtMostTheCapacity) {
    a.count = 99;
    a.physics.x = 9.0f;
    a.items.push_back(Item{50, ShortName("old"), FixedString<64>("old")});
    const char* file = "everything\n{\n"
                       "    speed = 2.9\n"
                       "    physics\n    {\n        on = true\n    }\n"
                       "    item { id = 10 }\n"
                       "    item { label = \"b\" }\n"
                       "    item { id = -2.9 }\n"
                       "    item { id = 2.9 }\n"
                       "    item { id = 5 }\n"
                       "    item { id = 6 }\n"
                       "}\n";
    DataTree tree;
    ASSERT_TRUE(parse_text(file, tree));
    ASSERT_TRUE(table().load(block(tree, "everything"), &a));
    EXPECT_EQ(a.count, 99);       // absent: kept
    EXPECT_EQ(a.physics.x, 9.0f); // absent inside the nested block: kept
    EXPECT_EQ(a.physics.on, 1);
    EXPECT_EQ(a.speed, 2.9f);
    ASSERT_EQ(a.items.count(), 4u); // six elements, a capacity of four
    EXPECT_EQ(a.items[0].id, 10);
    EXPECT_STREQ(a.items[0].label.text(), "item"); // each element starts from the element defaults
    EXPECT_EQ(a.items[1].id, -1);
    EXPECT_STREQ(a.items[1].label.text(), "b");
    EXPECT_EQ(a.items[2].id, -2); // truncated toward zero
    EXPECT_EQ(a.items[3].id, 2);

    // An empty array node, and no node at all.
    DataTree empty;
    ASSERT_TRUE(parse_text("everything\n{\n}\n", empty));
    ASSERT_TRUE(table().load(block(empty, "everything"), &a));
    EXPECT_EQ(a.items.count(), 0u);
    EXPECT_FALSE(table().load(nullptr, &a));
    EXPECT_FALSE(table().load(block(empty, "everything"), nullptr));
}

TEST_F(ReflectionTest, AValueOfTheWrongTypeIsReportedAndSkipped) {
    test::AssertRecorder asserts;
    DataTree tree;
    ASSERT_TRUE(parse_text("everything\n{\n speed = true\n title = 12\n flag = 3\n tint = 5\n}\n", tree));
    ASSERT_TRUE(table().load(block(tree, "everything"), &a));
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    EXPECT_TRUE(asserts.fired("_type == typeString"));
    EXPECT_TRUE(asserts.fired("_type == typeBool"));
    EXPECT_TRUE(asserts.fired("_type == typeColor"));
    EXPECT_EQ(a.speed, 1.5f);
    EXPECT_STREQ(a.title.text(), "untitled");
    EXPECT_EQ(a.flag, 1);
    EXPECT_EQ(a.tint, 0x80FF0000u);
}

TEST_F(ReflectionTest, UnknownEnumItemsAndTagsKeepTheValue) {
    test::LogSession log;
    DataTree tree;
    ASSERT_TRUE(parse_text("everything\n{\n mode = modeNone\n tags = \"green,purple\"\n}\n", tree));
    ASSERT_TRUE(table().load(block(tree, "everything"), &a));
    EXPECT_EQ(a.mode.value(), 3u);
    EXPECT_EQ(a.tags.mask(), 0x2u); // unknown tag names add nothing
}

// ---- text output ----

struct Small {
    f32 speed;
    f32 bits;
    i32 level;
    u8 on;
    u32 colour;
    FixedString<64> label;
    ShortName id;
    Enum mode;
    Inner physics;
    CArray<Item, 4> items;
};

struct SmallTables {
    AttributeTable small{"small"};
    SmallTables() {
        AttributeTable& inner = tables().inner;
        AttributeTable& item = tables().item;
        small.add_float("speed", offsetof(Small, speed), 0.0f);
        small.add_float("bits", offsetof(Small, bits), 0.0f, "vector3f,Binary");
        small.add_int("level", offsetof(Small, level), 0);
        small.add_bool("on", offsetof(Small, on), 0);
        small.add_color("colour", offsetof(Small, colour), 0);
        small.add_string("label", offsetof(Small, label), "");
        small.add_name("id", offsetof(Small, id), "");
        small.add_enum("mode", offsetof(Small, mode), "ReflectionMode", "modeOff");
        small.add_struct(offsetof(Small, physics), &inner, "physics");
        small.add_struct_array(offsetof(Small, items), static_cast<decltype(Small::items)*>(nullptr), &item);
        small.finish();
    }
};

Small small_example() {
    static SmallTables t;
    Small s;
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    t.small.set_defaults(&s);
    s.speed = -3.0f;
    s.bits = 0.1f;
    s.level = 42;
    s.on = 2;
    s.colour = 0x80FF0000u;
    s.label = "say \"hi\"\nthere";
    s.id = "hero";
    s.mode.assign("modeFast");
    s.physics = Inner{0.25f, 1};
    s.items.push_back(Item{1, ShortName("a"), FixedString<64>("")});
    s.items.push_back(Item{2, ShortName("b"), FixedString<64>("x")});
    return s;
}

const AttributeTable& small_table() {
    static SmallTables t;
    return t.small;
}

TEST(ReflectionText, SmallSchemaMatchesTheExpectedFile) {
    (void)tables();
    Small s = small_example();
    std::ifstream in(std::string(TARVOS_TEST_DATA_DIR) + "/reflection-small.tc", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(text_of(small_table(), &s), expected.str());
}

TEST(ReflectionText, FloatsColoursAndBools) {
    struct Case {
        f32 value;
        const char* text;
    } cases[] = {
        {0.25f, "0.25"},
        {-3.0f, "-3"},
        {1.5f, "1.5"},
        {2.0f, "2"},
        {0.0f, "0"},
        {1000000.0f, "1000000.00000"},
        {-0.5f, "-0.5"},
        {123456.5f, "123456.5"},
        {1e20f, "100000002004087734272"}, // integer digits beyond the 13 kept characters: written exactly instead
    };
    AttributeTable t("f");
    f32 value = 0;
    t.add_float("v", 0, 0.0f);
    t.finish();
    for (const Case& c : cases) {
        value = c.value;
        EXPECT_EQ(text_of(t, &value), std::string("f\n{\n    v:n = ") + c.text + "\n}\n") << c.value;
        DataTree tree;
        ASSERT_TRUE(parse_text(text_of(t, &value), tree));
        f32 back = 7;
        t.load(block(tree, "f"), &back);
        EXPECT_NEAR(back, c.value, std::fabs(c.value) * 1e-6f) << c.text;
    }
}

TEST(ReflectionDump, LogDumpFormat) {
    (void)tables();
    Small s = small_example();
    test::LogSession log;
    small_table().print(&s, 0);
    EXPECT_EQ(
        log.raw_text(), "speed = -3.000000\n"
                        "bits = 0.100000\n"
                        "level = 42\n"
                        "on = true\n"
                        "colour = 80FF0000\n"
                        "label = \"say \"hi\"\nthere\"\n"
                        "id = \"hero\" [" +
                            [] {
                                char h[16];
                                std::snprintf(h, sizeof(h), "%08X", StringUtil::hash("hero"));
                                return std::string(h);
                            }() +
                            "]\n"
                            "mode = modeFast (3, 00000003)\n"
                            "physics :\n"
                            "  x = 0.250000\n"
                            "  on = true\n"
                            "item (2) :\n"
                            "  item[0] :\n"
                            "    id = 1\n"
                            "    label = \"a\" [" +
                            [] {
                                char h[16];
                                std::snprintf(h, sizeof(h), "%08X", StringUtil::hash("a"));
                                return std::string(h);
                            }() +
                            "]\n"
                            "    note = \"\"\n"
                            "  item[1] :\n"
                            "    id = 2\n"
                            "    label = \"b\" [" +
                            [] {
                                char h[16];
                                std::snprintf(h, sizeof(h), "%08X", StringUtil::hash("b"));
                                return std::string(h);
                            }() +
                            "]\n"
                            "    note = \"x\"\n");
}

TEST(ReflectionDump, WideStringsDatesSpansAndTagSets) {
    register_types();
    struct Odd {
        FixedWString<256> w;
        Timespan span;
        TagSet tags;
    } odd;
    AttributeTable t("odd");
    t.add_wstring("w", offsetof(Odd, w), u"");
    t.add_timespan("span", offsetof(Odd, span), 0);
    t.add_tag_set("tags", offsetof(Odd, tags), "ReflectionTags", "red,green");
    t.finish();
    t.set_defaults(&odd);
    odd.w = u"A";
    const i64 span = TimeUnits::Day + 2 * TimeUnits::Hour;
    odd.span = Timespan(u32(u64(span)), u32(u64(span) >> 32));
    test::LogSession log;
    t.print(&odd, 1);
    const std::string text = log.raw_text();
    EXPECT_EQ(text.rfind("  w = (UTF16)\n", 0), 0u) << text;
    EXPECT_NE(text.find(" =\n"), std::string::npos);                // the address line
    EXPECT_NE(text.find("41 00 00 00"), std::string::npos) << text; // 'A' and the terminator
    EXPECT_NE(text.find("  span = 1 days 02:00:00.0000\n\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  tags = green,red (00000003)\n"), std::string::npos) << text; // slot order
}

TEST(ReflectionSerializable, FilesHoldOneBlockNamedAfterTheTable) {
    (void)tables();
    char dir[] = "/tmp/reflection-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/everything.tc";
    Everything a, b;
    std::memset(static_cast<void*>(&a), 0, sizeof(a));
    std::memset(static_cast<void*>(&b), 0, sizeof(b));
    const AttributeTable& t = tables().everything;
    t.set_defaults(&a);
    t.set_defaults(&b);
    a.count = 11;
    a.items.push_back(Item{4, ShortName("four"), FixedString<64>("")});
    Serializable sa(&a, &t), sb(&b, &t);
    ASSERT_TRUE(sa.save_text_file(file.c_str()));
    ASSERT_TRUE(sb.load_file(file.c_str()));
    EXPECT_EQ(b.count, 11);
    ASSERT_EQ(b.items.count(), 1u);
    EXPECT_EQ(b.items[0].id, 4);
    EXPECT_FALSE(sa.save_text_file((std::string(dir) + "/missing/x.tc").c_str()));

    // A file whose block has another name.
    Serializable si(&b.inner, &tables().inner);
    test::LogSession log;
    b.inner.x = 5;
    EXPECT_FALSE(si.load_file(file.c_str()));
    EXPECT_EQ(b.inner.x, 5.0f);
    bool warned = false;
    for (const std::string& line : log.lines())
        warned |= line == "warning|inner|there's no root-node named \"inner\" in \"" + file + "\"\n";
    EXPECT_TRUE(warned);
    std::remove(file.c_str());
    rmdir(dir);
}

} // namespace

namespace {

TEST(ReflectionEdges, UnknownEnumTypesEmptyArraysAndTheBinaryTagOnOtherKinds) {
    (void)tables();
    struct Odd {
        Enum mode;
        i32 whole;
        CArray<Item, 2> items;
    } odd;
    AttributeTable t("odd");
    t.add_enum("mode", offsetof(Odd, mode), "NoSuchEnumType", "whatever");
    t.add_int("whole", offsetof(Odd, whole), 3, "Binary"); // the tag only concerns floats
    t.add_struct_array(offsetof(Odd, items), static_cast<decltype(Odd::items)*>(nullptr), &tables().item);
    t.finish();
    test::LogSession log;
    t.set_defaults(&odd);
    EXPECT_STREQ(odd.mode.type()->name, "Default");
    bool reported = false;
    for (const std::string& line : log.lines())
        reported |= line.find("unknown type [") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_FALSE(t.record(1).is_binary());

    EXPECT_EQ(text_of(t, &odd), "odd\n{\n    mode:s = defaultDefault\n    whole:n = 3\n\n}\n");
    log.clear();
    t.print(&odd, 0);
    EXPECT_EQ(log.raw_text(), "mode = defaultDefault (0, 00000000)\nwhole = 3\nitem (0) :\n");
    DataTree tree;
    tree.create_root();
    ASSERT_TRUE(t.save(&odd, 0, &tree));
    EXPECT_EQ(tree.node(0)->find_attribute("whole")->type(), DataTree::typeNumber);
    EXPECT_TRUE(tree.node(0)->children().empty());
}

} // namespace
