// RandomAdditive: the game's small pseudo-random generator of three 32-bit words. A new generator is seeded with
// 0xABCDABCD, 0xDEADBEAF and 0xBEBEBEBE, so every generator of the game runs the same sequence from its first use.
// One step: t = s0 + s1 + s2 (modulo 2^32); the output is the old s1; then s0 takes s1, s1 takes s2, and s2 becomes
// 2t (modulo 2^32) plus 1 when t has any of the bits 0x70000000 set. Each user keeps a generator of its own; it is
// never stored. Not thread-safe: one generator belongs to one thread.
#pragma once

#include "Core/base/Types.h"

namespace ktw1 {

class RandomAdditive {
public:
    static constexpr u32 Seed0 = 0xABCDABCDu;
    static constexpr u32 Seed1 = 0xDEADBEAFu;
    static constexpr u32 Seed2 = 0xBEBEBEBEu;

    RandomAdditive() { seed(Seed0, Seed1, Seed2); }

    void seed(u32 s0, u32 s1, u32 s2) {
        _s[0] = s0;
        _s[1] = s1;
        _s[2] = s2;
    }
    // One step's output.
    u32 next();
    // The output modulo n; the output itself for n = 0.
    u32 next_int(u32 n);
    // (output modulo 10000) / 10000 times x.
    f32 next_float(f32 x);

private:
    u32 _s[3];
};

} // namespace ktw1
