// The script class "Timer" in the harness: game-time stopwatches fed by the harness's frames.
#include "WorldHarness.h"

#include "Engine/Game3D/World/g_Timer.h"

using game3d::Timer;

namespace {

class Timers : public world_test::WorldHarness {
protected:
    void TearDown() override {
        // Every timer a test took goes back free and at zero, so the next test finds the slots as new.
        for (u32 id : made) {
            Timer::reset(id);
            Timer::destroy(id);
        }
        Updatable::set_time_scale(1.0f);
        WorldHarness::TearDown();
    }

    u32 create() {
        const u32 id = u32(std::stoul(lua("return Timer.Create()")));
        if (id)
            made.push_back(id);
        return id;
    }
    // "h:m:s" as the script reads it.
    std::string time(u32 id) {
        const std::string i = std::to_string(id);
        return lua("return Timer.CurTimeHours(" + i + ") .. ':' .. Timer.CurTimeMinutes(" + i +
                   ") .. ':' .. Timer.CurTimeSeconds(" + i + ")");
    }
    void call(const char* function, u32 id) { lua(std::string("Timer.") + function + "(" + std::to_string(id) + ")"); }

    std::vector<u32> made;
};

} // namespace

TEST_F(Timers, AFreshTimerStaysAtZeroUntilResumedThenCountsWholeSecondsOfGameTime) {
    const u32 id = create();
    ASSERT_NE(id, 0u);
    step(5, 1000.0f);
    EXPECT_EQ(time(id), "0:0:0");
    call("Resume", id);
    step(1000, 3725.5f);
    EXPECT_EQ(time(id), "1:2:5");
    EXPECT_EQ(Timer::hours(id) * 10000 + Timer::minutes(id) * 100 + Timer::seconds(id), 10205u);
    // Seconds are truncated: half a millisecond short of the next one still reads the old.
    step(1, 499.5f);
    EXPECT_EQ(time(id), "1:2:5");
    step(1, 0.5f);
    EXPECT_EQ(time(id), "1:2:6");
    EXPECT_TRUE(lines("error", "game3d.Timer").empty());
}

TEST_F(Timers, TwoHoursOfFramesAtSixtyPerSecondLoseNoTime) {
    const u32 id = create();
    ASSERT_NE(id, 0u);
    call("Resume", id);
    Timer* timer = Timer::find(id);
    ASSERT_NE(timer, nullptr);
    // A step of a sixtieth of a second as a float: 432,000 of them are 7,199,999.73 ms (exactly, from the steps'
    // float values), so the clock reads a quarter of a millisecond short of two hours.
    const f32 step = 1000.0f / 60.0f;
    for (u32 frame = 0; frame < 2u * 3600u * 60u; ++frame)
        timer->update(step);
    EXPECT_EQ(time(id), "1:59:59");
    timer->update(0.5f);
    EXPECT_EQ(time(id), "2:0:0");
    timer->update(999.0f);
    EXPECT_EQ(time(id), "2:0:0");
    timer->update(1.0f);
    EXPECT_EQ(time(id), "2:0:1");
}

TEST_F(Timers, AFifthCreateGivesZeroAndAfterADestroyTheNextIdIsHigher) {
    u32 ids[Timer::MaxCount];
    for (u32& id : ids)
        id = create();
    for (u32 i = 1; i < Timer::MaxCount; ++i)
        EXPECT_GT(ids[i], ids[i - 1]);
    EXPECT_NE(ids[0], 0u);
    EXPECT_EQ(create(), 0u);
    EXPECT_EQ(lines("error", "game3d.Timer"), (std::vector<std::string>{"can't create more than 4 timers\n"}));
    call("Destroy", ids[1]);
    const u32 again = create();
    EXPECT_GT(again, ids[Timer::MaxCount - 1]);
    // The destroyed id names no timer any more; the others are unchanged.
    EXPECT_EQ(Timer::find(ids[1]), nullptr);
    EXPECT_NE(Timer::find(ids[0]), nullptr);
}

TEST_F(Timers, ARecreatedSlotShowsTheOldTimeStoppedUntilReset) {
    const u32 first = create();
    call("Resume", first);
    step(1, 61000.0f);
    call("Destroy", first);
    EXPECT_EQ(time(first), "0:0:0");
    const u32 second = create();
    EXPECT_EQ(time(second), "0:1:1");
    step(1, 5000.0f);
    EXPECT_EQ(time(second), "0:1:1");
    call("Reset", second);
    EXPECT_EQ(time(second), "0:0:0");
}

TEST_F(Timers, PausedOrFrozenTimersStandAndRunningOnesFollowTheTimeScale) {
    const u32 id = create();
    call("Resume", id);
    step(1, 2000.0f);
    EXPECT_EQ(time(id), "0:0:2");
    call("Pause", id);
    step(1, 5000.0f);
    EXPECT_EQ(time(id), "0:0:2");
    call("Resume", id);
    freeze(true);
    step(1, 5000.0f);
    EXPECT_EQ(time(id), "0:0:2");
    freeze(false);
    Updatable::set_time_scale(2.0f);
    step(1, 1500.0f);
    EXPECT_EQ(time(id), "0:0:5");
}

TEST_F(Timers, IdsNoTimerHasChangeNothing) {
    const u32 taken = create();
    // 0 is the id of a free timer, yet names none: resuming it starts no free slot.
    for (const char* function : {"Reset", "Destroy", "Pause", "Resume"})
        call(function, 0);
    call("Resume", taken + 1000);
    step(1, 5000.0f);
    const u32 next = create();
    EXPECT_EQ(time(next), "0:0:0");
    EXPECT_EQ(time(0), "0:0:0");
    EXPECT_EQ(time(taken), "0:0:0");
    EXPECT_NE(Timer::find(taken), nullptr);
}
