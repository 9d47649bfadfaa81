// What Forest Path's steady frames take from the engine's allocators and the C runtime's heap.
#include "MissionTestSupport.h"
#include "Core/script/script_ScriptEnv.h"
#include "CrtAllocationCount.h"
#include "Driver/audio/audio_MusicStreamOGG.h"

// A steady frame of Forest Path, the level's scripts, the stage's rules and its draw included, takes nothing from an
// engine allocator or the C runtime's heap; nor does the hero starting an action once it has played it before.
class SteadyFrameTest : public MissionTest {
protected:
    void SetUp() override {
        MissionTest::SetUp();
        if (HasFatalFailure())
            return;
        // The characters' actions, as the application's start loads them.
        ASSERT_GT(game3d::Character::load_actions("config/action/*.tc"), 0u);
        // The level's music streams, which play on a worker of their own with their own cases, are left out: the
        // game makes none while the worker is stopped.
        MusicStreamOGG::suspend();
    }
    void TearDown() override {
        MissionTest::TearDown();
        MusicStreamOGG::resume();
    }
};

TEST_F(SteadyFrameTest, ASteadyFrameAndAnActionsStartAllocateNothing) {
    play();
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    ASSERT_NE(null, nullptr);
    const auto frame = [&] {
        frames(1);
        null->clear_calls();
        mission->draw();
    };
    for (u32 i = 0; i < 120; ++i)
        frame();
    // The collector's share of a frame is a span of the clock, and a cycle's end cuts each script thread's stack to
    // what it holds at that moment: a slow or busy machine ends its cycles at waits a quick one passed over, and a
    // stack cut at a new depth is a first block of its size. Here a cycle ends after each of 120 frames, so that every
    // thread's stack has been cut at each wait it passes before the frames are counted.
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    for (u32 i = 0; i < 120; ++i) {
        frame();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    for (u32 i = 0; i < 60; ++i)
        frame();
    const i64 engine_before = test::allocation_calls();
    const test::AllocationReading reading_before;
    crt_count::start();
    for (u32 i = 0; i < 300; ++i)
        frame();
    const u64 crt = crt_count::stop();
    const test::AllocationReading reading_after;
    EXPECT_EQ(test::allocation_calls() - engine_before, 0)
        << "engine allocations in 300 frames: " << reading_after.changed_since(reading_before);
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations in 300 frames";
    }

    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::Character* character = game3d::Character::find_live(hero->uid());
    ASSERT_NE(character, nullptr);
    // The first swing may make what the action keeps; it ends within 60 frames.
    ASSERT_TRUE(character->set_primary_action("melee", 1.0f));
    for (u32 i = 0; i < 60; ++i)
        frame();
    const i64 swing_before = test::allocation_calls();
    const test::AllocationReading swing_reading;
    crt_count::start();
    ASSERT_TRUE(character->set_primary_action("melee", 1.0f));
    const u64 swing_crt = crt_count::stop();
    const test::AllocationReading swing_after;
    EXPECT_EQ(test::allocation_calls() - swing_before, 0)
        << "engine allocations of an action's start: " << swing_after.changed_since(swing_reading);
    if (crt_count::available()) {
        EXPECT_EQ(swing_crt, 0u) << "C runtime allocations of an action's start";
    }
}

// A footstep's sound and a turn of the hero, once each has happened before, take nothing from an engine allocator or
// the C runtime's heap: the step's sound finds its buffer by the name its set keeps, and the hero's phantom, which
// follows him, takes its new bounds on the handle it has. (Blocks the audio library takes inside its own calls are
// its own.)
TEST_F(SteadyFrameTest, AFootstepAndATurnOfTheHeroAllocateNothing) {
    load_program_package("KT-FX.tp25");
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    const auto step_event = [&](u32 i) {
        mission->on_event(actor_event(i % 2 ? "ActorRFootStep" : "ActorLFootStep", hero));
    };
    const auto sounding = [&] {
        u32 n = playing(mission->footstep_default());
        for (const Mission::FootstepSet& set : mission->footstep_sets())
            n += playing(set);
        return n;
    };
    // Three steps and two turns make what they keep, and the steps' dust ends; three more steps and four turns are
    // counted.
    for (u32 i = 0; i < 3; ++i)
        step_event(i);
    const auto turn = [&](u32 i) {
        const f32 a = 0.5f * f32(i + 1);
        Actor::rotate_to_direction(hero->uid(), std::sin(a), 0.0f, std::cos(a));
    };
    for (u32 i = 0; i < 2; ++i)
        turn(i);
    frames(200);
    const u32 before = sounding();
    i64 engine = test::allocation_calls();
    crt_count::start();
    for (u32 i = 3; i < 6; ++i)
        step_event(i);
    u64 crt = crt_count::stop();
    engine = test::allocation_calls() - engine;
    EXPECT_EQ(sounding(), before + 3) << "three more steps sound";
    EXPECT_EQ(engine, 0) << "engine allocations of three footsteps";
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations of three footsteps";
    }

    const Vector3 facing = hero->world_xform().column(2);
    engine = test::allocation_calls();
    crt_count::start();
    for (u32 i = 2; i < 6; ++i)
        turn(i);
    crt = crt_count::stop();
    engine = test::allocation_calls() - engine;
    EXPECT_LT(hero->world_xform().column(2).dot(facing), 0.99f) << "the hero turned";
    EXPECT_EQ(engine, 0) << "engine allocations of four turns";
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations of four turns";
    }
}

// The hero's hit reactions on the Additive layer, started again once each has played, take nothing from an engine
// allocator or the C runtime's heap: the layer's clip player binds the new clip in the storage the last one used.
TEST_F(SteadyFrameTest, TheHerosHitReactionsStartedAgainAllocateNothing) {
    play();
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    game3d::Character* character = game3d::Character::find_live(hero->uid());
    ASSERT_NE(character, nullptr);
    const char* const reactions[] = {"take-damage1", "take-damage2"};
    // Each reaction plays twice first, so that both of the player's sets of entries have bound each clip.
    for (u32 i = 0; i < 4; ++i) {
        ASSERT_TRUE(character->set_additive_action(reactions[i % 2], 1.0f)) << i;
        frames(10);
    }
    for (u32 i = 0; i < 6; ++i) {
        const i64 engine = test::allocation_calls();
        const test::AllocationReading reading;
        crt_count::start();
        ASSERT_TRUE(character->set_additive_action(reactions[i % 2], 1.0f)) << i;
        const u64 crt = crt_count::stop();
        const test::AllocationReading after;
        EXPECT_EQ(test::allocation_calls() - engine, 0)
            << "engine allocations of \"" << reactions[i % 2] << "\": " << after.changed_since(reading);
        if (crt_count::available()) {
            EXPECT_EQ(crt, 0u) << "C runtime allocations of \"" << reactions[i % 2] << "\"";
        }
        frames(10);
    }
}

// A walk through Forest Path as a player walks it with the keys, the scenic camera following and the skeletons chasing
// him: W held up the path to a few metres short of its end, S held back down to the start, and so on, two minutes of
// game time in frames of 16 ms with the stage's draw, after a warm-up that walks the same way. Once the warm-up has
// made what the walk keeps, the walk takes nothing from an engine allocator or the C runtime's heap, and the minutes
// counted hold at least one skeleton's slash landing on the hero.
TEST_F(SteadyFrameTest, TwoMinutesOfAWalkThroughForestPathAllocateNothing) {
    // The hits that land on the hero, counted without a block of their own.
    struct HitCount : game3d::EventListener {
        u32 hero = 0, hits = 0;
        void on_event(const game3d::Event& event) override {
            static const u32 hit = StringUtil::hash("ActorHitsActor");
            const game3d::PropSet& props = event;
            if (event.id != hit)
                return;
            const Actor* source = props.get_actor(StringUtil::hash("source"));
            const Actor* target = props.get_actor(StringUtil::hash("target"));
            if (source && target && target->uid() == hero && source->uid() != hero)
                ++hits;
        }
    } slashes;
    load_program_package("KT-FX.tp25");
    play();
    d3d9::NullBackend* null = d3d9::NullBackend::of(VideoSystem::Instance()->render()->d3d_device());
    ASSERT_NE(null, nullptr);
    Actor* hero = mission->player_actor(0);
    ASSERT_NE(hero, nullptr);
    lua_State* L = ScriptEnv::Instance()->context();
    ASSERT_NE(L, nullptr);
    // The harness's record of the world's events (a line for each footstep) is the test's own, not the game's.
    world->remove_listener(&listener);
    // The path runs north along x = -10 from the start (z -30) to the end trigger (z 27 and beyond).
    const f32 south = -26.0f, north = 22.0f;
    // The skeletons run after a hero who walks on and slash him as they follow: he has the health to take their
    // blows for the whole walk, so that their hunts, slashes and his hit reactions are frames of it too.
    SharedData::actors().set_number_var(hero->uid(), "max_hp", 1.0e6f);
    SharedData::actors().set_number_var(hero->uid(), "cur_hp", 1.0e6f);
    bool up = true;
    sdl_key(SDL_SCANCODE_W, true);
    u32 turns = 0;
    const auto frame = [&] {
        const f32 z = hero->world_position().z;
        if (up ? z >= north : z <= south) {
            sdl_key(up ? SDL_SCANCODE_W : SDL_SCANCODE_S, false);
            up = !up;
            sdl_key(up ? SDL_SCANCODE_W : SDL_SCANCODE_S, true);
            ++turns;
        }
        frames(1);
        null->clear_calls();
        mission->draw();
    };
    // The warm-up: a walk up and back at the collector's own pace, a walk up with a cycle of the collector ended
    // after each frame (see the steady frame's case above), and a walk back at its own pace again. A walk along the
    // path takes well under a minute of 16 ms frames; a hero held up for longer fails the case instead of hanging it.
    const u32 walk_frames = 60 * 1000 / 16;
    u32 walked = 0;
    while (turns < 2 && walked++ < 2 * walk_frames)
        frame();
    while (turns < 3 && walked++ < 3 * walk_frames) {
        frame();
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    while (turns < 4 && walked++ < 4 * walk_frames)
        frame();
    ASSERT_EQ(turns, 4u) << "the warm-up walked up and down the path twice";
    // The vectors the scripts make each frame (an actor's position, a step on the path) are garbage until a cycle of
    // the collector ends, and how many frames a cycle spans follows the clock: a slow or busy machine's cycle spans
    // more of them than a quick one's, and its garbage takes a block more than the quick one ever kept. At its
    // slowest, with only the steps its own debt asks for (a pause of 50, the step multiplier's 200 %), a cycle's
    // garbage comes to about the live heap: a heap twice the live one in vectors is made and collected here, once.
    ASSERT_EQ(luaL_dostring(L,
                            "local made, live = {}, collectgarbage('count')\n"
                            "while collectgarbage('count') < 2 * live do made[#made + 1] = {x = 0, y = 0, z = 0} end\n"
                            "made = nil\n"
                            "collectgarbage()\n"),
              0);
    // The harness's record of the log is the test's own too: a skeleton that reaches the hero logs its hit.
    Log::enable_output(test::RecordingLogOutput::type_id_of(), false);
    slashes.hero = hero->uid();
    world->add_listener(&slashes);
    const i64 engine_before = test::allocation_calls();
    const test::AllocationReading reading_before;
    const u32 counted = 120 * 1000 / 16;
    crt_count::start();
    for (u32 i = 0; i < counted; ++i)
        frame();
    const u64 crt = crt_count::stop();
    const test::AllocationReading reading_after;
    world->remove_listener(&slashes);
    Log::enable_output(test::RecordingLogOutput::type_id_of(), true);
    sdl_key(up ? SDL_SCANCODE_W : SDL_SCANCODE_S, false);
    EXPECT_GE(slashes.hits, 1u) << "a skeleton's slash landed on the hero within the minutes counted";
    EXPECT_EQ(test::allocation_calls() - engine_before, 0)
        << "engine allocations in two minutes of walking: " << reading_after.changed_since(reading_before);
    if (crt_count::available()) {
        EXPECT_EQ(crt, 0u) << "C runtime allocations in two minutes of walking";
    }
    EXPECT_GE(turns, 6u) << "the counted walk went up and down the path";
    EXPECT_GT(SharedData::actors().number_var(hero->uid(), "cur_hp"), 0.0f) << "the hero lives";
    EXPECT_FALSE(mission->level_ending());
}
