#include "Game/Config/kt_RecordSlots.h"

#include "Core/da/da_AttributeTable.h"

namespace ktw1 {

namespace {

// The element defaults into every slot of the record's arrays, and of the arrays of its embedded records and of
// those slots, at every depth; the records themselves hold their defaults already.
void fill_slots(const AttributeTable& table, u8* record) {
    for (u32 i = 0; i < table.record_count(); ++i) {
        const AttributeRecord& r = table.record(i);
        if (r.kind == attrStruct && r.structure && r.structure->table()) {
            fill_slots(*r.structure->table(), r.structure->record(record));
        } else if (r.kind == attrStructArray && r.array && r.array->table()) {
            const AttributeTable& element_table = *r.array->table();
            for (u32 slot = 0; slot < r.array->capacity(); ++slot) {
                u8* element = r.array->element(record, slot);
                element_table.set_defaults(element);
                fill_slots(element_table, element);
            }
        }
    }
}

} // namespace

void set_defaults_in_every_slot(const AttributeTable& table, void* record) {
    if (!record)
        return;
    table.set_defaults(record);
    fill_slots(table, static_cast<u8*>(record));
}

} // namespace ktw1
