// Small deterministic pseudo-random generators, each a plain value its owner embeds. None is seeded
// from the clock and none takes a lock: one owner, one thread.
#pragma once

#include "Core/base/Types.h"

// TinyMT32, the small Mersenne-Twister variant (period 2^127 - 1), with this engine's parameters.
// The first draw seeds it: with 0xBABABABA when that draw is next_int or next_float, with 0xABABABAB
// when it is chance.
class RandomTinyMT {
public:
    static constexpr u32 EngineMat1 = 0xDEADBEAFu;
    static constexpr u32 EngineMat2 = 0xDEADBABEu;
    static constexpr u32 EngineTmat = 0xAAAAAAAAu;
    static constexpr u32 SeedDraw = 0xBABABABAu;
    static constexpr u32 SeedChance = 0xABABABABu;

    // Not seeded yet; the first draw seeds it with the engine's parameters.
    RandomTinyMT();
    // Seeded at once with the given generator parameters and seed.
    RandomTinyMT(u32 mat1, u32 mat2, u32 tmat, u32 seed);

    // (i32) (u n), truncated, with u the next float in [0, 1).
    i32 next_int(i32 n);
    // u x, with u the next float in [0, 1).
    f32 next_float(f32 x);
    // True with probability p: p <= 0 (and NaN) is always false.
    bool chance(f32 p);
    // The next tempered 32-bit word.
    u32 next_u32();

private:
    void seed(u32 seed);
    void next_state();
    u32 temper() const;
    f32 next_unit();

    u32 _status[4];
    u32 _mat1, _mat2, _tmat;
    u8 _flags;
};

// L'Ecuyer's combined generator with a Bays-Durham shuffle table: floats in (0, 1). Must be seeded
// before the first next.
class RandomLEcuyer {
public:
    static constexpr u32 TableSize = 32;

    RandomLEcuyer();

    // |s|, with 0 taken as 1.
    void seed(i32 s);
    // In (0, 1); never above 0.99999988.
    f32 next();

private:
    i32 _s1, _s2, _y;
    i32 _table[TableSize];
};

// A cheap additive generator that picks an index and never returns the same index three times in a
// row (twice is allowed). The owner sets the state words and the two previous results before use.
struct RandomNoRepeat {
    u32 s0 = 0, s1 = 0, s2 = 0;
    u32 previous2 = 0; // the result before the last
    u32 previous1 = 0; // the last result

    // An index in [0, n] (any word for n = 0xFFFFFFFF).
    u32 next(u32 n);

private:
    void shift();
    u32 pick(u32 n) const { return n == 0xFFFFFFFFu ? s0 : s0 % (n + 1); }
};
