// The hero's items in the world fixture (the headless world harness) with the program's own content: the world
// configuration's actor descriptors (the hero and the item decorations of config/actor/item-*.tc), the packages
// "hero" and "KT-Items" the build writes and the item pack config/items/cinderboy-basic.tc. Dressing removes the
// attached items of a type before it hangs the new decoration, marked with its guid and skin.
#include "Engine/Game3D/WorldHarness.h"
#include "Game/App/kt_App.h"
#include "Game/Config/kt_CharItemDB.h"

#include "ConfigTestSupport.h"

#include <string>
#include <vector>

namespace {

namespace CharItemDB = ktw1::CharItemDB;
using game3d::Actor;
using game3d::SharedData;
using ktw1::Kitewing01App;

class ItemsWorldTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        ASSERT_TRUE(process_program_world_config());
        const auto tags = test::parse("tag-list { tag { name = \"enemy\" } tag { name = \"HumanControlled\" } }");
        Actor::register_tags(tags->node(u32(tags->root()))->find_child("tag-list"));
        load_program_package("hero.tp25");
        load_program_package("KT-Items.tp25");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        ASSERT_EQ(chdir(TARVOS_PROGRAM_DATA_DIR), 0);
        ASSERT_EQ(CharItemDB::load_packs(), 1u);
        ASSERT_EQ(chdir(cwd), 0);
    }
    void TearDown() override {
        CharItemDB::clear();
        WorldHarness::TearDown();
    }
    Actor* spawn_hero() {
        Actor* hero = Actor::spawn_at("Character", "hero", 0.0f, 0.0f, 0.0f, nullptr);
        if (hero)
            hero->set_tag(Actor::tag_mask("HumanControlled"));
        return hero;
    }
    // The hero's attached actors as "subclass:guid:skin".
    static std::vector<std::string> worn(const Actor* hero) {
        std::vector<std::string> out;
        u32 count = 0;
        const Actor::AttachedActor* attached = hero->attached_actors(count);
        for (u32 i = 0; i < count; ++i) {
            const Actor* a = attached[i].actor;
            const f32 guid = SharedData::actors().number_var(a->uid(), "item_guid");
            out.push_back(std::string(a->subclass_name().text()) + ":" + std::to_string(u64(guid)) + ":" +
                          a->skin_name(a->current_skin()));
        }
        return out;
    }
};

TEST_F(ItemsWorldTest, EquippingAShirtReplacesTheOldShirtAndMarksTheDecoration) {
    Kitewing01App app;
    app.create_default_profile();
    ktw1::ktw1_SaveData::Profile& p = *app.current_profile();
    // Without a hero nothing is dressed.
    p.character.equipped_item.push_back({101});
    app.equip_player_items();
    Actor* hero = spawn_hero();
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(worn(hero).empty());

    // Two items, one a guid the store does not have.
    p.character.equipped_item.push_back({999});
    p.character.equipped_item.push_back({103});
    app.equip_player_items();
    EXPECT_EQ(worn(hero), (std::vector<std::string>{"CinderBoyCap:101:base", "CinderBoy-Shirt01:103:base"}));
    u32 count = 0;
    Actor* old_shirt = hero->attached_actors(count)[1].actor;
    const u32 old_uid = old_shirt->uid();

    // A given shirt takes the old one's place; texts no item has are marked with the guid -1 taken unsigned
    // (4294967295, which the number variable's 32-bit float holds as 4294967296).
    app.give_player_item("shirt", "CinderBoy-Shirt01", "Base");
    EXPECT_EQ(worn(hero), (std::vector<std::string>{"CinderBoyCap:101:base", "CinderBoy-Shirt01:103:base"}));
    EXPECT_NE(hero->attached_actors(count)[1].actor->uid(), old_uid);
    EXPECT_EQ(game3d::ActorList::find_by_uid(old_uid), nullptr) << "the old shirt is gone";
    app.give_player_item("shirt", "CinderBoyScarf", "base");
    EXPECT_EQ(worn(hero), (std::vector<std::string>{"CinderBoyCap:101:base", "CinderBoyScarf:4294967296:base"}));
    // An empty decoration only empties the slot; "*" removes every item.
    app.give_player_item("hat", "", "base");
    EXPECT_EQ(worn(hero), (std::vector<std::string>{"CinderBoyScarf:4294967296:base"}));
    app.remove_player_items("*");
    EXPECT_TRUE(worn(hero).empty());

    // Selecting the profile dresses the hero afresh.
    app.select_profile(0);
    EXPECT_EQ(worn(hero), (std::vector<std::string>{"CinderBoyCap:101:base", "CinderBoy-Shirt01:103:base"}));
}

} // namespace
