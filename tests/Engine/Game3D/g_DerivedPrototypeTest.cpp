// The derived prototype interface without a world: one interface over BasePrototype's table and a record's own,
// filed under the first own member's address beside the object's BasePrototype interface, its routing of names and
// paths (a test record naming members of both tables), its save and text as one "Prototype" block, a file without
// that block, BasePrototype's reset, the release of both interfaces, and the list of the records' tables.
#include "Engine/Game3D/Actor/g_AreaDamagePrototype.h"
#include "Engine/Game3D/Actor/g_DecorationPrototype.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"
#include "Engine/Game3D/Actor/g_ItemPrototype.h"
#include "Engine/Game3D/Actor/g_MissilePrototype.h"
#include "Engine/Game3D/Actor/g_PawnPrototype.h"
#include "Engine/Game3D/Actor/g_ProjectilePrototype.h"
#include "Engine/Game3D/World/g_RecordClasses.h"

#include "DerivedPrototypeSupport.h"

#include <cstddef>

namespace {

using game3d::BasePrototype;
using game3d::DerivedPrototypeInterface;
using game3d::PawnPrototype;
using game3d::ProjectilePrototype;

// A record whose own table names "default_behaviour" as a string and "tags" as a float, both also BasePrototype's.
struct TwinPrototype : BasePrototype {
    FixedString<64> own_behaviour;
    f32 own_tags = 0.0f;

    ~TwinPrototype() { Serializable::release(&own_behaviour); }
    static const AttributeTable& attribute_table() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        static struct Table : AttributeTable {
            Table() : AttributeTable("Prototype") {
                add_string("default_behaviour", offsetof(TwinPrototype, own_behaviour), "own");
                add_float("tags", offsetof(TwinPrototype, own_tags), 2.0f);
                finish();
            }
        } table;
#pragma GCC diagnostic pop
        return table;
    }
    Serializable* view() {
        return DerivedPrototypeInterface::get_or_create(*this, &own_behaviour, attribute_table());
    }
};

const std::vector<std::string> BaseMemberNames = {
    "subclass", "tags",           "default_behaviour",        "default_visual_skin",
    "visual",   "pivot",          "representation_animation", "actor_animation",
    "vars",     "animation_alias"};

std::vector<std::string> member_listing(Serializable& s) {
    Array<AttributeInfo> info;
    const u32 n = s.list_attributes(info);
    std::vector<std::string> names;
    for (u32 i = 0; i < info.count(); ++i)
        names.push_back(info[i].name);
    EXPECT_EQ(n, names.size());
    return names;
}

using DerivedPrototypeTest = prototype_test::PrototypeRecordTest;

TEST_F(DerivedPrototypeTest, OneInterfaceOverBothTablesIsFiledUnderTheFirstOwnMemberBesideTheBaseInterface) {
    PawnPrototype p;
    PawnPrototype::reset(p);
    EXPECT_EQ(Serializable::find(&p), nullptr) << "the reset files nothing";
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(p.view(), s);
    EXPECT_EQ(Serializable::find(&p.physics), s);
    EXPECT_EQ(s->object(), static_cast<void*>(&p));
    EXPECT_EQ(s->table(), &PawnPrototype::attribute_table());
    EXPECT_EQ(s->base_table(), &BasePrototype::attribute_table());
    Serializable* base = p.BasePrototype::view();
    ASSERT_NE(base, nullptr);
    EXPECT_NE(base, s);
    EXPECT_EQ(Serializable::find(&p), base) << "the object's start keeps its BasePrototype interface";

    std::vector<std::string> expected = BaseMemberNames;
    expected.push_back("physics");
    EXPECT_EQ(member_listing(*s), expected);

    // Base paths and own paths, each read and written through the one interface.
    EXPECT_TRUE(s->set_string("default_visual_skin", "winter"));
    EXPECT_STREQ(p.default_visual_skin.text(), "winter");
    EXPECT_STREQ(s->get_string("default_visual_skin"), "winter");
    EXPECT_TRUE(s->set_float("physics.part[0].rigid_body.mass", 3.5f));
    EXPECT_EQ(p.physics.part[0].rigid_body.mass, 3.5f);
    EXPECT_EQ(s->get_float("physics.part[0].rigid_body.mass"), 3.5f);
    EXPECT_TRUE(s->has_float("pivot.y"));
    EXPECT_FALSE(s->has_float("physics.part[1].rigid_body.mass")) << "an element past the count";
    EXPECT_EQ(s->element_count("physics"), 1u);
    EXPECT_EQ(count_at(*s, "physics.part"), 1u);
    EXPECT_EQ(count_at(*s, "vars.number.var"), 0u);
    EXPECT_EQ(s->element_capacity("physics"), 1u);
    std::unique_ptr<AttributeAccessor> pivot(s->create_accessor("pivot", 0));
    ASSERT_NE(pivot, nullptr) << "an accessor of the base part";
    EXPECT_TRUE(pivot->set_float("x", 1.5f));
    EXPECT_EQ(p.pivot.x, 1.5f);
    EXPECT_FALSE(s->reset_to_default("physics.part[0].rigid_body.mass"));
    EXPECT_EQ(p.physics.part[0].rigid_body.mass, 1.0f);
    EXPECT_FALSE(s->reset_to_default("default_visual_skin"));
    EXPECT_STREQ(p.default_visual_skin.text(), "");
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(DerivedPrototypeTest, ANameInBothTablesIsTheOwnOneForItsKindAndBasePrototypesForAnother) {
    TwinPrototype p;
    BasePrototype::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    s->set_defaults();
    EXPECT_STREQ(p.own_behaviour.text(), "own");
    EXPECT_EQ(p.own_tags, 2.0f);
    std::vector<std::string> expected = BaseMemberNames;
    expected.insert(expected.end(), {"default_behaviour", "tags"});
    EXPECT_EQ(member_listing(*s), expected);

    EXPECT_TRUE(s->set_string("default_behaviour", "patrol"));
    EXPECT_STREQ(p.own_behaviour.text(), "patrol");
    EXPECT_STREQ(p.default_behaviour.text(), "") << "the base member is hidden for strings";
    EXPECT_STREQ(s->get_string("default_behaviour"), "patrol");
    EXPECT_TRUE(s->set_float("tags", 4.0f));
    EXPECT_EQ(p.own_tags, 4.0f);
    EXPECT_TRUE(s->set_tag_set("tags", "enemy,loot")) << "the tag set stays BasePrototype's";
    EXPECT_EQ(p.tags.mask() & 7u, 5u);
    EXPECT_EQ(s->get_tag_set("tags").mask() & 7u, 5u);
    EXPECT_TRUE(s->has_tag_set("tags"));
    EXPECT_TRUE(s->has_float("tags"));
    EXPECT_FALSE(s->reset_to_default("default_behaviour"));
    EXPECT_STREQ(p.own_behaviour.text(), "own");

    // A bound value goes to the own member; a base member is reached where the own table has none.
    EXPECT_TRUE(s->bind("default_behaviour", "guard"));
    EXPECT_STREQ(p.own_behaviour.text(), "guard");
    EXPECT_FALSE(s->set_string("default_behaviour", "x")) << "a bound path refuses the setter";
    EXPECT_TRUE(s->bind("default_visual_skin", "night"));
    EXPECT_STREQ(p.default_visual_skin.text(), "night");

    // A description gives both tables their key.
    BasePrototype::reset(p);
    s->unbind("default_behaviour");
    load_description(*s, "actor { default_behaviour = \"both\" tags = 7 }");
    EXPECT_STREQ(p.own_behaviour.text(), "both");
    EXPECT_STREQ(p.default_behaviour.text(), "both");
    EXPECT_EQ(p.own_tags, 7.0f);
}

TEST_F(DerivedPrototypeTest, SaveAndTextGiveTheBaseLinesThenTheOwnInOnePrototypeBlock) {
    PawnPrototype p;
    PawnPrototype::reset(p);
    EXPECT_EQ(written(*p.view()), prototype_test::ref_text("pawn-reset"));

    ProjectilePrototype q;
    ProjectilePrototype::reset(q);
    DataTree tree;
    tree.create_root();
    const i32 id = tree.add_node(u32(tree.root()), "Prototype");
    ASSERT_GE(id, 0);
    ASSERT_TRUE(q.view()->save(tree.node(u32(id)), &tree));
    const DataTree::Node* root = tree.node(u32(tree.root()));
    ASSERT_EQ(root->children().count(), 1u) << "one block";
    const DataTree::Node* node = tree.node(u32(id));
    std::vector<std::string> attributes, blocks;
    for (const DataTree::Attribute* a : node->attributes())
        attributes.push_back(a->name());
    for (const DataTree::Node* child : node->children())
        blocks.push_back(child->name());
    EXPECT_EQ(attributes, (std::vector<std::string>{"subclass", "tags", "default_behaviour", "default_visual_skin",
                                                    "effective_range", "fade_by_range", "fadein_duration"}));
    EXPECT_EQ(blocks, (std::vector<std::string>{"visual", "pivot", "representation_animation", "actor_animation",
                                                "vars", "animation_alias", "collision"}));
}

TEST_F(DerivedPrototypeTest, AFileOrStreamWithoutAPrototypeBlockLoadsNothingGivesFalseAndLogsNothing) {
    PawnPrototype p;
    PawnPrototype::reset(p);
    Serializable* s = p.view();
    const std::string text = "BasePrototype { subclass = \"x\" physics { } }\n";
    log.clear();
    EXPECT_FALSE(s->load_file(file("base.tc", text).c_str()));
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_FALSE(s->load_file(&stream));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_STREQ(p.subclass.text(), "");
    EXPECT_EQ(p.physics.part.count(), 1u);

    const std::string block = "Prototype { subclass = \"x\" physics { } }\n";
    InMemStream good(block.data(), u32(block.size()));
    EXPECT_TRUE(s->load_stream(&good));
    EXPECT_STREQ(p.subclass.text(), "x");
    EXPECT_EQ(p.physics.part.count(), 0u);

    // A one-table record keeps its warning.
    ProjectilePrototype::Collision collision{};
    Serializable lone(&collision, &ProjectilePrototype::Collision::attribute_table());
    const std::string path = file("lone.tc", "Prototype { length = 2 }\n");
    log.clear();
    EXPECT_FALSE(lone.load_file(path.c_str()));
    EXPECT_EQ(complaints(), std::vector<std::string>{
                                "warning|collision|there's no root-node named \"collision\" in \"" + path + "\"\n"});
}

TEST_F(DerivedPrototypeTest, TheBaseResetLeavesTheOwnMembersAndSetDefaultsWritesBothParts) {
    ProjectilePrototype p;
    ProjectilePrototype::reset(p);
    Serializable* s = p.view();
    load_description(*s, "actor { subclass = \"arrow\" effective_range = 50 collision { length = 3 } }");
    BasePrototype::reset(p);
    EXPECT_STREQ(p.subclass.text(), "");
    EXPECT_EQ(p.effective_range, 50.0f);
    EXPECT_EQ(p.collision.length, 3.0f);
    PawnPrototype pawn;
    PawnPrototype::reset(pawn);
    pawn.physics.part[0].rigid_body.mass = 6.0f;
    BasePrototype::reset(pawn);
    EXPECT_EQ(pawn.physics.part.count(), 1u);
    EXPECT_EQ(pawn.physics.part[0].rigid_body.mass, 6.0f);

    load_description(*s, "actor { subclass = \"arrow\" }");
    s->set_defaults();
    EXPECT_STREQ(p.subclass.text(), "");
    EXPECT_EQ(p.effective_range, 1000.0f);
    EXPECT_EQ(p.collision.length, 1.0f);
}

TEST_F(DerivedPrototypeTest, AnEndingPrototypeReleasesBothInterfacesAndTheFactoryMakesOneWithItsInterface) {
    const u32 before = Serializable::interface_count();
    Serializable* s = game3d::create_derived_prototype<PawnPrototype>();
    ASSERT_NE(s, nullptr);
    auto* p = static_cast<PawnPrototype*>(static_cast<BasePrototype*>(s->object()));
    EXPECT_EQ(Serializable::find(&p->physics), s);
    EXPECT_EQ(p->physics.part.count(), 0u) << "constructed, not reset";
    ASSERT_NE(p->BasePrototype::view(), nullptr);
    EXPECT_EQ(Serializable::interface_count(), before + 2);
    p->~PawnPrototype();
    EXPECT_EQ(Serializable::interface_count(), before);
    EXPECT_EQ(Serializable::find(&p->physics), nullptr);
    EXPECT_EQ(Serializable::find(p), nullptr);
    MemoryManager::free(p);
}

TEST_F(DerivedPrototypeTest, TheRecordsTablesAreListedInOrderAndRegisterAfterTheEarlierLists) {
    u32 count = 0;
    const AttributeTable* const* list = game3d::prototype_record_tables(count);
    using D = game3d::DecorationPrototype;
    using A = game3d::AreaDamagePrototype;
    using M = game3d::MissilePrototype;
    // The first sixteen; the character's twelve follow (g_CharacterPrototypeTest.cpp).
    EXPECT_EQ(std::vector<const AttributeTable*>(list, list + std::min<u32>(count, 16)),
              (std::vector<const AttributeTable*>{
                  &game3d::ItemPrototype::attribute_table(), &PawnPrototype::attribute_table(),
                  &ProjectilePrototype::attribute_table(), &ProjectilePrototype::Collision::attribute_table(),
                  &D::attribute_table(), &D::Collision::attribute_table(), &D::Shape::attribute_table(),
                  &D::Offset::attribute_table(), &D::Extent::attribute_table(), &A::attribute_table(),
                  &A::Collision::attribute_table(), &A::MinExtent::attribute_table(), &A::MaxExtent::attribute_table(),
                  &M::attribute_table(), &M::LockOn::attribute_table(), &M::Contact::attribute_table()}));
    game3d::register_record_classes();
    game3d::register_prototype_record_classes();
    const std::pair<const char*, AttributeTable::Factory> classes[] = {
        {"game3d.Item.Prototype", &game3d::create_derived_prototype<game3d::ItemPrototype>},
        {"game3d.Pawn.Prototype", &game3d::create_derived_prototype<PawnPrototype>},
        {"game3d.Projectile.Prototype", &game3d::create_derived_prototype<ProjectilePrototype>},
        {"game3d.Decoration.Prototype", &game3d::create_derived_prototype<D>},
        {"game3d.AreaDamage.Prototype", &game3d::create_derived_prototype<A>},
        {"game3d.Missile.Prototype", &game3d::create_derived_prototype<M>},
        {"min_extent", &create_reflected_object<A::MinExtent>},
        {"lock_on", &create_reflected_object<M::LockOn>},
        {"contact", &create_reflected_object<M::Contact>},
        // Names the earlier lists hold keep their factories.
        {"collision", &create_reflected_object<game3d::PhysicalRepresentation::Descriptor::Collision>},
        {"shape", &create_reflected_object<game3d::PhysicalRepresentation::Descriptor::Shape>},
        {"extent", &create_reflected_object<game3d::PhysicalRepresentation::Descriptor::Extent>},
    };
    for (const auto& [name, factory] : classes)
        EXPECT_EQ(Serializable::find_class(name), factory) << name;
    const u32 classes_before = Serializable::class_count();
    game3d::register_prototype_record_classes();
    EXPECT_EQ(Serializable::class_count(), classes_before);
}

} // namespace
