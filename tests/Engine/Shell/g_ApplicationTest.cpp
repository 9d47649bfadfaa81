// The application object: the stage table, deferred stage switches, the update order and the
// profiler report.
#include "Engine/Shell/g_Application.h"

#include "Core/app/Core.h"
#include "Core/da/da_Enum.h"
#include "Core/diag/ProfilerEx.h"
#include "Core/str/StringUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

class RecordingStage : public Stage {
public:
    RecordingStage(std::string name, Calls& calls) : _name(std::move(name)), _calls(calls) {}
    void initialize() override { add("initialize"); }
    void uninitialize() override { add("uninitialize"); }
    void enter() override { add("enter"); }
    void leave() override { add("leave"); }
    void update(u32 dt_ms) override { add("update " + std::to_string(dt_ms)); }
    void draw() override { add("draw"); }

private:
    void add(const std::string& what) { _calls.push_back(_name + ":" + what); }
    std::string _name;
    Calls& _calls;
};

class RecordingApplication : public Application {
public:
    explicit RecordingApplication(Calls& calls) : _calls(calls) {}
    void on_pre_initialize() override {
        _calls.push_back(std::string("app:on_pre_initialize blending ") +
                         (Enum::is_registered("Blending") ? "registered" : "missing"));
    }
    void on_initialize() override {
        _calls.push_back("app:on_initialize");
        for (auto& [stage, id] : stages_to_add)
            add_stage(stage, id);
        if (first_stage)
            switch_to(first_stage);
    }
    void on_uninitialize() override { _calls.push_back("app:on_uninitialize"); }
    void on_update() override { _calls.push_back("app:on_update"); }

    void record_frame_times(bool on) { _record_frame_times = on; }
    const Array<f32>& frame_times() const { return _frame_times; }

    std::vector<std::pair<Stage*, u32>> stages_to_add;
    u32 first_stage = 0;

private:
    Calls& _calls;
};

struct ApplicationTest : ::testing::Test {
    Calls calls;
    RecordingStage a{"a", calls}, b{"b", calls}, c{"c", calls};
    RecordingApplication app{calls};
    test::LogSession log;
};

TEST_F(ApplicationTest, StageIdsTakeHomeSlotsAndProbeOn) {
    std::vector<RecordingStage*> stages;
    const struct {
        u32 id;
        u32 slot; // 64: refused
    } cases[] = {
        {0, 1},             // id 0 is key 1
        {1, 64},            // a duplicate of the key 1
        {2, 2},   {66, 3},  // same home slot
        {65, 4},            // home 1, probes past 2 and 3
        {63, 63}, {127, 0}, // wraps to slot 0
        {191, 5},           // home 63, then 0 to 4 are taken
    };
    for (const auto& c : cases) {
        stages.push_back(new RecordingStage("s" + std::to_string(c.id), calls));
        app.add_stage(stages.back(), c.id);
        if (c.slot < Application::StageSlots) {
            EXPECT_EQ(app.stage_key(c.slot), c.id == 0 ? 1u : c.id) << c.id;
            EXPECT_EQ(app.find_stage(c.id), stages.back()) << c.id;
            EXPECT_EQ(stages.back()->owner(), &app);
        } else {
            EXPECT_EQ(stages.back()->owner(), nullptr);
        }
    }
    EXPECT_EQ(app.find_stage(1), stages[0]);
    EXPECT_EQ(app.find_stage(130), nullptr);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|Application|duplicate stage id (1), ignoring add\n"}));

    // Filling the table: the 65th stage is refused with a warning, nothing is overwritten.
    log.clear();
    u32 id = 1000;
    const u32 stored = 7; // the cases above that took a slot
    for (u32 used = stored; used < Application::StageSlots; ++used, ++id) {
        stages.push_back(new RecordingStage("f", calls));
        app.add_stage(stages.back(), id);
    }
    EXPECT_TRUE(log.lines().empty());
    RecordingStage extra("extra", calls);
    app.add_stage(&extra, 5000);
    app.add_stage(nullptr, 5001);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "warning|Application|stage table full (64 stages), ignoring add of stage id 5000\n");
    EXPECT_EQ(log.lines()[1], "warning|Application|null stage (5001), ignoring add\n");
    EXPECT_EQ(app.find_stage(5000), nullptr);
    EXPECT_EQ(app.find_stage(66), stages[3]);
    for (RecordingStage* s : stages)
        delete s;
}

TEST_F(ApplicationTest, BeforeInitializeASwitchEntersAtOnce) {
    app.add_stage(&a, 2);
    app.add_stage(&b, 66);
    app.switch_to(66);
    EXPECT_EQ(app.current_stage(), &b);
    app.switch_to(2);
    EXPECT_EQ(app.current_stage(), &a);
    EXPECT_EQ(calls, (Calls{"b:enter", "b:leave", "a:enter"}));
}

TEST_F(ApplicationTest, WhileRunningASwitchTakesEffectAtTheNextUpdate) {
    app.stages_to_add = {{&a, 5}, {&b, 2}, {&c, 8}};
    app.first_stage = 5;
    app.initialize();
    EXPECT_EQ(app.state_flags() & Application::stateRunning, Application::stateRunning);
    // The stages initialise in slot order, after the game's hook chose the first one.
    EXPECT_EQ(calls, (Calls{"app:on_initialize", "b:initialize", "a:initialize", "c:initialize"}));
    EXPECT_EQ(app.current_stage(), nullptr);
    EXPECT_EQ(app.pending_stage(), &a);

    calls.clear();
    app.visualize(); // between the switch and the update there is nothing to draw
    app.update(16);
    app.visualize();
    EXPECT_EQ(calls, (Calls{"a:enter", "app:on_update", "a:update 16", "a:draw"}));

    // Leaving is immediate; a second switch replaces the pending stage, which then never enters.
    calls.clear();
    app.switch_to(8);
    EXPECT_EQ(app.current_stage(), nullptr);
    app.switch_to(2);
    EXPECT_EQ(app.pending_stage(), &b);
    EXPECT_EQ(app.state_flags() & Application::stateSwitchPending, Application::stateSwitchPending);
    app.update(7);
    EXPECT_EQ(calls, (Calls{"a:leave", "b:enter", "app:on_update", "b:update 7"}));
    EXPECT_EQ(app.state_flags() & Application::stateSwitchPending, 0);

    // Switching to the current stage leaves it and enters it again at the next update.
    calls.clear();
    app.switch_to(2);
    app.update(1);
    EXPECT_EQ(calls, (Calls{"b:leave", "b:enter", "app:on_update", "b:update 1"}));

    // An unknown id changes nothing.
    calls.clear();
    app.switch_to(9);
    app.update(2);
    EXPECT_EQ(app.current_stage(), &b);
    EXPECT_EQ(calls, (Calls{"app:on_update", "b:update 2"}));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|Application|invalid stage id (9), ignore switch_to\n"}));
    EXPECT_EQ(app.elapsed_time(), 26u);

    // Shutdown uninitialises in slot order and does not leave the current stage.
    calls.clear();
    app.shutdown();
    EXPECT_EQ(calls, (Calls{"b:uninitialize", "a:uninitialize", "c:uninitialize", "app:on_uninitialize"}));
}

TEST_F(ApplicationTest, EmptyTableIsReportedAndUpdatesStillRun) {
    app.initialize();
    app.update(3);
    app.visualize();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|Application|no stages added\n"}));
    EXPECT_EQ(calls, (Calls{"app:on_initialize", "app:on_update"}));
}

TEST_F(ApplicationTest, PreInitializeRegistersMaterialEnumsBeforeTheGamesHook) {
    app.pre_initialize();
    EXPECT_EQ(calls, (Calls{"app:on_pre_initialize blending registered"}));
    Enum blending(StringUtil::hash("Blending"));
    blending.assign("Additive");
    EXPECT_EQ(blending.value(), 4u);
    EXPECT_EQ(app.on_paint(), 0);
}

TEST_F(ApplicationTest, RecordedFrameTimesGrowInSteps) {
    app.update(1);
    EXPECT_EQ(app.frame_times().count(), 0u);
    app.record_frame_times(true);
    Core::Instance()->begin_frame();
    Core::Instance()->end_frame(true);
    for (int i = 0; i < 3; ++i)
        app.update(1);
    ASSERT_EQ(app.frame_times().count(), 3u);
    EXPECT_EQ(app.frame_times().capacity(), 1024u);
    EXPECT_EQ(app.frame_times()[2], Core::Instance()->frame_time());
}

TEST_F(ApplicationTest, EndFrameRefreshesTheProfilerReportOncePerRing) {
    ProfilerEx::initialize(64, 100);
    ProfilerEx::set_name(1, "app.update");
    // Finish whatever ring is under way, so that the next frame starts one.
    Array<ProfilerEx::ReportRow> scratch;
    for (int i = 0; i <= 100 && !ProfilerEx::build_report(scratch); ++i) {
        ProfilerEx::begin_frame();
        ProfilerEx::end_frame();
    }
    app.end_frame();
    const u32 rows_before = app.profiler_report().count();
    for (int f = 1; f <= 100; ++f) {
        ProfilerEx::begin_frame();
        ProfilerEx::begin(1);
        app.update(1);
        ProfilerEx::end(1);
        ProfilerEx::end_frame();
        app.end_frame();
        if (f < 100) {
            EXPECT_EQ(app.profiler_report().count(), rows_before) << f;
        }
    }
    ASSERT_EQ(app.profiler_report().count(), 1u);
    EXPECT_STREQ(app.profiler_report()[0].name, "app.update");
    EXPECT_EQ(app.profiler_report()[0].calls, 1u);
}

} // namespace
