#include "Engine/Game3D/World/g_PropSet.h"

#include "Core/da/da_Tree.h"
#include "Core/str/StringUtil.h"
#include "TestSupport.h"
#include "WorldRefSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>

using namespace game3d;

namespace {

// The log texts of the prop-set channel's errors.
std::vector<std::string> propset_errors(test::LogSession& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (line.rfind("error|game3d.PropSet|", 0) == 0)
            out.push_back(line.substr(std::strlen("error|game3d.PropSet|")));
    return out;
}

std::string name_of(int i) {
    return "p" + std::to_string(i);
}

} // namespace

struct PropSetCase {
    const char* what;
    std::function<void(PropSet&, test::LogSession&, test::AssertRecorder&)> run;
};

TEST(PropSet, TableOfCases) {
    const PropSetCase cases[] = {
        {"a 16th new key is refused with the error while every held key still takes a new value",
         [](PropSet& s, test::LogSession& log, test::AssertRecorder&) {
             for (int i = 0; i < 15; ++i)
                 EXPECT_TRUE(s.set_int(name_of(i).c_str(), i));
             log.clear();
             EXPECT_FALSE(s.set_int("sixteenth", 16));
             EXPECT_FALSE(s.set_string("another", "x"));
             EXPECT_EQ(propset_errors(log),
                       (std::vector<std::string>{"cant add't more than 15 props, ignoring \"sixteenth\"\n",
                                                 "cant add't more than 15 props, ignoring \"another\"\n"}));
             EXPECT_EQ(s.count(), 15u);
             for (int i = 0; i < 15; ++i)
                 EXPECT_TRUE(s.set_vector3f(name_of(i).c_str(), f32(i), 0, 0));
             EXPECT_EQ(s.count(), 15u);
             EXPECT_EQ(s.get_vector3f("p14").x, 14.0f);
             EXPECT_EQ(s.prop(14)->type, u32(propVector3f));
             EXPECT_STREQ(s.prop(3)->name, "p3"); // place and name kept
         }},
        {"names are cut to 15 characters; names differing after the 15th are two props of one stored name",
         [](PropSet& s, test::LogSession&, test::AssertRecorder&) {
             s.set_int("abcdefghijklmnopqrst", 1);
             s.set_int("abcdefghijklmnopqrsX", 2);
             ASSERT_EQ(s.count(), 2u);
             EXPECT_STREQ(s.prop(0)->name, "abcdefghijklmno");
             EXPECT_STREQ(s.prop(1)->name, "abcdefghijklmno");
             EXPECT_EQ(s.prop(0)->key, StringUtil::hash("abcdefghijklmnopqrst"));
             EXPECT_NE(s.prop(0)->key, s.prop(1)->key);
         }},
        {"a 40-character string is kept as its first 33 with the hash of all 40",
         [](PropSet& s, test::LogSession&, test::AssertRecorder&) {
             const char* text = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
             s.set_string("label", text);
             EXPECT_STREQ(s.get_string(world_test::ref_hash("label")), "abcdefghijklmnopqrstuvwxyz0123456");
             EXPECT_EQ(s.prop(0)->value.string.hash, StringUtil::hash(text));
         }},
        {"absent keys give the defaults",
         [](PropSet& s, test::LogSession&, test::AssertRecorder& asserts) {
             EXPECT_EQ(s.get_int(1), 0);
             const Vector3 v = s.get_vector3f(1);
             EXPECT_EQ(v.x, 0.0f);
             EXPECT_EQ(v.y, 0.0f);
             EXPECT_EQ(v.z, 0.0f);
             EXPECT_EQ(s.get_string(1), nullptr);
             EXPECT_EQ(s.get_actor(1), nullptr);
             EXPECT_EQ(asserts.count(), 0u);
         }},
        {"a mismatched getter fails its assertion and gives the raw value",
         [](PropSet& s, test::LogSession&, test::AssertRecorder& asserts) {
             s.set_vector3f("where", 1.5f, 2.0f, 3.0f);
             s.set_int("count", -7);
             const u32 where = world_test::ref_hash("where");
             const u32 count = world_test::ref_hash("count");
             const i32 bits = s.get_int(where);
             EXPECT_TRUE(asserts.fired("prop->type == propInt"));
             EXPECT_EQ(bits, 0x3FC00000); // 1.5f
             const Vector3 v = s.get_vector3f(count);
             EXPECT_TRUE(asserts.fired("prop->type == propVector3f"));
             EXPECT_EQ(std::bit_cast<i32>(v.x), -7);
             EXPECT_NE(s.get_string(count), nullptr);
             EXPECT_TRUE(asserts.fired("prop->type == propString"));
             s.get_actor(count);
             EXPECT_TRUE(asserts.fired("prop->type == propActor"));
             for (const auto& f : asserts.failures())
                 EXPECT_NE(f.file.find("g_PropSet.cpp"), std::string::npos);
         }},
        {"load keeps numbers and strings in attribute order and skips other attribute types",
         [](PropSet& s, test::LogSession&, test::AssertRecorder&) {
             s.set_int("old", 1);
             DataTree tree;
             tree.create_root();
             tree.add_attribute(0, "speed")->set_number(2.5f);
             tree.add_attribute(0, "armed")->set_bool(true);
             tree.add_attribute(0, "who")->set_string(&tree, "hero");
             tree.add_attribute(0, "tint")->set_color(0xFF00FF00u);
             s.load(tree.node(0));
             ASSERT_EQ(s.count(), 2u);
             EXPECT_EQ(s.prop(0)->key, world_test::ref_hash("speed"));
             EXPECT_EQ(s.prop(0)->type, u32(propNumber));
             EXPECT_EQ(s.prop(0)->value.raw, std::bit_cast<u32>(2.5f));
             EXPECT_EQ(s.prop(1)->key, world_test::ref_hash("who"));
             EXPECT_STREQ(s.get_string(world_test::ref_hash("who")), "hero");
         }},
        {"load applies the 15-prop limit",
         [](PropSet& s, test::LogSession& log, test::AssertRecorder&) {
             DataTree tree;
             tree.create_root();
             for (int i = 0; i < 17; ++i)
                 tree.add_attribute(0, name_of(i).c_str())->set_number(f32(i));
             s.load(tree.node(0));
             EXPECT_EQ(s.count(), 15u);
             EXPECT_EQ(propset_errors(log),
                       (std::vector<std::string>{"cant add't more than 15 props, ignoring \"p15\"\n",
                                                 "cant add't more than 15 props, ignoring \"p16\"\n"}));
         }},
        {"a set copies byte for byte",
         [](PropSet& s, test::LogSession&, test::AssertRecorder&) {
             s.set_string("who", "hero");
             s.set_int("count", 3);
             Event e;
             static_cast<PropSet&>(e) = s;
             e.id = 5;
             const Event copy = e;
             EXPECT_EQ(copy.count(), 2u);
             EXPECT_EQ(copy.id, 5u);
             EXPECT_EQ(copy.get_int(world_test::ref_hash("count")), 3);
         }},
    };
    for (const PropSetCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::LogSession log;
        test::AssertRecorder asserts;
        PropSet set;
        c.run(set, log, asserts);
    }
}

TEST(PropSet, AnEventStartsWithoutPropsOrId) {
    const Event e;
    EXPECT_EQ(e.count(), 0u);
    EXPECT_EQ(e.id, InvalidHash);
}
