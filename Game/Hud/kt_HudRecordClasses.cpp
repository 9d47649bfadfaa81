#include "Game/Hud/kt_HudRecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Game/Hud/kt_MiniMapConfig.h"
#include "Game/Hud/kt_NotificationConfig.h"

namespace ktw1 {

const AttributeTable* const* hud_record_class_tables(u32& count) {
    using M = kt_MiniMapConfig;
    using N = kt_NotificationConfig;
    static const AttributeTable* const list[] = {&M::attribute_table(), &M::Panel::attribute_table(),
                                                 &M::PlayerMarker::attribute_table(), &N::attribute_table(),
                                                 &N::Style::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

void register_hud_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = hud_record_class_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace ktw1
