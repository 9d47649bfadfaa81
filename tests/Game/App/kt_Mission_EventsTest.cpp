// The mission stage's world events over the program's own content: the camera shakes, treasures, navigation, the
// deaths, melee hits, dialogs, weapon triggers and level maps; expected figures from mission_events_ref.py.
#include "MissionTestSupport.h"
#include "Core/script/script_ScriptEnv.h"
#include "Engine/Game3D/Kinds/g_Weapon.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Game/App/kt_MainMenu.h"
#include "Game/Hud/kt_Notification.h"
#include "tools/level_logic_writer.h"
#include "tools/package_builder.h"

TEST_F(MissionTest, UnknownEventsAreReportedOnlyWithTheFlagAndActorLandedIsConsumed) {
    play();
    game3d::EventRegistry::world().register_event("SomeOtherEvent");
    log.clear();
    mission->on_event(named_event("SomeOtherEvent"));
    mission->on_event(named_event("NeverRegistered"));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("ignoring unknown event"), std::string::npos) << line;
    mission->set_report_unknown_events(true);
    mission->on_event(named_event("SomeOtherEvent"));
    mission->on_event(named_event("NeverRegistered"));
    char expected[128];
    snprintf(expected, sizeof(expected), "warning|EventHandlerImpl|ignoring unknown event \"SomeOtherEvent\" [%08X]\n",
             StringUtil::hash("SomeOtherEvent"));
    EXPECT_TRUE(logged_line(expected));
    snprintf(expected, sizeof(expected), "warning|EventHandlerImpl|ignoring unknown event \"<unknown-event>\" [%08X]\n",
             StringUtil::hash("NeverRegistered"));
    EXPECT_TRUE(logged_line(expected));
    log.clear();
    mission->on_event(named_event("ActorLanded"));
    EXPECT_TRUE(log.lines().empty()) << "consumed before the table";
}

TEST_F(MissionTest, HardLandingsOfTheHeroAndWallHitsShakeTheCameraAsTheModels) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    cam::CameraController& cam = mission->scenic_camera();
    for (const std::string& line : events_lines("landed")) {
        f32 vy = 0.0f;
        ASSERT_EQ(sscanf(line.c_str(), "%f", &vy), 1);
        const std::string expected = line.substr(line.find(' ') + 1);
        cam.shake().remove_inactive();
        while (cam.shake().count())
            cam.shake().advance(100.0f), cam.shake().remove_inactive();
        game3d::Event event = named_event("CharacterLanded");
        event.set_actor(StringUtil::hash("actor"), "actor", hero);
        event.set_vector3f("linear_velocity", 0.0f, vy, 0.0f);
        mission->on_event(event);
        std::string got = last_shake(cam, 0);
        if (expected != "none") {
            f32 oy, d, p;
            ASSERT_EQ(sscanf(expected.c_str(), "%f %f %f", &oy, &d, &p), 3);
            EXPECT_EQ(got, rounded({0.0f, oy, 0.0f, d, p})) << vy;
        } else {
            EXPECT_EQ(got, "none") << vy;
        }
    }
    // Another actor's landing shakes nothing.
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    game3d::Event other = named_event("CharacterLanded");
    other.set_actor(StringUtil::hash("actor"), "actor", panda);
    other.set_vector3f("linear_velocity", 0.0f, -30.0f, 0.0f);
    const u32 before = cam.shake().count();
    mission->on_event(other);
    EXPECT_EQ(cam.shake().count(), before);

    // Wall hits: from above the contact point, with the cooldown run out.
    const Vector3 at = hero->world_position();
    for (const std::string& line : events_lines("wall")) {
        f32 v[3], n[3];
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %f %f %f %f", &v[0], &v[1], &v[2], &n[0], &n[1], &n[2]), 6);
        std::string expected;
        {
            std::istringstream in(line);
            std::string word;
            for (int i = 0; i < 6; ++i)
                in >> word;
            std::getline(in, expected);
            expected.erase(0, expected.find_first_not_of(' '));
        }
        while (cam.shake().count())
            cam.shake().advance(100.0f), cam.shake().remove_inactive();
        mission->set_shake_cooldown(-0.01f);
        game3d::Event event = named_event("CharacterHitWall");
        event.set_actor(StringUtil::hash("actor"), "actor", panda);
        event.set_vector3f("point", at.x, at.y - 1.0f, at.z);
        event.set_vector3f("normal", n[0], n[1], n[2]);
        event.set_vector3f("linear_velocity", v[0], v[1], v[2]);
        mission->on_event(event);
        const std::string got = last_shake(cam, 0);
        if (expected == "none") {
            EXPECT_EQ(got, "none") << line;
            continue;
        }
        f32 e[5];
        ASSERT_EQ(sscanf(expected.c_str(), "%f %f %f %f %f", &e[0], &e[1], &e[2], &e[3], &e[4]), 5);
        if (std::fabs(e[0]) + std::fabs(e[1]) + std::fabs(e[2]) < 1e-6f)
            EXPECT_NEAR(cam.shake()[0].strength, 0.0f, 1e-6f) << line;
        else
            EXPECT_EQ(got, rounded({e[0], e[1], e[2], e[3], e[4]})) << line;
        EXPECT_FLOAT_EQ(mission->shake_cooldown(), 0.5f);
    }
    // A cooldown of exactly 0, a second hit within the cooldown and a hit from below shake nothing.
    const auto hit = [&](f32 point_y) {
        game3d::Event event = named_event("CharacterHitWall");
        event.set_actor(StringUtil::hash("actor"), "actor", hero);
        event.set_vector3f("point", at.x, point_y, at.z);
        event.set_vector3f("normal", 1.0f, 0.0f, 0.0f);
        event.set_vector3f("linear_velocity", -3.0f, 0.0f, 0.0f);
        mission->on_event(event);
    };
    while (cam.shake().count())
        cam.shake().advance(100.0f), cam.shake().remove_inactive();
    mission->set_shake_cooldown(0.0f);
    hit(at.y - 1.0f);
    EXPECT_EQ(cam.shake().count(), 0u) << "cooldown exactly 0";
    mission->set_shake_cooldown(-0.01f);
    hit(at.y + 1.0f);
    EXPECT_EQ(cam.shake().count(), 0u) << "from below the contact point";
    hit(at.y - 1.0f);
    EXPECT_EQ(cam.shake().count(), 1u);
    frames(19); // 0.304 s: the cooldown still runs
    hit(at.y - 1.0f);
    EXPECT_EQ(cam.shake().count(), 1u) << "0.3 s later";
}

TEST_F(MissionTest, TreasuresAreTakenByTheirHorizontalPlaceOnceEach) {
    play();
    ASSERT_GT(mission->treasures().count(), 0u);
    const Vector3 p = mission->treasures()[0].position;
    u32 same_place = 0;
    for (const Mission::TreasureRecord& t : mission->treasures())
        if (std::fabs(t.position.x - p.x) < 0.01f && std::fabs(t.position.z - p.z) < 0.01f)
            ++same_place;
    const auto collected = [&] {
        u32 n = 0;
        for (const Mission::TreasureRecord& t : mission->treasures())
            n += (t.flags & Mission::TreasureRecord::flagCollected) ? 1u : 0u;
        return n;
    };
    game3d::Event far = named_event("TreasureCollected");
    far.set_vector3f("position", p.x + 0.5f, p.y, p.z);
    mission->on_event(far);
    EXPECT_EQ(collected(), 0u) << "no treasure within 0.01";
    game3d::Event above = named_event("TreasureCollected");
    above.set_vector3f("position", p.x, p.y + 5.0f, p.z);
    mission->on_event(above);
    EXPECT_EQ(collected(), 1u);
    EXPECT_TRUE(mission->treasures()[0].flags & Mission::TreasureRecord::flagCollected);
    mission->on_event(above);
    EXPECT_EQ(collected(), std::min(2u, same_place)) << "the next uncollected one at the place, if any";
}

TEST_F(MissionTest, NavigationEventsFollowThePauseMenu) {
    play();
    mission->on_event(named_event("Nav_Continue"));
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    mission->set_pause_menu(true);
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    mission->on_event(named_event("Nav_Continue"));
    EXPECT_FALSE(mission->pause_menu_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen());
    mission->on_event(named_event("Nav_MainMenu"));
    EXPECT_EQ(main_menu.entered, 1) << "with the menu closed";
    EXPECT_EQ(app.current_stage(), &main_menu);
}

TEST_F(MissionTest, DyingAndDeadActorsGoToTheGameModuleAndTheDeathMenuOpensOutsideTheFade) {
    play();
    Actor* hero = mission->player_actor(0);
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(panda, nullptr);
    game3d::Event died = named_event("ActorDied");
    died.set_actor(StringUtil::hash("actor"), "actor", panda);
    mission->on_event(died);
    bool fading = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        if (entry.uid == panda->uid() && entry.fading)
            fading = std::fabs(entry.fade_time - 6.0f) < 1e-6f;
    EXPECT_TRUE(fading) << "a 6 s ghost fade";

    // A decoration or pawn is left alone: it stays, and no death of it is queued; any other kind goes at once.
    const struct {
        const char* class_name;
        const char* subclass;
    } kept[] = {{"Decoration", "CoinGold"}, {"Pawn", "Forest'DestructibleStump1"}};
    for (const auto& k : kept) {
        SCOPED_TRACE(k.class_name);
        Actor* actor = Actor::spawn_at(k.class_name, k.subclass, 3.0f, 0.5f, 3.0f, nullptr);
        ASSERT_NE(actor, nullptr) << k.subclass;
        const u32 uid = actor->uid();
        game3d::Event dying = named_event("ActorStartDying");
        dying.set_actor(StringUtil::hash("actor"), "actor", actor);
        mission->on_event(dying);
        game3d::ActorList::update_list();
        EXPECT_NE(Actor::find_by_uid(uid), nullptr);
        for (const ktw1::Game::DyingEntry& entry : game->dying())
            EXPECT_NE(entry.uid, uid);
    }

    game3d::Event retry = named_event("PlayerDeathAndRetry");
    mission->on_event(retry);
    EXPECT_TRUE(mission->death_menu());
}

TEST_F(MissionTest, AMeleeHitGoesToTheDamageRuleWithTheNormalisedDirection) {
    play();
    Actor* hero = mission->player_actor(0);
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(panda, nullptr);
    ASSERT_EQ(lua("function KTW1_HandleMeleeDamage(a, p, d, t, s) seen = string.format('%s %g %g %g %.4f %.4f "
                  "%.4f %d %d', a, p.x, p.y, p.z, d.x, d.y, d.z, t, s) end return 1"),
              "1");
    ScriptEnv::Instance()->refresh_functions();
    mission->on_event(hit_event(hero, panda, Vector3(1.0f, 2.0f, 3.0f), "hero_melee"));
    const Vector3 a = hero->world_position(), b = panda->world_position();
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, dz = double(b.z) - a.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    ASSERT_GT(len, 1e-3);
    char expected[160];
    snprintf(expected, sizeof(expected), "hero_melee 1 2 3 %.4f %.4f %.4f %u %u", dx / len, dy / len, dz / len,
             panda->uid(), hero->uid());
    EXPECT_EQ(lua("return seen"), expected);
    // Without its target the hit is ignored with a warning.
    lua("seen = nil");
    game3d::Event half = named_event("ActorHitsActor");
    half.set_actor(StringUtil::hash("source"), "source", hero);
    mission->on_event(half);
    EXPECT_EQ(lua("return tostring(seen)"), "nil");
}

TEST_F(MissionTest, ADialogIsQueuedOnceAfterHalfASecondAndNeverWhileTheHeroIsDying) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    std::vector<u8> payload;
    std::string error;
    const std::string source = R"(TriggerSet2 { trigger { name = "talk" scale = "1 1 1"
        var { name = "dlg" string = "dlg-forest-hello" } } })";
    ASSERT_TRUE(tp25::trigger_set_payload(std::vector<u8>(source.begin(), source.end()), payload, error)) << error;
    tp25::Package package;
    package.add("TriggerSet2", "talk", tp25::TriggerSetVersion, payload);
    ASSERT_TRUE(load_package("triggers-talk", package));
    const u32 before = game3d::Trigger::count();
    ASSERT_GT(game3d::Trigger::create_from_set("talk"), 0u);
    const u32 trigger = game3d::Trigger::get(before)->id();

    game3d::Event show = named_event("ShowDialog");
    show.set_int("trigger", i32(trigger));
    // While the hero is dying nothing is queued.
    SharedData::actors().set_boolean_var(hero->uid(), "is_dying", true);
    mission->on_event(show);
    EXPECT_STREQ(mission->pending_dialog(), "");
    SharedData::actors().set_boolean_var(hero->uid(), "is_dying", false);
    mission->on_event(show);
    EXPECT_STREQ(mission->pending_dialog(), "dlg-forest-hello");
    EXPECT_FLOAT_EQ(mission->pending_delay(), 0.5f);
    frames(32);
    EXPECT_STREQ(mission->pending_dialog(), "") << "taken after 0.5 s";
    ASSERT_EQ(mission->shown_dialogs().count(), 1u);
    mission->on_event(show);
    EXPECT_STREQ(mission->pending_dialog(), "") << "shown once";
}

TEST_F(MissionTest, ActorStartDyingQueuesACharactersDeathAndRemovesAnItemAtOnce) {
    play();
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    SharedData::actors().set_number_var(panda->uid(), "cur_hp", 0.0f);
    game3d::Event dying = named_event("ActorStartDying");
    dying.set_actor(StringUtil::hash("actor"), "actor", panda);
    mission->on_event(dying);
    bool queued = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        queued = queued || (entry.uid == panda->uid() && entry.death_pending);
    EXPECT_TRUE(queued);
    Actor* gun = Actor::spawn_at("Weapon", "blaster", 0.0f, 0.0f, 0.0f, nullptr);
    if (!gun) {
        ADD_FAILURE() << "no blaster prototype";
        return;
    }
    const u32 uid = gun->uid();
    dying.set_actor(StringUtil::hash("actor"), "actor", gun);
    mission->on_event(dying);
    game3d::ActorList::update_list();
    EXPECT_EQ(Actor::find_by_uid(uid), nullptr);
}

TEST_F(MissionTest, TriggerEventsReachEveryWeaponAtTheSlotAndAnActorWithoutItemsIsAnAssertion) {
    play();
    Actor* panda = mission->player_actor(0); // the hero's skeleton has the locators "weapon1" and "weapon2"
    ASSERT_NE(panda, nullptr);
    u32 before = 0;
    panda->attached_actors(before);
    Actor* first = Actor::spawn_at("Weapon", "blaster", 0.0f, 0.0f, 0.0f, nullptr);
    Actor* second = Actor::spawn_at("Weapon", "blaster", 0.0f, 0.0f, 0.0f, nullptr);
    ASSERT_TRUE(first && second);
    Actor::attach_to_locator(panda, first, "weapon1");
    Actor::attach_to_locator(panda, second, "weapon2");
    u32 after = 0;
    panda->attached_actors(after);
    ASSERT_EQ(after, before + 2);
    game3d::Event pull = named_event("ActorPullTrigger1");
    pull.set_actor(StringUtil::hash("actor"), "actor", panda);
    mission->on_event(pull);
    // A single shot starts the weapon's interval.
    EXPECT_GT(static_cast<game3d::Weapon*>(first)->timer(), 0.0f);
    EXPECT_EQ(static_cast<game3d::Weapon*>(second)->timer(), 0.0f);
    test::AssertRecorder asserts;
    game3d::Event bare = named_event("ActorPullTrigger2");
    bare.set_actor(StringUtil::hash("actor"), "actor", first);
    mission->on_event(bare);
    ASSERT_EQ(asserts.count(), 1u);
}

TEST_F(MissionTest, ALevelMapUnlocksItsLevelWithABannerAndIsRemovedAndTheBossesDeathIsRecorded) {
    play();
    Actor* map = Actor::spawn_at("Decoration", "CoinGold", 0.0f, 0.0f, 0.0f, nullptr);
    Actor* blank = Actor::spawn_at("Decoration", "CoinGold", 1.0f, 0.0f, 0.0f, nullptr);
    ASSERT_TRUE(map && blank);
    const u32 map_uid = map->uid(), blank_uid = blank->uid();
    SharedData::actors().set_number_var(map_uid, "level_uid", 1020.0f);
    ASSERT_FALSE(app.is_level_unlocked(1020));
    const u32 banners = ktw1::Notification::banner_count();
    game3d::Event taken = named_event("LevelMapTaken");
    taken.set_actor(StringUtil::hash("decor"), "decor", map);
    mission->on_event(taken);
    EXPECT_TRUE(app.is_level_unlocked(1020));
    EXPECT_EQ(ktw1::Notification::banner_count(), banners + 1);
    // Without the level variable nothing is unlocked, but the map still goes.
    taken.set_actor(StringUtil::hash("decor"), "decor", blank);
    mission->on_event(taken);
    EXPECT_EQ(ktw1::Notification::banner_count(), banners + 1);
    game3d::ActorList::update_list();
    EXPECT_EQ(Actor::find_by_uid(map_uid), nullptr);
    EXPECT_EQ(Actor::find_by_uid(blank_uid), nullptr);

    EXPECT_FALSE(game3d::World::boolean_var("FinalBossDefeated"));
    mission->on_event(named_event("WizardDied"));
    EXPECT_TRUE(game3d::World::boolean_var("FinalBossDefeated"));
}
