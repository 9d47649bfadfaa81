// whole_count: a number the game keeps as a float (a world number such as "Gold" or "LevelTime_Seconds") as a whole
// unsigned count for display: the fraction is dropped, negative and not-a-number values count as 0, values past the
// range of u32 (infinity too) as its largest.
#pragma once

#include "Core/base/Types.h"

namespace ktw1 {

inline u32 whole_count(f32 value) {
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return u32(value);
}

} // namespace ktw1
