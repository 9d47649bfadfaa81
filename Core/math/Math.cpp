#include "Core/math/Math.h"

#include <cstring>

f32 Mathf::half_to_float(u16 half) {
    const u32 sign = static_cast<u32>(half & 0x8000u) << 16;
    u32 exponent = (half >> 10) & 0x1Fu;
    u32 mantissa = half & 0x3FFu;
    u32 bits;
    if (exponent == 0x1Fu) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;
    } else {
        // Subnormal half: shift the leading one into the implicit position.
        exponent = 113u;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            --exponent;
        }
        bits = sign | (exponent << 23) | ((mantissa & 0x3FFu) << 13);
    }
    f32 result;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}
