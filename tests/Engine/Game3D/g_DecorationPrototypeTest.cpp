// The decoration prototype without a world: its five tables, the reset with its four prepared shape slots against
// the reflection layer's set-defaults, the load cases of the "collision" block, paths into the shapes, the text of
// two shapes, the collision action's enumeration, and the random descriptions of derived_prototype_ref.py.
#include "Engine/Game3D/Actor/g_DecorationPrototype.h"

#include "DerivedPrototypeSupport.h"

namespace {

using game3d::DecorationPrototype;
using DecorationPrototypeTest = prototype_test::PrototypeRecordTest;

const char* const TwoShapes = "collision { shape { type = Box offset { x = 1 y = 2 z = 3 } extent { x = 1 y = 1 z = 1 "
                              "} } shape { } }";

TEST_F(DecorationPrototypeTest, TheTablesAreTheReferenceSchemaAndTheResetHoldsTheirValuesOverFourPreparedSlots) {
    using D = DecorationPrototype;
    expect_schema(D::attribute_table(), "decoration", "Prototype");
    expect_schema(D::Collision::attribute_table(), "decoration", "collision");
    expect_schema(D::Shape::attribute_table(), "decoration", "shape");
    expect_schema(D::Offset::attribute_table(), "decoration", "offset");
    expect_schema(D::Extent::attribute_table(), "decoration", "extent");
    for (const auto& [table, name] :
         {std::pair{&D::attribute_table(), "game3d.Decoration.Prototype"},
          std::pair{&D::Collision::attribute_table(), "collision"}, std::pair{&D::Shape::attribute_table(), "shape"},
          std::pair{&D::Offset::attribute_table(), "offset"}, std::pair{&D::Extent::attribute_table(), "extent"}})
        EXPECT_STREQ(table->registry_name(), name);

    DecorationPrototype p;
    p.collision.shape.data()[3].extent.x = 9.0f;
    DecorationPrototype::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->get_bool("lifetime_limited"));
    EXPECT_EQ(s->get_int("lifetime"), 1000);
    for (const char* flag :
         {"collide_objects", "cancel_collision", "die_on_collision", "single_collision", "continous_collision"})
        EXPECT_FALSE(s->get_bool((std::string("collision.") + flag).c_str())) << flag;
    struct Tags {
        const char* path;
        u32 mask;
    };
    for (const Tags& t : {Tags{"collision.groups", 0u}, Tags{"collision.mask", 0xFFFFFFFFu}}) {
        EXPECT_EQ(s->get_tag_set(t.path).mask(), t.mask) << t.path;
        EXPECT_EQ(s->get_tag_set(t.path).type()->hash, StringUtil::hash("CollisionGroup")) << t.path;
    }
    EXPECT_EQ(s->get_enum("collision.action").value(), 0u);
    EXPECT_STREQ(s->get_enum("collision.action").name(), "None");
    EXPECT_STREQ(s->get_name("collision.action_param").text(), "None");
    EXPECT_EQ(s->get_name("collision.action_param").hash(), StringUtil::hash("None"));
    EXPECT_EQ(count_at(*s, "collision.shape"), 0u);
    for (u32 i = 0; i < DecorationPrototype::MaxShapes; ++i) {
        const DecorationPrototype::Shape& slot = p.collision.shape.data()[i];
        EXPECT_STREQ(slot.type.name(), "Sphere") << i;
        EXPECT_EQ(slot.offset.y, 0.0f) << i;
        EXPECT_EQ(slot.extent.x, 0.5f) << i;
    }
    EXPECT_EQ(written(*s), prototype_test::ref_text("decoration-reset"));
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(DecorationPrototypeTest, CollisionBlocksGiveTheirGroupsMaskAndAtMostFourShapes) {
    struct Case {
        const char* name;
        std::string collision;
        u32 mask, shapes;
    };
    std::string five = "collision {";
    for (u32 i = 0; i < 5; ++i)
        five += " shape { extent { x = " + std::to_string(i + 2) + " } }";
    five += " }";
    const u32 ground = TagSet::mask_from_names("CollisionGroup", "ground");
    for (const Case& c : {Case{"no block", "", 0xFFFFFFFFu, 0}, Case{"empty mask", "collision { mask = \"\" }", 0, 0},
                          Case{"one box",
                               "collision { mask = \"ground\" shape { type = Box offset { x = 1 y = 2 z = 3 "
                               "} extent { x = 1 y = 1 z = 1 } } }",
                               ground, 1},
                          Case{"five shapes", five, 0xFFFFFFFFu, 4}}) {
        SCOPED_TRACE(c.name);
        DecorationPrototype p;
        DecorationPrototype::reset(p);
        load_description(*p.view(), "actor { class = \"Decoration\" subclass = \"door\" " + c.collision + " }");
        EXPECT_EQ(p.collision.groups.mask(), 0u);
        EXPECT_EQ(p.collision.mask.mask(), c.mask);
        EXPECT_FALSE(p.collision.collide_objects);
        ASSERT_EQ(p.collision.shape.count(), c.shapes);
        if (c.shapes == 1) {
            const DecorationPrototype::Shape& box = p.collision.shape[0];
            EXPECT_EQ(box.type.value(), 8u);
            EXPECT_EQ(box.offset.x, 1.0f);
            EXPECT_EQ(box.offset.y, 2.0f);
            EXPECT_EQ(box.offset.z, 3.0f);
            EXPECT_EQ(box.extent.x, 1.0f);
            EXPECT_EQ(box.extent.z, 1.0f);
        }
        if (c.shapes == 4) {
            EXPECT_EQ(p.collision.shape[3].extent.x, 5.0f);
            EXPECT_EQ(p.collision.shape[3].extent.y, 0.5f) << "each shape over the shape defaults";
            EXPECT_NE(p.collision.shape.data()[3].extent.x, 6.0f) << "the fifth is not read";
        }
    }
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(DecorationPrototypeTest, SetDefaultsLeavesNoShapeAndTheSlotsAsTheyWere) {
    DecorationPrototype p;
    DecorationPrototype::reset(p);
    load_description(*p.view(), std::string("actor { lifetime = 250 ") + TwoShapes + " }");
    ASSERT_EQ(p.collision.shape.count(), 2u);
    p.view()->set_defaults();
    EXPECT_EQ(p.collision.shape.count(), 0u);
    EXPECT_EQ(p.lifetime, 1000);
    EXPECT_STREQ(p.collision.shape.data()[0].type.name(), "Box") << "the slots keep what they held";
    EXPECT_EQ(p.collision.shape.data()[0].offset.z, 3.0f);
    DecorationPrototype::reset(p);
    EXPECT_STREQ(p.collision.shape.data()[0].type.name(), "Sphere");
    EXPECT_EQ(p.collision.shape.data()[0].offset.z, 0.0f);
}

TEST_F(DecorationPrototypeTest, PathsReachTheShapesAndTwoShapesWriteTwoShapeBlocks) {
    DecorationPrototype p;
    DecorationPrototype::reset(p);
    Serializable* s = p.view();
    load_description(*s, std::string("actor { ") + TwoShapes + " }");
    const std::string text = written(*s);
    EXPECT_EQ(text, prototype_test::ref_text("decoration-shapes"));
    const std::string collision = text.substr(text.find("    collision\n"));
    size_t shapes = 0;
    for (size_t at = 0; (at = collision.find("        shape\n", at)) != std::string::npos; ++at)
        ++shapes;
    EXPECT_EQ(shapes, 2u);

    EXPECT_TRUE(s->set_int("lifetime", 250));
    EXPECT_EQ(p.lifetime, 250);
    EXPECT_TRUE(s->set_string("default_visual_skin", "rusty"));
    EXPECT_STREQ(p.default_visual_skin.text(), "rusty");
    EXPECT_TRUE(s->set_enum("collision.action", "GameEvent"));
    EXPECT_EQ(p.collision.action.value(), 1u);
    EXPECT_EQ(s->get_float("collision.shape[0].offset.x"), 1.0f);
    EXPECT_TRUE(s->set_float("collision.shape[1].extent.y", 2.5f));
    EXPECT_EQ(p.collision.shape[1].extent.y, 2.5f);
    EXPECT_EQ(s->get_float("collision.shape[1].extent.y"), 2.5f);
    // The array lies inside collision: its accessor reaches it, the prototype's own array operations do not.
    EXPECT_FALSE(s->remove_element("shape", 0));
    std::unique_ptr<AttributeAccessor> c(s->create_accessor("collision", 0));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->remove_element("shape", 0));
    EXPECT_EQ(p.collision.shape.count(), 1u);
    EXPECT_EQ(p.collision.shape[0].extent.y, 2.5f);
}

TEST_F(DecorationPrototypeTest, AnUnknownActionLogsTheEnumMessageAndKeepsTheValue) {
    DecorationPrototype p;
    DecorationPrototype::reset(p);
    load_description(*p.view(), "actor { collision { action = script action_param = \"OnTouch\" } }");
    EXPECT_EQ(p.collision.action.value(), 3u);
    EXPECT_STREQ(p.collision.action_param.text(), "OnTouch");
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    load_description(*p.view(), "actor { collision { action = Foo } }");
    EXPECT_EQ(p.collision.action.value(), 3u);
    EXPECT_EQ(complaints(), std::vector<std::string>{"error|Enum|unknown item \"Foo\" of "
                                                     "\"game3d.DecorationCollisionAction\", ignoring assignment\n"});
}

TEST_F(DecorationPrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<DecorationPrototype>("decoration");
}

} // namespace
