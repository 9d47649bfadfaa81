#include "Game/Common/kt_WholeCount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ktw1 {
namespace {

// The table's expectations are the rule itself: truncation towards zero inside the range, 0 below it and for NaN,
// the largest u32 from 2^32 on. 4294967040 is the largest float below 2^32 and converts exactly.
TEST(WholeCount, TruncatesInsideTheRangeAndClampsNegativeNanAndHugeValues) {
    constexpr f32 inf = std::numeric_limits<f32>::infinity();
    const struct {
        f32 value;
        u32 expected;
    } cases[] = {
        {0.0f, 0u},
        {-0.0f, 0u},
        {0.999f, 0u},
        {1.0f, 1u},
        {7.9f, 7u},
        {150.0f, 150u},
        {16777216.0f, 16777216u},
        {-1.0f, 0u},
        {-3.5e9f, 0u},
        {-inf, 0u},
        {std::nanf(""), 0u},
        {-std::nanf(""), 0u},
        {4294967040.0f, 4294967040u},
        {4294967296.0f, 0xFFFFFFFFu},
        {1e20f, 0xFFFFFFFFu},
        {inf, 0xFFFFFFFFu},
    };
    for (const auto& c : cases)
        EXPECT_EQ(whole_count(c.value), c.expected) << c.value;
}

} // namespace
} // namespace ktw1
