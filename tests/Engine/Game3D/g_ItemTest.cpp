// The item kind and the kinds' prototype table on the world harness: the table's order against kind_ref.py, a
// subclass described twice, a reload that drops members and one of an unknown subclass; items of unknown subclasses,
// without parts, and on the demo hero's body and a mesh of two skins that differ in case; the kinds' places in the
// world's start-up and shutdown; and the program's own actor descriptors of data/config/actor/, as the demo loads
// them.
#include "Core/io/io_FileSystemArchive.h"
#include "Engine/Game3D/Actor/g_ActorList.h"

#include "KindTestSupport.h"

#include <algorithm>
#include <random>

namespace item_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::Item;
using game3d::ItemPrototype;
using game3d::Pawn;
using Lines = std::vector<std::string>;

class ItemTest : public kind_test::KindHarness {};

// ---- the prototype table ----

TEST_F(ItemTest, ASubclassDescribedTwiceKeepsOneRecordWithTheSecondValuesAndItsShorterArray) {
    auto& table = Item::actor_class().prototypes();
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "twice" default_behaviour = "first"
        animation_alias { entry { alias = "a" name = "b" } entry { alias = "c" name = "d" } } })"));
    const ItemPrototype* first = table.find("twice");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "twice" default_behaviour = "second"
        animation_alias { entry { alias = "e" name = "f" } } })"));
    ASSERT_EQ(table.count(), 1u);
    const ItemPrototype* second = table.find("twice");
    EXPECT_EQ(second, first) << "the record stays where it is";
    EXPECT_STREQ(second->default_behaviour.text(), "second");
    ASSERT_EQ(second->animation_alias.entry.count(), 1u);
    EXPECT_STREQ(second->animation_alias.entry[0].alias.text(), "e");
    EXPECT_STREQ(second->animation_alias.entry[0].name.text(), "f");
    EXPECT_EQ(lines("note", "game3d::Actor"),
              (Lines{"added \"Item.twice\" prototype\n", "added \"Item.twice\" prototype\n"}));
}

TEST_F(ItemTest, ATableFilledInRandomOrderIsSortedByTheUnsignedHashAndFindsEverySubclass) {
    const auto order = kind_test::reference_order();
    ASSERT_EQ(order.size(), 40u);
    const auto top = [](const std::pair<std::string, u32>& e) { return (e.second & 0x80000000u) != 0; };
    ASSERT_TRUE(std::any_of(order.begin(), order.end(), top));
    ASSERT_FALSE(std::all_of(order.begin(), order.end(), top));
    std::vector<std::string> shuffled;
    for (const auto& [name, hash] : order)
        shuffled.push_back(name);
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(135));
    auto& table = Item::actor_class().prototypes();
    for (size_t i = 0; i < shuffled.size(); ++i) {
        ASSERT_TRUE(describe("actor { class = \"Item\" subclass = \"" + shuffled[i] + "\" }"));
        // The storage grows by 8 entries at a time.
        EXPECT_EQ(table.capacity(), u32((i + 8) / 8 * 8)) << i;
    }
    ASSERT_EQ(table.count(), 40u);
    for (u32 i = 0; i < 40; ++i) {
        EXPECT_EQ(table.key(i), order[i].second) << i;
        const ItemPrototype* p = table.find(order[i].first.c_str());
        ASSERT_NE(p, nullptr) << order[i].first;
        EXPECT_STREQ(p->subclass.text(), order[i].first.c_str());
    }
    EXPECT_EQ(table.find("k40"), nullptr);
}

TEST_F(ItemTest, AReloadResetsTheRecordSoADroppedMemberTakesItsDefaultAgain) {
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "gem" tags = "loot" default_visual_skin = "red"
        pivot { x = 1 y = 2 z = 3 } visual { part { type = Billboard } } })"));
    const ItemPrototype* p = Item::actor_class().prototypes().find("gem");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->visual.part.count(), 1u);
    ASSERT_TRUE(redescribe(R"(actor { class = "Item" subclass = "gem" default_behaviour = "shine" })"));
    EXPECT_EQ(Item::actor_class().prototypes().find("gem"), p);
    EXPECT_EQ(p->tags.mask(), 0u);
    EXPECT_STREQ(p->default_visual_skin.text(), "");
    EXPECT_EQ(p->pivot.y, 0.0f);
    EXPECT_EQ(p->visual.part.count(), 0u);
    EXPECT_STREQ(p->default_behaviour.text(), "shine");
    EXPECT_EQ(lines("note", "game3d::Actor").back(), "reloaded \"Item.gem\" prototype\n");
}

TEST_F(ItemTest, ReloadingAnUnknownSubclassAssertsProtoAndChangesNothing) {
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "known" default_behaviour = "kept" })"));
    log.clear();
    const std::unique_ptr<DataTree> tree = test::parse(R"(actor { class = "Item" subclass = "ghost" })");
    for (game3d::ActorClass* actor_class : {static_cast<game3d::ActorClass*>(&Item::actor_class()),
                                            static_cast<game3d::ActorClass*>(&Pawn::actor_class())}) {
        asserts.clear();
        EXPECT_FALSE(actor_class->reload_prototype("ghost", tree->get_node("/actor")));
        EXPECT_TRUE(asserts.fired("proto"));
    }
    asserts.clear();
    EXPECT_FALSE(Actor::reload_prototype(tree->get_node("/actor")));
    EXPECT_TRUE(asserts.fired("proto"));
    EXPECT_EQ(Item::actor_class().prototypes().count(), 1u);
    EXPECT_STREQ(Item::actor_class().prototypes().find("known")->default_behaviour.text(), "kept");
    EXPECT_EQ(Item::actor_class().prototypes().find("ghost"), nullptr);
    EXPECT_EQ(lines("note", "game3d::Actor"), Lines{});
}

// ---- creation and skins ----

TEST_F(ItemTest, AnUnknownSubclassLogsOnItemAndListsNothing) {
    EXPECT_EQ(Actor::spawn_at("Item", "nope", 0, 0, 0, nullptr), nullptr);
    EXPECT_EQ(lines("error", "Item"), Lines{"can't create Item of unknown sub-class \"nope\"\n"});
    EXPECT_EQ(ActorList::live().count(), 0u);
    EXPECT_EQ(Item::actor_class().create("nope", nullptr), nullptr);
}

TEST_F(ItemTest, AnItemWithoutPartsHasTheBaseSkinAndTheClassAnswersNoTagsAndNoAliases) {
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "bare" tags = "loot" default_behaviour = "patrol"
        animation_alias { entry { alias = "walk" name = "stroll" } } })"));
    ASSERT_EQ(lua("calls = {} ScriptedBehaviour = { CreateByDesc = function(uid, name) calls[#calls + 1] = name "
                  "end, Delete = function(uid) end } return 0"),
              "0");
    Matrix4 at;
    at.set_column(3, Vector3(1, 2, 3));
    Actor* item = spawn("Item", "bare", at, "guard");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->class_id(), Item::ClassName.hash());
    EXPECT_STREQ(item->subclass_name().text(), "bare");
    EXPECT_TRUE(item->has_tag(Actor::tag_mask("loot")));
    EXPECT_EQ(item->world_position(), Vector3(1, 2, 3));
    ASSERT_NE(item->visual_representation(), nullptr);
    EXPECT_EQ(item->visual_representation()->part_count(), 0u);
    EXPECT_EQ(item->skin_count(), 1u);
    EXPECT_STREQ(item->skin_name(0), "base");
    EXPECT_EQ(item->current_skin(), 0u);
    EXPECT_FALSE(item->select_skin_by_name("red"));
    EXPECT_FALSE(item->select_skin(0));
    EXPECT_EQ(lines("warning", "Item"), Lines{});
    // An item starts no behaviour and takes no default behaviour, pivot or alias from its prototype.
    EXPECT_EQ(lua("return #calls"), "0");
    EXPECT_STREQ(item->default_behaviour(), "");
    EXPECT_EQ(Actor::prototype_tags("Item", "bare"), 0u);
    const char* walk = "walk";
    EXPECT_EQ(Item::actor_class().resolve_alias(StringUtil::hash("bare"), walk), walk);
}

TEST_F(ItemTest, TheHeroBodySelectsSkinsIgnoringCaseAndKeepsItsSkinOnAnUnknownName) {
    load_program_package("hero.tp25");
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "body" default_visual_skin = "red"
        visual { part { type = Billboard } part { type = MultiMesh rc_name = "hero/body" } } })"));
    Actor* item = spawn("Item", "body");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->skin_count(), 3u);
    EXPECT_STREQ(item->skin_name(0), "default");
    EXPECT_STREQ(item->skin_name(1), "red");
    EXPECT_STREQ(item->skin_name(2), "ghost");
    EXPECT_EQ(item->current_skin(), 0u) << "an item does not apply default_visual_skin";
    EXPECT_TRUE(item->select_skin_by_name("RED"));
    EXPECT_EQ(item->current_skin(), 1u);
    EXPECT_FALSE(item->select_skin_by_name("blue"));
    EXPECT_EQ(item->current_skin(), 1u);
    EXPECT_EQ(lines("warning", "Item"), Lines{"ignoring unknown skin \"blue\"\n"});
    EXPECT_TRUE(item->select_skin(0));
    EXPECT_EQ(item->current_skin(), 0u);
    // An index beyond the skins is the mesh's warning; the item still answers true.
    EXPECT_TRUE(item->select_skin(3));
    EXPECT_EQ(item->current_skin(), 0u);
}

TEST_F(ItemTest, OfTwoSkinsThatDifferInCaseTheLowerIndexWins) {
    load_cased_mesh();
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "cased" visual { part { type = MultiMesh
        rc_name = "mm/cased" } } })"));
    Actor* item = spawn("Item", "cased");
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->skin_count(), 3u);
    EXPECT_TRUE(item->select_skin_by_name("silver"));
    EXPECT_EQ(item->current_skin(), 1u);
    for (const char* name : {"gold", "GOLD", "Gold"}) {
        item->select_skin(1);
        EXPECT_TRUE(item->select_skin_by_name(name)) << name;
        EXPECT_EQ(item->current_skin(), 0u) << name;
    }
}

TEST_F(ItemTest, ReleasingAnItemLetsTheNodesOnItGoAndTheListDeletesIt) {
    ASSERT_TRUE(describe(R"(actor { class = "Item" subclass = "box" })"));
    Actor* item = spawn("Item", "box");
    ASSERT_NE(item, nullptr);
    Null hanging;
    ASSERT_TRUE(item->adopt_child(&hanging));
    Actor::kill(item);
    step();
    EXPECT_EQ(ActorList::live().count(), 0u);
    EXPECT_EQ(ActorList::dead().count(), 0u);
    EXPECT_EQ(hanging.parent(), nullptr);
}

// ---- the world's rows ----

TEST_F(ItemTest, TheWorldRegistersThePawnBeforeTheItemAndUnregistersThemTheOtherWay) {
    const auto index = [](const Lines& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), "note|game3d::Actor|" + text) - lines.begin();
    };
    const auto pawn = index(startup, "\"Pawn\" class registered\n");
    const auto item = index(startup, "\"Item\" class registered\n");
    EXPECT_LT(pawn, item);
    EXPECT_LT(item, std::ptrdiff_t(startup.size()));
    EXPECT_EQ(Actor::find_class(Item::ClassName.hash()), &Item::actor_class());
    EXPECT_EQ(Actor::find_class(Pawn::ClassName.hash()), &Pawn::actor_class());
    world->uninitialize();
    Lines unregistered;
    for (const std::string& line : lines("note", "game3d::Actor"))
        if (line == "\"Item\" class un-registered\n" || line == "\"Pawn\" class un-registered\n")
            unregistered.push_back(line);
    // In the world's shutdown order: the item after the area damage, the pawn last.
    const auto item_at = std::find(unregistered.begin(), unregistered.end(), "\"Item\" class un-registered\n");
    ASSERT_NE(item_at, unregistered.end());
    EXPECT_EQ(unregistered.back(), "\"Pawn\" class un-registered\n");
    EXPECT_EQ(Actor::find_class(Item::ClassName.hash()), nullptr);
    ASSERT_TRUE(world->initialize(nullptr));
}

// ---- the program's descriptors ----

TEST_F(ItemTest, TheDemoWorldConfigurationLoadsTheItemAndThePawnOfTheProgramsDataQuietly) {
    auto* content = new ArchiveFS();
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    load_program_package("hero.tp25");
    load_program_package("demo-level.tp25");
    ASSERT_TRUE(process_program_world_config());
    for (const char* kind : {"error", "warning"})
        for (const std::string& line : log.lines())
            EXPECT_NE(line.rfind(std::string(kind) + "|", 0), 0u) << line;
    const Lines added = lines("note", "game3d::Actor");
    EXPECT_NE(std::find(added.begin(), added.end(), "added \"Item.hero_body\" prototype\n"), added.end());
    EXPECT_NE(std::find(added.begin(), added.end(), "added \"Pawn.rock\" prototype\n"), added.end());

    Actor* body = spawn("Item", "hero_body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->skin_count(), 3u);
    EXPECT_TRUE(body->select_skin_by_name("red"));
    Actor* rock = spawn("Pawn", "rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->pivot(), Vector3(0, 0.5f, 0));
    ASSERT_NE(rock->physical_representation(), nullptr);
    EXPECT_EQ(rock->physical_representation()->part_count(), 1u);
    EXPECT_NE(rock->physical_representation()->part_rigid_body(0), nullptr);
    ASSERT_EQ(rock->visual_representation()->part_count(), 1u);
    EXPECT_NE(rock->visual_representation()->part(0)->object, nullptr) << "the demo level's rock mesh";
    for (const std::string& line : log.lines())
        EXPECT_NE(line.rfind("error|", 0), 0u) << line;
    Actor::kill_all();
    step();
    world->process_config(file("empty.tc", "game { }\n").c_str());
    FileSystem::set_slot(3, previous);
    delete content;
}

} // namespace item_test
