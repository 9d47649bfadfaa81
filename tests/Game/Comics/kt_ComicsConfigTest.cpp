// The comics records: the twelve tables against config_ref.py, every table's defaults text and factory, the
// documented listing byte for byte with a read back, dotted paths through both arrays and the embedded records, and
// the place of the comics in the game's list of record classes.
#include "Game/Comics/kt_Comics.h"
#include "Game/Comics/kt_ComicsConfig.h"
#include "Game/Comics/kt_ComicsDialogConfig.h"
#include "Game/Config/kt_ItemPackConfig.h"
#include "Game/Config/kt_RecordClasses.h"
#include "Game/Config/kt_SaveData.h"

#include "Game/Config/GameConfigSupport.h"

#include <algorithm>
#include <memory>

namespace {

using ktw1::kt_ComicsConfig;
using ktw1::kt_ComicsDialogConfig;
using C = kt_ComicsConfig;
using D = kt_ComicsDialogConfig;

struct ComicsConfigTest : config_test::ConfigTest {
    // A reset configuration on the heap (some 46 KB).
    static std::unique_ptr<C> reset_config() {
        auto c = std::make_unique<C>();
        c->reset();
        return c;
    }
};

TEST_F(ComicsConfigTest, TheTwelveTablesAreTheDocumentedSchemas) {
    config_test::expect_schema("comics", {&C::attribute_table(), &C::TextArea::attribute_table(),
                                          &C::Frame::attribute_table(), &C::Character::attribute_table(),
                                          &C::Icon::attribute_table(), &C::Balloon::attribute_table(),
                                          &C::BalloonOrigin::attribute_table(), &C::BalloonTextArea::attribute_table(),
                                          &C::TextAreaOrigin::attribute_table(), &C::Size::attribute_table()});
    config_test::expect_schema("dialog", {&D::attribute_table(), &D::Line::attribute_table()});
}

TEST_F(ComicsConfigTest, EveryTablesFactoryRecordTakesItsDefaultsAndWritesThem) {
    D::register_position_enum();
    // The reference's name of each table's defaults text, in the family's order.
    const char* const names[] = {"comics.kt_ComicsConfig",
                                 "comics.text_area",
                                 "comics.frame",
                                 "comics.character",
                                 "comics.icon",
                                 "comics.balloon",
                                 "comics.origin-of-balloon",
                                 "comics.text_area-of-balloon",
                                 "comics.origin-of-text_area",
                                 "comics.size",
                                 "dialog.kt_ComicsDialogConfig",
                                 "dialog.line"};
    u32 count = 0;
    const AttributeTable* const* tables = ktw1::comics_record_tables(count);
    ASSERT_EQ(count, sizeof(names) / sizeof(names[0]));
    for (u32 i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(tables[i]->factory(), nullptr);
        Serializable* s = tables[i]->factory()();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->table(), tables[i]);
        s->set_defaults();
        EXPECT_EQ(written(*s), config_test::ref_text(std::string(names[i]) + "-defaults"));
        void* record = s->object();
        Serializable::release(record);
        MemoryManager::free(record);
    }

    // A factory's record holds zeros: no blend time, and lines of the engine's default enum until their defaults.
    Serializable* made = C::attribute_table().factory()();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_float("emotion_blend_duration"), 0.0f);
    EXPECT_EQ(made->get_color("text_color"), 0u);
    void* record = made->object();
    Serializable::release(record);
    MemoryManager::free(record);
    Serializable* line = D::Line::attribute_table().factory()();
    ASSERT_NE(line, nullptr);
    const D::Line& l = *static_cast<D::Line*>(line->object());
    EXPECT_STRNE(l.position.type()->name, D::PositionEnum);
    line->set_defaults();
    EXPECT_STREQ(l.position.type()->name, D::PositionEnum);
    EXPECT_EQ(l.position.value(), u32(D::positionLeft));
    EXPECT_STREQ(l.emotion.text(), "default");
    record = line->object();
    Serializable::release(record);
    MemoryManager::free(record);
}

TEST_F(ComicsConfigTest, TheDefaultsWithOneElementEachAreTheListingAndReadBackTheSame) {
    auto c = reset_config();
    c->character.set_count(1);
    c->character[0].icon.set_count(1);
    c->balloon.set_count(1);
    Serializable s(c.get(), &C::attribute_table());
    const std::string text = written(s);
    EXPECT_EQ(text, config_test::ref_text("comics-listing"));

    // Write, load (into a factory's zeros), write: the same bytes.
    Serializable* back = C::attribute_table().factory()();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->load_file(file("comics.tc", text).c_str()));
    EXPECT_EQ(written(*back), text);
    void* record = back->object();
    Serializable::release(record);
    MemoryManager::free(record);

    // A character without icons keeps the empty line before its array.
    c = reset_config();
    c->character.set_count(1);
    c->character[0].uid.assign("mute");
    Serializable m(c.get(), &C::attribute_table());
    EXPECT_EQ(written(m), config_test::ref_text("comics-no-icons"));
}

TEST_F(ComicsConfigTest, PathsReachBothArraysAndTheEmbeddedRecords) {
    auto c = reset_config();
    c->character.set_count(1);
    c->character[0].icon.set_count(3);
    c->balloon.set_count(4);
    Serializable s(c.get(), &C::attribute_table());
    EXPECT_STREQ(s.get_long_string("character[0].icon[2].sound"), "emotion--default");
    EXPECT_TRUE(s.set_long_string("character[0].icon[2].sound", "emotion--a; emotion--b"));
    EXPECT_STREQ(c->character[0].icon[2].sound.text(), "emotion--a; emotion--b");
    EXPECT_TRUE(s.set_float("balloon[3].text_area.size.x", 216.0f));
    EXPECT_EQ(c->balloon[3].text_area.size.x, 216.0f);
    EXPECT_EQ(s.get_float("balloon[3].text_area.size.x"), 216.0f);
    EXPECT_TRUE(s.set_string("text_area.frame.corner", "comics.frame-corner"));
    EXPECT_STREQ(s.get_string("text_area.frame.corner"), "comics.frame-corner");
    EXPECT_EQ(s.get_string("text_area.frame.edge"), nullptr) << "no such member of the frame";
    EXPECT_STREQ(s.get_name("text_area.frame.corner").text(), "<dummy>");
    EXPECT_EQ(s.get_color("character[0].text_color"), 0xFFFFFFFFu);

    // Indices at or past a count name nothing.
    EXPECT_FALSE(s.has_long_string("character[0].icon[3].sound"));
    EXPECT_EQ(s.get_long_string("character[1].icon[0].sound"), nullptr);
    EXPECT_FALSE(s.set_float("balloon[4].origin.x", 1.0f));
    EXPECT_EQ(s.get_color("character[1].text_color"), 0xFFFFFFFFu);

    // An icon inserted after a reset holds the defaults; the nested array is reached through an accessor.
    std::unique_ptr<AttributeAccessor> character(s.create_accessor("character", 0));
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->insert_element("icon", 3));
    ASSERT_EQ(c->character[0].icon.count(), 4u);
    EXPECT_STREQ(c->character[0].icon[3].sound.text(), "emotion--default");
    EXPECT_EQ(character->element_capacity("icon"), 16u);
    EXPECT_EQ(s.element_capacity("character"), 8u);
    EXPECT_EQ(s.element_capacity("balloon"), 4u);
    EXPECT_EQ(s.element_capacity("text_area"), 1u);
    EXPECT_TRUE(s.insert_element("character", 1));
    EXPECT_EQ(c->character[1].text_color, 0xFFFFFFFFu);
    EXPECT_EQ(c->character[1].icon.count(), 0u);
}

TEST_F(ComicsConfigTest, TheComicsRegisterAfterTheSaveDataAndTheItemPacks) {
    u32 count = 0;
    const AttributeTable* const* list = ktw1::record_class_tables(count);
    u32 comics = 0;
    const AttributeTable* const* own = ktw1::comics_record_tables(comics);
    u32 at = 0;
    while (at < count && list[at] != own[0])
        ++at;
    ASSERT_LE(at + comics, count) << "the comics are in the game's list";
    for (u32 i = 0; i < comics; ++i)
        EXPECT_EQ(list[at + i], own[i]) << i;
    // The save data and the item packs come first.
    for (const AttributeTable* before :
         {&ktw1::ktw1_SaveData::Character::attribute_table(), &ktw1::kt_ItemPackConfig::Item::attribute_table()})
        EXPECT_NE(std::find(list, list + at, before), list + at) << before->name();

    ktw1::register_record_classes();
    const std::pair<const char*, const AttributeTable*> made[] = {
        {"character", &ktw1::ktw1_SaveData::Character::attribute_table()},
        {"text_area", &C::TextArea::attribute_table()},
        {"origin", &C::BalloonOrigin::attribute_table()},
        {"size", &C::Size::attribute_table()},
        {"kt_ComicsDialogConfig", &D::attribute_table()}};
    for (const auto& [name, table] : made) {
        Serializable* s = Serializable::create_object(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->table(), table) << name;
        void* record = s->object();
        Serializable::release(record);
        MemoryManager::free(record);
    }
}

} // namespace
