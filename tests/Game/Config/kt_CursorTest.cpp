// The cursor's record: the fourteen tables against config_ref.py and their place at the end of the game's list, the
// defaults of the constructor, the tables and the factories, loads of nested blocks, paths two levels down, the
// text form and the program's file.
#include "Game/Config/kt_Cursor.h"
#include "Game/Config/kt_PlayerControllerConfig.h"
#include "Game/Config/kt_RecordClasses.h"

#include "GameConfigSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

using ktw1::kt_Cursor;

struct CursorTest : config_test::ConfigTest {
    // The text of a record.
    std::string text_of(kt_Cursor& c) {
        Serializable s(&c, &kt_Cursor::attribute_table());
        return written(s);
    }
    // The record after loading the block's body into a default record.
    std::unique_ptr<kt_Cursor> loaded(const std::string& body) {
        auto c = std::make_unique<kt_Cursor>();
        package.put("cursor.tc", "kt_Cursor {\n" + body + "}\n", 10);
        log.clear();
        EXPECT_TRUE(c->load("cursor.tc"));
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        return c;
    }
    test::FakePackage package;
};

TEST_F(CursorTest, TheFourteenTablesAreTheDocumentedSchemasAndCloseTheGamesList) {
    u32 count = 0;
    const AttributeTable* const* tables = ktw1::cursor_tables(count);
    ASSERT_EQ(count, 14u);
    config_test::expect_schema("cursor", {tables, tables + count});

    u32 listed = 0;
    const AttributeTable* const* list = ktw1::record_class_tables(listed);
    ASSERT_GE(listed, count + 13);
    EXPECT_TRUE(std::equal(list + listed - count, list + listed, tables)) << "the cursor closes the list";
    u32 controllers = 0;
    const AttributeTable* const* pc = ktw1::player_controller_tables(controllers);
    EXPECT_TRUE(std::equal(list + listed - count - controllers, list + listed - count, pc));

    // "hotspot" keeps the default pointer's factory; every other name is the cursor's own.
    ktw1::register_record_classes();
    EXPECT_EQ(Serializable::find_class("hotspot"), kt_Cursor::DefaultPointer::HotspotOf::attribute_table().factory());
    EXPECT_NE(Serializable::find_class("hotspot"), kt_Cursor::GrabPointer::HotspotOf::attribute_table().factory());
    for (u32 i = 0; i < count; ++i) {
        if (std::strcmp(tables[i]->name(), "hotspot") != 0) {
            EXPECT_EQ(Serializable::find_class(tables[i]->name()), tables[i]->factory()) << tables[i]->name();
        }
    }

    // The listing: the four numbers, then the seven nested records by their types' names.
    Array<AttributeInfo> info;
    ASSERT_EQ(kt_Cursor::attribute_table().list_attributes(info, false), 11u);
    const char* const names[] = {"min_scale",           "max_scale",       "min_target_distance",
                                 "max_target_distance", "default_pointer", "attack_pointer",
                                 "grab_pointer",        "grabbed_pointer", "grabbed_move_pointer",
                                 "interaction_pointer", "waypoint_icon"};
    for (u32 i = 0; i < 11; ++i) {
        EXPECT_STREQ(info[i].name, names[i]);
        EXPECT_EQ(info[i].kind, i < 4 ? attrFloat : attrStruct) << names[i];
    }
}

TEST_F(CursorTest, TheConstructorAndTheTablesGiveTheDefaultsAndTheFactoriesZeros) {
    const std::string defaults = config_test::ref_text("cursor.kt_Cursor-defaults");
    kt_Cursor c;
    EXPECT_EQ(text_of(c), defaults);

    ktw1::register_record_classes();
    Serializable* made = Serializable::create_object("kt_Cursor");
    ASSERT_NE(made, nullptr);
    kt_Cursor& zero = *static_cast<kt_Cursor*>(made->object());
    EXPECT_EQ(zero.min_scale, 0.0f);
    EXPECT_EQ(zero.max_target_distance, 0.0f);
    EXPECT_EQ(zero.waypoint_icon.fadeout_time, 0.0f);
    EXPECT_EQ(zero.waypoint_icon.max_extent, 0.0f);
    EXPECT_STREQ(zero.grab_pointer.image.text(), "");
    EXPECT_EQ(zero.interaction_pointer.hotspot.y, 0);
    made->set_defaults();
    EXPECT_EQ(written(*made), defaults);
    Serializable::release(&zero);
    MemoryManager::free(&zero);

    // Every nested type's factory makes zeros too.
    u32 count = 0;
    const AttributeTable* const* tables = ktw1::cursor_tables(count);
    for (u32 i = 1; i < count; ++i) {
        Serializable* s = tables[i]->factory()();
        ASSERT_NE(s, nullptr) << tables[i]->name();
        Array<AttributeInfo> info;
        tables[i]->list_attributes(info, false);
        for (const AttributeInfo& a : info) {
            SCOPED_TRACE(std::string(tables[i]->name()) + "." + a.name);
            if (a.kind == attrFloat) {
                EXPECT_EQ(s->get_float(a.name), 0.0f);
            } else if (a.kind == attrInt) {
                EXPECT_EQ(s->get_int(a.name), 0);
            } else if (a.kind == attrString) {
                EXPECT_STREQ(s->get_string(a.name), "");
            }
        }
        void* record = s->object();
        Serializable::release(record);
        MemoryManager::free(record);
    }
}

TEST_F(CursorTest, LoadsChangeOnlyWhatTheBlocksNameWhereTheyNameIt) {
    const std::string defaults = config_test::ref_text("cursor.kt_Cursor-defaults");
    EXPECT_EQ(text_of(*loaded("")), defaults);

    std::unique_ptr<kt_Cursor> c = loaded("max_scale = 2\n");
    EXPECT_EQ(c->max_scale, 2.0f);
    c->max_scale = 1.2f;
    EXPECT_EQ(text_of(*c), defaults) << "nothing else changed";

    EXPECT_EQ(text_of(*loaded("hotspot { x = 5 y = 6 }\n")), defaults) << "a hotspot belongs in a pointer";

    // The text form of config_ref.py's cursor_changed, through .tc and TCB3.
    const std::string body = "max_scale = 2\ngrab_pointer { hotspot { x = 3 y = -4 } }\n"
                             "attack_pointer { image = \"ui.cursor-attack\" animation_fps = 12 }\n";
    EXPECT_EQ(text_of(*loaded(body)), config_test::ref_text("cursor-changed"));
    package.put("cursor.tcb", config_test::compiled("kt_Cursor {\n" + body + "}\n"), 10);
    kt_Cursor binary;
    ASSERT_TRUE(binary.load("cursor.tcb"));
    EXPECT_EQ(text_of(binary), config_test::ref_text("cursor-changed"));

    // Loading resets first; a file without the block or that does not parse leaves the defaults.
    package.put("other.tc", "cursor { max_scale = 3 }\n", 10);
    c->max_scale = 9.0f;
    log.clear();
    EXPECT_FALSE(c->load("other.tc"));
    EXPECT_EQ(lines("warning", "kt_Cursor"),
              std::vector<std::string>{"there's no root-node named \"kt_Cursor\" in \"other.tc\"\n"});
    EXPECT_EQ(text_of(*c), defaults);
    package.put("broken.tc", "kt_Cursor { max_scale = 3 }\n}\n", 10);
    c->max_scale = 9.0f;
    EXPECT_FALSE(c->load("broken.tc"));
    EXPECT_EQ(text_of(*c), defaults);
    EXPECT_FALSE(c->load("missing.tc"));
}

TEST_F(CursorTest, PathsReachEachPointersOwnHotspot) {
    kt_Cursor c;
    Serializable s(&c, &kt_Cursor::attribute_table());
    ASSERT_TRUE(s.set_int("grab_pointer.hotspot.y", 7));
    EXPECT_EQ(c.grab_pointer.hotspot.y, 7);
    for (const kt_Cursor::Pointer* p :
         {static_cast<kt_Cursor::Pointer*>(&c.default_pointer), static_cast<kt_Cursor::Pointer*>(&c.attack_pointer),
          static_cast<kt_Cursor::Pointer*>(&c.grabbed_pointer),
          static_cast<kt_Cursor::Pointer*>(&c.grabbed_move_pointer),
          static_cast<kt_Cursor::Pointer*>(&c.interaction_pointer)})
        EXPECT_EQ(p->hotspot.y, 0);
    EXPECT_EQ(c.grab_pointer.hotspot.x, 0);
    EXPECT_EQ(s.get_int("attack_pointer.hotspot.x"), 0);
    EXPECT_FALSE(s.has_int("hotspot.x"));
    EXPECT_FALSE(s.has_int("waypoint_icon.hotspot.x"));
    EXPECT_STREQ(s.get_name("default_pointer.image").text(), "<dummy>");
    for (const char* nested : {"default_pointer", "interaction_pointer", "waypoint_icon"})
        EXPECT_EQ(s.element_count(nested), 1u) << nested;
    EXPECT_EQ(s.element_count("min_scale"), 0u);
    EXPECT_FALSE(s.clear_array("default_pointer"));
    EXPECT_FALSE(s.insert_element("waypoint_icon", 0));

    std::unique_ptr<AttributeAccessor> grab(s.create_accessor("grab_pointer", 0));
    ASSERT_NE(grab, nullptr);
    std::unique_ptr<AttributeAccessor> hotspot(grab->create_accessor("hotspot", 0));
    ASSERT_NE(hotspot, nullptr);
    EXPECT_EQ(hotspot->get_int("y"), 7);
    EXPECT_EQ(s.create_accessor("hotspot", 0), nullptr);
}

TEST_F(CursorTest, TheProgramsFileLoadsWithoutAWarning) {
    package.put(kt_Cursor::FileName, test::read_file(TARVOS_PROGRAM_DATA_DIR "/config/ui-cursor.tc"), 10);
    kt_Cursor c;
    log.clear();
    ASSERT_TRUE(c.load());
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    EXPECT_STREQ(c.default_pointer.image.text(), "ui.cursor-default");
    EXPECT_EQ(c.default_pointer.animation_fps, 10.0f);
    EXPECT_STREQ(c.attack_pointer.image.text(), "ui.cursor-attack");
    EXPECT_EQ(c.attack_pointer.animation_fps, 12.0f);
    EXPECT_STREQ(c.grabbed_move_pointer.image.text(), "ui.cursor-grabbed-move");
    EXPECT_STREQ(c.interaction_pointer.image.text(), "ui.cursor-interaction");
    EXPECT_STREQ(c.waypoint_icon.image.text(), "ui.cursor-waypoint");
    EXPECT_EQ(c.max_target_distance, 500.0f);
}

} // namespace
