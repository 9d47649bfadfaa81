#include "Game/Comics/kt_ComicsText.h"

namespace ktw1 {

void ComicsRows::split(const char16_t* text, bool at_underscore) {
    rows.clear();
    if (!text)
        text = u"";
    const char16_t* start = text;
    for (const char16_t* p = text;; ++p) {
        const bool end = *p == 0;
        if (!end && *p != u'|' && !(at_underscore && *p == u'_'))
            continue;
        const u32 length = u32(p - start);
        Row row;
        row.assign_units(start, length < MaxRowLength ? length : MaxRowLength);
        rows.push_back(row);
        if (end || rows.count() == MaxRows)
            return;
        start = p + 1;
    }
}

} // namespace ktw1
