#include "Core/app/Updatable.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Appends its name and the dt it was given to a shared trace.
class Probe : public Updatable {
public:
    Probe(std::string name, std::vector<std::string>& trace, bool enabled = true)
        : _name(std::move(name)), _trace(trace) {
        set_enabled(enabled);
    }
    void update(f32 dt) override {
        _trace.push_back(_name);
        last_dt = dt;
        if (on_update)
            on_update();
    }

    f32 last_dt = -1.0f;
    std::function<void()> on_update;

private:
    std::string _name;
    std::vector<std::string>& _trace;
};

std::string joined(const std::vector<std::string>& trace) {
    std::string s;
    for (const std::string& t : trace)
        s += t;
    return s;
}

// Leaves the machinery as a test found it: running, scale 1, and no holes.
struct FrameFixture : ::testing::Test {
    void TearDown() override {
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->clear_step();
        TimeLine::Instance()->set_scale(1.0f);
        Updatable::set_time_scale(1.0f);
        Updatable::update_all(0.0f);
    }
    test::LogSession log;
    std::vector<std::string> trace;
};

using UpdatableTest = FrameFixture;

// Runs in a process in which no pass has run yet.
void first_two_passes_of_four_equal_objects() {
    std::vector<std::string> trace;
    Probe a("A", trace), b("B", trace), c("C", trace), d("D", trace);
    Updatable::update_all(16.0f);
    Updatable::update_all(16.0f);
    std::fprintf(stderr, "order %s\n", joined(trace).c_str());
    std::fflush(stderr);
    _exit(0);
}

TEST(UpdatableFreshProcess, FirstPassInConstructionOrderThenEqualPrioritiesAsTheSortLeavesThem) {
    EXPECT_EXIT(first_two_passes_of_four_equal_objects(), ::testing::ExitedWithCode(0), "order ABCDCDAB");
}

TEST(UpdatableSort, DescendingPriorityWithTheDocumentedTieOrder) {
    std::vector<std::string> trace;
    const struct {
        std::vector<i32> priorities;
        std::string order;
    } cases[] = {
        {{0, 0, 0, 0}, "CDAB"},
        {{0, 0}, "BA"},
        {{1, 5, 3, 5, -2}, "BDCAE"},
        {{-100, 0, 7}, "CBA"},
    };
    for (const auto& c : cases) {
        std::vector<std::unique_ptr<Probe>> probes;
        Array<Updatable*> list;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            probes.push_back(std::make_unique<Probe>(std::string(1, char('A' + i)), trace));
            probes.back()->set_priority(c.priorities[i]);
            list.push_back(probes.back().get());
        }
        Updatable::sort_by_priority(list, 0, i32(list.count()) - 1);
        trace.clear();
        for (Updatable* u : list)
            u->update(0.0f);
        EXPECT_EQ(joined(trace), c.order);
    }
    Updatable::update_all(0.0f);
}

TEST_F(UpdatableTest, LinkSortsAtTheEndOfTheNextPassAndUpdatesTheSecondAfterTheFirst) {
    Probe a("A", trace), b("B", trace), c("C", trace);
    a.set_priority(50);
    c.set_priority(10);
    Updatable::link(&c, &b); // b = -90
    EXPECT_EQ(b.priority(), -90);
    Updatable::update_all(1.0f);
    trace.clear();
    Updatable::update_all(1.0f);
    EXPECT_EQ(joined(trace), "ACB");

    test::AssertRecorder asserts;
    Updatable::link(nullptr, &a);
    Updatable::link(&a, nullptr);
    EXPECT_TRUE(asserts.fired("first"));
    EXPECT_TRUE(asserts.fired("second"));
    EXPECT_EQ(a.priority(), 50);
}

TEST_F(UpdatableTest, ObjectsMadeOrDestroyedDuringAPassWaitForItsEnd) {
    Probe first("F", trace);
    auto late = std::make_unique<Probe>("L", trace);
    Updatable::link(&first, late.get()); // F before L from the next pass on
    Updatable::update_all(1.0f);

    std::unique_ptr<Probe> born;
    first.on_update = [&] {
        if (born)
            return;
        born = std::make_unique<Probe>("N", trace);
        Probe transient("T", trace); // made and destroyed inside the pass
        late.reset();
    };
    const u32 before = Updatable::list_count();
    trace.clear();
    Updatable::update_all(1.0f);
    EXPECT_EQ(joined(trace), "F") << "L died in the pass, N waits for its end";
    EXPECT_EQ(Updatable::list_count(), before) << "N joined, L's hole closed, T never arrived";
    trace.clear();
    Updatable::update_all(1.0f);
    EXPECT_EQ(joined(trace), "FN");
}

TEST_F(UpdatableTest, HolesOutsideAPassAreSkippedAndClosed) {
    Probe a("A", trace);
    const u32 with_a = Updatable::list_count();
    {
        Probe gone("G", trace);
        EXPECT_EQ(Updatable::list_count(), with_a + 1);
    }
    Probe disabled("D", trace, false);
    Updatable::update_all(1.0f);
    EXPECT_EQ(joined(trace), "A");
    EXPECT_EQ(Updatable::list_count(), with_a + 1);
}

TEST_F(UpdatableTest, TimeScaleFreezeAndUnscaledObjects) {
    Probe scaled("S", trace), unscaled("U", trace), frozen_too("Z", trace);
    unscaled.set_unscaled_time(true);
    frozen_too.set_run_when_frozen(true);
    Updatable::set_time_scale(0.5f);
    Updatable::update_all(20.0f);
    EXPECT_FLOAT_EQ(scaled.last_dt, 10.0f);
    EXPECT_FLOAT_EQ(unscaled.last_dt, 20.0f);
    EXPECT_FLOAT_EQ(frozen_too.last_dt, 10.0f);

    TimeLine::Instance()->freeze(true);
    trace.clear();
    Updatable::update_all(40.0f);
    EXPECT_EQ(joined(trace), "Z");
    EXPECT_FLOAT_EQ(frozen_too.last_dt, 20.0f) << "scaled while frozen";
    EXPECT_FLOAT_EQ(scaled.last_dt, 10.0f);
}

TEST(UpdatableTimeScale, TolerantClamp) {
    const struct {
        f32 in, stored;
    } cases[] = {{0.0f, 0.001f}, {100.0005f, 100.0005f}, {150.0f, 100.0f}, {0.5f, 0.5f}, {-3.0f, 0.001f}};
    for (const auto& c : cases) {
        Updatable::set_time_scale(c.in);
        EXPECT_FLOAT_EQ(Updatable::time_scale(), c.stored) << c.in;
    }
    Updatable::set_time_scale(1.0f);
}

// A module that records its calls and can be told to fail.
class TestModule : public Module {
public:
    explicit TestModule(std::vector<std::string>& calls) : _calls(calls) {}
    const char* name() const override { return "TestModule"; }
    bool init_result = true;
    bool uninit_result = true;
    DataTree::Node* node = reinterpret_cast<DataTree::Node*>(1);

protected:
    bool do_initialize(DataTree::Node* n) override {
        node = n;
        _calls.push_back("init");
        return init_result;
    }
    bool do_uninitialize() override {
        _calls.push_back("uninit");
        return uninit_result;
    }
    void do_update(f32) override {
        _calls.push_back("update");
        usleep(2000);
    }

private:
    std::vector<std::string>& _calls;
};

using ModuleTest = FrameFixture;

TEST_F(ModuleTest, InitializeAndUninitializeLogAndGuardTheirState) {
    TestModule m(trace);
    EXPECT_TRUE(m.uninitialize());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning|TestModule|not initialized, ignoring uninitialize()\n"}));
    EXPECT_TRUE(trace.empty());
    log.clear();

    EXPECT_TRUE(m.activate());
    EXPECT_TRUE(m.enabled());
    EXPECT_TRUE(m.initialize(nullptr));
    EXPECT_EQ(m.node, nullptr);
    EXPECT_TRUE(m.is_initialized());
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0], "note|TestModule|initializing...\n");
    EXPECT_EQ(log.lines()[1].rfind("note|TestModule|initialized in ", 0), 0u) << log.lines()[1];
    EXPECT_EQ(log.lines()[1].substr(log.lines()[1].size() - 3), "ms\n");
    log.clear();

    EXPECT_TRUE(m.initialize(nullptr));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"warning|TestModule|already initialized, ignoring second initialize()\n"}));
    EXPECT_EQ(trace, (std::vector<std::string>{"init"}));
    log.clear();

    EXPECT_TRUE(m.uninitialize());
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"note|TestModule|un-initializing...\n", "note|TestModule|un-initialized\n"}));
    EXPECT_FALSE(m.is_initialized());
    EXPECT_FALSE(m.enabled());
}

TEST_F(ModuleTest, FailuresAreLoggedAndLeaveTheFlags) {
    TestModule m(trace);
    m.activate();
    m.init_result = false;
    EXPECT_FALSE(m.initialize(nullptr));
    EXPECT_EQ(log.lines().back(), "error|TestModule|initialization FAILED\n");
    EXPECT_FALSE(m.is_initialized());

    m.init_result = true;
    EXPECT_TRUE(m.initialize(nullptr));
    m.uninit_result = false;
    log.clear();
    EXPECT_FALSE(m.uninitialize());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|TestModule|un-initializing...\n",
                                                     "error|TestModule|un-initialization FAILED\n"}));
    EXPECT_TRUE(m.is_initialized());
    EXPECT_TRUE(m.enabled());
}

TEST_F(ModuleTest, TimedUpdateThroughThePassUnlessDisabled) {
    TestModule m(trace);
    Updatable::update_all(5.0f);
    EXPECT_TRUE(trace.empty()) << "not enabled before activation";
    m.activate();
    Updatable::update_all(5.0f);
    EXPECT_EQ(trace, (std::vector<std::string>{"update"}));
    EXPECT_GE(m.last_update_time(), 1.5f);
    EXPECT_LT(m.last_update_time(), 1000.0f);

    m.set_disabled(true);
    trace.clear();
    Updatable::update_all(5.0f);
    EXPECT_TRUE(trace.empty());
}

using TimeLineTest = FrameFixture;

TEST_F(TimeLineTest, FreezeScaleAndStep) {
    TimeLine* t = TimeLine::Instance();
    t->freeze(true);
    t->freeze(true);
    t->freeze(false);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|TimeLine|frozen\n", "note|TimeLine|un-frozen\n"}));
    log.clear();

    t->step(0.01f);
    EXPECT_EQ(t->pending_step(), 0.0f);
    t->freeze(true);
    t->step(0.01f);
    t->step(0.01f);
    t->step(0.0f);
    EXPECT_NEAR(t->pending_step(), 0.02f, 1e-7f);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"warning|TimeLine|can't step if not frozen\n", "note|TimeLine|frozen\n",
                                        "warning|TimeLine|invalid step (0.000000), ignoring\n"}));
    log.clear();

    t->set_scale(0.5f);
    t->set_scale(0.000001f);
    t->set_scale(std::nanf(""));
    EXPECT_EQ(t->scale(), 0.5f);
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[0], "note|TimeLine|scale set to 0.500\n");
    EXPECT_EQ(log.lines()[1], "warning|TimeLine|invalid scale (0.000001), ignoring\n");
    EXPECT_EQ(log.lines()[2].rfind("warning|TimeLine|invalid scale (", 0), 0u);
}

TEST_F(TimeLineTest, SlowMotionWithShortPassesStillRunsFrames) {
    // Passes of 1 ms at half speed, frames once more than 10 ms have gathered, at most 100 ms.
    TimeLine* t = TimeLine::Instance();
    t->set_scale(0.5f);
    const f64 min_span = 10.0, max_span = 100.0;
    f64 accumulator = 0.0;
    u32 frames = 0;
    f64 game_time = 0.0;
    for (int pass = 0; pass < 1000; ++pass) {
        accumulator = t->accumulate(accumulator, 1.0, max_span);
        if (accumulator > min_span) {
            const u32 dt = u32(accumulator);
            game_time += dt;
            accumulator -= dt;
            ++frames;
        }
    }
    EXPECT_GT(frames, 40u);
    EXPECT_NEAR(game_time + accumulator, 500.0, 1e-6) << "half of the real time reaches the game";

    t->set_scale(4.0f);
    EXPECT_DOUBLE_EQ(t->accumulate(90.0, 5.0, max_span), 100.0);
}

} // namespace
