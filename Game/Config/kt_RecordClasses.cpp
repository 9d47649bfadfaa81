#include "Game/Config/kt_RecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_Game.h"
#include "Game/Config/kt_ItemPackConfig.h"
#include "Game/Config/kt_LevelGroup.h"
#include "Game/Config/kt_Param.h"
#include "Game/Config/kt_SaveData.h"

namespace ktw1 {

namespace {

using P = ktw1_Param;
using G = ktw1_Game;
using LG = ktw1_LevelGroup;
using SD = ktw1_SaveData;
using IP = kt_ItemPackConfig;

} // namespace

const AttributeTable* const* record_class_tables(u32& count) {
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

void register_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = record_class_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace ktw1
