#include "Engine/Particles/ps_Reflection.h"

#include "Core/da/da_AttributeTable.h"

void ps_construct_enums(const AttributeTable& table, void* record) {
    if (!record)
        return;
    u8* base = static_cast<u8*>(record);
    for (u32 i = 0; i < table.record_count(); ++i) {
        const AttributeRecord& r = table.record(i);
        if (r.kind == attrEnum) {
            new (base + r.offset) Enum();
        } else if (r.kind == attrStruct && r.structure && r.structure->table()) {
            ps_construct_enums(*r.structure->table(), r.structure->record(base));
        } else if (r.kind == attrStructArray && r.array && r.array->table()) {
            for (u32 k = 0; k < r.array->capacity(); ++k)
                ps_construct_enums(*r.array->table(), r.array->element(base, k));
        }
    }
}

void ps_add_xyz(AttributeTable& table, u32 offset, f32 x, f32 y, f32 z) {
    table.add_float("x", offset, x);
    table.add_float("y", offset + 4, y);
    table.add_float("z", offset + 8, z);
    table.finish();
}
