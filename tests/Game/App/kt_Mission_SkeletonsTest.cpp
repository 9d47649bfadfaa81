// Forest Path's skeletons against skeleton_ref.py: their walk along the enemy path, their slashes and the hero's
// strikes, with the hero's controller taken away.
#include "MissionTestSupport.h"

TEST_F(SkeletonTest, ItWalksTheEnemyPathTowardsTheHeroWhereThePathLeadsThere) {
    ASSERT_EQ(ref["steps"].size(), 2u);
    const std::vector<std::string>& row = ref["steps"][0];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    const Vector3 step(std::stof(row[4]), std::stof(row[5]), std::stof(row[6]));
    const Vector3 start = s->world_position();
    // The enemy path's far node, not the hero, is its step: it heads there once it has turned.
    frames(30);
    const Vector3 a = s->world_position();
    frames(60);
    EXPECT_TRUE(s->primary_action_active("walk"));
    const Vector3 b = s->world_position();
    const f32 heading = std::atan2(b.x - a.x, b.z - a.z);
    EXPECT_NEAR(heading, std::atan2(step.x - start.x, step.z - start.z), 0.08f) << b.x << " " << b.z;
    EXPECT_GT(std::fabs(heading - std::atan2(hero->world_position().x - start.x, hero->world_position().z - start.z)),
              0.25f)
        << "not straight at the hero";
    EXPECT_GT(std::hypot(b.x - a.x, b.z - a.z), 1.0f) << "a second of walking";
}

TEST_F(SkeletonTest, ItWalksUpToTheHeroSlashesInReachAndStopsWhenHeIsDown) {
    ASSERT_EQ(ref["steps"].size(), 2u);
    const std::vector<std::string>& row = ref["steps"][1];
    const Vector3 at(std::stof(row[1]), std::stof(row[2]), std::stof(row[3]));
    Actor* hero = hero_at(at);
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    // Where the path has no better step the hero himself is its goal.
    EXPECT_EQ(Vector3(std::stof(row[4]), std::stof(row[5]), std::stof(row[6])), at);
    const f32 start_distance = ground_distance(s, hero);
    ASSERT_TRUE(close_in(s, hero, 900)) << ground_distance(s, hero);
    EXPECT_GT(ground_distance(s, hero), 0.4f) << "the bodies keep apart";
    EXPECT_FLOAT_EQ(hp(hero), fight(0)) << "no slash before it stands";

    // It slashes after its wind-up; the slash takes the damage of "skeleton_slash", once.
    bool slashed = false;
    f32 before = hp(hero);
    for (u32 i = 0; i < 90 && hp(hero) == before; ++i) {
        frames(1);
        slashed = slashed || s->primary_attack_action_active();
    }
    EXPECT_TRUE(slashed);
    EXPECT_STREQ(s->layer(0)->current_action(), "skeleton_slash");
    EXPECT_FLOAT_EQ(before - hp(hero), fight(2));
    before = hp(hero);
    frames(20);
    EXPECT_FLOAT_EQ(hp(hero), before) << "one hit a slash";
    EXPECT_GT(start_distance, reach);

    // Its next slash fells him (the rules keep him at one point and tag him "NonAttackable"); it slashes no more.
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 0.5f * fight(2));
    for (u32 i = 0; i < 200 && !hero->has_tag(Actor::tag_mask("NonAttackable")); ++i)
        frames(1);
    ASSERT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")));
    frames(60);
    const f32 down = hp(hero);
    bool again = false;
    for (u32 i = 0; i < 240; ++i) {
        frames(1);
        again = again || s->primary_attack_action_active();
    }
    EXPECT_FALSE(again);
    EXPECT_FLOAT_EQ(hp(hero), down);
    EXPECT_TRUE(s->primary_action_active("idle"));
}

// A skeleton that the hero's swing has brought down takes no more hits: the swings that follow while it dies land
// nothing, raise no hit for it and log nothing about it.
TEST_F(SkeletonTest, SwingsAtADyingSkeletonHitNothingAndLogNothing) {
    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
    const u32 uid = s->uid();
    SharedData::actors().set_number_var(uid, "cur_hp", 1.0f);
    u32 swings = 0;
    const auto swing = [&] {
        const Vector3 d = s->world_position() - hero->world_position();
        Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
        ASSERT_TRUE(fighter->set_primary_action("melee", 1.0f));
        ++swings;
        frames(50);
    };
    while (swings < 4 && !SharedData::actors().boolean_var(uid, "is_dying"))
        swing();
    ASSERT_TRUE(SharedData::actors().boolean_var(uid, "is_dying"));
    log.clear();
    listener.lines.clear();
    for (u32 k = 0; k < 3; ++k)
        swing();
    EXPECT_EQ(log.raw_text().find("not exists"), std::string::npos) << log.raw_text();
    for (const std::string& line : listener.lines)
        EXPECT_EQ(line.find("HeroHit"), std::string::npos) << line;
    EXPECT_EQ(hp(s), 0.0f);
}

TEST_F(SkeletonTest, AHeroWhoKeepsStrikingWinsWithHealthToSpareAndTheSkeletonDiesAndFades) {
    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
    const u32 uid = s->uid();
    EXPECT_FLOAT_EQ(hp(s), fight(1));

    // He swings every 0.8 s, turned to it, until it starts dying.
    u32 swings = 0;
    std::vector<f32> health;
    while (swings < 8 && !SharedData::actors().boolean_var(uid, "is_dying")) {
        const Vector3 d = s->world_position() - hero->world_position();
        Actor::rotate_to_direction(hero->uid(), d.x, 0.0f, d.z);
        ASSERT_TRUE(fighter->set_primary_action("melee", 1.0f)) << swings;
        ++swings;
        for (u32 i = 0; i < 50 && !SharedData::actors().boolean_var(uid, "is_dying"); ++i)
            frames(1);
        health.push_back(hp(s));
    }
    EXPECT_EQ(swings, u32(fight(4)));
    for (size_t i = 0; i < health.size(); ++i)
        EXPECT_FLOAT_EQ(health[i], std::max(0.0f, fight(1) - fight(3) * f32(i + 1))) << i;
    EXPECT_GE(hp(hero), fight(6)) << "at most " << fight(5) << " slashes landed";

    // Its death plays, its end hands it to the 6 s ghost fade, and then it goes.
    frames(2);
    EXPECT_STREQ(s->layer(0)->current_action(), "skeleton_death1");
    expect_ghost_fade(uid);
}

// The mouse's strike at a skeleton that stands at the edge of its reach, straight ahead or to the hero's side, after
// the cursor crossed the ground away from it, at the frame length of a fast machine and of slow ones: through the
// whole swing the hero stays locked on it and is turned towards it with the targeting torque the rule gives for his
// heading (computed here), and the strike lands.
class SkeletonStrikeTest : public SkeletonTest, public ::testing::WithParamInterface<std::tuple<f32, f32>> {
protected:
    // The torque command of the targeting rule for an actor facing `facing` with its target along `to` (both
    // horizontal units) and the torque magnitude.
    static f32 targeting_torque(const Vector3& facing, const Vector3& to, f32 torque) {
        f32 c = facing.dot(to);
        if (c >= 0.999f)
            return 0.0f;
        c = c < 0.0f ? 0.0f : c;
        const f32 s = 0.5f - c >= 0.001f ? 0.5f : 1.0f - c;
        const f32 side = to.x * facing.z - facing.x * to.z;
        return (side >= 1e-6f ? 1.0f : -1.0f) * (1.0f - (1.0f - s) * (1.0f - s)) * torque;
    }
    static Vector3 flat(const Vector3& v) { return Vector3(v.x, 0.0f, v.z).safe_normalized(); }
};

TEST_P(SkeletonStrikeTest, TheHeroTurnsToASkeletonAtTheEdgeOfHisReachAndHisStrikeLands) {
    const auto [ms, degrees] = GetParam();
    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
    const f32 at = reach - 0.01f;
    const Vector3 h = hero->world_position();
    const Vector3 d = flat(s->world_position() - h);
    s->set_position(h.x + d.x * at, s->world_position().y, h.z + d.z * at);
    Actor::rotate_to_direction(s->uid(), -d.x, 0.0f, -d.z);
    const f32 a = degrees * 0.017453289f;
    Actor::rotate_to_direction(hero->uid(), d.x * std::cos(a) + d.z * std::sin(a), 0.0f,
                               d.z * std::cos(a) - d.x * std::sin(a));
    SharedData::actors().set_number_var(s->uid(), "cur_hp", fight(1));
    frames(1);
    ASSERT_NEAR(ground_distance(s, hero), at, 0.02f);

    auto* controller = static_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    controller->set_active(true);
    // As the mouse does it: the cursor crosses the ground to the hero's other side, comes to rest on the skeleton's
    // chest and clicks there.
    const auto point_at = [&](const Vector3& p) {
        Vector2 pixel;
        mission->camera().world_to_screen(p.x, p.y, p.z, pixel);
        controller->set_cursor(pixel.x, pixel.y);
        step(1, ms);
        mission->update(u32(ms));
    };
    const Vector3 aside(h.x + (d.x * std::cos(-a) + d.z * std::sin(-a)) * 1.5f, h.y,
                        h.z + (d.z * std::cos(-a) - d.x * std::sin(-a)) * 1.5f);
    point_at(degrees > 0.0f ? aside : Vector3(h.x - d.z * 1.5f, h.y, h.z + d.x * 1.5f));
    const Vector3 ground = controller->approach_point();
    point_at(s->world_position() + Vector3(0.0f, 1.1f, 0.0f));
    ASSERT_EQ(controller->target_uid(), s->uid()) << "the cursor rests on the skeleton";
    ASSERT_NEAR((controller->approach_point() - ground).length(), 0.0f, 1e-4f) << "the ground point it crossed";
    controller->on__mouse_button_pressed(0);
    const f32 torque = controller->config().melee_attack.targetting_torque;
    using Targeting = Actor::TargetingControl;
    u32 swing_frames = 0, stepped = 0, looked = 0;
    for (f32 t = 0.0f; t < 1000.0f; t += ms) {
        step(1, ms);
        mission->update(u32(ms));
        if (!fighter->primary_attack_action_active()) {
            // After the swing, while the click's look lasts, he still turns to the skeleton, not to the ground the
            // cursor crossed before it.
            const Targeting& tc = fighter->targeting_control();
            if (swing_frames == 0 || !controller->looking_at() || !(tc.flags & Targeting::targetLocked))
                continue;
            ++looked;
            const Vector3 to = flat(s->world_position() - fighter->world_position());
            EXPECT_GT(flat(tc.target_point - fighter->world_position()).dot(to), 0.999f)
                << "looked at after the swing at " << t << " ms in frames of " << ms;
            continue;
        }
        ++swing_frames;
        const Targeting& tc = fighter->targeting_control();
        ASSERT_TRUE(tc.flags & Targeting::targetLocked) << "locked on at " << t << " ms in frames of " << ms;
        // A frame whose character ran no step of its own keeps the command of the one before.
        if (tc.flags & Targeting::targetLockChanged)
            continue;
        ++stepped;
        const Vector3 facing = flat(fighter->world_xform().column(2));
        const Vector3 to = flat(s->world_position() - fighter->world_position());
        EXPECT_NEAR(tc.torque_command, targeting_torque(facing, to, torque), 0.02f * torque)
            << "at " << t << " ms in frames of " << ms;
    }
    EXPECT_GT(swing_frames, u32(400.0f / ms)) << "the swing ran";
    EXPECT_GT(stepped, swing_frames / 2) << "the frames of the swing that turned the hero";
    EXPECT_GT(looked, 0u) << "the frames of the look after the swing";
    EXPECT_FLOAT_EQ(hp(s), fight(1) - fight(3))
        << degrees << " degrees away at " << at << " in frames of " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SkeletonStrikeTest,
                         ::testing::Combine(::testing::Values(16.0f, 33.0f, 50.0f), ::testing::Values(0.0f, 60.0f)));

// A skeleton that walks up to a hero standing on his own, at the frame length of a fast machine and of slow ones
// (down to 11 frames a second): its body never enters his (their centres stay the sum of their capsules' radii
// apart, skeleton_ref.py, within the physics' contact margin), its slash lands, and the cursor resting on it there
// picks it and a click lands the hero's strike.
class SkeletonBodyTest : public SkeletonTest, public ::testing::WithParamInterface<f32> {};

TEST_P(SkeletonBodyTest, ItStopsOutsideTheHerosBodyStrikesHimAndAClickOnItStrikesBack) {
    const f32 ms = GetParam();
    ASSERT_EQ(ref["bodies"].size(), 1u);
    const f32 bodies = std::stof(ref["bodies"][0][0]) + std::stof(ref["bodies"][0][1]);
    const std::vector<std::string>& row = ref["steps"][1];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    f32 least = ground_distance(s, hero);
    const auto frame = [&] {
        step(1, ms);
        mission->update(u32(ms));
        least = std::min(least, ground_distance(s, hero));
    };
    // Its first slash lands within 20 s of game time.
    for (f32 t = 0.0f; t < 20000.0f && hp(hero) == fight(0); t += ms)
        frame();
    EXPECT_FLOAT_EQ(hp(hero), fight(0) - fight(2)) << "its slash lands in frames of " << ms << " ms";
    EXPECT_GE(least, bodies - 0.005f) << "the bodies keep apart in frames of " << ms << " ms";

    auto* controller = static_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    controller->set_active(true);
    const f32 before = hp(s);
    bool picked = false;
    for (f32 t = 0.0f; t < 1500.0f; t += ms) {
        Vector2 pixel;
        const Vector3 chest = s->world_position() + Vector3(0.0f, 1.1f, 0.0f);
        mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel);
        controller->set_cursor(pixel.x, pixel.y);
        frame();
        if (!picked && controller->target_uid() == s->uid()) {
            picked = true;
            controller->on__mouse_button_pressed(0);
        }
    }
    EXPECT_TRUE(picked) << "the cursor on its chest picks it in frames of " << ms << " ms";
    EXPECT_FLOAT_EQ(hp(s), before - fight(3)) << "the click's strike lands in frames of " << ms << " ms";
    EXPECT_GE(least, bodies - 0.005f) << "the bodies keep apart in frames of " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SkeletonBodyTest, ::testing::Values(16.0f, 50.0f, 90.0f));

// The behaviours' tasks see where this frame's physics step left the actors, whatever the update list held when the
// level's characters sorted it: a task on the skeleton walking up to the hero reads, in each frame, the place that
// frame ends with, in a process whose list holds none to seven more objects than the game's own.
class SkeletonListTest : public SkeletonTest, public ::testing::WithParamInterface<u32> {};

TEST_P(SkeletonListTest, ATaskReadsWhereThisFramesPhysicsLeftTheSkeleton) {
    struct Idle : Updatable {
        void update(f32) override {}
    };
    std::vector<std::unique_ptr<Idle>> idle;
    for (u32 i = 0; i < GetParam(); ++i)
        idle.push_back(std::make_unique<Idle>());
    const std::vector<std::string>& row = ref["steps"][1];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(lua("seen = {} probe = Task.NewByFunc(function(task) local p = Actor.Position(" +
                  std::to_string(s->uid()) + ") seen[#seen + 1] = {CurTime(), p.x, p.z} end, 'probe', " +
                  std::to_string(s->uid()) + ") probe:enable(true) return probe ~= nil"),
              "true");
    std::map<u32, Vector3> ended;
    for (u32 i = 0; i < 30; ++i) {
        const u32 at = Core::Instance()->time();
        frames(1);
        ended[at] = s->world_position();
    }
    const u32 count = u32(std::stoul(lua("return #seen")));
    ASSERT_GT(count, 20u);
    u32 compared = 0;
    for (u32 i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        const u32 at = u32(std::stoul(lua("return seen[" + n + "][1]")));
        if (!ended.count(at))
            continue;
        ++compared;
        EXPECT_NEAR(std::stof(lua("return seen[" + n + "][2]")), ended[at].x, 1e-5f) << "at " << at << " ms";
        EXPECT_NEAR(std::stof(lua("return seen[" + n + "][3]")), ended[at].z, 1e-5f) << "at " << at << " ms";
    }
    EXPECT_GT(compared, 20u);
    EXPECT_GT((ended.rbegin()->second - ended.begin()->second).length(), 0.1f) << "the skeleton walked";
    lua("Task.Delete(probe)");
}

INSTANTIATE_TEST_SUITE_P(ListSizes, SkeletonListTest, ::testing::Range(0u, 8u));

// A hero who walks on away from a skeleton that stands at him, at the frame length of a fast machine and of slow ones:
// it runs after him and slashes him again and again, never sooner than its wind-up, slash and pause allow
// (skeleton_ref.py's chase), until the rules fell him within the chase's time; a hero who turns on it instead and
// clicks on it strikes it down with his hits.
class SkeletonChaseTest : public SkeletonTest, public ::testing::WithParamInterface<f32> {
protected:
    f32 chase(u32 i) const { return std::stof(ref.at("chase")[0][i]); }
    // The skeleton stands at the hero; he turns away from it.
    void start() {
        ASSERT_EQ(ref["chase"].size(), 1u);
        ASSERT_NO_FATAL_FAILURE(face_off(hero, s, fighter));
        const Vector3 d = s->world_position() - hero->world_position();
        away = Vector3(-d.x, 0.0f, -d.z).safe_normalized();
        start_at = Vector3(hero->world_position().x, 0.0f, hero->world_position().z);
        Actor::rotate_to_direction(hero->uid(), away.x, 0.0f, away.z);
    }
    // He walks on at his walk's pace (the controller's top speed), round a long narrow loop on the open ground where
    // it stood: 12 units away from it, 1.5 across, back past it and across again.
    void walk_on(f32 ms) {
        const Vector3 side(-away.z, 0.0f, away.x);
        const Vector3 corners[4] = {start_at + away * 12.0f, start_at + away * 12.0f + side * 1.5f,
                                    start_at + side * 1.5f, start_at};
        f32 left = chase(0) * ms / 1000.0f;
        Vector3 p = hero->world_position();
        p.y = 0.0f;
        while (left > 0.0f) {
            const Vector3 to = corners[corner] - p;
            const f32 n = std::hypot(to.x, to.z);
            if (n <= left) {
                p = corners[corner];
                left -= n;
                corner = (corner + 1) % 4;
                continue;
            }
            p = p + to * (left / n);
            left = 0.0f;
        }
        hero->set_position(p.x, hero->world_position().y, p.z);
    }
    // A frame of game time; the times its slashes took his health.
    void frame(f32 ms) {
        const f32 before = hp(hero);
        step(1, ms);
        mission->update(u32(ms));
        t += ms;
        if (hp(hero) < before)
            slashes.push_back(t);
    }

    Actor* hero = nullptr;
    game3d::Character *s = nullptr, *fighter = nullptr;
    Vector3 away, start_at;
    u32 corner = 0;
    f32 t = 0.0f;
    std::vector<f32> slashes;
};

TEST_P(SkeletonChaseTest, AHeroWhoWalksOnIsSlashedAgainAndAgainUntilHeFalls) {
    const f32 ms = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    while (t < 1000.0f * chase(2) && !hero->has_tag(Actor::tag_mask("NonAttackable"))) {
        walk_on(ms);
        frame(ms);
        ASSERT_EQ(mission->player_actor(0), hero) << "at " << t << " ms in frames of " << ms;
    }
    std::string times;
    for (f32 at : slashes)
        times += " " + std::to_string(at / 1000.0f);
    EXPECT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable")))
        << "felled within " << chase(2) << " s in frames of " << ms << " ms, at " << hp(hero) << "; slashes at"
        << times;
    EXPECT_GE(slashes.size(), size_t(chase(1))) << "in frames of " << ms << " ms";
    for (size_t i = 1; i < slashes.size(); ++i)
        EXPECT_GE(slashes[i] - slashes[i - 1], 1000.0f * chase(3) - 2.0f * ms) << i << " in frames of " << ms;
}

TEST_P(SkeletonChaseTest, AHeroWhoTurnsOnItAndStrikesKillsIt) {
    const f32 ms = GetParam();
    ASSERT_NO_FATAL_FAILURE(start());
    // He walks on until its first slash lands, then turns on it and clicks on its chest whenever he is not swinging.
    while (t < 1000.0f * chase(2) && slashes.empty()) {
        walk_on(ms);
        frame(ms);
    }
    ASSERT_EQ(slashes.size(), 1u) << "in frames of " << ms << " ms";
    auto* controller = static_cast<ktw1::CharPlayerController*>(mission->player_controller(0));
    ASSERT_NE(controller, nullptr);
    controller->set_active(true);
    const u32 uid = s->uid();
    u32 clicks = 0;
    for (const f32 end = t + 8000.0f; t < end && !SharedData::actors().boolean_var(uid, "is_dying");) {
        Vector2 pixel;
        const Vector3 chest = s->world_position() + Vector3(0.0f, 1.1f, 0.0f);
        mission->camera().world_to_screen(chest.x, chest.y, chest.z, pixel);
        controller->set_cursor(pixel.x, pixel.y);
        frame(ms);
        if (controller->target_uid() == uid && !fighter->primary_attack_action_active()) {
            controller->on__mouse_button_pressed(0);
            controller->on__mouse_button_released(0);
            ++clicks;
        }
    }
    EXPECT_TRUE(SharedData::actors().boolean_var(uid, "is_dying")) << clicks << " clicks in frames of " << ms;
    EXPECT_FALSE(hero->has_tag(Actor::tag_mask("NonAttackable"))) << "in frames of " << ms << " ms";
}

INSTANTIATE_TEST_SUITE_P(FrameLengths, SkeletonChaseTest, ::testing::Values(16.0f, 50.0f, 90.0f));

// A skeleton's killing slash and the end trigger's completion in one step: the hero who dies there does not
// complete the level. His death menu opens, the level does not end through the time its end fade would take, and
// his retry from the checkpoint brings him back to a level still to be completed.
TEST_F(SkeletonTest, AHeroFelledInTheStepTheLevelIsCompletedDoesNotCompleteIt) {
    const std::vector<std::string>& row = ref["steps"][1];
    Actor* hero = hero_at(Vector3(std::stof(row[1]), std::stof(row[2]), std::stof(row[3])));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton(row[0]);
    ASSERT_NE(s, nullptr);
    frames(1);
    ASSERT_FALSE(mission->death_menu());
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 0.5f * fight(2));
    const Vector3 at = hero->world_position();
    mission->on_event(hit_event(s, hero, Vector3(at.x, 1.0f, at.z), "skeleton_slash"));
    game3d::World::set_boolean_var("MissionComplete", true);
    ASSERT_TRUE(hero->has_tag(Actor::tag_mask("NonAttackable"))) << "the slash fells him";
    for (u32 i = 0; i < 200; ++i) {
        frames(1);
        ASSERT_FALSE(mission->level_ending()) << "frame " << i;
    }
    EXPECT_TRUE(mission->death_menu());
    EXPECT_FALSE(game3d::World::boolean_var("MissionComplete"));
    mission->retry_at_checkpoint();
    for (u32 i = 0; i < 300 && (mission->respawning() || mission->death_menu()); ++i)
        frames(1);
    EXPECT_FALSE(mission->respawning());
    EXPECT_FALSE(mission->death_menu());
    frames(10);
    EXPECT_FALSE(mission->level_ending()) << "the re-spawned hero has the level still to complete";
}

// A skeleton that comes up to the hero from behind, on the camera's side of him, stands where its body does not
// hide him from the camera through the fight: on the ground plane, each frame it stands in reach once it has had a
// second and a half there to step round, it is farther from the camera than he is or its body's axis keeps the two
// bodies' radii (skeleton_ref.py's bodies) from the line of sight between the camera and him. Its slashes still land.
TEST_F(SkeletonTest, AChaserFromTheCamerasSideKeepsOutOfTheLineOfSightThroughTheFight) {
    ASSERT_EQ(ref["bodies"].size(), 1u);
    const f32 bodies = std::stof(ref["bodies"][0][0]) + std::stof(ref["bodies"][0][1]);
    const std::vector<std::string>& spawn = ref["spawns"][0];
    ASSERT_EQ(spawn[0], "skeleton-1");
    // North of its spawn point: it comes straight up to him from the south, where the camera follows him.
    Actor* hero = hero_at(Vector3(std::stof(spawn[1]), 0.0f, std::stof(spawn[3]) + 6.0f));
    ASSERT_NE(hero, nullptr);
    game3d::Character* s = skeleton("skeleton-1");
    ASSERT_NE(s, nullptr);
    frames(60);
    const Vector3 eye = mission->camera().position();
    ASSERT_LT(eye.z, hero->world_position().z - 2.0f) << "the camera follows him from the south";
    ASSERT_TRUE(close_in(s, hero, 900)) << ground_distance(s, hero);
    const f32 before = hp(hero);
    u32 in_reach = 0, hidden = 0;
    f32 worst = 1e9f;
    for (u32 i = 0; i < 300; ++i) {
        frames(1);
        if (ground_distance(s, hero) > reach + 0.05f)
            continue;
        if (++in_reach <= 90)
            continue;
        const Vector3 c = mission->camera().position(), h = hero->world_position(), k = s->world_position();
        const f32 lx = h.x - c.x, lz = h.z - c.z, length = std::hypot(lx, lz);
        ASSERT_GT(length, 1.0f);
        const f32 along = ((k.x - c.x) * lx + (k.z - c.z) * lz) / length;
        const f32 across = std::fabs((k.x - c.x) * lz - (k.z - c.z) * lx) / length;
        if (along < length && across < bodies) {
            ++hidden;
            worst = std::min(worst, across);
        }
    }
    EXPECT_GT(in_reach, 190u) << "it fights him";
    EXPECT_EQ(hidden, 0u) << "frames it stood between the camera and him (nearest " << worst << " of " << bodies
                          << " across the line of sight)";
    EXPECT_LT(hp(hero), before) << "its slashes land";
}
