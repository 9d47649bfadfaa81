// The character prototype without a world, on the character module's registrations: its twelve tables against
// derived_prototype_ref.py's schema, the reset over dirty slots and its text, the load cases of the collision parts
// and the action map, the two views and the factory, paths, bindings and array edits through the views and
// accessors of the nested records, the text of two parts and three aliases, the dump, the random descriptions from
// .tc and TCB3, and the program's own character descriptions.
#include "Core/app/ValueAnimation.h"
#include "Engine/Game3D/Actor/g_CharacterPrototype.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_RecordClasses.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "DerivedPrototypeSupport.h"

#include <filesystem>
#include <functional>

namespace character_prototype_test {

using game3d::BasePrototype;
using game3d::CharacterPrototype;
using P = CharacterPrototype;

class CharacterPrototypeTest : public prototype_test::PrototypeRecordTest {
protected:
    void SetUp() override {
        PrototypeRecordTest::SetUp();
        // The enumeration "Character.CollisionPartType" (the tags are the reference's, registered above), and the
        // visual part types and material enumerations the program's descriptions name.
        game3d::Character::initialize_module();
        game3d::VisualRepresentation::register_enums();
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        log.clear();
    }
    void TearDown() override {
        game3d::Character::uninitialize_module();
        PrototypeRecordTest::TearDown();
    }
    // A reset prototype loaded from the members of an "actor" description.
    void load(P& p, const std::string& members) {
        P::reset(p);
        load_description(*p.view(), "actor { class = \"Character\" " + members + " }");
    }
    u32 bit(const char* type, const char* tag) { return TagSet::mask_from_names(type, tag); }
};

// The description of the reference text "character-parts".
const char* const TwoPartsThreeAliases =
    "char_collision { part { name = \"hand_l\" tags = \"hand,left,attack\" bone_name = \"hand_l\" primitive { "
    "type = Box ext { x = 0.1 y = 0.2 z = 0.3 } offset { y = -0.05 } } } part { name = \"head\" bone_name = \"head\" "
    "} } action_map { entry { alias = \"idle\" name = \"hero_idle\" } entry { alias = \"walk\" name = \"hero_walk\" } "
    "entry { alias = \"run\" name = \"hero_run\" } }";

std::string repeated(const std::string& block, u32 n) {
    std::string out;
    for (u32 i = 0; i < n; ++i) {
        std::string b = block;
        for (size_t at; (at = b.find('#')) != std::string::npos;)
            b.replace(at, 1, std::to_string(i));
        out += b + " ";
    }
    return out;
}

// ---- schema and reset ----

TEST_F(CharacterPrototypeTest, TheTwelveTablesAreTheReferenceSchemaRegisteredUnderTheirNames) {
    const std::pair<const AttributeTable*, const char*> tables[] = {
        {&P::attribute_table(), "Prototype"},
        {&P::CharCollision::attribute_table(), "char_collision"},
        {&P::CollisionPart::attribute_table(), "part"},
        {&P::Primitive::attribute_table(), "primitive"},
        {&P::Ext::attribute_table(), "ext"},
        {&P::Offset::attribute_table(), "offset"},
        {&P::CharPhysics::attribute_table(), "char_physics"},
        {&P::Skidding::attribute_table(), "skidding_damping"},
        {&P::Landing::attribute_table(), "landing"},
        {&P::LandingEvent::attribute_table(), "event"},
        {&P::ActionMap::attribute_table(), "action_map"},
        {&P::ActionEntry::attribute_table(), "entry"}};
    for (const auto& [table, name] : tables) {
        expect_schema(*table, "character", name);
        EXPECT_STREQ(table->registry_name(), table == tables[0].first ? "game3d.Character.Prototype" : name);
    }
    // Appended to the derived prototypes' list in that order; "part", "offset" and "entry" keep their earlier makers.
    u32 count = 0;
    const AttributeTable* const* list = game3d::prototype_record_tables(count);
    ASSERT_GE(count, 12u);
    for (u32 i = 0; i < 12; ++i)
        EXPECT_EQ(list[count - 12 + i], tables[i].first) << tables[i].second;
    game3d::register_record_classes();
    game3d::register_prototype_record_classes();
    EXPECT_EQ(Serializable::find_class("game3d.Character.Prototype"), &game3d::create_derived_prototype<P>);
    EXPECT_EQ(Serializable::find_class("char_collision"), &create_reflected_object<P::CharCollision>);
    EXPECT_EQ(Serializable::find_class("landing"), &create_reflected_object<P::Landing>);
    EXPECT_EQ(Serializable::find_class("part"),
              &create_reflected_object<game3d::PhysicalRepresentation::Descriptor::Part>);
    EXPECT_EQ(Serializable::find_class("entry"), &create_reflected_object<BasePrototype::AliasEntry>);
}

TEST_F(CharacterPrototypeTest, TheResetWritesTheReferenceTextAndPreparesEverySlotBeforeTheCountsReturnToZero) {
    P p;
    P::reset(p);
    // Dirty slots behind the counts.
    P::CollisionPart& slot = p.char_collision.part.data()[15];
    slot.name.assign("old");
    slot.bone_name.assign("bone");
    slot.primitive.type.assign("Box");
    slot.primitive.ext.y = 7.0f;
    slot.primitive.offset.z = 3.0f;
    p.action_map.entry.data()[63].alias.assign("a");
    p.char_physics.landing.min_normal_y = 9.0f;
    p.char_collision.anti_cd_force = 1.0f;
    P::reset(p);
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(written(*s), prototype_test::ref_text("character-reset"));
    EXPECT_EQ(p.physics.part.count(), 1u) << "the descriptor's one default part";

    EXPECT_FALSE(s->insert_element("char_collision", 0)) << "no array of that name";
    p.char_collision.part.set_count(P::MaxParts);
    p.action_map.entry.set_count(P::MaxActionEntries);
    const u32 tag_type = StringUtil::hash(P::CollisionTagType);
    for (u32 i = 0; i < P::MaxParts; ++i) {
        SCOPED_TRACE(i);
        const std::string at = "char_collision.part[" + std::to_string(i) + "].";
        EXPECT_STREQ(s->get_enum((at + "primitive.type").c_str()).name(), "Sphere");
        EXPECT_EQ(s->get_enum((at + "primitive.type").c_str()).value(), 2u);
        for (const char* axis : {"x", "y", "z"}) {
            EXPECT_EQ(s->get_float((at + "primitive.ext." + axis).c_str()), 1.0f);
            EXPECT_EQ(s->get_float((at + "primitive.offset." + axis).c_str()), 0.0f);
        }
        EXPECT_EQ(s->get_tag_set((at + "tags").c_str()).type()->hash, tag_type);
        EXPECT_EQ(s->get_tag_set((at + "tags").c_str()).mask(), 0u);
        EXPECT_STREQ(s->get_string((at + "name").c_str()), "");
        EXPECT_STREQ(s->get_string((at + "bone_name").c_str()), "");
    }
    for (u32 i = 0; i < P::MaxActionEntries; ++i) {
        EXPECT_STREQ(p.action_map.entry[i].alias.text(), "") << i;
        EXPECT_EQ(p.action_map.entry[i].alias.hash(), ShortName("").hash()) << i;
        EXPECT_STREQ(p.action_map.entry[i].name.text(), "") << i;
    }
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(CharacterPrototypeTest, TheLandingMaskIsTheGroupWorldWhenThePhysicsWorldNamesItAndEmptyWithout) {
    P p;
    P::reset(p);
    EXPECT_EQ(p.char_physics.landing.event.tag_mask.mask(), 0u) << "the reference's groups have no \"world\"";
    EXPECT_EQ(p.char_physics.landing.event.tag_mask.type()->hash, StringUtil::hash("CollisionGroup"));
    TagSet::register_tag("CollisionGroup", "world");
    P::reset(p);
    EXPECT_EQ(p.char_physics.landing.event.tag_mask.mask(), bit("CollisionGroup", "world"));
    EXPECT_NE(bit("CollisionGroup", "world"), 0u);
    EXPECT_STREQ(p.view()->get_tag_set("char_physics.landing.event.tag_mask").to_text().c_str(), "world");
}

// ---- loading ----

TEST_F(CharacterPrototypeTest, DescriptionsGiveAtMostTheCapacitiesEachElementOverItsDefaultsAndLeaveWhatTheyLack) {
    struct Case {
        const char* name;
        std::string members;
        u32 parts, entries;
    };
    const Case cases[] = {
        {"none", "", 0, 0},
        {"20 parts, 70 entries",
         "char_collision { " + repeated("part { name = \"p#\" }", 20) + "} action_map { " +
             repeated("entry { alias = \"a#\" name = \"n#\" }", 70) + "}",
         16, 64},
        {"a part with only a name, an entry with only an alias",
         "char_collision { part { name = \"solo\" } } action_map { entry { alias = \"jump\" } }", 1, 1},
        {"only character keys", "char_physics { landing { min_height = 0.5 } }", 0, 0},
        {"only base keys", "subclass = \"imp\" pivot { y = -1 }", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        P p;
        P::reset(p);
        // Old values in the slots a load fills.
        for (u32 i = 0; i < 2; ++i) {
            P::CollisionPart& e = p.char_collision.part.data()[i];
            e.bone_name.assign("old");
            e.tags.assign("hand");
            e.primitive.type.assign("Box");
            e.primitive.ext.x = 5.0f;
            e.primitive.offset.y = 5.0f;
            p.action_map.entry.data()[i].name.assign("old");
        }
        load(p, c.members);
        EXPECT_EQ(p.char_collision.part.count(), c.parts);
        EXPECT_EQ(p.action_map.entry.count(), c.entries);
        EXPECT_EQ(p.physics.part.count(), 1u) << "no physics block keeps the reset's part";
        if (c.parts > 0) {
            const P::CollisionPart& first = p.char_collision.part[0];
            EXPECT_STREQ(first.bone_name.text(), "");
            EXPECT_EQ(first.tags.mask(), 0u);
            EXPECT_STREQ(first.primitive.type.name(), "Sphere");
            EXPECT_EQ(first.primitive.ext.x, 1.0f);
            EXPECT_EQ(first.primitive.offset.y, 0.0f);
            EXPECT_STREQ(p.char_collision.part[c.parts - 1].name.text(), c.parts == 16 ? "p15" : "solo");
        }
        if (c.entries == 1) {
            EXPECT_STREQ(p.action_map.entry[0].alias.text(), "jump");
            EXPECT_STREQ(p.action_map.entry[0].name.text(), "") << "read over the entry defaults";
            EXPECT_EQ(p.action_map.entry[0].name.hash(), ShortName("").hash());
        }
        if (c.entries == 64) {
            EXPECT_STREQ(p.action_map.entry[63].alias.text(), "a63");
        }
        const bool character_only = std::string(c.name) == "only character keys";
        const bool base_only = std::string(c.name) == "only base keys";
        EXPECT_STREQ(p.subclass.text(), base_only ? "imp" : "");
        EXPECT_EQ(p.pivot.y, base_only ? -1.0f : 0.0f);
        EXPECT_EQ(p.char_physics.landing.min_height, character_only ? 0.5f : 0.2f);
        EXPECT_EQ(p.char_physics.landing.airborn_gravity, -1.0f);
        EXPECT_EQ(p.char_collision.anti_cd_force, 5000.0f);
        EXPECT_STREQ(p.char_collision.anti_cd_action.text(), "walk");
    }
    // Blocks without elements empty their arrays; a description without "char_physics" keeps what it holds.
    P p;
    load(p, TwoPartsThreeAliases);
    p.char_physics.landing.min_height = 0.9f;
    load_description(*p.view(), "actor { char_collision { } action_map { } }");
    EXPECT_EQ(p.char_collision.part.count(), 0u);
    EXPECT_EQ(p.action_map.entry.count(), 0u);
    EXPECT_EQ(p.char_physics.landing.min_height, 0.9f);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

// ---- the views ----

TEST_F(CharacterPrototypeTest, TheBaseViewIsFiledUnderTheObjectAndTheCharacterViewUnderPhysics) {
    P p;
    P::reset(p);
    Serializable* s = p.view();
    Serializable* base = p.BasePrototype::view();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(base, nullptr);
    EXPECT_NE(s, base);
    EXPECT_EQ(Serializable::find(&p), base);
    EXPECT_EQ(Serializable::find(&p.physics), s);
    EXPECT_EQ(s->object(), static_cast<void*>(&p));

    Array<AttributeInfo> own, all;
    const u32 base_count = base->list_attributes(own);
    EXPECT_EQ(s->list_attributes(all), base_count + 4);
    ASSERT_EQ(all.count(), base_count + 4);
    const char* const names[] = {"physics", "char_collision", "char_physics", "action_map"};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_STREQ(all[base_count + i].name, names[i]);

    p.pivot.x = 1.25f;
    EXPECT_EQ(s->get_float("char_physics.landing.min_height"), 0.2f);
    EXPECT_EQ(s->get_float("pivot.x"), 1.25f);
    EXPECT_TRUE(s->set_float("char_physics.landing.min_height", 0.75f));
    EXPECT_EQ(p.char_physics.landing.min_height, 0.75f);
    EXPECT_FALSE(base->has_float("char_physics.landing.min_height")) << "the base view knows the base part only";

    // A file without a "Prototype" block: false and no word from the character view, the warning from the base view.
    const std::string path = file("base.tc", "BasePrototype { subclass = \"x\" }\nchar_physics { }\n");
    log.clear();
    EXPECT_FALSE(s->load_file(path.c_str()));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    const std::string other = file("other.tc", "Prototype { subclass = \"y\" }\n");
    EXPECT_FALSE(base->load_file(other.c_str()));
    EXPECT_EQ(complaints(), std::vector<std::string>{"warning|BasePrototype|there's no root-node named "
                                                     "\"BasePrototype\" in \"" +
                                                     other + "\"\n"});
    EXPECT_TRUE(s->load_file(other.c_str()));
    EXPECT_STREQ(p.subclass.text(), "y");
}

TEST_F(CharacterPrototypeTest, TheFactoryMakesAConstructedPrototypeAndReturnsItsCharacterView) {
    game3d::register_record_classes();
    game3d::register_prototype_record_classes();
    const u32 before = Serializable::interface_count();
    Serializable* s = Serializable::create_object("game3d.Character.Prototype");
    ASSERT_NE(s, nullptr);
    auto* p = static_cast<P*>(static_cast<BasePrototype*>(s->object()));
    EXPECT_EQ(Serializable::find(&p->physics), s);
    EXPECT_EQ(Serializable::find(p), nullptr) << "not filed under the object";
    EXPECT_EQ(s->table(), &P::attribute_table());
    EXPECT_EQ(Serializable::interface_count(), before + 1);
    EXPECT_EQ(p->char_collision.part.count(), 0u);
    EXPECT_EQ(p->action_map.entry.count(), 0u);
    EXPECT_EQ(p->physics.part.count(), 0u);
    EXPECT_EQ(p->char_collision.anti_cd_force, 0.0f) << "no default applied";
    EXPECT_EQ(p->char_collision.part.data()[4].tags.type()->hash, StringUtil::hash("Default"));
    EXPECT_STREQ(p->char_collision.anti_cd_action.text(), "");

    // A nested record alone, with its own view and its table's block.
    Serializable* landing = Serializable::create_object("landing");
    ASSERT_NE(landing, nullptr);
    EXPECT_EQ(landing->table(), &P::Landing::attribute_table());
    landing->set_defaults();
    EXPECT_EQ(landing->get_float("min_normal_y"), 0.3f);
    EXPECT_EQ(landing->get_float("airborn_gravity"), -1.0f);
    void* record = landing->object();
    Serializable::release(record);
    MemoryManager::free(record);

    p->~CharacterPrototype();
    EXPECT_EQ(Serializable::interface_count(), before);
    MemoryManager::free(p);
}

// ---- paths, bindings, arrays and accessors ----

TEST_F(CharacterPrototypeTest, PathsBindingsArraysAndAccessorsOfTheNestedRecords) {
    P p;
    load(p, TwoPartsThreeAliases);
    Serializable* s = p.view();
    ASSERT_EQ(p.char_collision.part.count(), 2u);

    // Path forms.
    EXPECT_STREQ(s->get_string("char_collision.part.name"), "hand_l");
    EXPECT_EQ(s->get_string("char_collision.part.name"), s->get_string("char_collision.part[0].name"));
    EXPECT_EQ(s->get_float("char_collision.part[0].primitive.ext.z"), 0.3f);
    EXPECT_EQ(&s->get_name("char_collision.anti_cd_action"), &p.char_collision.anti_cd_action);
    EXPECT_STREQ(s->get_name("char_collision.part[1].bone_name").text(), "<dummy>") << "bone_name is a string";
    EXPECT_FALSE(s->has_name("char_collision.part[1].bone_name"));
    EXPECT_TRUE(s->has_string("char_collision.part[1].bone_name"));
    EXPECT_FALSE(s->has_string("char_collision.part[2].name")) << "past the count";
    EXPECT_FALSE(s->has_string("char_collision.part[16].name")) << "past the capacity";
    EXPECT_FALSE(s->set_string("char_collision.part[99].name", "x"));
    EXPECT_EQ(s->get_tag_set("char_collision.part[0].tags").mask(),
              bit(P::CollisionTagType, "hand") | bit(P::CollisionTagType, "left") | bit(P::CollisionTagType, "attack"));
    EXPECT_STREQ(s->get_name("action_map.entry[2].name").text(), "hero_run");
    EXPECT_TRUE(s->set_name("action_map.entry[1].alias", "stroll"));
    EXPECT_EQ(p.action_map.entry[1].alias.hash(), StringUtil::hash("stroll"));
    EXPECT_EQ(s->element_count("char_collision"), 1u);
    EXPECT_EQ(count_at(*s, "char_collision.part"), 2u);
    EXPECT_EQ(count_at(*s, "action_map.entry"), 3u);
    log.clear();

    // The accessor walk to char_collision.part[0].primitive.ext.y and the descriptor's accessor.
    {
        std::unique_ptr<AttributeAccessor> collision(s->create_accessor("char_collision", 0));
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(collision->element_capacity("part"), 16u);
        EXPECT_EQ(collision->element_count("part"), 2u);
        EXPECT_EQ(collision->get_float("anti_cd_force"), 5000.0f);
        std::unique_ptr<AttributeAccessor> part(collision->create_accessor("part", 0));
        ASSERT_NE(part, nullptr);
        EXPECT_STREQ(part->get_string("bone_name"), "hand_l");
        EXPECT_EQ(part->element_count("primitive"), 1u);
        std::unique_ptr<AttributeAccessor> primitive(part->create_accessor("primitive", 0));
        ASSERT_NE(primitive, nullptr);
        EXPECT_STREQ(primitive->get_enum("type").name(), "Box");
        std::unique_ptr<AttributeAccessor> ext(primitive->create_accessor("ext", 0));
        ASSERT_NE(ext, nullptr);
        EXPECT_TRUE(ext->set_float("y", 0.4f));
        EXPECT_EQ(s->get_float("char_collision.part[0].primitive.ext.y"), 0.4f);
        EXPECT_EQ(ext->element_count("y"), 0u);
        EXPECT_EQ(ext->create_accessor("y", 0), nullptr);

        std::unique_ptr<AttributeAccessor> physics(s->create_accessor("physics", 0));
        ASSERT_NE(physics, nullptr);
        EXPECT_EQ(physics->element_capacity("part"), 4u);
        for (const char* key : {"part", "uid", "mass", "physics"})
            EXPECT_FALSE(physics->has_float(key)) << key;
    }

    // The array edits of the table of cases in order, on char_collision's part array through its accessor.
    std::unique_ptr<AttributeAccessor> collision(s->create_accessor("char_collision", 0));
    ASSERT_NE(collision, nullptr);
    P::CharCollision& c = p.char_collision;
    std::unique_ptr<AttributeAccessor> fourth(collision->create_accessor("part", 3));
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(fourth->get_string("name"), nullptr) << "past the count";
    EXPECT_TRUE(collision->insert_element("part", 2)) << "at the count: appends";
    c.part[2].name.assign("chest");
    EXPECT_TRUE(collision->insert_element("part", 3));
    c.part[3].name.assign("three");
    EXPECT_TRUE(collision->insert_element("part", 4));
    c.part[4].name.assign("four");
    EXPECT_FALSE(collision->insert_element("part", 6)) << "beyond the count";
    EXPECT_STREQ(fourth->get_string("name"), "three");
    EXPECT_TRUE(collision->remove_element("part", 1));
    EXPECT_STREQ(fourth->get_string("name"), "four") << "the accessor follows its index";
    EXPECT_EQ(c.part.count(), 4u);
    EXPECT_STREQ(c.part[1].name.text(), "chest");
    EXPECT_FALSE(collision->remove_element("part", 4)) << "at the count";
    EXPECT_TRUE(collision->remove_element("part", 3));
    EXPECT_EQ(c.part.count(), 3u);
    for (u32 i = 3; i < 16; ++i)
        ASSERT_TRUE(collision->insert_element("part", i)) << i;
    EXPECT_FALSE(collision->insert_element("part", 16)) << "full";
    EXPECT_FALSE(collision->insert_element("part", 0)) << "full";
    EXPECT_EQ(c.part.count(), 16u);
    c.part.set_count(1);
    EXPECT_TRUE(collision->insert_element("part", 0));
    EXPECT_STREQ(c.part[0].name.text(), "hand_l");
    EXPECT_STREQ(c.part[1].name.text(), "hand_l") << "both copies of the old element";

    // The entry array: cleared, then an insert at 0 shows the former first element.
    std::unique_ptr<AttributeAccessor> map(s->create_accessor("action_map", 0));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->element_capacity("entry"), 64u);
    EXPECT_TRUE(map->clear_array("entry"));
    EXPECT_EQ(p.action_map.entry.count(), 0u);
    EXPECT_TRUE(map->insert_element("entry", 0));
    EXPECT_STREQ(p.action_map.entry[0].alias.text(), "idle");
    EXPECT_STREQ(p.action_map.entry[0].name.text(), "hero_idle");
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(CharacterPrototypeTest, StandaloneRecordsBindTheirMembersAndWarnAboutAMissingBlock) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    P::CharCollision collision{};
    Serializable cs(&collision, &P::CharCollision::attribute_table());
    cs.set_defaults();
    P::Landing landing{};
    Serializable ls(&landing, &P::Landing::attribute_table());
    ls.set_defaults();
    P::ActionMap map{};
    Serializable ms(&map, &P::ActionMap::attribute_table());
    P::CollisionPart part{};
    Serializable ps(&part, &P::CollisionPart::attribute_table());
    ps.set_defaults();
    P::LandingEvent event{};
    Serializable es(&event, &P::LandingEvent::attribute_table());
    P::Primitive primitive{};
    Serializable pr(&primitive, &P::Primitive::attribute_table());

    const Case cases[] = {
        {"a bound anti_cd_force refuses set_float until unbound",
         [&] {
             EXPECT_TRUE(cs.bind("anti_cd_force", "$(eval 2*100)"));
             EXPECT_EQ(collision.anti_cd_force, 200.0f);
             EXPECT_TRUE(cs.is_bound("anti_cd_force"));
             EXPECT_FALSE(cs.set_float("anti_cd_force", 1.0f));
             EXPECT_EQ(collision.anti_cd_force, 200.0f);
             EXPECT_TRUE(cs.unbind("anti_cd_force"));
             EXPECT_TRUE(cs.set_float("anti_cd_force", 1.0f));
             EXPECT_EQ(collision.anti_cd_force, 1.0f);
         }},
        {"min_height bound to a macro of 0.25 reads 0.25",
         [&] {
             EXPECT_TRUE(ls.add_macro("h", "0.25"));
             EXPECT_TRUE(ls.bind("min_height", "$(h)"));
             EXPECT_EQ(ls.get_float("min_height"), 0.25f);
             EXPECT_EQ(landing.min_height, 0.25f);
         }},
        {"a bound alias of the action map is recorded and leaves the alias",
         [&] {
             map.entry.set_count(1);
             map.entry[0].alias.assign("idle");
             EXPECT_TRUE(ms.bind("entry[0].alias", "walk"));
             EXPECT_TRUE(ms.is_bound("entry[0].alias"));
             EXPECT_STREQ(map.entry[0].alias.text(), "idle");
         }},
        {"counts and capacities of the standalone records",
         [&] {
             EXPECT_EQ(cs.element_count("part"), 0u);
             EXPECT_EQ(cs.element_capacity("part"), 16u);
             collision.part.set_count(2);
             EXPECT_EQ(cs.element_count("part"), 2u);
             EXPECT_EQ(ps.element_count("primitive"), 1u);
             EXPECT_EQ(ps.element_capacity("primitive"), 1u);
             EXPECT_EQ(ls.element_count("event"), 1u);
             EXPECT_EQ(ls.element_count("min_height"), 0u);
             EXPECT_FALSE(ls.remove_element("event", 0));
             EXPECT_FALSE(ls.clear_array("event"));
             EXPECT_EQ(ms.element_capacity("entry"), 64u);
         }},
        {"an empty action map saves no entry node and writes its block alone",
         [&] {
             map.entry.set_count(0);
             EXPECT_EQ(written(ms), "action_map\n{\n\n}\n");
         }},
        {"a part alone writes its top-level block",
         [&] {
             part.name.assign("head");
             const std::string text = written(ps);
             EXPECT_EQ(text.substr(0, 35), "part\n{\n    name:s = \"head\"\n    tags");
             P::CollisionPart again{};
             Serializable as(&again, &P::CollisionPart::attribute_table());
             as.set_defaults();
             again.primitive.type.assign("Box");
             ASSERT_TRUE(as.load_file(file("part.tc", text).c_str()));
             EXPECT_STREQ(again.name.text(), "head");
             EXPECT_STREQ(again.primitive.type.name(), "Sphere");
         }},
        {"a file without the record's block warns on the record's channel",
         [&] {
             const std::string path = file("wrong.tc", "landing { min_height = 1 }\n");
             for (Serializable* view : {&es, &pr}) {
                 log.clear();
                 EXPECT_FALSE(view->load_file(path.c_str()));
                 const char* name = view->table()->name();
                 EXPECT_EQ(complaints(),
                           std::vector<std::string>{std::string("warning|") + name + "|there's no root-node named \"" +
                                                    name + "\" in \"" + path + "\"\n"});
             }
             EXPECT_TRUE(ls.load_file(path.c_str()));
             EXPECT_EQ(landing.min_height, 1.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

// ---- texts and dumps ----

TEST_F(CharacterPrototypeTest, TwoPartsAndThreeAliasesWriteTheReferenceTextAndDumpTheirCounts) {
    P p;
    load(p, TwoPartsThreeAliases);
    Serializable* s = p.view();
    EXPECT_EQ(written(*s), prototype_test::ref_text("character-parts"));

    // The data-tree save: a "char_collision" node with two "part" children, each with its primitive's records.
    DataTree tree;
    tree.create_root();
    const i32 id = tree.add_node(u32(tree.root()), "Prototype");
    ASSERT_TRUE(s->save(tree.node(u32(id)), &tree));
    const DataTree::Node* collision = tree.get_node("/Prototype/char_collision");
    ASSERT_NE(collision, nullptr);
    EXPECT_NE(collision->find_attribute("anti_cd_force"), nullptr);
    Array<DataTree::Node*> parts(MemoryManager::tmp_allocator());
    EXPECT_EQ(collision->find_children("part", parts), 2u);
    for (const DataTree::Node* part : parts) {
        const DataTree::Node* primitive = part->find_child("primitive");
        ASSERT_NE(primitive, nullptr);
        EXPECT_NE(primitive->find_child("ext"), nullptr);
        EXPECT_NE(primitive->find_child("offset"), nullptr);
    }
    Array<DataTree::Node*> entries(MemoryManager::tmp_allocator());
    EXPECT_EQ(tree.get_node("/Prototype/action_map")->find_children("entry", entries), 3u);

    log.clear();
    s->print();
    const std::string dump = log.raw_text();
    for (const char* line : {"\nchar_collision :\n", "\n  anti_cd_force = 5000.000000\n", "\n  part (2) :\n",
                             "\n    part[0] :\n", "\n      name = \"hand_l\"\n", "\n      primitive :\n",
                             "\n        ext :\n", "\n          z = 0.300000\n", "\n    part[1] :\n", "\naction_map :\n",
                             "\n  entry (3) :\n", "\n    entry[2] :\n", "\n      alias = \"run\" ["})
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    EXPECT_EQ(dump.rfind("subclass = ", 0), 0u) << "the base members first";
}

TEST_F(CharacterPrototypeTest, RandomDescriptionsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<P>("character");
}

// ---- the program's characters ----

// Every attribute and block of the description names a member: each stands at the same place in the record's own
// save, which holds every member.
void expect_known_keys(const DataTree::Node* given, const DataTree::Node* saved, const std::string& where) {
    for (const DataTree::Attribute* a : given->attributes()) {
        if (!(where.empty() && std::string(a->name()) == "class")) {
            EXPECT_NE(saved->find_attribute(a->name()), nullptr) << "unknown key " << where << a->name();
        }
    }
    std::map<std::string, u32> seen;
    for (const DataTree::Node* child : given->children()) {
        const std::string name = child->name();
        const u32 index = seen[name]++;
        Array<DataTree::Node*> same(MemoryManager::tmp_allocator());
        saved->find_children(name.c_str(), same);
        if (index >= same.count()) {
            ADD_FAILURE() << "unknown block " << where << name << "[" << index << "]";
            continue;
        }
        expect_known_keys(child, same[index], where + name + "[" + std::to_string(index) + "].");
    }
}

TEST_F(CharacterPrototypeTest, TheProgramsHeroAndDummyLoadWithKnownKeysAndRoundTrip) {
    TagSet::register_tag("CollisionGroup", "world");
    const u32 tag_type = StringUtil::hash(P::CollisionTagType);
    for (const char* name : {"hero", "dummy"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/actor/" + name + ".tc";
        ASSERT_TRUE(std::filesystem::exists(path));
        const std::unique_ptr<DataTree> source = test::parse(read(path));
        const DataTree::Node* node = source->get_node("/actor");
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->find_attribute("class"), nullptr);
        EXPECT_STREQ(node->find_attribute("class")->get_string(), "Character");
        P p;
        P::reset(p);
        log.clear();
        ASSERT_TRUE(p.view()->load(node));
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        EXPECT_STREQ(p.subclass.text(), name);

        DataTree saved;
        saved.create_root();
        const i32 id = saved.add_node(u32(saved.root()), "actor");
        ASSERT_TRUE(p.view()->save(saved.node(u32(id)), &saved));
        expect_known_keys(node, saved.node(u32(id)), "");

        // Parts on the hands, the feet, the head and the chest, each on a bone of its name.
        u32 covered = 0;
        for (const P::CollisionPart& part : p.char_collision.part) {
            EXPECT_EQ(part.tags.type()->hash, tag_type);
            EXPECT_STRNE(part.bone_name.text(), "");
            covered |= part.tags.mask();
        }
        for (const char* tag : {"hand", "foot", "head", "chest", "left", "right"})
            EXPECT_TRUE(covered & bit(P::CollisionTagType, tag)) << tag;
        EXPECT_GT(p.char_collision.body_max_y, p.char_collision.body_min_y) << "the extents";
        EXPECT_TRUE(p.char_physics.landing.event.enabled);
        EXPECT_EQ(p.char_physics.landing.event.tag_mask.mask(), bit("CollisionGroup", "world"));
        // The controller's action aliases.
        std::vector<std::string> aliases;
        for (const P::ActionEntry& e : p.action_map.entry)
            aliases.push_back(e.alias.text());
        for (const char* alias : {"idle", "walk", "run", "melee"})
            EXPECT_NE(std::find(aliases.begin(), aliases.end(), alias), aliases.end()) << alias;

        // Through its text and its TCB3 form into another reset prototype, which writes the same text.
        const std::string text = written(*p.view());
        for (const bool binary : {false, true}) {
            P q;
            P::reset(q);
            const std::string again = binary ? tcb_file("again.tcb", *test::parse(text)) : file("again.tc", text);
            ASSERT_TRUE(q.view()->load_file(again.c_str())) << binary;
            EXPECT_EQ(written(*q.view()), text) << binary;
        }
    }
}

} // namespace character_prototype_test
