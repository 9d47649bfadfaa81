// The game's record classes on the shared reflection layer: the schemas against config_ref.py, and one case table
// over every table of the list (factory, defaults and their text, file round trip, name getter, dotted paths),
// and the registration order that decides the shared names.
#include "Game/Config/kt_Cursor.h"
#include "Game/Config/kt_Game.h"
#include "Game/Config/kt_ItemPackConfig.h"
#include "Game/Config/kt_LevelGroup.h"
#include "Game/Config/kt_Param.h"
#include "Game/Config/kt_PlayerControllerConfig.h"
#include "Game/Config/kt_RecordClasses.h"
#include "Game/Config/kt_SaveData.h"

#include "Engine/Camera/CameraTestEnums.h"
#include "GameConfigSupport.h"

#include <cstring>

namespace {

using ktw1::ktw1_Game;
using ktw1::ktw1_LevelGroup;
using ktw1::ktw1_Param;
using ktw1::ktw1_SaveData;
using G = ktw1_Game;
using P = ktw1_Param;
using LG = ktw1_LevelGroup;
using SD = ktw1_SaveData;
using IP = ktw1::kt_ItemPackConfig;
using RPC = ktw1::kt_RacePlayerController;
using CPC = ktw1::kt_CharPlayerController;
using CU = ktw1::kt_Cursor;

struct RecordClassesTest : config_test::ConfigTest {};

TEST_F(RecordClassesTest, TheTablesAreTheDocumentedSchemas) {
    config_test::expect_schema("param",
                               {&P::attribute_table(), &P::Ui::attribute_table(), &P::StyleDefault::attribute_table(),
                                &P::StyleComics::attribute_table(), &P::StyleInfo::attribute_table()});
    config_test::expect_schema("game",
                               {&G::attribute_table(), &G::PostEffect::attribute_table(), &G::DbgPos::attribute_table(),
                                &G::DbgQ::attribute_table(), &G::Dbg::attribute_table()});
}

// One row per table: its family in the reference, a dotted path through it, the kind the path names and the
// name of an embedded record member (or "" for none; the arrays have tests of their own).
struct TableCase {
    const char* family;
    const AttributeTable* table;
    const char* path;
    u32 kind;
    const char* nested;
    const char* ref = nullptr; // the reference's table key, when it differs from the table's name
};

bool has_kind(Serializable& s, const char* path, u32 kind) {
    switch (kind) {
    case attrInt:
        return s.has_int(path);
    case attrFloat:
        return s.has_float(path);
    case attrBool:
        return s.has_bool(path);
    case attrString:
        return s.has_string(path);
    case attrLongString:
        return s.has_long_string(path);
    case attrWString:
        return s.has_wstring(path);
    case attrName:
        return s.has_name(path);
    default:
        return false;
    }
}

std::vector<TableCase> table_cases() {
    return {
        {"param", &P::attribute_table(), "ui.style_info.margin_top", attrFloat, "ui"},
        {"param", &P::Ui::attribute_table(), "style_default.font", attrName, "style_comics"},
        {"param", &P::StyleDefault::attribute_table(), "margin_bottom", attrFloat, ""},
        {"param", &P::StyleComics::attribute_table(), "font", attrName, ""},
        {"param", &P::StyleInfo::attribute_table(), "margin_top", attrFloat, ""},
        {"game", &G::attribute_table(), "posteffect.enabled", attrBool, "dbg_q"},
        {"game", &G::PostEffect::attribute_table(), "enabled", attrBool, ""},
        {"game", &G::DbgPos::attribute_table(), "z", attrFloat, ""},
        {"game", &G::DbgQ::attribute_table(), "w", attrFloat, ""},
        {"game", &G::Dbg::attribute_table(), "test_spawn_cls", attrString, ""},
        {"levelgroup", &LG::attribute_table(), "name", attrWString, ""},
        {"levelgroup", &LG::Level::attribute_table(), "gameplay.best_time", attrFloat, "ui"},
        {"levelgroup", &LG::Gameplay::attribute_table(), "best_time", attrFloat, ""},
        {"levelgroup", &LG::Ui::attribute_table(), "map_pos_y", attrFloat, ""},
        {"savedata", &SD::attribute_table(), "cur_profile_i", attrInt, ""},
        {"savedata", &SD::Profile::attribute_table(), "settings.audio.sfx_volume", attrFloat, "gold"},
        {"savedata", &SD::Gold::attribute_table(), "collected", attrInt, ""},
        {"savedata", &SD::Star::attribute_table(), "available", attrInt, ""},
        {"savedata", &SD::LevelGroupInfo::attribute_table(), "uid", attrInt, ""},
        {"savedata", &SD::LevelInfo::attribute_table(), "best_rank", attrInt, ""},
        {"savedata", &SD::Character::attribute_table(), "subcls", attrString, ""},
        {"savedata", &SD::UnlockedItem::attribute_table(), "guid", attrInt, ""},
        {"savedata", &SD::PurchasedItem::attribute_table(), "guid", attrInt, ""},
        {"savedata", &SD::EquippedItem::attribute_table(), "guid", attrInt, ""},
        {"savedata", &SD::Settings::attribute_table(), "display.mode", attrInt, "input"},
        {"savedata", &SD::Display::attribute_table(), "height", attrInt, ""},
        {"savedata", &SD::Audio::attribute_table(), "music_volume", attrFloat, ""},
        {"savedata", &SD::Input::attribute_table(), "gamepad_dead_zone", attrFloat, ""},
        {"itempack", &IP::attribute_table(), "package", attrString, ""},
        {"itempack", &IP::TargetCharacter::attribute_table(), "subclass_name", attrName, ""},
        {"itempack", &IP::Item::attribute_table(), "decor_subclass", attrName, ""},
        {"race", &RPC::attribute_table(), "targetting.torque", attrFloat, "targetting"},
        {"race", &RPC::Targetting::attribute_table(), "look_ahead", attrFloat, ""},
        {"race", &RPC::Tracker::attribute_table(), "bone_name", attrString, ""},
        {"char", &CPC::attribute_table(), "grab.drag.sfx_velocity_threshold", attrFloat, "melee_attack"},
        {"char", &CPC::Mouse::attribute_table(), "sensitivity", attrFloat, ""},
        {"char", &CPC::Targetting::attribute_table(), "velocity", attrFloat, ""},
        {"char", &CPC::Guide::attribute_table(), "threshold", attrFloat, ""},
        {"char", &CPC::PointAndClick::attribute_table(), "clipmesh_tag", attrString, ""},
        {"char", &CPC::RangedAttack::attribute_table(), "instant_fire", attrBool, ""},
        {"char", &CPC::MeleeAttack::attribute_table(), "fast_action_name", attrLongString, ""},
        {"char", &CPC::Grab::attribute_table(), "drag.sfx_part_name", attrName, "drag"},
        {"char", &CPC::Drag::attribute_table(), "sfx_part_name", attrName, ""},
        {"char", &CPC::Tracker::attribute_table(), "blend_time", attrFloat, ""},
        {"cursor", &CU::attribute_table(), "grabbed_pointer.hotspot.x", attrInt, "waypoint_icon"},
        {"cursor", &CU::DefaultPointer::attribute_table(), "image", attrString, "hotspot"},
        {"cursor", &CU::DefaultPointer::HotspotOf::attribute_table(), "x", attrInt, "", "hotspot-of-default_pointer"},
        {"cursor", &CU::AttackPointer::attribute_table(), "hotspot.y", attrInt, "hotspot"},
        {"cursor", &CU::AttackPointer::HotspotOf::attribute_table(), "y", attrInt, "", "hotspot-of-attack_pointer"},
        {"cursor", &CU::GrabPointer::attribute_table(), "animation_fps", attrFloat, "hotspot"},
        {"cursor", &CU::GrabPointer::HotspotOf::attribute_table(), "x", attrInt, "", "hotspot-of-grab_pointer"},
        {"cursor", &CU::GrabbedPointer::attribute_table(), "image", attrString, "hotspot"},
        {"cursor", &CU::GrabbedPointer::HotspotOf::attribute_table(), "y", attrInt, "", "hotspot-of-grabbed_pointer"},
        {"cursor", &CU::GrabbedMovePointer::attribute_table(), "hotspot.x", attrInt, "hotspot"},
        {"cursor", &CU::GrabbedMovePointer::HotspotOf::attribute_table(), "x", attrInt, "",
         "hotspot-of-grabbed_move_pointer"},
        {"cursor", &CU::InteractionPointer::attribute_table(), "image", attrString, "hotspot"},
        {"cursor", &CU::InteractionPointer::HotspotOf::attribute_table(), "y", attrInt, "",
         "hotspot-of-interaction_pointer"},
        {"cursor", &CU::WaypointIcon::attribute_table(), "fadeout_time", attrFloat, ""},
    };
}

TEST_F(RecordClassesTest, EveryTableServesItsRecordThroughTheSharedLayer) {
    camera_test::register_core_enums(); // the trackers' axes
    ktw1::register_record_classes();
    u32 listed = 0;
    ktw1::record_class_tables(listed);
    const std::vector<TableCase> cases = table_cases();
    EXPECT_EQ(listed, cases.size()) << "every listed table has a case";
    for (const TableCase& c : cases) {
        const std::string name = c.table->name();
        SCOPED_TRACE(name);
        // The table's factory (a shared name makes the first registered record, tested below): its record
        // through its interface, given its defaults.
        ASSERT_NE(c.table->factory(), nullptr);
        Serializable* s = c.table->factory()();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->table(), c.table);
        s->set_defaults();
        const std::string text = written(*s);
        EXPECT_EQ(text, config_test::ref_text(std::string(c.family) + "." + (c.ref ? c.ref : name) + "-defaults"));

        // The file loads into a fresh factory record and writes the same text (an enum member takes the items of
        // its type only once the defaults have given it that type).
        const std::string path = file("round-trip.tc", text);
        Serializable* t = c.table->factory()();
        ASSERT_NE(t, nullptr);
        for (u32 i = 0; i < c.table->record_count(); ++i)
            if (c.table->record(i).kind == attrEnum)
                t->reset_to_default(c.table->record(i).name());
        ASSERT_TRUE(t->load_file(path.c_str()));
        EXPECT_EQ(written(*t), text);

        // Paths name members of their own kind only; the name getter misses with "<dummy>".
        EXPECT_TRUE(s->has_attribute(c.path));
        EXPECT_TRUE(has_kind(*s, c.path, c.kind));
        EXPECT_FALSE(has_kind(*s, c.path, c.kind == attrFloat ? attrInt : attrFloat));
        EXPECT_FALSE(s->has_attribute((std::string(c.path) + ".x").c_str())) << "a part too many";
        EXPECT_STREQ(s->get_name("no_such_member").text(), "<dummy>");
        if (c.kind != attrName) {
            EXPECT_STREQ(s->get_name(c.path).text(), "<dummy>");
        }
        EXPECT_EQ(s->element_count(c.nested), c.nested[0] ? 1u : 0u);
        EXPECT_EQ(s->element_capacity(c.nested), c.nested[0] ? 1u : 0u);
        EXPECT_FALSE(s->insert_element(c.nested, 0));
        EXPECT_FALSE(s->remove_element(c.nested, 0));
        EXPECT_FALSE(s->clear_array(c.nested));
        for (Serializable* made : {s, t}) {
            void* record = made->object();
            Serializable::release(record);
            MemoryManager::free(record);
        }
    }
}

TEST_F(RecordClassesTest, PathsReachTheNestedMembersAndTheirValues) {
    ktw1_Game g{};
    g.reset();
    ktw1_Param p{};
    p.reset();
    Serializable gs(&g, &G::attribute_table()), ps(&p, &P::attribute_table());
    EXPECT_TRUE(gs.get_bool("posteffect.enabled"));
    EXPECT_EQ(gs.get_float("dbg_q.w"), 1.0f);
    EXPECT_TRUE(gs.set_string("dbg.test_spawn_cls", "Hero"));
    EXPECT_STREQ(g.dbg.test_spawn_cls.text(), "Hero");
    EXPECT_TRUE(gs.set_bool("draw_ai", true));
    EXPECT_EQ(g.draw_ai, 1);
    EXPECT_FALSE(gs.has_float("dbg_pos.w"));
    EXPECT_EQ(ps.get_float("ui.button_height"), 0.1f);
    EXPECT_FALSE(ps.has_float("button_height")) << "the member lies in ui";
    EXPECT_TRUE(ps.set_name("ui.style_info.font", "hud"));
    EXPECT_EQ(&ps.get_name("ui.style_info.font"), &p.ui.style_info.font);
    EXPECT_TRUE(ps.set_float("ui.style_info.margin_top", 0.25f));
    EXPECT_EQ(p.ui.style_info.margin_top, 0.25f);
    std::unique_ptr<AttributeAccessor> ui(ps.create_accessor("ui", 0));
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->get_float("button_height"), 0.1f);
    EXPECT_FALSE(ui->has_float("style_info.margin_top")) << "an accessor's names are not split";
}

TEST_F(RecordClassesTest, TheUiParametersRegisterFirstAndKeepTheirNames) {
    ktw1::register_record_classes();
    ktw1::register_record_classes(); // again: nothing changes
    u32 count = 0;
    const AttributeTable* const* list = ktw1::record_class_tables(count);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(list[0], &P::attribute_table());
    // Each name makes the record of the first listed table of that name.
    for (u32 i = 0; i < count; ++i) {
        const char* name = list[i]->name();
        u32 first = 0;
        while (std::strcmp(list[first]->name(), name) != 0)
            ++first;
        EXPECT_EQ(Serializable::find_class(name), list[first]->factory()) << name;
    }
    EXPECT_EQ(Serializable::find_class("ui"), P::Ui::attribute_table().factory());
    Serializable* ui = Serializable::create_object("ui");
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->table(), &P::Ui::attribute_table());
    void* record = ui->object();
    Serializable::release(record);
    MemoryManager::free(record);
}

} // namespace
