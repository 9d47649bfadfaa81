#include "Core/math/Random.h"

#include <cstring>

namespace {

constexpr u32 FlagSeeded = 0x1;
constexpr u32 TinyMask = 0x7FFFFFFFu;
constexpr u32 TinySh0 = 1;
constexpr u32 TinySh1 = 10;
constexpr u32 TinySh8 = 8;

} // namespace

RandomTinyMT::RandomTinyMT() : _status{}, _mat1(0), _mat2(0), _tmat(0), _flags(0) {}

RandomTinyMT::RandomTinyMT(u32 mat1, u32 mat2, u32 tmat, u32 seed)
    : _status{}, _mat1(mat1), _mat2(mat2), _tmat(tmat), _flags(0) {
    this->seed(seed);
}

void RandomTinyMT::seed(u32 seed) {
    _status[0] = seed;
    _status[1] = _mat1;
    _status[2] = _mat2;
    _status[3] = _tmat;
    for (u32 i = 1; i < 8; ++i) {
        const u32 prev = _status[(i - 1) & 3];
        _status[i & 3] ^= i + 1812433253u * (prev ^ (prev >> 30));
    }
    // The all-zero state would stay zero forever.
    if ((_status[0] & TinyMask) == 0 && _status[1] == 0 && _status[2] == 0 && _status[3] == 0) {
        _status[0] = 'T';
        _status[1] = 'I';
        _status[2] = 'N';
        _status[3] = 'Y';
    }
    for (u32 i = 0; i < 8; ++i)
        next_state();
    _flags |= FlagSeeded;
}

void RandomTinyMT::next_state() {
    u32 y = _status[3];
    u32 x = (_status[0] & TinyMask) ^ _status[1] ^ _status[2];
    x ^= x << TinySh0;
    y ^= (y >> TinySh0) ^ x;
    _status[0] = _status[1];
    _status[1] = _status[2];
    _status[2] = x ^ (y << TinySh1);
    _status[3] = y;
    const u32 mask = 0u - (y & 1u);
    _status[1] ^= mask & _mat1;
    _status[2] ^= mask & _mat2;
}

u32 RandomTinyMT::temper() const {
    u32 t0 = _status[3];
    const u32 t1 = _status[0] + (_status[2] >> TinySh8);
    t0 ^= t1;
    t0 ^= (0u - (t1 & 1u)) & _tmat;
    return t0;
}

u32 RandomTinyMT::next_u32() {
    if (!(_flags & FlagSeeded)) {
        _mat1 = EngineMat1;
        _mat2 = EngineMat2;
        _tmat = EngineTmat;
        seed(SeedDraw);
    }
    next_state();
    return temper();
}

f32 RandomTinyMT::next_unit() {
    const u32 bits = (next_u32() >> 9) | 0x3F800000u;
    f32 f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 1.0f;
}

i32 RandomTinyMT::next_int(i32 n) {
    return static_cast<i32>(next_unit() * static_cast<f32>(n));
}

f32 RandomTinyMT::next_float(f32 x) {
    return next_unit() * x;
}

bool RandomTinyMT::chance(f32 p) {
    if (!(_flags & FlagSeeded)) {
        _mat1 = EngineMat1;
        _mat2 = EngineMat2;
        _tmat = EngineTmat;
        seed(SeedChance);
    }
    constexpr f32 Scale = 1.0f / 4294967296.0f; // 2^-32
    for (;;) {
        const f32 f = static_cast<f32>(static_cast<f64>(next_u32())) * Scale;
        // Written so that NaN, like p <= 0, answers false.
        if (!(p > f))
            return false;
        if (p >= f + Scale)
            return true;
        p = (p - f) * 4294967296.0f;
    }
}

// L'Ecuyer's generator: two multiplicative congruential generators, combined through a shuffle table.
namespace {

constexpr i64 M1 = 2147483563, A1 = 40014, Q1 = 53668, R1 = 12211;
constexpr i64 M2 = 2147483399, A2 = 40692, Q2 = 52774, R2 = 3791;
constexpr i32 Div = 1 + static_cast<i32>((M1 - 1) / RandomLEcuyer::TableSize); // 67108862
constexpr f64 LEcuyerScale = 4.656613057391769e-10;                            // 1 / M1
constexpr u32 MaxResultBits = 0x3F7FFFFEu;                                     // 0.99999988

// a s mod m by Schrage's method (exact for every s from 0 to 2^31).
i64 schrage(i64 s, i64 a, i64 m, i64 q, i64 r) {
    const i64 h = s / q;
    i64 t = a * (s - h * q) - h * r;
    if (t < 0)
        t += m;
    return t;
}

} // namespace

RandomLEcuyer::RandomLEcuyer() : _s1(0), _s2(0), _y(0), _table{} {}

void RandomLEcuyer::seed(i32 s) {
    i64 v = s < 0 ? -static_cast<i64>(s) : static_cast<i64>(s);
    if (v == 0)
        v = 1;
    // Only products of _s2 are used, so the congruent value below 2^31 stands for |-2^31|.
    _s2 = static_cast<i32>(v < M2 ? v : v % M2);
    for (u32 i = 0; i < 8; ++i)
        v = schrage(v, A1, M1, Q1, R1);
    for (u32 i = TableSize; i-- > 0;) {
        v = schrage(v, A1, M1, Q1, R1);
        _table[i] = static_cast<i32>(v);
    }
    _s1 = static_cast<i32>(v);
    _y = _table[0];
}

f32 RandomLEcuyer::next() {
    _s1 = static_cast<i32>(schrage(_s1, A1, M1, Q1, R1));
    _s2 = static_cast<i32>(schrage(_s2, A2, M2, Q2, R2));
    // _y stays in [1, M1 - 1] once seeded, so j is in [0, 31]; the mask only guards an unseeded state.
    const u32 j = static_cast<u32>(_y / Div) & (TableSize - 1);
    _y = _table[j] - _s2;
    _table[j] = _s1;
    if (_y < 1)
        _y += static_cast<i32>(M1 - 1);
    f32 max_result;
    std::memcpy(&max_result, &MaxResultBits, sizeof(max_result));
    const f32 result = static_cast<f32>(_y * LEcuyerScale);
    return result > max_result ? max_result : result;
}

void RandomNoRepeat::shift() {
    const u32 sum = s0 + s1 + s2;
    u32 e = sum << 1;
    if (sum & 0x70000000u)
        e |= 1u;
    s0 = s1;
    s1 = s2;
    s2 = e;
}

u32 RandomNoRepeat::next(u32 n) {
    shift();
    u32 result = pick(n);
    if (n != 0) {
        // A degenerate state (all words zero) repeats forever; after this many extra shifts the
        // repeat is accepted rather than looping without end.
        for (u32 tries = 0; result == previous2 && result == previous1 && tries < 64; ++tries) {
            shift();
            result = pick(n);
        }
    }
    previous2 = previous1;
    previous1 = result;
    return result;
}
