// The minimap configuration: its three tables as documented, the load of files that are missing, do not parse,
// leave out the block, set only some members, carry too long a name or values of the wrong type, the reset between
// two loads, the program's own config/minimap.tc, and the HUD's registration list. (Every tree the parsers give
// has a root, so the load's "root" assertion has no file that reaches it.)
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_RecordClasses.h"
#include "Game/Hud/kt_HudRecordClasses.h"
#include "Game/Hud/kt_MiniMap.h"

#include "ConfigTestSupport.h"
#include "HudTestSupport.h"
#include "TestSupport.h"

#include <cstring>

namespace {

using ktw1::kt_MiniMapConfig;

struct MiniMapConfigTest : testing::Test {
    void TearDown() override { Serializable::uninitialize(); }

    // A record full of other values, so that a load shows what it resets.
    static kt_MiniMapConfig scribbled() {
        kt_MiniMapConfig c;
        c.panel.size = 9.0f, c.panel.margin = 9.0f, c.player_marker.size = 9.0f;
        c.panel.image.assign("old.panel");
        c.player_marker.image.assign("old.marker");
        return c;
    }
    static void expect_defaults_but(const kt_MiniMapConfig& c, const char* panel_image = "") {
        EXPECT_EQ(c.panel.size, 0.3f);
        EXPECT_STREQ(c.panel.image.text(), panel_image);
        EXPECT_EQ(c.panel.margin, 4.0f);
        EXPECT_EQ(c.player_marker.size, 0.3f);
        EXPECT_STREQ(c.player_marker.image.text(), "");
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    test::FakePackage package;
};

TEST_F(MiniMapConfigTest, TheTablesHoldTheDocumentedMembersKindsDefaultsAndComments) {
    struct Row {
        const AttributeTable* table;
        const char* member;
        u32 kind;
        f32 def;
        const char* comment;
        const char* nested;
    };
    const AttributeTable& config = kt_MiniMapConfig::attribute_table();
    const AttributeTable& panel = kt_MiniMapConfig::Panel::attribute_table();
    const AttributeTable& marker = kt_MiniMapConfig::PlayerMarker::attribute_table();
    const Row rows[] = {{&config, "panel", attrStruct, 0, "", "panel"},
                        {&config, "player_marker", attrStruct, 0, "", "player_marker"},
                        {&panel, "size", attrFloat, 0.3f, "relative to screen-height", nullptr},
                        {&panel, "image", attrString, 0, "", nullptr},
                        {&panel, "margin", attrFloat, 4.0f, "in pixels", nullptr},
                        {&marker, "size", attrFloat, 0.3f, "relative to screen-height", nullptr},
                        {&marker, "image", attrString, 0, "", nullptr}};
    EXPECT_STREQ(config.name(), "kt_MiniMapConfig");
    EXPECT_STREQ(panel.name(), "panel");
    EXPECT_STREQ(marker.name(), "player_marker");
    EXPECT_EQ(config.record_count(), 2u);
    EXPECT_EQ(panel.record_count(), 3u);
    EXPECT_EQ(marker.record_count(), 2u);
    const AttributeTable* table = nullptr;
    u32 index = 0;
    for (const Row& row : rows) {
        index = row.table == table ? index + 1 : 0;
        table = row.table;
        SCOPED_TRACE(std::string(table->name()) + "." + row.member);
        ASSERT_LT(index, table->record_count());
        const AttributeRecord& r = table->record(index);
        EXPECT_STREQ(r.name(), row.member);
        EXPECT_EQ(r.kind, row.kind);
        EXPECT_STREQ(r.comment, row.comment);
        EXPECT_STREQ(r.semantics, "");
        EXPECT_STREQ(r.options, "");
        if (row.kind == attrFloat) {
            f32 value;
            const u32 bits = u32(r.def.bits);
            std::memcpy(&value, &bits, 4);
            EXPECT_EQ(value, row.def);
        } else if (row.kind == attrString) {
            EXPECT_STREQ(r.def.text, "");
        } else {
            ASSERT_NE(r.structure, nullptr);
            EXPECT_STREQ(r.structure->type_name(), row.nested);
        }
    }
}

TEST_F(MiniMapConfigTest, WithoutItsBlockTheDefaultsStayWithAWarning) {
    package.put("config/minimap.tc", "other_block {\n    size = 5\n}\n", 1);
    kt_MiniMapConfig c = scribbled();
    EXPECT_FALSE(c.load("config/minimap.tc"));
    expect_defaults_but(c);
    EXPECT_EQ(hud_test::log_lines(log, "warning", "kt_MiniMapConfig"),
              std::vector<std::string>{"there's no root-node named \"kt_MiniMapConfig\" in \"config/minimap.tc\"\n"});
    EXPECT_EQ(hud_test::complaints(log).size(), 1u);

    // A missing file and one that does not parse leave the defaults without a message of the loader's own.
    for (const char* name : {"config/missing.tc", "config/broken.tc"}) {
        SCOPED_TRACE(name);
        package.put("config/broken.tc", "kt_MiniMapConfig {\n}\n}\n", 1);
        c = scribbled();
        log.clear();
        EXPECT_FALSE(c.load(name));
        expect_defaults_but(c);
        EXPECT_TRUE(hud_test::log_lines(log, "warning", "kt_MiniMapConfig").empty());
    }
}

TEST_F(MiniMapConfigTest, AFileThatSetsOnlyThePanelImageLeavesTheOtherFourAtTheirDefaults) {
    package.put("config/minimap.tc", "kt_MiniMapConfig {\n    panel {\n        image = \"ui.frame\"\n    }\n}\n", 1);
    kt_MiniMapConfig c = scribbled();
    EXPECT_TRUE(c.load("config/minimap.tc"));
    expect_defaults_but(c, "ui.frame");
    EXPECT_TRUE(hud_test::complaints(log).empty());
}

TEST_F(MiniMapConfigTest, ASeventyCharacterImageKeepsItsFirstFiftyNine) {
    const std::string name(70, 'x');
    package.put("config/minimap.tc",
                "kt_MiniMapConfig {\n    player_marker {\n        image = \"" + name + "\"\n    }\n}\n", 1);
    kt_MiniMapConfig c;
    EXPECT_TRUE(c.load("config/minimap.tc"));
    EXPECT_EQ(std::string(c.player_marker.image.text()), name.substr(0, 59));
    EXPECT_EQ(c.player_marker.image.length(), 59u);
}

TEST_F(MiniMapConfigTest, ASecondLoadWithoutAMemberRevertsItToItsDefault) {
    package.put("config/minimap.tc",
                "kt_MiniMapConfig {\n    panel {\n        size = 0.2\n        margin = 7\n    }\n"
                "    player_marker {\n        size = 0.05\n        image = \"ui.arrow\"\n    }\n}\n",
                1);
    kt_MiniMapConfig c;
    ASSERT_TRUE(c.load("config/minimap.tc"));
    EXPECT_EQ(c.panel.size, 0.2f);
    EXPECT_EQ(c.panel.margin, 7.0f);
    EXPECT_EQ(c.player_marker.size, 0.05f);
    EXPECT_STREQ(c.player_marker.image.text(), "ui.arrow");
    package.put("config/minimap.tc", "kt_MiniMapConfig {\n    panel {\n        size = 0.2\n    }\n}\n", 2);
    ASSERT_TRUE(c.load("config/minimap.tc"));
    EXPECT_EQ(c.panel.size, 0.2f);
    EXPECT_EQ(c.panel.margin, 4.0f);
    EXPECT_EQ(c.player_marker.size, 0.3f);
    EXPECT_STREQ(c.player_marker.image.text(), "");
}

TEST_F(MiniMapConfigTest, ValuesOfTheWrongTypeAreReportedAndTheirMembersKeepTheirDefaults) {
    package.put("config/minimap.tc",
                "kt_MiniMapConfig {\n    panel {\n        size = \"large\"\n        image = 12\n"
                "        margin = 8\n    }\n    player_marker {\n        size = true\n    }\n}\n",
                1);
    kt_MiniMapConfig c = scribbled();
    EXPECT_TRUE(c.load("config/minimap.tc"));
    EXPECT_EQ(c.panel.size, 0.3f);
    EXPECT_STREQ(c.panel.image.text(), "");
    EXPECT_EQ(c.panel.margin, 8.0f) << "the member of the right type is read";
    EXPECT_EQ(c.player_marker.size, 0.3f);
    EXPECT_TRUE(asserts.fired("_type == typeNumber || _type == typeBinaryFloat"));
    EXPECT_TRUE(asserts.fired("_type == typeString"));
}

TEST_F(MiniMapConfigTest, TheProgramsOwnFileSetsTheRingAndTheArrowhead) {
    // Read as the program reads it: through the package file system, which falls back to the disk.
    const std::string text = test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/minimap.tc");
    ASSERT_FALSE(text.empty());
    package.put("config/minimap.tc", text, 1);
    ktw1::MiniMap map;
    EXPECT_TRUE(map.load());
    const kt_MiniMapConfig& c = map.config();
    EXPECT_EQ(c.panel.size, 0.14f);
    EXPECT_STREQ(c.panel.image.text(), "ui.minimap-frame");
    EXPECT_EQ(c.panel.margin, 6.0f);
    EXPECT_EQ(c.player_marker.size, 0.03f);
    EXPECT_STREQ(c.player_marker.image.text(), "ui.minimap-player");
    EXPECT_TRUE(hud_test::complaints(log).empty());
}

TEST_F(MiniMapConfigTest, TheHudsListRegistersZeroFilledFactoriesAfterTheConfigurationFolders) {
    u32 count = 0;
    const AttributeTable* const* list = ktw1::hud_record_class_tables(count);
    ASSERT_EQ(count, 5u);
    const char* names[] = {"kt_MiniMapConfig", "panel", "player_marker", "kt_NotificationConfig", "style"};
    for (u32 i = 0; i < count; ++i) {
        EXPECT_STREQ(list[i]->name(), names[i]);
        EXPECT_STREQ(list[i]->registry_name(), names[i]);
    }
    // None of the names is one of the configuration folder's, so each makes the HUD's record.
    ktw1::register_record_classes();
    ktw1::register_hud_record_classes();
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(Serializable::find_class(names[i]), list[i]->factory()) << names[i];
    const u32 registered = Serializable::class_count();
    ktw1::register_hud_record_classes();
    EXPECT_EQ(Serializable::class_count(), registered) << "registering again changes nothing";

    Serializable* made = Serializable::create_object("kt_MiniMapConfig");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->table(), &kt_MiniMapConfig::attribute_table());
    EXPECT_EQ(made->get_float("panel.size"), 0.0f);
    EXPECT_EQ(made->get_float("player_marker.size"), 0.0f);
    EXPECT_STREQ(made->get_string("panel.image"), "");
    EXPECT_TRUE(made->set_string("player_marker.image", "ui.x"));
    made->set_defaults();
    EXPECT_EQ(made->get_float("panel.margin"), 4.0f);
    EXPECT_STREQ(made->get_string("player_marker.image"), "");
    std::vector<void*> objects{made->object()};
    for (const char* nested : {"panel", "player_marker"}) {
        Serializable* record = Serializable::create_object(nested);
        ASSERT_NE(record, nullptr) << nested;
        objects.push_back(record->object());
        EXPECT_STREQ(record->table()->name(), nested);
        EXPECT_EQ(record->get_float("size"), 0.0f);
        EXPECT_STREQ(record->get_string("image"), "");
    }
    for (void* object : objects) {
        Serializable::release(object);
        MemoryManager::free(object);
    }
}

} // namespace
