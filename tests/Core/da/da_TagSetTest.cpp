#include "Core/da/da_TagSet.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Each test registers types of its own: the registry lives as long as the process.
void register_actor_tags(const char* type) {
    TagSet::register_type(type);
    TagSet::register_tag(type, "enemy");
    TagSet::register_tag(type, "destructible");
    TagSet::register_tag(type, "friend");
}

TEST(TagSet, FreshValueIsEmptyDefault) {
    TagSet t;
    EXPECT_EQ(t.mask(), 0u);
    EXPECT_FALSE(t.test(0xFFFFFFFFu));
    EXPECT_STREQ(t.type()->name, "Default");
    EXPECT_STREQ(t.to_text().c_str(), "");
}

TEST(TagSet, TagsTakeBitsInRegistrationOrder) {
    test::LogSession log;
    Log::set_level(5);
    TagSet::is_registered("Default"); // creates "Default" when no test did before
    log.clear();
    register_actor_tags("TagTestActor");
    char hash_text[16];
    std::snprintf(hash_text, sizeof(hash_text), "%08X", StringUtil::hash("TagTestActor"));
    EXPECT_EQ(log.lines(), (Lines{"note|TagSet|\"TagTestActor\" registered (" + std::string(hash_text) + ")\n",
                                  "note|TagSet|registered tag \"enemy\" (00000001) in \"TagTestActor\"\n",
                                  "note|TagSet|registered tag \"destructible\" (00000002) in \"TagTestActor\"\n",
                                  "note|TagSet|registered tag \"friend\" (00000004) in \"TagTestActor\"\n"}));

    struct Case {
        const char* text;
        u32 mask;
    };
    const Case cases[] = {
        {"enemy,destructible", 0x3},
        {"enemy; destructible", 0x3},
        {"destructible|enemy", 0x3},
        {"  friend", 0x4},
        {"enemy ,friend", 0x4}, // "enemy " keeps its trailing space
        {"Enemy", 0},           // tag names are case-sensitive
        {"nobody,friend", 0x4},
        {",,;", 0},
        {"", 0},
        {"*", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        TagSet t(StringUtil::hash("TagTestActor"));
        t.set_mask(0x80);
        t.assign(c.text);
        EXPECT_EQ(t.mask(), c.mask) << '"' << c.text << '"';
        EXPECT_EQ(TagSet::mask_from_names("TagTestActor", c.text), c.mask) << '"' << c.text << '"';
    }
    EXPECT_TRUE(TagSet::is_tag_registered("TagTestActor", "friend"));
    EXPECT_TRUE(TagSet::is_tag_registered("TagTestActor", "*"));
    EXPECT_FALSE(TagSet::is_tag_registered("TagTestActor", "Friend"));
    EXPECT_FALSE(TagSet::is_tag_registered("TagTestNoType", "*"));
}

TEST(TagSet, TextForms) {
    register_actor_tags("TagTestText");
    TagSet t(StringUtil::hash("TagTestText"));
    struct Case {
        u32 mask;
        std::vector<std::string> names; // in any order: slot order follows the hashes
    };
    const Case cases[] = {
        {0, {}},
        {0x100, {}}, // bits that no tag owns are not written
        {0x2, {"destructible"}},
        {0x5, {"enemy", "friend"}},
        {0xFFFFFFFFu, {"destructible", "enemy", "friend"}},
    };
    for (const Case& c : cases) {
        t.set_mask(c.mask);
        const TagSet::Text text = t.to_text();
        std::vector<std::string> names;
        std::string s = text.c_str();
        for (size_t at = 0; !s.empty();) {
            const size_t comma = s.find(',', at);
            names.push_back(s.substr(at, comma - at));
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << std::hex << c.mask;
        // Round trip through the text.
        TagSet back(StringUtil::hash("TagTestText"));
        back.assign(text);
        EXPECT_EQ(back.mask(), c.mask == 0xFFFFFFFFu ? 0x7u : c.mask & 0x7u);
    }
    // Texts are per call: an earlier result survives a later one.
    t.set_mask(0x1);
    const TagSet::Text first = t.to_text();
    t.set_mask(0x4);
    const TagSet::Text second = t.to_text();
    EXPECT_STREQ(first.c_str(), "enemy");
    EXPECT_STREQ(second.c_str(), "friend");

    // A caller buffer is never overrun and always terminated.
    t.set_mask(0x2);
    char small[6];
    EXPECT_EQ(t.to_text(sizeof(small), small), 5u);
    EXPECT_STREQ(small, "destr");
}

TEST(TagSet, SetClearTest) {
    TagSet t;
    t.set(0x5);
    EXPECT_TRUE(t.test(0x4));
    t.clear(0x4);
    EXPECT_FALSE(t.test(0x4));
    EXPECT_TRUE(t.test(0x1));
    EXPECT_EQ(t.mask(), 0x1u);
}

TEST(TagSet, RepeatedAndUnknownRegistrations) {
    test::LogSession log;
    Log::set_level(5);
    register_actor_tags("TagTestRepeat");
    log.clear();
    TagSet::register_type("TagTestRepeat");
    TagSet::register_tag("TagTestRepeat", "enemy");
    TagSet::register_tag("TagTestNoType", "enemy");
    TagSet::unregister_tags("TagTestNoType");
    EXPECT_EQ(TagSet::mask_from_names("TagTestNoType", "*"), 0u);
    EXPECT_EQ(log.lines(),
              (Lines{"warning|TagSet|\"TagTestRepeat\" already registered, ignoring registration\n",
                     "warning|TagSet|re-definition of \"enemy\" in \"TagTestRepeat\"\n",
                     "note|TagSet|registered tag \"enemy\" (00000001) in \"TagTestRepeat\"\n",
                     "error|TagSet|unknown tag-set \"TagTestNoType\", ignoring tag \"enemy\" registration\n",
                     "error|TagSet|unknown tag-set \"TagTestNoType\", ignoring tags un-registration\n"}));
    EXPECT_EQ(TagSet::mask_from_names("TagTestRepeat", "enemy"), 0x1u);
}

TEST(TagSet, UnregisteredTagsStartAgainAtBitZero) {
    test::LogSession log;
    Log::set_level(5);
    register_actor_tags("TagTestReload");
    TagSet held(StringUtil::hash("TagTestReload"));
    held.assign("friend");
    log.clear();
    TagSet::unregister_tags("TagTestReload");
    TagSet::register_tag("TagTestReload", "friend");
    EXPECT_EQ(log.lines(), (Lines{"note|TagSet|un-registered tags in \"TagTestReload\"\n",
                                  "note|TagSet|registered tag \"friend\" (00000001) in \"TagTestReload\"\n"}));
    EXPECT_TRUE(TagSet::is_registered("TagTestReload"));
    EXPECT_FALSE(TagSet::is_tag_registered("TagTestReload", "enemy"));
    EXPECT_EQ(held.mask(), 0x4u); // values keep their masks
    EXPECT_EQ(TagSet::mask_from_names("TagTestReload", "friend,enemy"), 0x1u);
}

TEST(TagSet, ThirtyThirdTagIsRefused) {
    test::LogSession log;
    TagSet::register_type("TagTestFull");
    static char names[33][8];
    for (u32 i = 0; i < 33; ++i)
        std::snprintf(names[i], sizeof(names[i]), "t%u", i);
    for (u32 i = 0; i < 32; ++i)
        TagSet::register_tag("TagTestFull", names[i]);
    EXPECT_TRUE(log.lines().empty());
    TagSet::register_tag("TagTestFull", names[32]);
    EXPECT_EQ(log.lines(),
              Lines{"error|TagSet|failed to register tag \"t32\" in \"TagTestFull\": all 32 bits are used\n"});
    EXPECT_FALSE(TagSet::is_tag_registered("TagTestFull", "t32"));
    EXPECT_EQ(TagSet::mask_from_names("TagTestFull", "t0"), 0x1u);
    EXPECT_EQ(TagSet::mask_from_names("TagTestFull", "t31"), 0x80000000u);
    EXPECT_EQ(TagSet::mask_from_names("TagTestFull", "t32"), 0u);
}

TEST(TagSet, NamesInTextAreLimited) {
    TagSet::register_type("TagTestMany");
    static char names[32][8];
    std::string list;
    for (u32 i = 0; i < 32; ++i) {
        std::snprintf(names[i], sizeof(names[i]), "n%u", i);
        TagSet::register_tag("TagTestMany", names[i]);
    }
    // 33 names: only the first 32 are read; "n0" comes last and is the 33rd.
    for (u32 i = 1; i < 32; ++i)
        list += std::string(names[i]) + ",";
    list += "x,n0";
    EXPECT_EQ(TagSet::mask_from_names("TagTestMany", list.c_str()), 0xFFFFFFFEu);
    // Only the first 379 characters are read.
    const std::string padded = std::string(378, ' ') + ",n1";
    EXPECT_EQ(TagSet::mask_from_names("TagTestMany", padded.c_str()), 0u);
    const std::string fits = std::string(376, ' ') + ",n1";
    EXPECT_EQ(TagSet::mask_from_names("TagTestMany", fits.c_str()), 0x2u);
}

TEST(TagSet, UnknownTypeFallsBackToDefault) {
    test::LogSession log;
    const u32 unknown = StringUtil::hash("TagTestNoSuchType");
    TagSet t;
    t.set_mask(3);
    t.set_type(unknown);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "error|TagSet|unknown type [%08X], using Default\n", unknown);
    EXPECT_EQ(log.lines(), Lines{expected});
    EXPECT_STREQ(t.type()->name, "Default");
    EXPECT_EQ(t.mask(), 3u);
    log.clear();
    TagSet nameless(0u);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_STREQ(nameless.type()->name, "");
}

TEST(TagSet, NullNamesAreAssertionFailures) {
    test::AssertRecorder asserts;
    TagSet::register_type(nullptr);
    TagSet::register_tag("Default", nullptr);
    EXPECT_EQ(TagSet::mask_from_names("Default", nullptr), 0u);
    EXPECT_TRUE(asserts.fired("type_name"));
    EXPECT_TRUE(asserts.fired("tag_name"));
    EXPECT_TRUE(asserts.fired("tag_name_list"));
}

TEST(TagSetDeathTest, MaskFromNamesBeforeTheRegistryExists) {
    // A fresh process of its own, whatever the tests before did to the registry.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Nothing in this child process has touched the registry when the death test starts afresh.
            const bool zero = TagSet::mask_from_names("Default", "*") == 0;
            std::exit(zero ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(TagSetDeathTest, TableOf256Types) {
    EXPECT_EXIT(
        {
            test::LogSession log;
            char name[32];
            u32 added = 0;
            for (u32 i = 0; i < 400; ++i) {
                std::snprintf(name, sizeof(name), "TagTestFill%u", i);
                log.clear();
                TagSet::register_type(name);
                if (!TagSet::is_registered(name))
                    break;
                ++added;
            }
            const bool refused = log.lines() == Lines{"error|TagSet|failed to register \"" + std::string(name) +
                                                      "\": all 256 types are used\n"};
            std::exit(refused && added > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
