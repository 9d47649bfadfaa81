// The pawn prototype without a world: its table, the reset's one default part against the descriptor's own
// set-defaults, the load cases of the "physics" block, and the random descriptions of derived_prototype_ref.py.
#include "Engine/Game3D/Actor/g_PawnPrototype.h"

#include "DerivedPrototypeSupport.h"

namespace {

using game3d::PawnPrototype;
using PawnPrototypeTest = prototype_test::PrototypeRecordTest;

TEST_F(PawnPrototypeTest, TheTableHoldsPhysicsAndTheResetWritesTheReferenceText) {
    expect_schema(PawnPrototype::attribute_table(), "pawn", "Prototype");
    EXPECT_STREQ(PawnPrototype::attribute_table().registry_name(), "game3d.Pawn.Prototype");
    PawnPrototype p;
    PawnPrototype::reset(p);
    EXPECT_EQ(written(*p.view()), prototype_test::ref_text("pawn-reset"));
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(PawnPrototypeTest, PhysicsBlocksGiveTheirPartsAtMostFourAndNoBlockKeepsTheResetPart) {
    struct Case {
        const char* name;
        std::string physics; // the block's text, empty for none
        u32 parts;
    };
    std::string six = "physics {";
    for (u32 i = 0; i < 6; ++i)
        six += " part { uid = \"p" + std::to_string(i) + "\" rigid_body { mass = " + std::to_string(i + 2) + " } }";
    six += " }";
    for (const Case& c : {Case{"no block", "", 1}, Case{"no part", "physics { }", 0}, Case{"six parts", six, 4}}) {
        SCOPED_TRACE(c.name);
        PawnPrototype p;
        PawnPrototype::reset(p);
        p.physics.part.data()[0].rigid_body.mass = 9.0f;
        load_description(*p.view(), "actor { class = \"Pawn\" subclass = \"crate\" " + c.physics + " }");
        ASSERT_EQ(p.physics.part.count(), c.parts);
        EXPECT_STREQ(p.subclass.text(), "crate");
        if (c.parts == 4) {
            EXPECT_STREQ(p.physics.part[3].uid.text(), "p3");
            EXPECT_EQ(p.physics.part[3].rigid_body.mass, 5.0f);
            EXPECT_TRUE(p.physics.part[3].rigid_body.is_used) << "each part over the part defaults";
        }
    }
    EXPECT_TRUE(complaints().empty()) << complaints().front();

    // The reset's part, read through the interface.
    PawnPrototype p;
    PawnPrototype::reset(p);
    Serializable* s = p.view();
    EXPECT_TRUE(s->get_bool("physics.part[0].rigid_body.is_used"));
    EXPECT_STREQ(s->get_enum("physics.part[0].rigid_body.type").name(), "bodyDynamic");
    EXPECT_EQ(s->get_float("physics.part[0].rigid_body.mass"), 1.0f);
    EXPECT_EQ(count_at(*s, "physics.part[0].collision.shape"), 0u);
    EXPECT_EQ(s->get_tag_set("physics.part[0].collision.mask").mask(), 0xFFFFFFFFu);
}

TEST_F(PawnPrototypeTest, SetDefaultsLeavesNoPartWhereTheResetLeavesOne) {
    PawnPrototype p;
    PawnPrototype::reset(p);
    p.physics.part.data()[2].rigid_body.mass = 7.0f;
    p.view()->set_defaults();
    EXPECT_EQ(p.physics.part.count(), 0u);
    EXPECT_EQ(p.physics.part.data()[2].rigid_body.mass, 7.0f) << "the slots are left";
    PawnPrototype::reset(p);
    ASSERT_EQ(p.physics.part.count(), 1u);
    EXPECT_EQ(p.physics.part.data()[2].rigid_body.mass, 1.0f) << "the reset prepares every slot";
}

TEST_F(PawnPrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<PawnPrototype>("pawn");
}

} // namespace
