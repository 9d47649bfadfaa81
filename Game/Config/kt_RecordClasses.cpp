#include "Game/Config/kt_RecordClasses.h"

#include "Core/base/Debug.h"
#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_Cursor.h"
#include "Game/Config/kt_Game.h"
#include "Game/Config/kt_ItemPackConfig.h"
#include "Game/Config/kt_LevelGroup.h"
#include "Game/Config/kt_Param.h"
#include "Game/Config/kt_PlayerControllerConfig.h"
#include "Game/Config/kt_SaveData.h"

namespace ktw1 {

namespace {

using P = ktw1_Param;
using G = ktw1_Game;
using LG = ktw1_LevelGroup;
using SD = ktw1_SaveData;
using IP = kt_ItemPackConfig;

// This folder's tables, in registration order.
const AttributeTable* const* own_tables(u32& count) {
    static const AttributeTable* const list[] = {
        // The UI parameters, in the order of their tables.
        &P::attribute_table(), &P::Ui::attribute_table(), &P::StyleDefault::attribute_table(),
        &P::StyleComics::attribute_table(), &P::StyleInfo::attribute_table(),
        // The game settings, in the order of their tables.
        &G::attribute_table(), &G::PostEffect::attribute_table(), &G::DbgPos::attribute_table(),
        &G::DbgQ::attribute_table(), &G::Dbg::attribute_table(),
        // The level groups, in the order of their tables ("ui" stays the UI parameters').
        &LG::attribute_table(), &LG::Level::attribute_table(), &LG::Gameplay::attribute_table(),
        &LG::Ui::attribute_table(),
        // The save data, in the order of its tables ("character" makes the save data's character).
        &SD::attribute_table(), &SD::Profile::attribute_table(), &SD::Gold::attribute_table(),
        &SD::Star::attribute_table(), &SD::LevelGroupInfo::attribute_table(), &SD::LevelInfo::attribute_table(),
        &SD::Character::attribute_table(), &SD::UnlockedItem::attribute_table(), &SD::PurchasedItem::attribute_table(),
        &SD::EquippedItem::attribute_table(), &SD::Settings::attribute_table(), &SD::Display::attribute_table(),
        &SD::Audio::attribute_table(), &SD::Input::attribute_table(),
        // The shop's item packs.
        &IP::attribute_table(), &IP::TargetCharacter::attribute_table(), &IP::Item::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

struct Family {
    const AttributeTable* const* tables;
    u32 count;
};

Family& family(RecordFamily f) {
    static Family s_families[familyCount] = {};
    return s_families[f];
}

} // namespace

void set_record_family(RecordFamily f, const AttributeTable* const* tables, u32 count) {
    if (!ASSERT(f < familyCount))
        return;
    family(f) = Family{tables, tables ? count : 0};
}

const AttributeTable* const* record_class_tables(u32& count) {
    constexpr u32 MaxTables = 128;
    static const AttributeTable* s_list[MaxTables];
    count = 0;
    auto append = [&](const AttributeTable* const* tables, u32 n) {
        for (u32 i = 0; i < n; ++i) {
            if (!ASSERT_TEXT(count < MaxTables, "count < MaxTables"))
                return;
            s_list[count++] = tables[i];
        }
    };
    u32 own = 0;
    const AttributeTable* const* list = own_tables(own);
    append(list, own);
    for (u32 f = 0; f < familyCount; ++f)
        append(family(RecordFamily(f)).tables, family(RecordFamily(f)).count);
    // The player controllers' records, the race controller's first ("targetting" and "tracker" make its records).
    u32 controllers = 0;
    list = player_controller_tables(controllers);
    append(list, controllers);
    // The cursor's records ("hotspot" makes the default pointer's hotspot).
    u32 cursor = 0;
    list = cursor_tables(cursor);
    append(list, cursor);
    return s_list;
}

void register_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = record_class_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace ktw1
