// The area-damage prototype without a world: its four tables, a description of class and sub-class only, the shape
// names without regard to case, the mask texts, partial collision blocks, a re-read after the reset, values stored
// without a range, and the random descriptions of derived_prototype_ref.py.
#include "Engine/Game3D/Actor/g_AreaDamagePrototype.h"

#include "DerivedPrototypeSupport.h"

namespace {

using game3d::AreaDamagePrototype;
using AreaDamagePrototypeTest = prototype_test::PrototypeRecordTest;

void expect_extent(const Vector3& v, f32 x, f32 y, f32 z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

TEST_F(AreaDamagePrototypeTest, TheTablesAreTheReferenceSchemaAndClassAndSubclassAloneGiveTheDefaults) {
    using A = AreaDamagePrototype;
    expect_schema(A::attribute_table(), "area", "Prototype");
    expect_schema(A::Collision::attribute_table(), "area", "collision");
    expect_schema(A::MinExtent::attribute_table(), "area", "min_extent");
    expect_schema(A::MaxExtent::attribute_table(), "area", "max_extent");
    for (const auto& [table, name] : {std::pair{&A::attribute_table(), "game3d.AreaDamage.Prototype"},
                                      std::pair{&A::Collision::attribute_table(), "collision"},
                                      std::pair{&A::MinExtent::attribute_table(), "min_extent"},
                                      std::pair{&A::MaxExtent::attribute_table(), "max_extent"}})
        EXPECT_STREQ(table->registry_name(), name);

    AreaDamagePrototype p;
    AreaDamagePrototype::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(written(*s), prototype_test::ref_text("area-reset"));
    load_description(*s, "actor { class = \"AreaDamage\" subclass = \"coin\" }");
    EXPECT_EQ(written(*s), prototype_test::ref_text("area-subclass"));
    EXPECT_EQ(p.duration, 1.0f);
    EXPECT_STREQ(p.collision.shape.name(), "Sphere");
    EXPECT_EQ(p.collision.shape.value(), 1u);
    EXPECT_EQ(p.collision.mask.mask(), 0xFFFFFFFFu);
    expect_extent(p.collision.min_extent, 1.0f, 1.0f, 1.0f);
    expect_extent(p.collision.max_extent, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(s->get_float("collision.max_extent.y"), 1.0f);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(AreaDamagePrototypeTest, ShapeNamesIgnoreCaseAndMasksTakeTheirGroups) {
    for (const char* name : {"BOX", "box", "Box"}) {
        AreaDamagePrototype p;
        AreaDamagePrototype::reset(p);
        load_description(*p.view(), std::string("actor { collision { shape = ") + name + " } }");
        EXPECT_EQ(p.collision.shape.value(), 8u) << name;
    }
    struct Mask {
        const char* text;
        u32 mask;
    };
    const u32 two =
        TagSet::mask_from_names("CollisionGroup", "ground") | TagSet::mask_from_names("CollisionGroup", "water");
    ASSERT_EQ(two, 5u) << "the first and the third group";
    for (const Mask& m : {Mask{"*", 0xFFFFFFFFu}, Mask{"", 0u}, Mask{"ground,water", two}}) {
        AreaDamagePrototype p;
        AreaDamagePrototype::reset(p);
        load_description(*p.view(), std::string("actor { collision { mask = \"") + m.text + "\" } }");
        EXPECT_EQ(p.collision.mask.mask(), m.mask) << m.text;
    }
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(AreaDamagePrototypeTest, PartialBlocksKeepTheRestAndAReReadStartsFromTheResetWithoutARange) {
    AreaDamagePrototype p;
    AreaDamagePrototype::reset(p);
    load_description(*p.view(), "actor { duration = 0 collision { shape = TriMesh min_extent { x = 0 y = 2 } } }");
    EXPECT_EQ(p.duration, 0.0f) << "stored as read";
    EXPECT_STREQ(p.collision.shape.name(), "TriMesh");
    expect_extent(p.collision.min_extent, 0.0f, 2.0f, 1.0f);
    expect_extent(p.collision.max_extent, 1.0f, 1.0f, 1.0f);

    AreaDamagePrototype::reset(p);
    load_description(*p.view(), "actor { collision { max_extent { z = 4 } } }");
    EXPECT_EQ(p.duration, 1.0f);
    EXPECT_STREQ(p.collision.shape.name(), "Sphere");
    expect_extent(p.collision.min_extent, 1.0f, 1.0f, 1.0f);
    expect_extent(p.collision.max_extent, 1.0f, 1.0f, 4.0f);
}

TEST_F(AreaDamagePrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<AreaDamagePrototype>("area");
}

} // namespace
