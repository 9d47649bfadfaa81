#include "Core/da/script_ExpressionEvaluator.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct ExpressionCase {
    const char* text;
    bool ok;
    f32 value;      // when ok
    i32 error = 0;  // when not
    i32 column = 0; // when not
};

TEST(ExpressionEvaluator, TableOfExpressions) {
    const ExpressionCase cases[] = {
        {"1+2*3", true, 7},
        {"2^3^2", true, 64},
        {"(1+2)-4", true, -1},
        {"-(2+3)", true, 1},
        {"!(0)", true, 1},
        {"! (2)", true, 0},
        {"!0", true, 1},
        {"1 == 1.0000001", true, 1},
        {"1 != 2", true, 1},
        {"1 && 0", true, 0},
        {"0 || 3", true, 1},
        {"2 3", true, 3},
        {"10/4", true, 2.5f},
        {"x * 2 + y", true, 9},
        {"defined x", true, 1},
        {"defined z", true, 0},
        {"!defined x", true, 0},
        {"!DEFINED z", true, 1},
        {"(defined x) && (defined z)", true, 0},
        {"3 ! 4", true, 0},
        {"1+2\n+5", true, 3},
        {"defined(x)", false, 0, 2, 2},
        {"(1+2", false, 0, 2, 0},
        {"1+2)", false, 0, 2, 3},
        {"1+", false, 0, 1, 1},
        {"y2+1", false, 0, 3, 0},
        {"   ", false, 0, 1, 0},
        {"*", false, 0, 1, 0},
    };
    for (const ExpressionCase& c : cases) {
        ExpressionEvaluator e;
        e.set_variable("x", 3);
        e.set_variable("y", 3);
        f32 result = -99;
        const bool ok = e.evaluate(c.text, &result);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_FLOAT_EQ(result, c.value) << c.text;
        } else {
            EXPECT_EQ(result, 0.0f) << c.text;
            EXPECT_EQ(e.error(), c.error) << c.text;
            EXPECT_EQ(e.column(), c.column) << c.text;
        }
    }
}

TEST(ExpressionEvaluator, ErrorTextShowsTheConvertedTextAndACaret) {
    ExpressionEvaluator e;
    char text[256];
    EXPECT_FALSE(e.error_text(text, sizeof(text)));
    f32 r;
    EXPECT_FALSE(e.evaluate("1+(2", &r));
    ASSERT_TRUE(e.error_text(text, sizeof(text)));
    EXPECT_STREQ(text, "unmatched parenthesis\n1+(2\n  ^ \n");
    EXPECT_FALSE(e.evaluate("a == b", &r));
    e.error_text(text, sizeof(text));
    EXPECT_STREQ(text, "unknown symbol\na \x01 b\n^    \n");
    EXPECT_TRUE(e.evaluate("1", &r)); // a success clears the error
    EXPECT_FALSE(e.error_text(text, sizeof(text)));
}

TEST(ExpressionEvaluator, VariableTableHolds256Names) {
    test::AssertRecorder asserts;
    ExpressionEvaluator e;
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(e.set_variable(("v" + std::to_string(i)).c_str(), f32(i)));
    EXPECT_FALSE(e.set_variable("one_more", 1));
    EXPECT_TRUE(e.set_variable("v7", 70)); // replacing needs no new slot
    f32 r;
    ASSERT_TRUE(e.evaluate("v7 + v255", &r));
    EXPECT_EQ(r, 325.0f);
    EXPECT_FALSE(e.evaluate("", &r));
    EXPECT_TRUE(asserts.fired("len > 0"));
}

TEST(ExpressionEvaluator, LongChainsNeedNoDeepRecursion) {
    std::string text = "1";
    for (int i = 0; i < 200000; ++i)
        text += "+1";
    ExpressionEvaluator e;
    f32 r;
    ASSERT_TRUE(e.evaluate(text.c_str(), &r));
    EXPECT_EQ(r, 200001.0f);
}

} // namespace
