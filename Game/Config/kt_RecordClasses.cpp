#include "Game/Config/kt_RecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Game/Config/kt_Game.h"
#include "Game/Config/kt_LevelGroup.h"
#include "Game/Config/kt_Param.h"

namespace ktw1 {

namespace {

using P = ktw1_Param;
using G = ktw1_Game;
using LG = ktw1_LevelGroup;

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
        &LG::Ui::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

void register_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = record_class_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace ktw1
