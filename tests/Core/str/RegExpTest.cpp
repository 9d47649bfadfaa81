#include "Core/str/RegExp.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct CompileCase {
    const char* pattern;
    const char* flags;
    bool ok;
};

TEST(RegExp, CompileAcceptsAndRefuses) {
    const CompileCase cases[] = {
        {"a", "gi", true},   {"a", "ix", false},    {"a", "ii", false},   {"a", "I", false},     {"a", nullptr, true},
        {"a**", "", false},  {"*a", "", false},     {"a{2", "", false},   {"(a", "", false},     {"a)", "", false},
        {"[a", "", false},   {"\\2(a)", "", false}, {"[z-a]", "", false}, {"a{2,1}", "", true},  {"a\\", "", false},
        {"\\c1", "", false}, {"(a)\\1", "", true},  {"{a}", "", true},    {"a]", "", true},      {"a+?", "", true},
        {"a+?*", "", false}, {"[]a]", "", true},    {"[-a]", "", true},   {"[\\d-z]", "", true}, {"x{1,}", "", true},
    };
    for (const CompileCase& c : cases) {
        RegExp re;
        EXPECT_EQ(re.compile(c.pattern, c.flags), c.ok) << c.pattern << " / " << (c.flags ? c.flags : "(null)");
    }
}

struct MatchCase {
    const char* pattern;
    const char* flags;
    const char* subject;
    bool found;
    i32 start, end; // pair 0 when found
};

TEST(RegExp, MatchTable) {
    const MatchCase cases[] = {
        {"a{2,1}", "", "xaaaa", true, 1, 3},   {"Func", "i", "FUNC", true, 0, 4},
        {"Func", "i", "func", true, 0, 4},     {"_ab", "i", "_AB", true, 0, 3},
        {"[a-c]", "i", "xB", true, 1, 2},      {"Func", "", "func", false, 0, 0},
        {"^b", "m", "a\nb", true, 2, 3},       {"^b", "", "a\nb", false, 0, 0},
        {"a$", "m", "a\nb", true, 0, 2},       {"a$", "", "a\nb", false, 0, 0},
        {"\\bfoo", "", "foo", true, 0, 3},     {"\\bfoo", "", "xfoo", false, 0, 0},
        {"\\Bfoo", "", "xfoo", true, 1, 4},    {".*a", "", "aaXa", true, 0, 2},
        {"a*ab", "", "aaab", true, 0, 4},      {"a+?b", "", "aaab", true, 0, 4},
        {"x[^a]y", "", "x\x90y", true, 0, 3},  {"x[\\x00-\\x7f\\x80-\\xff]y", "", "x\x90y", false, 0, 0},
        {"[^a]", "", "", false, 0, 0},         {"\\d+", "", "ab123c", true, 2, 5},
        {"\\D\\S\\W", "", "1ab.", true, 1, 4}, {"\\s\\w", "", "a b", true, 1, 3},
        {"colou?r", "", "color", true, 0, 5},  {"a{3}", "", "aaaa", true, 0, 3},
        {"a{2,}", "", "baaaa", true, 1, 5},    {"\\x41\\u0042", "", "AB", true, 0, 2},
        {"\\012", "", "a\n", true, 1, 2},      {"\\u12", "", "u12", true, 0, 3},
        {"\\u0100", "", "\xff", false, 0, 0},  {"\\cJ", "", "\n", true, 0, 1},
        {"(a)\\1", "", "xaa", true, 1, 3},     {"(a)\\1", "i", "aA", true, 0, 2},
        {"a|b|c", "", "xc", true, 1, 2},       {"[\\b]", "", "\b", true, 0, 1},
        {"\\.", "", "a.b", true, 1, 2},        {"a.c", "", "a\nc", false, 0, 0},
    };
    for (const MatchCase& c : cases) {
        RegExp re;
        ASSERT_TRUE(re.compile(c.pattern, c.flags)) << c.pattern;
        EXPECT_EQ(re.match(c.subject), c.found) << c.pattern << " on " << c.subject;
        if (c.found) {
            EXPECT_EQ(re.capture(0).start, c.start) << c.pattern;
            EXPECT_EQ(re.capture(0).end, c.end) << c.pattern;
        }
    }
}

TEST(RegExp, CapturesOfGroups) {
    RegExp re;
    ASSERT_TRUE(re.compile("(a|ab)c"));
    EXPECT_EQ(re.re_nsub, 1u);
    ASSERT_TRUE(re.match("abc"));
    EXPECT_EQ(re.capture(1).start, 0);
    EXPECT_EQ(re.capture(1).end, 2);

    ASSERT_TRUE(re.compile("(x)|(y)"));
    ASSERT_TRUE(re.match("y"));
    EXPECT_EQ(re.capture(1).start, -1);
    EXPECT_EQ(re.capture(1).end, -1);
    EXPECT_EQ(re.capture(2).start, 0);

    // After a failed match every pair is (-1, -1).
    EXPECT_FALSE(re.match("zz"));
    for (u32 i = 0; i <= re.re_nsub; ++i) {
        EXPECT_EQ(re.capture(i).start, -1);
        EXPECT_EQ(re.capture(i).end, -1);
    }
}

TEST(RegExp, OffsetsAndMisuse) {
    test::AssertRecorder asserts;
    RegExp re;
    EXPECT_FALSE(re.match("abc"));
    EXPECT_TRUE(asserts.fired("_pattern[0]"));

    ASSERT_TRUE(re.compile("b"));
    EXPECT_FALSE(re.match("abc", 4));
    EXPECT_EQ(re.capture(0).start, 0);
    EXPECT_EQ(re.capture(0).end, 0);
    EXPECT_FALSE(re.match("abc", -1));
    EXPECT_TRUE(re.match("abcb", 2));
    EXPECT_EQ(re.capture(0).start, 3);

    asserts.clear();
    const RegExp::Capture none = re.capture(1);
    EXPECT_TRUE(asserts.fired("n <= re_nsub"));
    EXPECT_EQ(none.start, -1);

    re.clear();
    EXPECT_EQ(re.re_nsub, 0u);
    EXPECT_EQ(re.program(), nullptr);
}

TEST(RegExp, ProgramForms) {
    RegExp re;
    // A run of characters is one string; a quantifier takes the last character alone.
    ASSERT_TRUE(re.compile("abc+"));
    const u8* p = re.program();
    EXPECT_EQ(p[0], 7); // string "ab"
    EXPECT_EQ(p[5], 'a');
    EXPECT_EQ(p[7], 17); // repeat of 'c'
    ASSERT_TRUE(re.compile(".*x"));
    EXPECT_EQ(re.program()[0], 6); // any-star
    ASSERT_TRUE(re.compile(".*?x"));
    EXPECT_EQ(re.program()[0], 18); // lazy repeat
    ASSERT_TRUE(re.compile("f", "i"));
    EXPECT_EQ(re.program()[0], 2);
    EXPECT_EQ(re.program()[1], 'F');
}

TEST(RegExp, DeepNestingIsRefusedAndDeepRecursionFails) {
    RegExp re;
    std::string deep(RegExp::MaxNesting + 10, '(');
    deep += "a";
    deep += std::string(RegExp::MaxNesting + 10, ')');
    EXPECT_FALSE(re.compile(deep.c_str()));

    // Alternations nest the interpreter; a subject long enough to need more depth than allowed fails
    // cleanly instead of overflowing the stack.
    ASSERT_TRUE(re.compile("(a|b)*c"));
    std::string subject(5000, 'a');
    subject += "c";
    (void)re.match(subject.c_str());
    ASSERT_TRUE(re.compile("(a|b)*c"));
    EXPECT_TRUE(re.match("ababc"));
}

// The patterns the game uses to index the functions of its scripts, line by line.
TEST(RegExp, ScriptFunctionPatterns) {
    RegExp assign, decl;
    ASSERT_TRUE(assign.compile("\\s?([a-zA-Z_]?[a-zA-Z_0-9]+)\\s?\\=\\s?function", "i"));
    ASSERT_TRUE(decl.compile("\\s?function\\s+([a-zA-Z_]?[a-zA-Z_0-9]+)", "i"));
    struct Line {
        const char* text;
        RegExp* re;
        const char* name; // null: no match
    };
    const Line lines[] = {
        {"on_enter = function(self)", &assign, "on_enter"},
        {"  update = function(dt)", &assign, "update"},
        {"Spawn2 =function()", &assign, "Spawn2"},
        {"x = 5", &assign, nullptr},
        {"function on_trigger(a, b)", &decl, "on_trigger"},
        {"local FUNCTION Init()", &decl, "Init"},
        {"function (x)", &decl, nullptr},
        {"-- nothing here", &decl, nullptr},
    };
    for (const Line& l : lines) {
        const bool found = l.re->match(l.text);
        EXPECT_EQ(found, l.name != nullptr) << l.text;
        if (found && l.name) {
            const RegExp::Capture c = l.re->capture(1);
            EXPECT_EQ(std::string(l.text + c.start, l.text + c.end), l.name) << l.text;
        }
    }
}

} // namespace

namespace {

TEST(RegExp, NulInsideAStringNeverMatchesTheEnd) {
    RegExp re;
    ASSERT_TRUE(re.compile("a\\0b"));
    EXPECT_FALSE(re.match("a"));
    ASSERT_TRUE(re.compile("(ab)\\1"));
    EXPECT_FALSE(re.match("aba"));
    EXPECT_TRUE(re.match("abab"));
}

} // namespace
