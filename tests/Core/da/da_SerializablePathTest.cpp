// Members by dotted path: has/get/set across nested records and arrays, array members, accessors, base
// tables, bound values and macros.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

struct Bone {
    ShortName bone_name;
    f32 weight;
};

struct Post {
    u8 enabled;
    f32 strength;
};

struct Rig {
    f32 speed;
    i32 level;
    u32 colour;
    FixedString<64> label;
    FixedString<256> path;
    ShortName id;
    TagSet tags;
    i32 dup_int;
    f32 dup_float;
    Post posteffect;
    Post physics;
    CArray<Bone, 4> tracker;
    CArray<Bone, 8> trackers;
};

struct RigTables {
    AttributeTable rig{"rig"};
    AttributeTable post{"posteffect"};
    AttributeTable tracker{"tracker"};
    AttributeTable trackers{"trackers"};

    RigTables() {
        TagSet::register_type("RigTags");
        TagSet::register_tag("RigTags", "red");
        TagSet::register_tag("RigTags", "green");
        post.add_bool("enabled", offsetof(Post, enabled), 1);
        post.add_float("strength", offsetof(Post, strength), 0.5f);
        post.finish();
        for (AttributeTable* t : {&tracker, &trackers}) {
            t->add_name("bone_name", offsetof(Bone, bone_name), "root");
            t->add_float("weight", offsetof(Bone, weight), 1.0f);
            t->finish();
        }
        rig.add_float("speed", offsetof(Rig, speed), 3.0f);
        rig.add_int("level", offsetof(Rig, level), 1);
        rig.add_color("colour", offsetof(Rig, colour), 0xFF000000u);
        rig.add_string("label", offsetof(Rig, label), "rig");
        rig.add_long_string("path", offsetof(Rig, path), "");
        rig.add_name("id", offsetof(Rig, id), "r1");
        rig.add_tag_set("tags", offsetof(Rig, tags), "RigTags", "red");
        rig.add_int("dup", offsetof(Rig, dup_int), 5);
        rig.add_float("dup", offsetof(Rig, dup_float), 6.0f);
        rig.add_struct(offsetof(Rig, posteffect), &post);
        rig.add_struct(offsetof(Rig, physics), &post, "physics");
        rig.add_struct_array(offsetof(Rig, tracker), static_cast<decltype(Rig::tracker)*>(nullptr), &tracker);
        rig.add_struct_array(offsetof(Rig, trackers), static_cast<decltype(Rig::trackers)*>(nullptr), &trackers);
        rig.finish();
    }
};

RigTables& rig_tables() {
    static RigTables t;
    return t;
}

class AttributePathTest : public testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&rig), 0, sizeof(rig));
        table().set_defaults(&rig);
        rig.tracker.set_count(3);
        rig.trackers.set_count(2);
        for (u32 i = 0; i < 4; ++i)
            rig.tracker.data()[i] = Bone{ShortName(("bone" + std::to_string(i)).c_str()), f32(i)};
    }
    static const AttributeTable& table() { return rig_tables().rig; }
    Rig rig;
};

// The float family through every way a path can go.
TEST_F(AttributePathTest, FloatPathsThroughRecordsAndArrays) {
    struct Case {
        const char* path;
        bool found;
        f32* member; // where a set lands, when found
    } cases[] = {
        {"speed", true, &rig.speed},
        {"speed[5]", true, &rig.speed}, // an index on the last part is ignored
        {"posteffect.strength", true, &rig.posteffect.strength},
        {"physics.strength", true, &rig.physics.strength},
        {"physics[1].strength", true, &rig.physics.strength}, // an index on a record is ignored
        {"tracker[2].weight", true, &rig.tracker.data()[2].weight},
        {"tracker.weight", true, &rig.tracker.data()[0].weight},
        {"tracker[].weight", true, &rig.tracker.data()[0].weight},
        {"tracker[3].weight", false, nullptr}, // at the count, within the capacity: no member
        {"trackers[1].weight", true, &rig.trackers.data()[1].weight},
        {"tracker[4].weight", false, nullptr},          // at the capacity: refused
        {"tracker[4294967296].weight", false, nullptr}, // far beyond
        {"tracker[x].weight", false, nullptr},          // not a number
        {"track[0].weight", false, nullptr},            // names match whole
        {"tracker]0[.weight", false, nullptr},
        {"level", false, nullptr}, // another kind
        {"posteffect.enabled", false, nullptr},
        {"posteffect", false, nullptr},
        {"nothing", false, nullptr},
        {"nothing.speed", false, nullptr},
        {"", false, nullptr},
        {"speed.more", false, nullptr},
    };
    test::LogSession log;
    for (const Case& c : cases) {
        AttributePath p;
        split_attribute_path(p, c.path);
        EXPECT_EQ(table().has_float(&rig, p.parts, p.count), c.found) << c.path;
        EXPECT_EQ(table().set_float(&rig, p.parts, p.count, 42.5f), c.found) << c.path;
        EXPECT_EQ(table().get_float(&rig, p.parts, p.count), c.found ? 42.5f : 0.0f) << c.path;
        if (c.member) {
            EXPECT_EQ(*c.member, 42.5f) << c.path;
        }
    }
    EXPECT_EQ(rig.tracker.count(), 3u) << "a set beyond the count leaves the count";
    EXPECT_NE(rig.tracker.data()[3].weight, 42.5f) << "the slot at the count is untouched";
    bool refused = false;
    for (const std::string& line : log.lines())
        refused |= line == "warning|Serializable|index 4 of \"tracker\" is beyond its capacity (4), ignored\n";
    EXPECT_TRUE(refused);
}

TEST_F(AttributePathTest, EveryFamilyFindsOnlyItsKind) {
    Serializable t(&rig, &table());
    EXPECT_TRUE(t.has_bool("posteffect.enabled"));
    EXPECT_FALSE(t.has_int("posteffect.enabled"));
    EXPECT_TRUE(t.get_bool("posteffect.enabled"));
    EXPECT_TRUE(t.set_bool("posteffect.enabled", false));
    EXPECT_EQ(rig.posteffect.enabled, 0);
    EXPECT_TRUE(t.has_attribute("posteffect.enabled"));
    EXPECT_FALSE(t.has_attribute("speed[5]")); // brackets are not names

    EXPECT_STREQ(t.get_name("tracker[2].bone_name").text(), "bone2");
    EXPECT_TRUE(t.set_name("tracker[1].bone_name", "spine"));
    EXPECT_EQ(rig.tracker[1].bone_name.hash(), StringUtil::hash("spine"));
    EXPECT_TRUE(t.set_int("level", -7));
    EXPECT_EQ(t.get_int("level"), -7);
    EXPECT_TRUE(t.set_string("label", "abc"));
    EXPECT_FALSE(t.set_string("label", nullptr));
    EXPECT_STREQ(t.get_string("label"), "abc");
    EXPECT_EQ(t.get_long_string("label"), nullptr);
    EXPECT_TRUE(t.set_long_string("path", "x/y"));
    EXPECT_STREQ(rig.path.text(), "x/y");

    // Tag sets by path, within the member's own type.
    EXPECT_EQ(t.get_tag_set("tags").mask(), 0x1u);
    EXPECT_TRUE(t.set_tag_set("tags", "green,red"));
    EXPECT_EQ(rig.tags.mask(), 0x3u);
    EXPECT_STREQ(t.get_tag_set("tags").type()->name, "RigTags");

    // Absent members.
    EXPECT_EQ(t.get_color("nothing"), 0xFFFFFFFFu);
    EXPECT_STREQ(t.get_name("nothing").text(), "<dummy>");
    EXPECT_EQ(t.get_string("nothing"), nullptr);
    EXPECT_EQ(t.get_wstring("nothing"), nullptr);
    EXPECT_EQ(t.get_enum("nothing").value(), 0u);
    EXPECT_EQ(t.get_tag_set("nothing").mask(), 0u);
    EXPECT_EQ(t.get_timespan("nothing").value(), 0);
    const i64 before = Date().value();
    EXPECT_GE(t.get_date("nothing").value(), before);
}

TEST_F(AttributePathTest, SplittingLimits) {
    AttributePath p;
    split_attribute_path(p, "a.b.c.d.e.f.g.h.i.j");
    EXPECT_EQ(p.count, 8u);
    EXPECT_STREQ(p.parts[7], "h");
    split_attribute_path(p, "");
    EXPECT_EQ(p.count, 0u);
    test::LogSession log;
    const std::string longer(220, 'x');
    split_attribute_path(p, longer.c_str());
    EXPECT_EQ(p.count, 0u);
    EXPECT_EQ(log.lines().size(), 1u);
    split_attribute_path(p, std::string(219, 'x').c_str());
    EXPECT_EQ(p.count, 1u);
}

TEST_F(AttributePathTest, ResetArrayMembersAndListing) {
    const AttributeTable& t = table();
    rig.dup_int = 50;
    rig.dup_float = 60;
    const char* dup = "dup";
    EXPECT_FALSE(t.reset_to_default(&rig, &dup, 1));
    EXPECT_EQ(rig.dup_int, 5);
    EXPECT_EQ(rig.dup_float, 6.0f);
    const char* strength[] = {"physics", "strength"};
    rig.physics.strength = 9;
    t.reset_to_default(&rig, strength, 2);
    EXPECT_EQ(rig.physics.strength, 0.5f);
    const char* tracker = "tracker";
    t.reset_to_default(&rig, &tracker, 1);
    EXPECT_EQ(rig.tracker.count(), 0u);

    rig.tracker.set_count(3);
    EXPECT_EQ(t.element_count(&rig, "tracker"), 3u);
    EXPECT_EQ(t.element_capacity("tracker"), 4u);
    EXPECT_EQ(t.element_count(&rig, "physics"), 1u);
    EXPECT_EQ(t.element_capacity("physics"), 1u);
    EXPECT_EQ(t.element_count(&rig, "nothing"), 0u);
    EXPECT_FALSE(t.remove_element(&rig, "tracker", 3));
    EXPECT_TRUE(t.remove_element(&rig, "tracker", 0));
    EXPECT_STREQ(rig.tracker[0].bone_name.text(), "bone1");
    EXPECT_TRUE(t.insert_element(&rig, "tracker", 2));
    EXPECT_TRUE(t.insert_element(&rig, "tracker", 3));
    EXPECT_FALSE(t.insert_element(&rig, "tracker", 4)) << "full";
    EXPECT_FALSE(t.insert_element(&rig, "physics", 0));
    EXPECT_TRUE(t.clear_array(&rig, "tracker[3]"));
    EXPECT_EQ(rig.tracker.count(), 0u);
    EXPECT_FALSE(t.clear_array(&rig, "physics"));

    Array<AttributeInfo> list;
    list.resize(3);
    EXPECT_EQ(t.list_attributes(list, true), 13u);
    EXPECT_EQ(list.count(), 16u);
    EXPECT_STREQ(list[3].name, "speed");
    EXPECT_STREQ(list[12].name, "posteffect");
    EXPECT_EQ(list[15].kind, u32(attrStructArray));
    EXPECT_EQ(t.list_attributes(list, false), 13u);
    EXPECT_EQ(list.count(), 13u);
}

// The array handler's per-element operations, and dotted paths through them, name only members of the list.
TEST_F(AttributePathTest, ElementOperationsOfTheArrayHandlerStopAtTheCount) {
    const StructArrayHandler* h = table().find_by_name("tracker")->array;
    ASSERT_NE(h, nullptr);
    const char* weight = "weight";
    const char* bone = "bone_name";
    struct Case {
        u32 index;
        bool member;
    } cases[] = {{0, true}, {2, true}, {3, false}, {4, false}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(h->has_attribute(&rig, c.index, &weight, 1), c.member);
        EXPECT_EQ(h->has_float(&rig, c.index, &weight, 1), c.member);
        EXPECT_EQ(h->set_float(&rig, c.index, &weight, 1, 9.5f), c.member);
        EXPECT_EQ(h->get_float(&rig, c.index, &weight, 1), c.member ? 9.5f : 0.0f);
        EXPECT_EQ(h->set_name(&rig, c.index, &bone, 1, "set"), c.member);
        EXPECT_STREQ(h->get_name(&rig, c.index, &bone, 1).text(), c.member ? "set" : "<dummy>");
        EXPECT_FALSE(h->reset_to_default(&rig, c.index, &weight, 1));
        if (c.index < 3) {
            EXPECT_EQ(rig.tracker.data()[c.index].weight, 1.0f) << "reset to the default";
        }
    }
    EXPECT_EQ(rig.tracker.data()[3].weight, 3.0f) << "the slot past the count is untouched";
    EXPECT_STREQ(rig.tracker.data()[3].bone_name.text(), "bone3");

    const char* path[] = {"tracker[3]", "weight"};
    rig.tracker.data()[3].weight = 8.0f;
    EXPECT_FALSE(table().reset_to_default(&rig, path, 2));
    EXPECT_EQ(rig.tracker.data()[3].weight, 8.0f) << "a path leaves a slot behind the count alone";
    const char* live[] = {"tracker[2]", "weight"};
    rig.tracker.data()[2].weight = 8.0f;
    EXPECT_FALSE(table().reset_to_default(&rig, live, 2));
    EXPECT_EQ(rig.tracker.data()[2].weight, 1.0f) << "a path resets a live element";
}

TEST_F(AttributePathTest, AccessorsFollowTheirRecordAndIndex) {
    RigTables& tables = rig_tables();
    AttributeAccessor* element = tables.rig.create_accessor(&rig, "trackers", 3);
    ASSERT_NE(element, nullptr);
    rig.trackers.set_count(6);
    for (u32 i = 0; i < 6; ++i)
        rig.trackers[i].weight = f32(10 + i);
    EXPECT_EQ(element->get_float("weight"), 13.0f);
    EXPECT_TRUE(tables.rig.remove_element(&rig, "trackers", 0));
    EXPECT_EQ(element->get_float("weight"), 14.0f); // reads the element that was 4
    EXPECT_TRUE(element->set_name("bone_name", "moved"));
    EXPECT_STREQ(rig.trackers[3].bone_name.text(), "moved");
    EXPECT_FALSE(element->has_float("bone_name"));
    rig.trackers.set_count(3); // the accessor's index is now at the count
    EXPECT_FALSE(element->has_float("weight"));
    EXPECT_EQ(element->get_float("weight"), 0.0f);
    EXPECT_FALSE(element->set_float("weight", 1.5f));
    EXPECT_EQ(rig.trackers.data()[3].weight, 14.0f);
    rig.trackers.set_count(4);
    EXPECT_EQ(element->get_float("weight"), 14.0f) << "the slot is live again";
    delete element;

    AttributeAccessor* post = tables.rig.create_accessor(&rig, "physics", 7);
    ASSERT_NE(post, nullptr);
    EXPECT_TRUE(post->set_float("strength", 0.75f));
    EXPECT_EQ(rig.physics.strength, 0.75f);
    EXPECT_FALSE(post->has_float("physics.strength")) << "accessor paths are single names";
    Array<AttributeInfo> list;
    EXPECT_EQ(post->list_attributes(list), 2u);
    delete post;

    test::LogSession log;
    EXPECT_EQ(tables.rig.create_accessor(&rig, "tracker", 4), nullptr);
    EXPECT_EQ(tables.rig.create_accessor(&rig, "speed", 0), nullptr);
}

// ---- Serializable: dotted paths, base tables, bound values and macros ----

struct Extended {
    Rig rig;
    f32 extra;
};

TEST_F(AttributePathTest, ATypeWithABaseTableRoutesByMember) {
    AttributeTable own("extended");
    own.add_float("extra", offsetof(Extended, extra), 1.0f);
    own.add_float("speed", offsetof(Extended, extra), 1.0f); // shadows the base member
    own.finish();
    Extended e;
    std::memset(static_cast<void*>(&e), 0, sizeof(e));
    Serializable s(&e, &own, &table());
    s.set_defaults();
    EXPECT_EQ(e.rig.speed, 3.0f);
    EXPECT_EQ(e.extra, 1.0f);
    EXPECT_TRUE(s.set_float("speed", 2.0f));
    EXPECT_EQ(e.extra, 2.0f) << "the own table first";
    EXPECT_TRUE(s.set_int("level", 9));
    EXPECT_EQ(e.rig.level, 9);
    EXPECT_FALSE(s.set_float("tracker[1].weight", 0.5f)) << "the base's array is empty after the reset";
    e.rig.tracker.set_count(2);
    EXPECT_TRUE(s.set_float("tracker[1].weight", 0.5f));
    EXPECT_EQ(e.rig.tracker.data()[1].weight, 0.5f);
    EXPECT_EQ(s.element_count("tracker"), 2u);
    EXPECT_FALSE(s.clear_array("tracker")) << "array operations stay in the own table";
    Array<AttributeInfo> list;
    EXPECT_EQ(s.list_attributes(list), 15u);
    EXPECT_STREQ(list[0].name, "speed");
    EXPECT_STREQ(list[13].name, "extra");
}

TEST_F(AttributePathTest, BoundValuesLockTheirMembersAndKeepTheirTexts) {
    Serializable s(&rig, &table());
    {
        std::string path = "posteffect.strength"; // the binding keeps a copy of the path
        EXPECT_TRUE(s.set_bound_value(path.c_str(), "$(eval 1/4)"));
        path.assign(path.size(), 'x');
    }
    EXPECT_EQ(rig.posteffect.strength, 0.25f);
    EXPECT_TRUE(s.is_bound("posteffect.strength"));
    ASSERT_NE(s.find_binding("posteffect.strength"), nullptr);
    EXPECT_STREQ(s.find_binding("posteffect.strength")->path.text(), "posteffect.strength");
    EXPECT_FALSE(s.set_float("posteffect.strength", 0.9f));
    EXPECT_EQ(rig.posteffect.strength, 0.25f);

    // A plain number sets that number.
    EXPECT_TRUE(s.set_bound_value("speed", "2.5"));
    EXPECT_EQ(rig.speed, 2.5f);
    EXPECT_TRUE(s.set_bound_value("level", " -7.9 "));
    EXPECT_EQ(rig.level, -7);
    test::LogSession log;
    EXPECT_TRUE(s.set_bound_value("speed", "fast"));
    EXPECT_EQ(rig.speed, 2.5f) << "no number: the member keeps its value";
    EXPECT_EQ(log.lines().size(), 1u);
    // A null text binds the empty text, which is no number either; a path without parts binds nothing.
    EXPECT_TRUE(s.set_bound_value("speed", nullptr));
    EXPECT_STREQ(s.find_binding("speed")->text.text(), "");
    EXPECT_EQ(rig.speed, 2.5f);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_FALSE(s.set_bound_value("..", "1"));
    EXPECT_FALSE(s.is_bound(".."));

    // Other kinds are not locked; strings are set from the expanded text.
    EXPECT_TRUE(s.set_bound_value("colour", "1"));
    EXPECT_TRUE(s.set_color("colour", 0x11223344u));
    EXPECT_EQ(rig.colour, 0x11223344u);
    s.add_macro("size", "12");
    s.add_macro("label", "\"Big\"");
    EXPECT_TRUE(s.set_bound_value("label", "w$(size)h $(label)"));
    EXPECT_STREQ(rig.label.text(), "w12h Big");
    EXPECT_FALSE(s.set_string("label", "other"));
    EXPECT_TRUE(s.unbind("label"));
    EXPECT_TRUE(s.set_string("label", "other"));
    EXPECT_TRUE(s.set_bound_value("path", "$(size)/x"));
    EXPECT_STREQ(rig.path.text(), "12/x");

    // Saving writes the members and the unexpanded texts as the attributes' source texts.
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(0, "rig");
    ASSERT_TRUE(s.save(tree.node(u32(node)), &tree));
    const DataTree::Attribute* a = tree.find_attribute("/rig/posteffect/strength");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->source_text(), "$(eval 1/4)");
    EXPECT_EQ(a->get_number(), 0.25f);
    ASSERT_NE(tree.find_macro("size"), nullptr);
    EXPECT_STREQ(tree.find_macro("size")->value, "12");
    DataTree other;
    EXPECT_FALSE(s.save(tree.node(u32(node)), &other));
    EXPECT_FALSE(s.save(tree.node(u32(node)), nullptr));
}

TEST(SerializableMacros, ExpansionAndEvaluation) {
    Serializable::MacroNames names;
    Serializable::MacroValues values;
    names.push_back(FixedString<32>("size"));
    values.push_back(FixedString<64>("12"));
    names.push_back(FixedString<32>("label"));
    values.push_back(FixedString<64>("\"Big\""));
    names.push_back(FixedString<32>("size"));
    values.push_back(FixedString<64>("99")); // the first of equal names wins
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"w$(size)h", "w12h"},          {"$(label)", "Big"}, {"$(none)x", "x"}, {"a$(size", "a"},
        {"$(eval 2*3)", "$(eval 2*3)"}, {"$", "$"},          {"$(", ""},        {"$()", ""},
    };
    for (const Case& c : cases) {
        FixedString<256> text(c.in);
        Serializable::expand_macros(names, values, text);
        EXPECT_STREQ(text.text(), c.out) << c.in;
    }
    EXPECT_EQ(Serializable::evaluate("$(eval 2*3)"), 6.0f);
    EXPECT_EQ(Serializable::evaluate("2.5"), 0.0f);
    EXPECT_EQ(Serializable::evaluate("$(eval 1+1) $(eval 2*2)"), 4.0f);
    EXPECT_EQ(Serializable::evaluate("$(eval 2*(1+2))"), 6.0f);
    EXPECT_EQ(Serializable::evaluate("$(eval 1+1) $(eval 2*"), 2.0f);
    EXPECT_EQ(Serializable::evaluate("$(eval"), 0.0f);

    AttributeTable t("m");
    int dummy = 0;
    Serializable s(&dummy, &t);
    test::AssertRecorder asserts;
    for (u32 i = 0; i < Serializable::MaxMacros; ++i)
        EXPECT_TRUE(s.add_macro("n", "v"));
    EXPECT_FALSE(s.add_macro("n", "v"));
    EXPECT_EQ(s.macro_names().count(), Serializable::MaxMacros);
    EXPECT_TRUE(s.clear_macros());
    EXPECT_EQ(s.macro_values().count(), 0u);
}

} // namespace
