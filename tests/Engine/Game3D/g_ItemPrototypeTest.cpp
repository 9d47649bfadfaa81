// The item prototype without a world: an empty own table, BasePrototype's defaults but the sub-class from a
// description of class and sub-class only, the factory's constructed record, the anchor that keeps its interface
// inside the object, and the random descriptions of derived_prototype_ref.py.
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"
#include "Engine/Game3D/Actor/g_ItemPrototype.h"

#include "DerivedPrototypeSupport.h"

namespace {

using game3d::BasePrototype;
using game3d::ItemPrototype;
using ItemPrototypeTest = prototype_test::PrototypeRecordTest;

TEST_F(ItemPrototypeTest, TheOwnTableIsEmptyAndADescriptionOfClassAndSubclassGivesTheBaseDefaultsButSubclass) {
    expect_schema(ItemPrototype::attribute_table(), "item", "Prototype");
    EXPECT_STREQ(ItemPrototype::attribute_table().registry_name(), "game3d.Item.Prototype");
    ItemPrototype p;
    ItemPrototype::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(written(*s), prototype_test::ref_text("item-reset"));
    load_description(*s, "actor { class = \"Item\" subclass = \"coin\" }");
    EXPECT_EQ(written(*s), prototype_test::ref_text("item-subclass"));
    EXPECT_EQ(p.subclass.hash(), StringUtil::hash("coin"));

    // Every path is the base part's.
    EXPECT_TRUE(s->set_string("default_behaviour", "spin"));
    EXPECT_STREQ(p.default_behaviour.text(), "spin");
    EXPECT_TRUE(s->set_float("visual.dynamic_shadow.opacity", 0.25f));
    EXPECT_EQ(p.visual.dynamic_shadow.opacity, 0.25f);
    EXPECT_EQ(s->get_float("visual.dynamic_shadow.thickness"), 10.0f);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(ItemPrototypeTest, TheFactorysRecordIsConstructedNotResetAndItsKeyLiesInsideIt) {
    Serializable* s = ItemPrototype::attribute_table().factory()();
    ASSERT_NE(s, nullptr);
    auto* p = static_cast<ItemPrototype*>(static_cast<BasePrototype*>(s->object()));
    EXPECT_EQ(Serializable::find(&p->anchor), s);
    EXPECT_EQ(Serializable::find(p), nullptr) << "the object's start is left to its BasePrototype interface";
    const u8* start = reinterpret_cast<const u8*>(p);
    EXPECT_LT(&p->anchor, start + sizeof(ItemPrototype));
    EXPECT_EQ(p->tags.type()->hash, StringUtil::hash("Default"));
    EXPECT_EQ(p->visual.dynamic_shadow.opacity, 0.0f);
    EXPECT_EQ(p->visual.dynamic_shadow.decal_texture_size, 0);
    EXPECT_EQ(p->representation_animation.track.data()[0].auto_start, 0);
    p->~ItemPrototype();
    EXPECT_EQ(Serializable::find(&p->anchor), nullptr);
    MemoryManager::free(p);
}

TEST_F(ItemPrototypeTest, ItemsSideBySideKeepTheirInterfacesApart) {
    // Two items in one block: the first one's interface is not filed at the second one's start.
    void* memory = MemoryManager::alloc(u32(2 * sizeof(ItemPrototype)));
    ASSERT_NE(memory, nullptr);
    auto* first = new (memory) ItemPrototype();
    auto* second = new (static_cast<u8*>(memory) + sizeof(ItemPrototype)) ItemPrototype();
    ItemPrototype::reset(*first);
    ItemPrototype::reset(*second);
    Serializable* first_view = first->view();
    Serializable* second_base = second->BasePrototype::view();
    ASSERT_TRUE(first_view && second_base);
    EXPECT_NE(first_view, second_base);
    EXPECT_EQ(second_base->object(), static_cast<void*>(second));
    EXPECT_EQ(second_base->table(), &BasePrototype::attribute_table());
    EXPECT_EQ(first->view(), first_view);
    EXPECT_TRUE(first_view->set_string("default_behaviour", "a"));
    EXPECT_TRUE(second_base->set_string("default_behaviour", "b"));
    EXPECT_STREQ(first->default_behaviour.text(), "a");
    EXPECT_STREQ(second->default_behaviour.text(), "b");
    second->~ItemPrototype();
    first->~ItemPrototype();
    MemoryManager::free(memory);
}

TEST_F(ItemPrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<ItemPrototype>("item");
}

} // namespace
