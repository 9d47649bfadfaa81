#include "Core/math/Math.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

u32 bits_of(f32 f) {
    u32 b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

TEST(Mathf, ConstantsAreExactBitPatterns) {
    struct Case {
        const char* name;
        f32 value;
        u32 bits;
    };
    const Case cases[] = {
        {"Epsilon", Mathf::Epsilon, 0x358637BDu},
        {"DegToRad", Mathf::DegToRad, 0x3C8EFA33u},
        {"Pi", Mathf::Pi, 0x40490FD8u},
        {"HalfPi", Mathf::HalfPi, 0x3FC90FD8u},
        // 180 degrees is the float 3.141592, not the float nearest to pi (0x40490FDB).
        {"deg_to_rad(180)", Mathf::deg_to_rad(180.0f), 0x40490FD8u},
        {"acos(-1)", Mathf::acos(-1.0f), 0x40490FD8u},
        {"acos(1)", Mathf::acos(1.0f), 0x00000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits_of(c.value), c.bits) << c.name;
}

TEST(Mathf, ClampLetsValuesWithinTheToleranceThrough) {
    struct Case {
        f32 v, lo, hi, expected;
    };
    const Case cases[] = {
        {1.0005f, 0.0f, 1.0f, 1.0005f},  {1.002f, 0.0f, 1.0f, 1.0f},          {-0.0009f, 0.0f, 1.0f, -0.0009f},
        {-0.002f, 0.0f, 1.0f, 0.0f},     {0.25f, 0.0f, 1.0f, 0.25f},          {50.0f, -10.0f, 10.0f, 10.0f},
        {-50.0f, -10.0f, 10.0f, -10.0f}, {10.0005f, -10.0f, 10.0f, 10.0005f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mathf::clamp(c.v, c.lo, c.hi), c.expected) << c.v << " in [" << c.lo << ", " << c.hi << "]";
}

TEST(Mathf, AcosClampsAndAssertsBeyondTolerance) {
    test::AssertRecorder recorder;
    EXPECT_FLOAT_EQ(Mathf::acos(0.5f), static_cast<f32>(std::acos(0.5)));
    EXPECT_EQ(Mathf::acos(1.0000005f), 0.0f); // within the tolerance: no assertion
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(Mathf::acos(-2.0f), Mathf::Pi);
    EXPECT_TRUE(recorder.fired("Mathf::abs(val)-1.0f < Epsilon"));
    recorder.clear();
    EXPECT_EQ(Mathf::acos(3.0f), 0.0f);
    EXPECT_EQ(recorder.count(), 1u);
}

TEST(Mathf, SqrtOfNegativeIsZeroAndAssertsBeyondTolerance) {
    test::AssertRecorder recorder;
    EXPECT_EQ(Mathf::sqrt(4.0f), 2.0f);
    EXPECT_EQ(Mathf::sqrt(0.0f), 0.0f);
    EXPECT_EQ(Mathf::sqrt(-1e-7f), 0.0f); // rounding noise of a squared length: no NaN, no assertion
    EXPECT_EQ(recorder.count(), 0u);
    EXPECT_EQ(Mathf::sqrt(-1.0f), 0.0f);
    EXPECT_TRUE(recorder.fired("val > -Epsilon"));
}

// An independent decoding of binary16 by its definition, value by value.
u32 reference_half_bits(u16 h) {
    const bool negative = (h & 0x8000u) != 0;
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    if (exponent == 31)
        return (negative ? 0x80000000u : 0u) | 0x7F800000u | (static_cast<u32>(mantissa) << 13);
    const f64 magnitude = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return bits_of(static_cast<f32>(negative ? -magnitude : magnitude));
}

TEST(Mathf, HalfToFloatIsExactForAllInputs) {
    u32 mismatches = 0;
    for (u32 h = 0; h <= 0xFFFFu; ++h) {
        const u32 got = bits_of(Mathf::half_to_float(static_cast<u16>(h)));
        const u32 expected = reference_half_bits(static_cast<u16>(h));
        if (got != expected && mismatches++ < 10)
            ADD_FAILURE() << std::hex << "half 0x" << h << ": 0x" << got << " != 0x" << expected;
    }
    EXPECT_EQ(mismatches, 0u);

    struct Case {
        u16 half;
        u32 bits;
    };
    const Case cases[] = {
        {0x3C00, 0x3F800000u}, // 1.0
        {0x7C00, 0x7F800000u}, // +infinity
        {0xFC00, 0xFF800000u}, // -infinity
        {0x0001, 0x33800000u}, // 2^-24, the smallest subnormal
        {0x03FF, 0x387FC000u}, // the largest subnormal
        {0x8000, 0x80000000u}, // -0 keeps its sign
        {0x7E01, 0x7FC02000u}, // NaN payload moved up by 13 bits
        {0x7BFF, 0x477FE000u}, // 65504, the largest finite half
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits_of(Mathf::half_to_float(c.half)), c.bits) << std::hex << c.half;
}

} // namespace
