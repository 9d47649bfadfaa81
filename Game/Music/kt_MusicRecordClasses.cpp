#include "Game/Music/kt_MusicRecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Game/Music/kt_MusicPlayerConfig.h"

namespace ktw1 {

const AttributeTable* const* music_record_class_tables(u32& count) {
    static const AttributeTable* const list[] = {&kt_MusicPlayerConfig::attribute_table(),
                                                 &kt_MusicPlayerConfig::Track::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

void register_music_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = music_record_class_tables(count);
    Serializable::register_tables(list, count);
}

} // namespace ktw1
