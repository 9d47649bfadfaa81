#include "Game/Common/kt_RandomAdditive.h"

namespace ktw1 {

u32 RandomAdditive::next() {
    const u32 t = _s[0] + _s[1] + _s[2];
    const u32 out = _s[1];
    _s[0] = _s[1];
    _s[1] = _s[2];
    _s[2] = (t << 1) + ((t & 0x70000000u) ? 1u : 0u);
    return out;
}

u32 RandomAdditive::next_int(u32 n) {
    const u32 out = next();
    return n ? out % n : out;
}

f32 RandomAdditive::next_float(f32 x) {
    return f32(next() % 10000u) / 10000.0f * x;
}

} // namespace ktw1
