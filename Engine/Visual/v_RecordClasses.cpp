#include "Engine/Visual/v_RecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Engine/Visual/pe_Default.h"
#include "Engine/Visual/v_Surface.h"

const AttributeTable* const* visual_record_tables(u32& count) {
    constexpr u32 PostEffectTables = 9;
    static const AttributeTable* list[PostEffectTables + 2] = {};
    u32 post = 0;
    const AttributeTable* const* post_effect = pe_Default::config_tables(post);
    count = 0;
    for (u32 i = 0; i < post && count < PostEffectTables; ++i)
        list[count++] = post_effect[i];
    list[count++] = &Surface::attribute_table();
    list[count++] = &Surface::TextureWrap::attribute_table();
    return list;
}

void register_visual_record_classes() {
    u32 count = 0;
    const AttributeTable* const* list = visual_record_tables(count);
    Serializable::register_tables(list, count);
}
