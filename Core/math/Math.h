// Scalar functions of the single-precision math library and the constants its tolerance tests use.
//
// All arithmetic is 32-bit float; the trigonometric functions are evaluated in double precision and
// converted to float. The constants are exact bit patterns: stored data and tuned values rely on them.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Types.h"

#include <cmath>

class Mathf {
public:
    // The tolerance of every length and determinant test (float bits 0x358637BD).
    static constexpr f32 Epsilon = 1e-6f;
    // The factor of deg_to_rad (float bits 0x3C8EFA33).
    static constexpr f32 DegToRad = 0.017453289f;
    // The angle acos gives for arguments at or below -1 (float bits 0x40490FD8, not the float nearest pi).
    static constexpr f32 Pi = 3.141592f;
    // The attitude of a quaternion at a pole (float bits 0x3FC90FD8).
    static constexpr f32 HalfPi = 1.570796f;
    // The distance outside its range that clamp lets a value keep.
    static constexpr f32 ClampTolerance = 0.001f;

    static f32 abs(f32 x) { return std::fabs(x); }
    static f32 min(f32 a, f32 b) { return a < b ? a : b; }
    static f32 max(f32 a, f32 b) { return a > b ? a : b; }

    // Truncated toward zero; values outside the i32 range are clamped to it and NaN gives 0.
    static i32 truncate_to_int(f32 value) {
        if (!(value == value))
            return 0;
        if (value >= 2147483647.0f)
            return 2147483647;
        if (value <= -2147483648.0f)
            return i32(-2147483647 - 1);
        return i32(value);
    }

    // Square root; asserts "val > -Epsilon". A negative argument gives 0 (never NaN); NaN stays NaN.
    static f32 sqrt(f32 val) {
        if (val >= 0.0f)
            return std::sqrt(val);
        ASSERT(val > -Epsilon);
        return val < 0.0f ? 0.0f : val;
    }

    // lo when v - lo <= -0.001, hi when v - hi >= 0.001, else v unchanged: values up to 0.001 outside
    // the range pass as they are.
    static f32 clamp(f32 v, f32 lo, f32 hi) {
        if (v - lo <= -ClampTolerance)
            return lo;
        if (v - hi >= ClampTolerance)
            return hi;
        return v;
    }

    static f32 deg_to_rad(f32 x) { return x * DegToRad; }

    static f32 sin(f32 x) { return static_cast<f32>(std::sin(static_cast<f64>(x))); }
    static f32 cos(f32 x) { return static_cast<f32>(std::cos(static_cast<f64>(x))); }

    // Arc cosine; asserts "Mathf::abs(val)-1.0f < Epsilon". x <= -1 gives Pi, x >= 1 gives 0.
    static f32 acos(f32 val) {
        ASSERT_TEXT(Mathf::abs(val) - 1.0f < Epsilon, "Mathf::abs(val)-1.0f < Epsilon");
        if (val <= -1.0f)
            return Pi;
        if (val >= 1.0f)
            return 0.0f;
        return static_cast<f32>(std::acos(static_cast<f64>(val)));
    }

    // IEEE 754 binary16 to binary32, exact for every input: zeros keep their sign, subnormal halves
    // are normalised, infinities stay infinities and NaNs keep their payload (moved up by 13 bits).
    static f32 half_to_float(u16 half);
};
