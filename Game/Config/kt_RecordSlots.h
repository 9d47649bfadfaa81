// The defaults of a record written into every stored slot of its arrays as well: the slots behind an array's
// count then hold defaults when the array later grows over them (by a raised count or an insertion, which does
// not reset the element it opens). Used by the resets of records with arrays. Main thread only.
#pragma once

class AttributeTable;

namespace ktw1 {

// The table's defaults into the record (embedded records recursively, arrays emptied), then the element type's
// defaults into every stored element of every array at every depth, up to each array's capacity. Every array
// ends empty; nothing is allocated.
void set_defaults_in_every_slot(const AttributeTable& table, void* record);

} // namespace ktw1
