// The mission stage's footsteps, hits and the boss's shots over the program's own content: the surfaces' step
// sounds, pushes, projectiles, summons, pickups, scorch marks, the gate and its lever.
#include "MissionTestSupport.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/input/input_System.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Game/Comics/kt_ComicsDialogPlayer.h"
#include "Game/Common/kt_Achievements.h"
#include "Platform/steam/steam_Control.h"
#include "tools/package_builder.h"

#include <filesystem>

namespace {

// The Python-built floor of five tagged squares ("FootStep" 1 to 4 and none, "Ground", "DecalType") one unit below
// the origin, the wood square under it, as the world's clip mesh, and the probes of clipmesh2_ref.py: x z triangle
// object FootStep Ground DecalType.
std::vector<std::string> assign_footstep_floor() {
    std::string script = TARVOS_MISSION_REF;
    script = script.substr(0, script.rfind("/Game/App/")) + "/Engine/Physics20/clipmesh2_ref.py";
    const std::string bin = testing::TempDir() + "footstep-floor.bin", txt = testing::TempDir() + "floor.txt";
    const std::string probes = testing::TempDir() + "floor-probes.txt";
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " footstep-under " + bin + " " + txt).c_str()), 0);
    EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " --probes footstep-under " + probes).c_str()), 0);
    const std::string bytes = test::read_file(bin);
    tp25::Package package;
    package.add("ClipMesh2", "footstep-floor", 1, std::vector<u8>(bytes.begin(), bytes.end()));
    std::vector<u8> out;
    std::string error;
    EXPECT_TRUE(tp25::write(package, out, error)) << error;
    InMemStream stream(out.data(), u32(out.size()));
    EXPECT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "FootstepFloor"));
    EXPECT_TRUE(PhysWorld::Instance()->assign_clipmesh("footstep-floor", "world", 7));
    std::vector<std::string> lines;
    std::istringstream in(test::read_file(probes));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST_F(MissionTest, FootstepsAlternateVariantZeroWithAnotherAndTakeTheSetOfTheSurfaceTag) {
    load_program_package("KT-FX.tp25");
    play();
    // The sets as created.
    const Mission::FootstepSet& fallback = mission->footstep_default();
    EXPECT_STREQ(fallback.effect.text(), "FootStep.default");
    EXPECT_STREQ(fallback.sounds[0].text(), "footstep--default-1");
    EXPECT_STREQ(fallback.sounds[4].text(), "footstep--default-5");
    EXPECT_FLOAT_EQ(fallback.gain, 1.0f);
    EXPECT_EQ(fallback.node_count, 8u);
    ASSERT_EQ(mission->footstep_sets().count(), 4u);
    const char* const effects[] = {"FootStep.grass", "FootStep.grass-dark", "FootStep.default", "FootStep.default"};
    const char* const last_sounds[] = {"footstep'small-grass-05", "footstep'small-grass-05", "footstep'small-wood-05",
                                       "footstep'small-stone-05"};
    for (u32 i = 0; i < 4; ++i) {
        const Mission::FootstepSet& set = mission->footstep_sets()[i];
        EXPECT_EQ(set.surface, i + 1);
        EXPECT_EQ(set.enabled, 1u);
        EXPECT_STREQ(set.effect.text(), effects[i]);
        EXPECT_STREQ(set.sounds[4].text(), last_sounds[i]);
        EXPECT_FLOAT_EQ(set.gain, 0.35f);
        EXPECT_EQ(set.last_variant, -1);
        EXPECT_EQ(set.node_count, 8u);
    }

    // Forest Path's ground is grass ("FootStep" 1) under a probe from above.
    u32 surface = 0;
    EXPECT_NEAR(Mission::probe_footstep_surface(-10.0f, 20.0f, 0.0f, surface).y, 0.0f, 0.05f);
    EXPECT_EQ(surface, 1u);

    // Without a clip mesh: the ground at the foot's height and the default set, variant 0 then another, on the free
    // nodes.
    PhysWorld::Instance()->release_clipmesh();
    u32 none = 7;
    EXPECT_EQ(Mission::probe_footstep_surface(1.0f, 2.0f, 3.0f, none), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(none, 7u);
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    std::vector<i32> variants;
    for (u32 step = 0; step < 8; ++step) {
        mission->on_event(actor_event(step % 2 ? "ActorRFootStep" : "ActorLFootStep", hero));
        variants.push_back(fallback.last_variant);
    }
    for (u32 step = 0; step < 8; ++step) {
        if (step % 2 == 0)
            EXPECT_EQ(variants[step], 0) << step;
        else
            EXPECT_TRUE(variants[step] >= 1 && variants[step] <= 3) << step << ": " << variants[step];
    }
    EXPECT_EQ(playing(fallback), 8u);
    // Every node busy: the ninth step is silent.
    mission->on_event(actor_event("ActorLFootStep", hero));
    EXPECT_EQ(fallback.last_variant, variants.back());
    // Another kind of actor makes no step.
    Actor* coin = Actor::spawn_at("Decoration", "CoinGold", 0.0f, 0.0f, 0.0f, nullptr);
    ASSERT_NE(coin, nullptr);
    mission->on_event(actor_event("ActorLFootStep", coin));
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(mission->footstep_sets()[i].last_variant, -1) << i;

    // The footstep probe on the tagged floor answers as the Python floor; the step takes the set of the tag.
    const std::vector<std::string> probes = assign_footstep_floor();
    ASSERT_EQ(probes.size(), 7u);
    for (const std::string& line : probes) {
        f32 x = 0, z = 0;
        int triangle = 0, object = 0;
        unsigned values[3] = {};
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %d %d %u %u %u", &x, &z, &triangle, &object, &values[0], &values[1],
                         &values[2]),
                  7);
        u32 surface = 99;
        const Vector3 ground = Mission::probe_footstep_surface(x, 10.0f, z, surface);
        EXPECT_NEAR(ground.y, triangle < 0 ? 10.0f : -1.0f, 1e-4f) << line;
        EXPECT_EQ(surface, triangle < 0 ? 99u : values[0]) << line;
    }
    // The hero stands with its left foot ("l_foot", the skeleton's other name of foot_l) over the wood square's
    // probe point.
    const Vector3 foot = static_cast<game3d::Character*>(hero)->bone_transform("l_foot").translation();
    const Vector3 at = hero->world_position();
    hero->set_position(at.x - foot.x, at.y, at.z - 0.7f - foot.z);
    mission->on_event(actor_event("ActorLFootStep", hero));
    EXPECT_EQ(mission->footstep_sets()[2].last_variant, 0) << "the wood set of FootStep 3";
    EXPECT_EQ(playing(mission->footstep_sets()[2]), 1u);
}

// Every kind of character whose walk or run is the hero's clip, whose steps raise the footstep events, has the feet
// the mission looks up for them ("l_foot" and "r_foot"): both are found, apart and low by the ground.
TEST_F(MissionTest, EveryCharacterThatWalksTheHerosStepsHasTheFeetTheStepsNameAtTheGround) {
    play();
    std::vector<std::string> kinds;
    for (const std::filesystem::directory_entry& file : std::filesystem::directory_iterator("config/actor")) {
        std::ifstream in(file.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::smatch subclass;
        if (text.find("class = \"Character\"") != std::string::npos &&
            std::regex_search(text, std::regex("name = \"hero_(walk|run)\"")) &&
            std::regex_search(text, subclass, std::regex("subclass = \"([^\"]+)\"")))
            kinds.push_back(subclass[1].str());
    }
    ASSERT_GE(kinds.size(), 5u);
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        Actor* actor = Actor::spawn_at("Character", kind.c_str(), 0.0f, 0.0f, 0.0f, nullptr);
        ASSERT_NE(actor, nullptr);
        frames(2);
        // A missing bone reads as the character's own place: the feet stand apart, by the ground.
        game3d::Character* character = static_cast<game3d::Character*>(actor);
        const Vector3 left = character->bone_transform("l_foot").translation();
        const Vector3 right = character->bone_transform("r_foot").translation();
        EXPECT_GT(std::fabs(left.x - right.x) + std::fabs(left.z - right.z), 0.1f);
        EXPECT_LT(left.y - actor->world_position().y, 0.4f);
        EXPECT_LT(right.y - actor->world_position().y, 0.4f);
        Actor::kill(actor);
        frames(1);
    }
}

TEST_F(MissionTest, TrashPushesAndAreaPushesFollowTheirModels) {
    for (const std::string& line : events_lines("trash")) {
        f32 i, offset, radius, push;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f %f %f", &i, &offset, &radius, &push), 4);
        EXPECT_NEAR(Mission::trash_impulse(i, offset, radius), push, 1e-3f) << line;
    }
    for (const std::string& line : events_lines("area")) {
        f32 e, k;
        ASSERT_EQ(sscanf(line.c_str(), "%f %f", &e, &k), 2);
        EXPECT_NEAR(Mission::area_push_scale(e), k, 1e-6f) << line;
    }
}

TEST_F(MissionTest, ProjectilesBreakDestructiblesPushTheDyingAndGoMissilesShakeAndExplode) {
    play();
    Actor* panda = mission->companion_actor(0);
    ASSERT_NE(panda, nullptr);
    const auto projectile_at = [&](f32 x, f32 z) {
        Actor* p = Actor::spawn_at("Decoration", "CoinSilver", x, 1.0f, z, nullptr);
        EXPECT_NE(p, nullptr);
        return p;
    };
    const auto count_of = [](const char* subclass) {
        u32 n = 0;
        Array<Actor*> all;
        game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
        for (Actor* a : all)
            n += strcmp(a->subclass_name().text(), subclass) == 0 ? 1u : 0u;
        return n;
    };
    // A dying character is still pushed by 5000 (the projectile has no "impulse") along the horizontal direction
    // from the projectile to the hit; the projectile goes.
    SharedData::actors().set_boolean_var(panda->uid(), "is_dying", true);
    const Vector3 at = panda->world_position();
    Actor* shot = projectile_at(at.x - 3.0f, at.z);
    const u32 shot_uid = shot->uid();
    panda->clear_dyn_response();
    game3d::Event hit = actor_event("ProjectileHitObject", panda);
    hit.set_actor(StringUtil::hash("prj"), "prj", shot);
    hit.set_vector3f("pos", at.x, at.y + 0.5f, at.z);
    mission->on_event(hit);
    EXPECT_NEAR(panda->dyn_response().impulse.x, 5000.0f, 1e-2f);
    EXPECT_NEAR(panda->dyn_response().impulse.z, 0.0f, 1e-2f);
    game3d::ActorList::update_list();
    EXPECT_EQ(Actor::find_by_uid(shot_uid), nullptr);

    // Destructibles: gold 10 drops a gold coin, gold 5 nothing; both are ignored targets from then on.
    for (const f32 gold : {5.0f, 10.0f}) {
        Actor* crate = Actor::spawn_at("Decoration", "CoinGold", 20.0f, 0.0f, 20.0f, nullptr);
        ASSERT_NE(crate, nullptr);
        crate->set_tag(Actor::tag_mask("Destructible"));
        SharedData::actors().set_number_var(crate->uid(), "gold", gold);
        game3d::ActorList::update_list();
        const u32 before = count_of("CoinGold");
        game3d::Event broke = actor_event("ProjectileHitObject", crate);
        broke.set_actor(StringUtil::hash("prj"), "prj", projectile_at(18.0f, 20.0f));
        broke.set_vector3f("pos", 20.0f, 0.5f, 20.0f);
        mission->on_event(broke);
        game3d::ActorList::update_list();
        EXPECT_EQ(count_of("CoinGold"), before + (gold == 10.0f ? 1u : 0u)) << gold;
        EXPECT_TRUE(SharedData::actors().boolean_var(crate->uid(), "ignored_target")) << gold;
    }

    // "MissileHitObject" shakes the player camera by the missile's three values and makes no decal.
    Actor* missile = projectile_at(0.0f, 0.0f);
    SharedData::actors().set_number_var(missile->uid(), "cam_shake_offset", 0.4f);
    SharedData::actors().set_number_var(missile->uid(), "cam_shake_duration", 0.6f);
    SharedData::actors().set_number_var(missile->uid(), "cam_shake_period", 0.2f);
    SharedData::actors().set_number_var(missile->uid(), "decal_size", 1.0f);
    cam::CameraController* camera = mission->camera_controller();
    ASSERT_NE(camera, nullptr);
    const u32 shakes = camera->shake().count();
    game3d::Event boom = actor_event("MissileHitObject", panda);
    boom.set_actor(StringUtil::hash("missile"), "missile", missile);
    boom.set_vector3f("pos", 0.0f, 1.0f, 0.0f);
    boom.set_vector3f("dir", 0.0f, 0.0f, 1.0f);
    mission->on_event(boom);
    EXPECT_EQ(last_shake(*camera, shakes), rounded({0.0f, 0.4f, 0.0f, 0.6f, 0.2f}));
    game3d::ActorList::update_list();
    EXPECT_NE(Actor::find_by_uid(missile->uid()), nullptr) << "the missile stays";
}

// The lair's cannon ball as its source describes it: dropped over the hero it meets the hero or the ground, shakes the
// player camera by its three "cam_shake_" numbers (read here from config/actor/cannonball.tc) and leaves the area
// "CannonBallExplosion" where it struck.
TEST_F(MissionTest, TheLairsCannonBallShakesThePlayerCameraAndLeavesItsBlast) {
    app._adventure_level.assign("level-Forest04.tc");
    play();
    EXPECT_TRUE(logged_raw("{1040} start segment \"mission\"\n"));
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    std::ifstream in(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/actor/cannonball.tc");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto source = [&text](const char* name) {
        const size_t at = text.find(std::string("name = \"") + name + "\"");
        const size_t value = at == std::string::npos ? at : text.find("value = ", at);
        return value == std::string::npos ? -1.0f : std::stof(text.substr(value + 8));
    };
    cam::CameraController* camera = mission->camera_controller();
    ASSERT_NE(camera, nullptr);
    const u32 shakes = camera->shake().count();
    const Vector3 at = hero->world_position();
    Actor* ball = Actor::spawn_at("Missile", "CannonBall", at.x + 0.5f, at.y + 6.0f, at.z, nullptr);
    ASSERT_NE(ball, nullptr);
    const u32 uid = ball->uid();
    bool gone = false;
    for (u32 i = 0; i < 120 && !gone; ++i) {
        frames(1);
        gone = Actor::find_by_uid(uid) == nullptr;
    }
    ASSERT_TRUE(gone) << "the ball meets something within two seconds";
    EXPECT_EQ(last_shake(*camera, shakes), rounded({0.0f, source("cam_shake_offset"), 0.0f,
                                                    source("cam_shake_duration"), source("cam_shake_period")}));
    Array<Actor*> all;
    game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
    u32 blasts = 0;
    for (Actor* a : all)
        blasts += strcmp(a->subclass_name().text(), "CannonBallExplosion") == 0 ? 1u : 0u;
    EXPECT_EQ(blasts, 1u);
}

TEST_F(MissionTest, SummonsRaiseTheCountAtFreeSpawnPointsAndNobodyForZero) {
    play();
    Actor* wizard = mission->companion_actor(0);
    ASSERT_NE(wizard, nullptr);
    const u32 points = game->enemy_spawn_info().count();
    ASSERT_GT(points, 0u);
    // Each enemy raised spawns its effect "SpawnEnemyFromGround" at its point.
    const auto raised = [&](u32 before) { return game3d::Effect::effect_count() - before; };
    SharedData::actors().set_number_var(wizard->uid(), "SummonCount", 0.0f);
    u32 before = game3d::Effect::effect_count();
    mission->on_event(actor_event("WizardSummon", wizard));
    EXPECT_EQ(raised(before), 0u);
    SharedData::actors().set_number_var(wizard->uid(), "SummonCount", f32(points + 3));
    before = game3d::Effect::effect_count();
    mission->on_event(actor_event("WizardSummon", wizard));
    EXPECT_EQ(raised(before), std::min(points, 8u)) << "stops once every point is used";
}

TEST_F(MissionTest, ADeathFallStopsTheHerosPhysicsOrKeepsItFalling) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(hero->physical_representation(), nullptr);
    hero->set_tag(Actor::tag_mask("Falling"));
    mission->on_event(named_event("PlayerDeathAndRetry"));
    EXPECT_TRUE(mission->death_menu());
    const Vector3 v = hero->physical_representation()->part_linear_velocity(0);
    EXPECT_NEAR(v.y, -1.0f, 1e-5f);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);
    EXPECT_FALSE(hero->has_active_waypoint());
}

// The pickup gallery of the test level holds one of every kind of the icon table, in its order: the treasure list
// takes each with its table icon and gold (mission_ref.py over the gallery's spawn points). Every one is collected as
// a player gets it, the destructibles broken by a shot first and their dropped coin taken, the others by a touch
// (the gold cup as on Forest Path): a touch of several frames adds the pickup's gold to the world's "Gold" once and
// collects its record, whose icon then flies, and the panel shows every icon of the table.
TEST_F(MissionPromptTest, EveryPickupKindOfTheIconTableIsCollectedAddingItsGoldOnceAndItsIconShown) {
    app._adventure_level.assign("level-Test.tc");
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    mission->set_character_controller(0, nullptr);
    const std::vector<std::string> rows = treasure_lines(*mission);
    ASSERT_EQ(rows, mission_lines("gallery-treasures"));
    ASSERT_EQ(rows.size(), u32(Mission::PickupIconCount));
    // The first frame places the cells; the flights start from there.
    record_frame(*mission);
    const auto pawn_at = [](const Vector3& p) -> Actor* {
        Array<Actor*> all;
        game3d::ActorList::collect_tagged(Actor::tag_mask("Destructible"), all);
        for (Actor* a : all)
            if (std::fabs(a->world_position().x - p.x) < 1e-3f && std::fabs(a->world_position().z - p.z) < 1e-3f)
                return a;
        return nullptr;
    };
    for (u32 i = 0; i < mission->treasures().count(); ++i) {
        const Mission::TreasureRecord& t = mission->treasures()[i];
        SCOPED_TRACE(mission->pickup_icon(u32(t.icon_i)).subclass.text());
        if (Actor* pawn = pawn_at(t.position)) {
            Actor* shot = Actor::spawn_at("Decoration", "CoinSilver", t.position.x, 1.0f, t.position.z + 1.0f, nullptr);
            ASSERT_NE(shot, nullptr);
            game3d::Event hit = actor_event("ProjectileHitObject", pawn);
            hit.set_actor(StringUtil::hash("prj"), "prj", shot);
            hit.set_vector3f("pos", t.position.x, t.position.y, t.position.z);
            mission->on_event(hit);
            // The broken remains go, so that the hero can stand where the coin fell.
            Actor::kill(pawn);
            game3d::ActorList::update_list();
        }
        const f32 gold = game3d::World::number_var("Gold");
        hero->set_position(t.position.x, t.position.y + 0.5f, t.position.z);
        frames(10);
        EXPECT_FLOAT_EQ(game3d::World::number_var("Gold"), gold + f32(t.gold));
        EXPECT_TRUE(t.flags & Mission::TreasureRecord::flagCollected);
        EXPECT_GE(t.flight_slot, 0) << "its icon flies to the panel";
        hero->set_position(t.position.x, 1.0f, t.position.z + 3.0f);
        for (u32 k = 0; k < 40 && t.flight_slot >= 0; ++k)
            mission->update_treasure_flights(0.0625f);
        EXPECT_LT(t.flight_slot, 0) << "and lands";
    }
    // Every icon of the table is drawn in the panel.
    const RecordedFrame frame = record_frame(*mission);
    for (u32 i = 0; i < Mission::PickupIconCount; ++i) {
        const TextureImage& icon = mission->pickup_icon(i).icon;
        ASSERT_EQ(icon.frame_count(), 1u) << i;
        EXPECT_TRUE(frame.has(10, Render2D::Instance()->texture_slot(icon.frame(0).texture))) << i;
    }
}

// The character controller's cursor attacks what its ray meets in the collision groups "enemy" and
// "destructible": a ray at the chest of each of Forest Path's skeletons picks that skeleton.
TEST_F(MissionTest, TheCursorsRayPicksForestPathsSkeletonsAsEnemies) {
    play();
    const u32 hit_groups = TagSet::mask_from_names("CollisionGroup", "enemy,destructible");
    ASSERT_NE(hit_groups, 0u);
    Array<Actor*> all;
    game3d::ActorList::collect_tagged(0xFFFFFFFFu, all);
    u32 skeletons = 0;
    for (Actor* a : all) {
        if (strcmp(a->subclass_name().text(), "Skeleton") != 0)
            continue;
        ++skeletons;
        const Vector3 at = a->world_position();
        Vector3 hit(0, 0, 0);
        EXPECT_EQ(Actor::ray_pick(Vector3(at.x, at.y + 0.5f, at.z - 4.0f), Vector3(0, 0, 1), hit_groups, &hit), a)
            << a->uid();
    }
    EXPECT_GT(skeletons, 0u);
}

// A skeleton whose body overlaps the hero's on screen, standing just before him on the line of sight from the camera
// or just behind it: the cursor on the skeleton's middle, where the two overlap, targets the skeleton.
TEST_F(MissionTest, TheCursorOnASkeletonOverlappingTheHeroOnScreenTargetsTheSkeleton) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    auto* controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    Actor* skeleton = last_actor_of("Skeleton");
    ASSERT_NE(skeleton, nullptr);
    frames(30);
    for (const f32 toward : {0.7f, -0.7f}) {
        const Vector3 h = hero->world_position();
        const Vector3 eye = mission->camera().position();
        const Vector3 way = Vector3(eye.x - h.x, 0.0f, eye.z - h.z).safe_normalized();
        skeleton->set_position(h.x + way.x * toward, h.y, h.z + way.z * toward);
        frames(1);
        const Vector3 k = skeleton->world_position();
        Vector2 on_skeleton, on_hero;
        ASSERT_TRUE(mission->camera().world_to_screen(k.x, k.y + 1.0f, k.z, on_skeleton));
        ASSERT_TRUE(mission->camera().world_to_screen(h.x, h.y + 1.0f, h.z, on_hero));
        EXPECT_LT(std::fabs(on_skeleton.x - on_hero.x), 8.0f) << "the two overlap on screen (" << toward << ")";
        controller->set_cursor(on_skeleton.x, on_skeleton.y);
        controller->pick_under_cursor();
        EXPECT_EQ(controller->target_uid(), skeleton->uid()) << "the skeleton " << toward << " m towards the camera";
    }
}

TEST_F(MissionTest, FourHeroHitsTakeASkeletonFromAHundredToItsDeathGhostFadeAndKill) {
    // The characters' actions, as the application's start loads them: the skeleton's death among them.
    ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
    steam::reset();
    ktw1::AchievementsTestAccess::reset();
    ktw1::init_achievements();
    ASSERT_TRUE(ktw1::achievements_up());
    ktw1::reset_achievements();
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    Actor* skeleton = last_actor_of("Skeleton");
    ASSERT_NE(skeleton, nullptr);
    const u32 uid = skeleton->uid();
    SharedData::actors().set_number_var(uid, "max_hp", 100.0f);
    SharedData::actors().set_number_var(uid, "cur_hp", 100.0f);
    log.clear();
    for (u32 i = 0; i < 4; ++i) {
        const Vector3 at = skeleton->world_position();
        mission->on_event(hit_event(hero, skeleton, Vector3(at.x, 1.0f, at.z), "hero_melee"));
        EXPECT_FLOAT_EQ(SharedData::actors().number_var(uid, "cur_hp"), 75.0f - 25.0f * f32(i)) << i;
    }
    EXPECT_TRUE(SharedData::actors().boolean_var(uid, "is_dying"));
    bool queued = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        queued = queued || entry.uid == uid;
    EXPECT_TRUE(queued) << "\"ActorStartDying\" queued its death";
    EXPECT_TRUE(logged_line("note|steam|unlocked achievement \"TROPHY__FIRST_MONSTER\"\n"));
    frames(1);
    // Its death ("death1") starts with the next frame; its end raises the world's "ActorDied", and it fades out as a
    // ghost over 6 s, then it goes.
    bool started = false;
    for (const ktw1::Game::DyingEntry& entry : game->dying())
        started = started || (entry.uid == uid && !entry.death_pending);
    EXPECT_TRUE(started);
    expect_ghost_fade(uid);
}

TEST_F(MissionTest, DeveloperEventsReachTheFirstSlotsCharacterControllerOnlyWithAHero) {
    // Before any hero: nothing, not even the log line.
    ktw1::CharPlayerController controller;
    mission->set_character_controller(0, &controller);
    mission->on_event(named_event("DBG_EnableControllerScripting"));
    EXPECT_FALSE(controller.scripted_mode());
    play();
    ASSERT_NE(mission->player_actor(0), nullptr);
    log.clear();
    mission->on_event(named_event("DBG_EnableControllerScripting"));
    EXPECT_TRUE(controller.scripted_mode());
    EXPECT_TRUE(logged_raw("player-controller scripted-mode enabled\n"));
    game3d::Event shoot = named_event("DBG_ShootToActor");
    shoot.set_int("target_uid", 4242);
    mission->on_event(shoot);
    EXPECT_TRUE(logged_raw("shoot to {4242}\n"));
    mission->set_character_controller(0, nullptr);
}

namespace {

u32 decal_count(const game3d::DynDecalSet& set) {
    u32 n = 0;
    for (const game3d::DynDecalSet::Cluster* cluster : set.clusters())
        n += cluster ? cluster->decals().count() : 0u;
    return n;
}

// A decal request as the hit rules must hand it over, field by field.
struct WantedDecal {
    Vector3 position, direction;
    f32 size, reach, max_angle;
    u32 tag_mask;
    f32 fade_in, fade_out, life;
    u8 flags;
};

void expect_request(const game3d::DecalRequest& r, const WantedDecal& w) {
    EXPECT_NEAR(r.position.x, w.position.x, 1e-5f) << "centre";
    EXPECT_NEAR(r.position.y, w.position.y, 1e-5f) << "centre";
    EXPECT_NEAR(r.position.z, w.position.z, 1e-5f) << "centre";
    EXPECT_NEAR(r.direction.x, w.direction.x, 1e-6f) << "direction";
    EXPECT_NEAR(r.direction.y, w.direction.y, 1e-6f) << "direction";
    EXPECT_NEAR(r.direction.z, w.direction.z, 1e-6f) << "direction";
    EXPECT_NEAR(r.size, w.size, 1e-6f) << "size";
    EXPECT_NEAR(r.reach, w.reach, 1e-6f) << "depth";
    EXPECT_NEAR(r.max_angle, w.max_angle, 1e-6f) << "angle";
    EXPECT_EQ(r.tag_mask, w.tag_mask) << "tag mask";
    EXPECT_NEAR(r.fade_in, w.fade_in, 1e-6f) << "fade in";
    EXPECT_NEAR(r.fade_out, w.fade_out, 1e-6f) << "fade out";
    EXPECT_NEAR(r.life, w.life, 1e-6f) << "life";
    EXPECT_EQ(u32(r.flags), u32(w.flags)) << "flags";
}

} // namespace

TEST_F(MissionTest, ScorchMarksFollowTheGroundsTagsAndOnlyAMissileHittingTheWorldLeavesOne) {
    load_program_package("KT-FX.tp25");
    play();
    ClipMesh* ground = PhysWorld::Instance()->clipmesh();
    ASSERT_NE(ground, nullptr);
    f32 distance = 0.0f;
    const Vector3 above(-10.0f, 20.0f, 0.0f);
    const i32 face = ground->ray_test(above, Vector3(0.0f, -1.0f, 0.0f), distance);
    ASSERT_GE(face, 0);
    const Vector3 at(above.x, above.y - distance, above.z);
    const auto shot = [&](f32 decal_size) {
        Actor* p = Actor::spawn_at("Decoration", "CoinSilver", at.x, at.y + 3.0f, at.z, nullptr);
        EXPECT_NE(p, nullptr);
        if (decal_size >= 0.0f)
            SharedData::actors().set_number_var(p->uid(), "decal_size", decal_size);
        return p;
    };
    const auto hit_world = [&](Actor* p, i32 triangle, const Vector3& pos) {
        game3d::Event hit = named_event("ProjectileHitWorld");
        hit.set_actor(StringUtil::hash("prj"), "prj", p);
        hit.set_int("face", triangle);
        hit.set_vector3f("pos", pos.x, pos.y, pos.z);
        hit.set_vector3f("normal", 0.0f, 1.0f, 0.0f);
        mission->on_event(hit);
    };
    // The grass is "Ground" with "DecalType" 0: a projectile with a "decal_size" scorches it; one without does not.
    const u32 before = decal_count(game->decals());
    hit_world(shot(-1.0f), face, at);
    EXPECT_EQ(decal_count(game->decals()), before);
    hit_world(shot(0.5f), face, at);
    EXPECT_EQ(decal_count(game->decals()), before + 1);
    // Centre 0.1 + s along the normal, projected back along it, s wide and 2 s deep, no angle or tag test; in over
    // 0.1 s, out over 1 s after 15 s (fade-in and temporary: bits 2 and 3).
    expect_request(game->decals().last_request(), {at + Vector3(0.0f, 0.6f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 0.5f,
                                                   1.0f, 0.0f, 0xFFFFFFFFu, 0.1f, 1.0f, 15.0f, 0x0C});
    const u32 requests = game->decals().request_count();

    // A missile: on an object no mark, on the world one.
    const auto missile_hit = [&](const char* name, Actor* target) {
        Actor* m = shot(1.0f);
        game3d::Event boom = named_event(name);
        boom.set_actor(StringUtil::hash("missile"), "missile", m);
        if (target)
            boom.set_actor(StringUtil::hash("actor"), "actor", target);
        // The mark is laid from above along the reversed "dir", which points off the ground here.
        boom.set_vector3f("pos", at.x + 4.0f, at.y + 0.1f, at.z);
        boom.set_vector3f("dir", 0.0f, 1.0f, 0.0f);
        mission->on_event(boom);
    };
    missile_hit("MissileHitObject", mission->companion_actor(0));
    EXPECT_EQ(decal_count(game->decals()), before + 1);
    EXPECT_EQ(game->decals().request_count(), requests);
    missile_hit("MissileHitWorld", nullptr);
    EXPECT_EQ(decal_count(game->decals()), before + 2);
    // Size 3 whatever the missile's "decal_size" (1 here), 2 s deep, within 30 degrees of facing the reversed
    // direction on the "ground" triangles (the facing and tag tests: bits 0 and 1); in and out over 0.1 s, 1000 s.
    EXPECT_EQ(game->decals().request_count(), requests + 1);
    expect_request(game->decals().last_request(),
                   {Vector3(at.x + 4.0f, at.y + 0.1f + 1.1f, at.z), Vector3(0.0f, -1.0f, 0.0f), 3.0f, 2.0f,
                    f32(30.0 * 3.14159265358979 / 180.0), ground->tag_mask("ground"), 0.1f, 0.1f, 1000.0f, 0x03});

    // On the Python floor, a "Ground" square of "DecalType" 2 takes no mark, though the hit's effects play.
    const std::vector<std::string> probes = assign_footstep_floor();
    ClipMesh* floor = PhysWorld::Instance()->clipmesh();
    ASSERT_NE(floor, nullptr);
    const i32 rock = floor->ray_test(Vector3(4.5f, 10.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), distance);
    ASSERT_GE(rock, 0);
    EXPECT_EQ(floor->object_tag_value(floor->triangle_material(u32(rock)), floor->tag_by_name("DecalType")), 2u);
    const u32 effects = game3d::Effect::effect_count();
    hit_world(shot(0.5f), rock, Vector3(4.5f, -1.0f, 0.0f));
    EXPECT_EQ(decal_count(game->decals()), before + 2);
    EXPECT_EQ(game3d::Effect::effect_count(), effects + 2) << "\"Hit.Fireball\" and \"Burn.Fire1\"";
}

TEST_F(MissionTest, ASummonOnALevelWithoutEnemySpawnPointsRaisesNobody) {
    app._adventure_level.assign("level-Test.tc");
    play();
    ASSERT_EQ(game->enemy_spawn_info().count(), 0u);
    Actor* wizard = mission->companion_actor(0);
    ASSERT_NE(wizard, nullptr);
    SharedData::actors().set_number_var(wizard->uid(), "SummonCount", 3.0f);
    const u32 before = game3d::Effect::effect_count();
    mission->on_event(actor_event("WizardSummon", wizard));
    EXPECT_EQ(game3d::Effect::effect_count(), before);
}

// The pickup gallery sets none of the world variables the frame reads for the panel and the level's end: each is
// reported the first time it is read, not every frame; a restart of the level reports it again, once.
TEST_F(MissionTest, AWorldVariableTheFrameReadsAndTheGalleryLacksIsReportedOnce) {
    app._adventure_level.assign("level-Test.tc");
    const auto reports = [&](const char* name) {
        const std::string quoted = std::string("\"") + name + "\"";
        u32 n = 0;
        for (const std::string& line : log.lines())
            n += line.rfind("error|", 0) == 0 && line.find("unknown variable") != std::string::npos &&
                 line.find(quoted) != std::string::npos;
        return n;
    };
    // World variables are never removed: a level played before in the same process leaves them set.
    if (SharedData::world().has_number_var(game3d::World::VarOwner, "Gold") ||
        SharedData::world().has_boolean_var(game3d::World::VarOwner, "MissionComplete"))
        GTEST_SKIP() << "an earlier level of this process set the gallery's missing world variables";
    play();
    frames(90);
    for (const char* name : {"Gold", "BlueShardCount", "MissionComplete"})
        EXPECT_EQ(reports(name), 1u) << name;
    log.clear();
    mission->unload_level();
    mission->start_level();
    frames(40);
    for (const char* name : {"Gold", "BlueShardCount", "MissionComplete"})
        EXPECT_EQ(reports(name), 1u) << name << " after the restart";
}

// The talk before the gate is the hero's: another character in the triggers' sight walking into it uses nothing
// up, and the hero after it is told.
TEST_F(MissionTest, AnotherCharacterBeforeTheGateStartsNoDialogAndTheHeroAfterItIsTold) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    // The demo's character: in the hero's collision group, but no player's.
    hero->set_position(-7.0f, 0.5f, 1.0f);
    Actor* other = Actor::spawn_at("Character", "hero", -7.0f, 0.5f, 5.0f, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_FALSE(other->has_tag(Actor::tag_mask("HumanControlled")));
    frames(40);
    EXPECT_STREQ(mission->pending_dialog(), "");
    EXPECT_EQ(mission->shown_dialogs().count(), 0u);
    Actor::kill(other);
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(3);
    EXPECT_STREQ(mission->pending_dialog(), "forest-gate");
}

TEST_F(MissionTest, TheHeroBeforeTheGateIsToldOnceAboutIt) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(3);
    EXPECT_STREQ(mission->pending_dialog(), "forest-gate");
    frames(40);
    ASSERT_EQ(mission->shown_dialogs().count(), 1u);
    EXPECT_EQ(mission->shown_dialogs()[0], StringUtil::hash("forest-gate"));
}

// The gate's talk as the game shows it: with the comics loaded as the application's start loads them, the hero walks
// into the trigger, and half a second later its dialog "forest-gate" runs in the comics with the world frozen and the
// controls locked; each of its two lines (config/dialog-forest.tc) takes a key once it shows, and its end gives the
// world and the controls back. Walking in again shows nothing.
// The lever the gate's dialog asks for: the hero beside it takes hold of nothing and pulls it with Enter, and the gate
// beside the path swings open (it turns a quarter round) as the world's "GateOpen" is set.
TEST_F(MissionTest, TheLeverBesideTheGateOpensItWhenTheHeroPullsIt) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    Actor *lever = nullptr, *gate = nullptr;
    for (Actor* actor : game3d::ActorList::live()) {
        if (actor && strcmp(actor->subclass_name().text(), "Lever") == 0)
            lever = actor;
        if (actor && strcmp(actor->subclass_name().text(), "Gate") == 0)
            gate = actor;
    }
    ASSERT_NE(lever, nullptr);
    ASSERT_NE(gate, nullptr);
    const Vector3 shut = Actor::forward_direction(gate->uid());
    const Vector3 at = lever->world_position();
    hero->set_position(at.x - 0.8f, 0.0f, at.z);
    frames(10);
    auto* controller = dynamic_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(game3d::World::boolean_var("GateOpen"));
    controller->on__keyboard_key_pressed(13);
    controller->on__keyboard_key_released(13);
    frames(5);
    EXPECT_TRUE(game3d::World::boolean_var("GateOpen"));
    const Vector3 open = Actor::forward_direction(gate->uid());
    EXPECT_NEAR(shut.x * open.x + shut.y * open.y + shut.z * open.z, 0.0f, 0.05f) << "a quarter round";
}

TEST_F(MissionTest, TheGateDialogRunsInTheComicsAndItsEndGivesTheWorldAndTheControlsBack) {
    app._comics.load_config();
    app._comics.load_dialogs();
    ASSERT_NE(app._comics.find_dialog("forest-gate"), nullptr);
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    // A key going down, as the keyboard hands it to its listeners.
    ASSERT_NE(InputSystem::Instance()->keyboard(), nullptr);
    const auto press = [] {
        InputSystem::Instance()->keyboard()->listeners().dispatch(&KeyboardListener::on__keyboard_key_pressed, 13);
    };
    const ktw1::ComicsDialogPlayer& player = app._comics.player();
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(3);
    EXPECT_STREQ(mission->pending_dialog(), "forest-gate");
    EXPECT_FALSE(app._comics.is_active()) << "not before half a second";
    frames(30);
    ASSERT_TRUE(app._comics.is_active());
    EXPECT_STREQ(player.dialog().uid.text(), "forest-gate");
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_TRUE(ktw1::CharPlayerController::controls_locked());
    for (i32 line = 0; line < 2; ++line) {
        for (u32 i = 0; i < 300 && player.state() != ktw1::ComicsDialogPlayer::stateWaiting; ++i)
            frames(1);
        ASSERT_EQ(player.state(), ktw1::ComicsDialogPlayer::stateWaiting) << line;
        EXPECT_EQ(player.line(), line);
        press();
        frames(1);
    }
    frames(2);
    EXPECT_FALSE(app._comics.is_active());
    EXPECT_FALSE(TimeLine::Instance()->is_frozen()) << "\"Nav_DialogFinished\"";
    EXPECT_FALSE(ktw1::CharPlayerController::controls_locked());

    hero->set_position(-7.0f, 0.5f, 12.0f);
    frames(5);
    hero->set_position(-7.0f, 0.5f, 5.0f);
    frames(40);
    EXPECT_FALSE(app._comics.is_active()) << "once a level";
    EXPECT_EQ(mission->shown_dialogs().count(), 1u);
    // The emotion sounds the dialog played go before the harness's audio device.
    std::destroy_at(&app._comics);
    std::construct_at(&app._comics);
}
