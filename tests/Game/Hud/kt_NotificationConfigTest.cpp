// The notification configuration on the shared reflection layer: its two tables as documented, the defaults in
// every slot, loads (no styles, nine, long texts, a style with only its name) and writes against notification_ref.py
// (the documented writer in Python), the array's refusals, a round trip through a data tree, and the program's own
// config/ui-notification.tc, which writes back byte for byte.
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Hud/kt_NotificationConfig.h"

#include "NotificationTestSupport.h"
#include "TestSupport.h"

#include <cstdlib>
#include <span>
#include <unistd.h>

namespace {

using ktw1::kt_NotificationConfig;
using C = kt_NotificationConfig;
using notification_test::ref_section;

struct NotificationConfigTest : testing::Test {
    void SetUp() override {
        char pattern[] = "/tmp/notification-config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        Serializable::uninitialize();
        std::system(("rm -rf '" + root + "'").c_str());
    }
    static C defaults() {
        C c{};
        c.reset();
        return c;
    }
    // What the record writes as a text file.
    std::string written(C& c) {
        Serializable view(&c, &C::attribute_table());
        const std::string path = root + "/written.tc";
        EXPECT_TRUE(view.save_text_file(path.c_str()));
        return test::read_file(path);
    }
    // A fresh record loaded from the text's block.
    static C loaded(const std::string& text) {
        C c = defaults();
        notification_test::ConfigNode parsed(text);
        EXPECT_NE(parsed.node, nullptr);
        EXPECT_TRUE(C::attribute_table().load(parsed.node, &c));
        return c;
    }
    static void expect_style_defaults(const C::Style& s) {
        EXPECT_STREQ(s.font.text(), "");
        EXPECT_EQ(s.color, 0xFFFFFFFFu);
        EXPECT_STREQ(s.animation.text(), "");
        EXPECT_EQ(s.opaque_time, 1.0f);
        EXPECT_EQ(s.fadeout_time, 1.0f);
        EXPECT_EQ(s.speed, 10.0f);
        EXPECT_EQ(s.pos_deviation, 0.0f);
        EXPECT_EQ(s.height, 0.02f);
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    std::string root;
};

TEST_F(NotificationConfigTest, TheTablesAreTheDocumentedOnes) {
    struct Row {
        const AttributeTable* table;
        const char* name;
        u32 kind;
        const char* comment;
        u32 capacity;
    };
    const AttributeTable& config = C::attribute_table();
    const AttributeTable& style = C::Style::attribute_table();
    const Row rows[] = {{&config, "style", attrStructArray, "", 8},
                        {&style, "name", attrName, "", 0},
                        {&style, "font", attrString, "", 0},
                        {&style, "color", attrColor, "", 0},
                        {&style, "animation", attrString, "", 0},
                        {&style, "opaque_time", attrFloat, "", 0},
                        {&style, "fadeout_time", attrFloat, "", 0},
                        {&style, "speed", attrFloat, "pixels per second", 0},
                        {&style, "pos_deviation", attrFloat, "pixels", 0},
                        {&style, "height", attrFloat, "relative to screen height", 0}};
    EXPECT_STREQ(config.name(), "kt_NotificationConfig");
    EXPECT_STREQ(config.registry_name(), "kt_NotificationConfig");
    EXPECT_STREQ(style.name(), "style");
    EXPECT_STREQ(style.registry_name(), "style");
    EXPECT_EQ(config.record_count(), 1u);
    EXPECT_EQ(style.record_count(), 9u);
    Array<AttributeInfo> info;
    u32 i = 0;
    const AttributeTable* table = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.table != table) {
            table = row.table;
            table->list_attributes(info, false);
            i = 0;
        }
        ASSERT_LT(i, info.count());
        EXPECT_STREQ(info[i].name, row.name);
        EXPECT_EQ(info[i].kind, row.kind);
        EXPECT_STREQ(info[i].semantics, "");
        EXPECT_STREQ(info[i].comment, row.comment);
        EXPECT_STREQ(info[i].options, "");
        EXPECT_EQ(table->element_capacity(row.name), row.capacity);
        ++i;
    }
    EXPECT_STREQ(config.record(0).array->type_name(), "style");
}

TEST_F(NotificationConfigTest, TheResetFillsEverySlotAndAnEmptyNodeOrABareStyleKeepTheDefaults) {
    C c{};
    c.style.set_count(3);
    c.style[2].font = "left over";
    c.style[2].speed = 99.0f;
    c.reset();
    EXPECT_EQ(c.style.count(), 0u);
    for (const C::Style& slot : std::span(c.style.data(), C::MaxStyles)) {
        EXPECT_STREQ(slot.name.text(), "");
        expect_style_defaults(slot);
    }
    C empty = loaded("kt_NotificationConfig {}\n");
    EXPECT_EQ(empty.style.count(), 0u);
    EXPECT_EQ(written(empty), ref_section("text none"));

    // Set defaults, then the dump, shows an empty array.
    Serializable view(&c, &C::attribute_table());
    view.set_defaults();
    log.clear();
    view.print();
    EXPECT_NE(log.raw_text().find("style (0) :\n"), std::string::npos) << log.raw_text();

    C bare = loaded("kt_NotificationConfig { style { name = \"only\" } }\n");
    ASSERT_EQ(bare.style.count(), 1u);
    EXPECT_STREQ(bare.style[0].name.text(), "only");
    expect_style_defaults(bare.style[0]);
}

TEST_F(NotificationConfigTest, LoadsKeepEightStylesAndCutLongTextsAndWriteAsDocumented) {
    for (const char* name : {"nine", "cut"}) {
        SCOPED_TRACE(name);
        C c = loaded(ref_section(std::string("input ") + name));
        EXPECT_EQ(written(c), ref_section(std::string("text ") + name));
    }
    C nine = loaded(ref_section("input nine"));
    ASSERT_EQ(nine.style.count(), 8u);
    EXPECT_STREQ(nine.style[0].name.text(), "style1");
    EXPECT_STREQ(nine.style[7].name.text(), "style8");
    C cut = loaded(ref_section("input cut"));
    EXPECT_EQ(cut.style[0].name.hash(), StringUtil::hash(std::string(30, 'n').c_str()))
        << "the hash is the whole name's";
    EXPECT_EQ(std::strlen(cut.style[0].animation.text()), 59u);
    expect_style_defaults(cut.style[1]);
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(NotificationConfigTest, TheArrayRefusesToGrowPastEightAndRemovingKeepsTheOrder) {
    C c = loaded(ref_section("input nine"));
    Serializable s(&c, &C::attribute_table());
    EXPECT_TRUE(s.has_attribute("style"));
    EXPECT_EQ(s.element_count("style"), 8u);
    EXPECT_EQ(s.element_capacity("style"), 8u);
    EXPECT_FALSE(s.insert_element("style", 0)) << "full";
    EXPECT_FALSE(s.insert_element("style", 8));
    EXPECT_EQ(written(c), ref_section("text nine")) << "unchanged";

    EXPECT_TRUE(s.remove_element("style", 2));
    ASSERT_EQ(c.style.count(), 7u);
    const char* order[] = {"style1", "style2", "style4", "style5", "style6", "style7", "style8"};
    for (u32 i = 0; i < 7; ++i)
        EXPECT_STREQ(c.style[i].name.text(), order[i]) << i;
    EXPECT_FALSE(s.remove_element("style", 7)) << "past the count";

    // Paths reach the styles below the count only, and the one-part member names nothing.
    EXPECT_EQ(s.get_float("style[6].speed"), 40.0f);
    EXPECT_TRUE(s.set_string("style[6].font", "font'notification.outlined"));
    EXPECT_STREQ(c.style[6].font.text(), "font'notification.outlined");
    EXPECT_FALSE(s.has_float("style[7].speed"));
    EXPECT_FALSE(s.set_float("style[8].speed", 1.0f));
    EXPECT_FALSE(s.has_float("style[100000].height"));
    EXPECT_FALSE(s.has_float("speed"));
    EXPECT_EQ(s.get_float("speed"), 0.0f);
    EXPECT_EQ(s.get_color("style[0].name"), 0xFFFFFFFFu) << "a name is no colour";
}

TEST_F(NotificationConfigTest, TwoStylesSaveAndLoadBackInOrder) {
    C c = defaults();
    c.style.set_count(2);
    c.style[0].name = "retry";
    c.style[0].font = "font'notification.normal";
    c.style[0].color = 0xFFFFD700u;
    c.style[0].opaque_time = 1.5f;
    c.style[1].name = "pc_damage";
    c.style[1].animation = "config/anim/damage-bounce.tc";
    c.style[1].pos_deviation = 7.25f;
    DataTree tree;
    tree.create_root();
    const u32 id = u32(tree.add_node(0, "kt_NotificationConfig"));
    Serializable view(&c, &C::attribute_table());
    ASSERT_TRUE(view.save(tree.node(id), &tree));

    C back = defaults();
    ASSERT_TRUE(C::attribute_table().load(tree.node(id), &back));
    ASSERT_EQ(back.style.count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.style[i].name.hash(), c.style[i].name.hash());
        EXPECT_STREQ(back.style[i].name.text(), c.style[i].name.text());
        EXPECT_STREQ(back.style[i].font.text(), c.style[i].font.text());
        EXPECT_STREQ(back.style[i].animation.text(), c.style[i].animation.text());
        EXPECT_EQ(back.style[i].color, c.style[i].color);
        EXPECT_EQ(back.style[i].opaque_time, c.style[i].opaque_time);
        EXPECT_EQ(back.style[i].pos_deviation, c.style[i].pos_deviation);
    }
    EXPECT_EQ(written(back), written(c));
}

TEST_F(NotificationConfigTest, TheProgramsFileWritesBackByteForByteWithTheThreeStylesTheGameAsksFor) {
    const std::string text = test::read_file(std::string(TARVOS_PROGRAM_DATA_DIR) + "/" + C::FileName);
    C c = loaded(text);
    EXPECT_EQ(written(c), text);
    ASSERT_EQ(c.style.count(), 3u);
    const C::Style& retry = c.style[0];
    EXPECT_STREQ(retry.name.text(), "retry");
    EXPECT_STREQ(retry.font.text(), "font'notification.normal");
    EXPECT_EQ(retry.opaque_time, 1.5f);
    EXPECT_EQ(retry.fadeout_time, 1.0f);
    EXPECT_EQ(retry.speed, 30.0f);
    EXPECT_EQ(retry.height, 0.04f);
    const C::Style& pc = c.style[1];
    EXPECT_STREQ(pc.name.text(), "pc_damage");
    EXPECT_STREQ(pc.animation.text(), "config/anim/damage-bounce.tc");
    EXPECT_EQ(pc.opaque_time, 0.6f);
    EXPECT_EQ(pc.fadeout_time, 0.6f);
    const C::Style& npc = c.style[2];
    EXPECT_STREQ(npc.name.text(), "npc_damage");
    EXPECT_EQ(npc.color, 0xFFFFFFFFu);
    EXPECT_EQ(npc.pos_deviation, 20.0f);
    EXPECT_EQ(npc.speed, 40.0f);
    EXPECT_TRUE(log.lines().empty()) << log.raw_text();
}

} // namespace
