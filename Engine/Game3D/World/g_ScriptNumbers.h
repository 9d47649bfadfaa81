// The conversion of a script number to an unsigned 32-bit integer, as the script classes of the world take
// their ids and counts: truncated toward zero and wrapped modulo 2^32 (so -1 gives 4294967295); NaN and
// infinities give 0.
#pragma once

#include "Core/base/Types.h"

#include <cmath>

namespace game3d {

inline u32 script_u32(f64 value) {
    if (!std::isfinite(value))
        return 0;
    f64 wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (wrapped < 0.0)
        wrapped += 4294967296.0;
    return u32(wrapped);
}

} // namespace game3d
