#include "Core/da/da_Enum.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Each test registers types of its own: the registry lives as long as the process.
TEST(Enum, FreshValueIsDefaultDefault) {
    Enum e;
    EXPECT_EQ(e.value(), 0u);
    EXPECT_STREQ(e.name(), "defaultDefault");
    EXPECT_STREQ(e.type()->name, "Default");
    EXPECT_TRUE(Enum::is_registered("Default"));
    Enum v = Enum::of_value(7);
    EXPECT_EQ(v.value(), 7u);
    EXPECT_STREQ(v.name(), "<unknown>");
}

TEST(Enum, RegistrationAndLookUp) {
    test::LogSession log;
    Log::set_level(5);
    Enum::is_registered("Default"); // creates "Default" when no test did before
    log.clear();
    Enum::register_type("EnumTestAxis");
    Enum::register_item("EnumTestAxis", 0, "X");
    Enum::register_item("EnumTestAxis", 1, "Y");
    char hash_text[16];
    std::snprintf(hash_text, sizeof(hash_text), "%08X", StringUtil::hash("EnumTestAxis"));
    EXPECT_EQ(log.lines(), (Lines{"note|Enum|\"EnumTestAxis\" registered (" + std::string(hash_text) + ")\n",
                                  "note|Enum|registered 0 as \"X\" in \"EnumTestAxis\"\n",
                                  "note|Enum|registered 1 as \"Y\" in \"EnumTestAxis\"\n"}));
    EXPECT_TRUE(Enum::is_registered("EnumTestAxis"));
    EXPECT_FALSE(Enum::is_registered("enumtestaxis")); // type names match exactly

    struct Case {
        const char* text;
        u32 value;
        const char* name;
    };
    const Case cases[] = {{"y", 1, "Y"}, {"Y", 1, "Y"}, {"x", 0, "X"}, {"X", 0, "X"}};
    for (const Case& c : cases) {
        Enum e(StringUtil::hash("EnumTestAxis"));
        e.set_value(5);
        e.assign(c.text);
        EXPECT_EQ(e.value(), c.value) << c.text;
        EXPECT_STREQ(e.name(), c.name) << c.text;
    }

    log.clear();
    Enum e(StringUtil::hash("EnumTestAxis"));
    e.assign("Y");
    e.assign("W");
    EXPECT_EQ(e.value(), 1u);
    EXPECT_EQ(log.lines(), Lines{"error|Enum|unknown item \"W\" of \"EnumTestAxis\", ignoring assignment\n"});
    e.set_value(9);
    EXPECT_STREQ(e.name(), "<unknown>");
}

TEST(Enum, RepeatedRegistrationsKeepTheFirst) {
    test::LogSession log;
    Log::set_level(5);
    Enum::register_type("EnumTestRepeat");
    Enum::register_item("EnumTestRepeat", 0, "X");
    log.clear();
    Enum::register_type("EnumTestRepeat");
    Enum::register_item("EnumTestRepeat", 5, "x");
    Enum::register_item("EnumTestNever", 1, "A");
    EXPECT_EQ(log.lines(), (Lines{"warning|Enum|\"EnumTestRepeat\" already registered, ignoring registration\n",
                                  "warning|Enum|ignoring re-definition of \"x\" in \"EnumTestRepeat\" (from 0 to 5)\n",
                                  "note|Enum|registered 5 as \"x\" in \"EnumTestRepeat\"\n",
                                  "error|Enum|unknown enum \"EnumTestNever\", ignoring item \"A\" registration\n"}));
    Enum e(StringUtil::hash("EnumTestRepeat"));
    e.assign("X");
    EXPECT_EQ(e.value(), 0u);
    EXPECT_STREQ(e.name(), "X");
    EXPECT_FALSE(Enum::is_registered("EnumTestNever"));
}

TEST(Enum, ItemNamesMatchByTheirFirst31Characters) {
    Enum::register_type("EnumTestLong");
    Enum::register_item("EnumTestLong", 3, "abcdefghijklmnopqrstuvwxyz01234-first");
    Enum e(StringUtil::hash("EnumTestLong"));
    e.assign("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-other");
    EXPECT_EQ(e.value(), 3u);
    EXPECT_STREQ(e.name(), "abcdefghijklmnopqrstuvwxyz01234-first");
}

TEST(Enum, SharedValuesAreDistinctItems) {
    Enum::register_type("EnumTestShared");
    Enum::register_item("EnumTestShared", 2, "one");
    Enum::register_item("EnumTestShared", 2, "two");
    Enum e(StringUtil::hash("EnumTestShared"));
    e.assign("two");
    EXPECT_EQ(e.value(), 2u);
    const std::string name = e.name();
    EXPECT_TRUE(name == "one" || name == "two");
    EXPECT_EQ(e.type()->item_count, 2u);
}

TEST(Enum, UnknownTypeFallsBackToDefault) {
    test::LogSession log;
    Enum::register_type("EnumTestKnown");
    const u32 unknown = StringUtil::hash("EnumTestNoSuchType");
    Enum e(StringUtil::hash("EnumTestKnown"));
    e.set_value(4);
    log.clear();
    e.set_type(unknown);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "error|Enum|unknown type [%08X], using Default\n", unknown);
    EXPECT_EQ(log.lines(), Lines{expected});
    EXPECT_STREQ(e.type()->name, "Default");
    EXPECT_EQ(e.value(), 4u);

    log.clear();
    Enum f(0u); // hash 0: a nameless type without items, silently
    EXPECT_TRUE(log.lines().empty());
    EXPECT_STREQ(f.type()->name, "");
    EXPECT_STREQ(f.name(), "<unknown>");
}

TEST(Enum, NullNamesAreAssertionFailures) {
    test::AssertRecorder asserts;
    Enum::register_type(nullptr);
    Enum::register_item("Default", 1, nullptr);
    Enum::register_item(nullptr, 1, "a");
    EXPECT_FALSE(Enum::is_registered(nullptr));
    EXPECT_TRUE(asserts.fired("type_name"));
    EXPECT_TRUE(asserts.fired("item_name"));
    EXPECT_EQ(asserts.count(), 4u);
    Enum e;
    EXPECT_STREQ(e.name(), "defaultDefault");
}

TEST(Enum, SixtyFifthItemIsRefused) {
    test::LogSession log;
    Enum::register_type("EnumTestFull");
    static char names[65][8];
    for (u32 i = 0; i < 65; ++i)
        std::snprintf(names[i], sizeof(names[i]), "i%u", i);
    for (u32 i = 0; i < 64; ++i)
        Enum::register_item("EnumTestFull", i, names[i]);
    log.clear();
    Enum::register_item("EnumTestFull", 64, names[64]);
    EXPECT_EQ(log.lines(), Lines{"error|Enum|failed to register 64 as \"i64\" in \"EnumTestFull\"\n"});
    Enum e(StringUtil::hash("EnumTestFull"));
    e.assign("i63");
    EXPECT_EQ(e.value(), 63u);
    e.assign("i64");
    EXPECT_EQ(e.value(), 63u);
}

// The type table holds 256 types; filling it is done in a child process so that other tests keep room.
TEST(EnumDeathTest, TableOf256Types) {
    EXPECT_EXIT(
        {
            test::LogSession log;
            char name[32];
            u32 added = 0;
            for (u32 i = 0; Enum::is_registered("Default") && i < 400; ++i) {
                std::snprintf(name, sizeof(name), "EnumTestFill%u", i);
                log.clear();
                Enum::register_type(name);
                if (!Enum::is_registered(name))
                    break;
                ++added;
            }
            const bool refused = log.lines() == Lines{"error|Enum|failed to register \"" + std::string(name) +
                                                      "\": all 256 types are used\n"};
            Enum e;
            const bool still_works = std::string(e.name()) == "defaultDefault";
            std::exit(refused && still_works && added > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
