// The main loop on a fake clock: accumulator and its cap, the minimum span, the draw countdown, the
// freeze and the single step, the phases in which no step runs, and the ways the loop ends.
#include "Engine/Shell/g_MainLoop.h"

#include "Core/app/CommandLine.h"
#include "Core/app/Core.h"
#include "Core/app/Updatable.h"
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_Shell.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

class FakeClock : public LoopClock {
public:
    std::deque<f64> ticks; // consumed in order; then `steady` for every further tick
    f64 steady = 0.0;
    u32 reads = 0;
    f64 tick_ms() override {
        ++reads;
        if (ticks.empty())
            return steady;
        const f64 t = ticks.front();
        ticks.pop_front();
        return t;
    }
};

class FakePump : public MessagePump {
public:
    std::deque<Result> results; // then pumpIdle
    std::vector<u32> sleeps;
    Result pump() override {
        if (results.empty())
            return pumpIdle;
        const Result r = results.front();
        results.pop_front();
        return r;
    }
    void sleep(u32 ms) override { sleeps.push_back(ms); }
};

class LoopApplication : public Application {
public:
    std::vector<u32> updates;
    u32 draws = 0;
    void update(u32 dt_ms) override {
        updates.push_back(dt_ms);
        Application::update(dt_ms);
    }
    void visualize() override {
        ++draws;
        Application::visualize();
    }
};

class CountingUpdatable : public Updatable {
public:
    explicit CountingUpdatable(bool when_frozen) {
        set_enabled(true);
        set_run_when_frozen(when_frozen);
    }
    std::vector<f32> dts;
    void update(f32 dt) override { dts.push_back(dt); }
};

struct MainLoopTest : ::testing::Test {
    MainLoopTest() {
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->set_scale(1.0f);
        TimeLine::Instance()->clear_step();
        state.application = &app;
        state.initialized = true;
        state.window_active = true;
        app.set_active(true);
    }
    ~MainLoopTest() override {
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->set_scale(1.0f);
        TimeLine::Instance()->clear_step();
    }

    // Runs passes with the given elapsed times.
    void passes(MainLoop& loop, std::initializer_list<f64> elapsed) {
        for (f64 e : elapsed) {
            clock.ticks.push_back(e);
            ASSERT_TRUE(loop.pass());
        }
    }

    test::LogSession log;
    ShellState state;
    FakeClock clock;
    FakePump pump;
    LoopApplication app;
};

TEST_F(MainLoopTest, StepNeedsMoreThanTheMinimumSpanAndKeepsTheFraction) {
    const struct {
        f64 elapsed;
        u32 steps;
        f32 rest;
    } cases[] = {{1.0, 0, 1.0f}, {1.5, 1, 0.5f}, {7.25, 1, 0.25f}, {0.0, 0, 0.0f}};
    for (const auto& c : cases) {
        LoopApplication fresh;
        fresh.set_active(true);
        state.application = &fresh;
        MainLoop loop(state, clock, pump);
        passes(loop, {c.elapsed});
        EXPECT_EQ(fresh.updates.size(), c.steps) << c.elapsed;
        if (c.steps) {
            EXPECT_EQ(fresh.updates[0], u32(c.elapsed)) << c.elapsed;
        }
        EXPECT_FLOAT_EQ(loop.accumulator(), c.rest) << c.elapsed;
    }
    state.application = &app;
}

TEST_F(MainLoopTest, AStallGivesOneStepOfAtMostTheMaximumSpanAfterScaling) {
    const struct {
        f32 scale;
        f64 stall;
        u32 step;
    } cases[] = {{1.0f, 5000.0, 1000}, {0.5f, 5000.0, 1000}, {0.5f, 1200.0, 600}, {0.1f, 5000.0, 500}};
    for (const auto& c : cases) {
        LoopApplication fresh;
        fresh.set_active(true);
        state.application = &fresh;
        TimeLine::Instance()->set_scale(c.scale);
        MainLoop loop(state, clock, pump);
        passes(loop, {c.stall, 0.0});
        EXPECT_EQ(fresh.updates, (std::vector<u32>{c.step})) << c.scale << " " << c.stall;
    }
    state.application = &app;
}

TEST_F(MainLoopTest, SlowMotionStillStepsWhenPassesAreShort) {
    // Only the new time is scaled: the remainder in the accumulator is not shrunk again every pass.
    TimeLine::Instance()->set_scale(0.5f);
    MainLoop loop(state, clock, pump);
    for (int i = 0; i < 10; ++i)
        passes(loop, {0.3});
    EXPECT_EQ(app.updates, (std::vector<u32>{1}));
    EXPECT_NEAR(loop.accumulator(), 0.5f, 1e-4f);
}

TEST_F(MainLoopTest, DrawCountdownPacesDrawing) {
    const struct {
        u32 limit;
        std::vector<u32> drawn_after; // drawn-frame count after each step
    } cases[] = {
        {10000, {1, 2, 3, 4, 5, 6, 7}}, // a period of 0.1 ms: every step draws
        {50, {1, 1, 1, 2, 2, 2, 3}},    // 0.02 s with 7 ms steps: the first step, then every third
        {0, {1, 2, 3, 4, 5, 6, 7}},     // no limit: every step draws
    };
    for (const auto& c : cases) {
        state.settings.visualization_fps_limit = c.limit;
        state.drawn_frames = 0;
        app.draws = 0;
        MainLoop loop(state, clock, pump);
        std::vector<u32> drawn;
        for (size_t i = 0; i < c.drawn_after.size(); ++i) {
            passes(loop, {7.0});
            drawn.push_back(state.drawn_frames);
        }
        EXPECT_EQ(drawn, c.drawn_after) << c.limit;
        EXPECT_EQ(app.draws, c.drawn_after.back()) << c.limit;
    }
}

TEST_F(MainLoopTest, FrozenStepsRunOnlyFrozenObjectsAndDrawEveryStep) {
    CountingUpdatable frozen_too(true), normal(false);
    state.settings.visualization_fps_limit = 50;
    MainLoop loop(state, clock, pump);
    TimeLine::Instance()->freeze(true);
    passes(loop, {7.0, 7.0, 7.0});
    EXPECT_TRUE(app.updates.empty());
    EXPECT_EQ(app.draws, 3u);
    EXPECT_EQ(frozen_too.dts.size(), 3u);
    EXPECT_TRUE(normal.dts.empty());
    EXPECT_EQ(state.frame_counter, 3u);

    // A single step of 0.01 s: one whole step of 10 ms, the application included; frozen afterwards.
    TimeLine::Instance()->step(0.01f);
    passes(loop, {0.0});
    EXPECT_EQ(app.updates, (std::vector<u32>{10}));
    EXPECT_EQ(app.draws, 4u);
    EXPECT_EQ(normal.dts, (std::vector<f32>{10.0f}));
    EXPECT_TRUE(TimeLine::Instance()->is_frozen());
    EXPECT_EQ(TimeLine::Instance()->pending_step(), 0.0f);
    passes(loop, {0.0});
    EXPECT_EQ(app.updates.size(), 1u);
}

TEST_F(MainLoopTest, NoStepBeforeInitialisationActivationOrWhileInactive) {
    state.settings.sleep_when_inactive = true;
    {
        state.initialized = false;
        MainLoop loop(state, clock, pump);
        passes(loop, {50.0});
        EXPECT_EQ(clock.reads, 0u);
        state.initialized = true;
    }
    {
        // Not yet activated: time accumulates (capped), the loop sleeps 100 ms per pass.
        state.window_active = false;
        MainLoop loop(state, clock, pump);
        passes(loop, {5000.0, 30.0});
        EXPECT_EQ(pump.sleeps, (std::vector<u32>{100, 100}));
        EXPECT_TRUE(app.updates.empty());
        state.window_active = true;
        passes(loop, {0.0});
        EXPECT_EQ(app.updates, (std::vector<u32>{1000}));
    }
    {
        // The application deactivated: no step and no sleep.
        app.set_active(false);
        MainLoop loop(state, clock, pump);
        passes(loop, {50.0});
        EXPECT_EQ(app.updates.size(), 1u);
        EXPECT_EQ(pump.sleeps.size(), 2u);
        app.set_active(true);
    }
    {
        // A dispatched message takes the whole pass.
        MainLoop loop(state, clock, pump);
        pump.results = {MessagePump::pumpDispatched};
        EXPECT_TRUE(loop.pass());
        EXPECT_EQ(app.updates.size(), 1u);
    }
}

TEST_F(MainLoopTest, StatisticsRequestIsServedAfterTheNextActivePass) {
    state.window_active = false;
    state.print_stats_request = true;
    MainLoop loop(state, clock, pump);
    passes(loop, {5.0});
    EXPECT_TRUE(state.print_stats_request);
    state.window_active = true;
    passes(loop, {5.0});
    EXPECT_FALSE(state.print_stats_request);
    EXPECT_NE(log.raw_text().find("frame #1 stats:\n--------------------\n"), std::string::npos);
}

TEST_F(MainLoopTest, LoopEndsOnQuitMessageAndQuitFlag) {
    MainLoop loop(state, clock, pump);
    pump.results = {MessagePump::pumpQuit};
    EXPECT_FALSE(loop.pass());
    app.quit();
    EXPECT_FALSE(loop.pass());
}

class OneProcessor : public AffinitySource {
public:
    u32 processor_count() override { return 1; }
    bool process_masks(u32& p, u32& s) override {
        p = s = 1;
        return true;
    }
    bool set_process_mask(u32) override { return true; }
    u32 current_processor() override { return 0; }
    bool set_thread_mask(u32) override { return true; }
    u32 last_error() override { return 0; }
};

TEST_F(MainLoopTest, SmokeTestEndsAfterTheHundredAndFirstDrawnFrame) {
    OneProcessor affinity;
    Core::Instance()->set_affinity_source(&affinity);
    CommandLine smoke("-smoketest");
    Core::Instance()->initialize(nullptr, "", &smoke);
    Core::Instance()->set_affinity_source(nullptr);
    ASSERT_TRUE(Core::Instance()->is_smoke_test());
    state.settings.visualization_fps_limit = 0; // must not keep the loop from ending
    MainLoop loop(state, clock, pump);
    clock.steady = 2.0;
    u32 passes_run = 1;
    while (loop.pass() && passes_run < 1000)
        ++passes_run;
    EXPECT_EQ(state.drawn_frames, 101u);
    EXPECT_EQ(passes_run, 101u);
    EXPECT_EQ(log.lines().back(), "note|main|SMOKETEST passed, exiting\n");
    Core::Instance()->uninitialize();
}

} // namespace

namespace {

// A message source that records the waits of the passes with nothing due.
class WaitingPump : public FakePump {
public:
    std::vector<f64> waits;
    void wait(f64 ms) override { waits.push_back(ms); }
};

} // namespace

TEST_F(MainLoopTest, APassWithNothingDueWaitsUntilTheNextStep) {
    WaitingPump waiting;
    const struct {
        f32 scale;
        std::vector<f64> elapsed;
        std::vector<f64> waits; // one per pass that ran no step
    } cases[] = {
        {1.0f, {0.4}, {0.6}},           // 1 ms minimum span, 0.4 ms gathered
        {0.5f, {0.4}, {1.6}},           // the time still needed is scaled time: 0.8 ms / 0.5
        {1.0f, {1.0}, {0.0}},           // the span itself is not enough, any further time is
        {1.0f, {1.5, 0.2}, {0.3}},      // the step keeps 0.5 ms; the pass after it needs 0.3 more
        {1.0f, {0.0}, {1.0}},
        {0.01f, {0.0}, {MainLoop::MaxWaitMs}}, // 100 ms away: the wait is bounded
    };
    for (const auto& c : cases) {
        LoopApplication fresh;
        fresh.set_active(true);
        state.application = &fresh;
        TimeLine::Instance()->set_scale(c.scale);
        waiting.waits.clear();
        MainLoop loop(state, clock, waiting);
        for (f64 e : c.elapsed) {
            clock.ticks.push_back(e);
            ASSERT_TRUE(loop.pass());
        }
        ASSERT_EQ(waiting.waits.size(), c.waits.size()) << c.scale;
        for (size_t i = 0; i < c.waits.size(); ++i)
            EXPECT_NEAR(waiting.waits[i], c.waits[i], 1e-5) << c.scale << " " << i;
    }
    state.application = &app;
}

TEST_F(MainLoopTest, OnlyIdlePassesWait) {
    WaitingPump waiting;
    MainLoop loop(state, clock, waiting);
    // A message, then a step: neither pass waits.
    waiting.results = {MessagePump::pumpDispatched};
    clock.ticks = {2.0};
    ASSERT_TRUE(loop.pass());
    ASSERT_TRUE(loop.pass());
    EXPECT_TRUE(waiting.waits.empty());
    EXPECT_EQ(app.updates.size(), 1u);
    // Before initialisation, and while the window is inactive without sleeping, nothing is due until a
    // message comes: the longest wait. Sleeping while inactive is the documented sleep, not a wait.
    state.initialized = false;
    ASSERT_TRUE(loop.pass());
    state.initialized = true;
    state.window_active = false;
    state.settings.sleep_when_inactive = false;
    ASSERT_TRUE(loop.pass());
    EXPECT_EQ(waiting.waits, (std::vector<f64>{MainLoop::MaxWaitMs, MainLoop::MaxWaitMs}));
    state.settings.sleep_when_inactive = true;
    ASSERT_TRUE(loop.pass());
    EXPECT_EQ(waiting.waits.size(), 2u);
    EXPECT_EQ(waiting.sleeps, (std::vector<u32>{100}));
    // A frozen pass with a pending single step runs it and does not wait.
    state.window_active = true;
    TimeLine::Instance()->freeze(true);
    TimeLine::Instance()->step(0.01f);
    clock.ticks = {0.0};
    ASSERT_TRUE(loop.pass());
    EXPECT_EQ(waiting.waits.size(), 2u);
}

// Time that passes in waits gives the steps and draws of a loop that spins: a clock that moves by what
// the pass waited (and a little more for the pass itself) against one that moves a little every pass.
TEST_F(MainLoopTest, WaitingGivesTheStepsAndDrawsOfSpinning) {
    state.settings.visualization_fps_limit = 60;
    const auto run = [&](bool waits) {
        LoopApplication fresh;
        fresh.set_active(true);
        state.application = &fresh;
        state.drawn_frames = 0;
        WaitingPump waiting;
        MainLoop loop(state, clock, waiting);
        f64 now = 0.0;
        std::vector<std::pair<u32, u32>> steps; // (dt, drawn frames after it)
        while (now < 500.0) {
            const f64 elapsed = 0.01 + (waits && !waiting.waits.empty() ? waiting.waits.back() : 0.0);
            waiting.waits.clear();
            now += elapsed;
            clock.ticks.push_back(elapsed);
            const size_t before = fresh.updates.size();
            EXPECT_TRUE(loop.pass());
            if (fresh.updates.size() != before)
                steps.emplace_back(fresh.updates.back(), state.drawn_frames);
        }
        state.application = &app;
        return steps;
    };
    const auto spinning = run(false);
    const auto waiting = run(true);
    ASSERT_GT(spinning.size(), 400u);
    EXPECT_EQ(waiting, spinning);
}
