// Script threads: ids, waits against the frame time, the script class's controls, arguments at every
// resume, errors, termination, the table's limit and the release of finished coroutines.
#include "Core/script/script_ScriptThread.h"
#include "ScriptTestSupport.h"

#include <cmath>

namespace {

constexpr f64 NoThread = 4294967295.0;

class ScriptThreadTest : public test::ScriptEnvTest {
protected:
    void SetUp() override {
        test::ScriptEnvTest::SetUp();
        ASSERT_TRUE(start());
    }
    void run(const std::string& text) { env->exec_expression(text.c_str(), "test", 0); }
    // Runs the text and gives the global result as a number.
    f64 eval(const std::string& expression) {
        run("result = " + expression);
        return global_number("result");
    }
    ScriptThread& thread(i32 id) {
        for (u32 i = 0; i < ScriptThread::TableSize; ++i)
            if (ScriptThread::at(i)->id() == id)
                return *ScriptThread::at(i);
        ADD_FAILURE() << "no thread " << id;
        return *ScriptThread::at(0);
    }
    // Updates of dt seconds until the global flag is set; the number of updates, 0 when limit ran out.
    int updates_until(const char* flag, f32 dt, int limit) {
        for (int n = 1; n <= limit; ++n) {
            ScriptThread::update_all(dt);
            lua_getglobal(L(), flag);
            const bool set = lua_toboolean(L(), -1);
            lua_pop(L(), 1);
            if (set)
                return n;
        }
        return 0;
    }
    bool anchored(lua_State* coroutine) {
        char key[32];
        std::snprintf(key, sizeof(key), "%p", static_cast<void*>(coroutine));
        lua_getglobal(L(), key);
        const bool present = !lua_isnil(L(), -1);
        lua_pop(L(), 1);
        return present;
    }
};

TEST_F(ScriptThreadTest, TheFirstIdIsOneAndIdsAreNotReusedWithTheirSlots) {
    // A fresh process, so that no earlier test has counted ids.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            run("function once(id) end");
            const i32 first = ScriptThread::create("once");
            ScriptThread::update_all(0.0f);
            const bool finished = ScriptThread::at(0)->state() == ScriptThread::stateFinished;
            const i32 second = ScriptThread::create("once");
            const bool same_slot = ScriptThread::at(0)->id() == second;
            std::exit(first == 1 && finished && second == 2 && same_slot ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ScriptThreadTest, AWaitRunsOutOnTheUpdateThatBringsItBelowAMillionth) {
    struct Case {
        f32 seconds;
        f32 dt;
        int resumed_at; // the update that resumes the thread
    };
    const Case cases[] = {{0.5f, 1.0f / 60.0f, 30}, {0.25f, 0.1f, 3}, {0.0f, 1.0f / 60.0f, 1}, {1.0f, 0.5f, 2}};
    int n = 0;
    for (const Case& c : cases) {
        // A function is registered once by its name: each case has its own.
        char name[16], text[256];
        std::snprintf(name, sizeof(name), "waiter%d", ++n);
        std::snprintf(text, sizeof(text),
                      "function %s(id) resumed = false ScriptThread.WaitFor(id, %.9g) coroutine.yield() "
                      "resumed = true end",
                      name, c.seconds);
        run(text);
        const i32 id = ScriptThread::create(name);
        ASSERT_GT(id, 0);
        ScriptThread::update_all(c.dt); // the first resume: the thread starts waiting
        EXPECT_EQ(thread(id).state(), ScriptThread::stateWaiting);
        EXPECT_EQ(updates_until("resumed", c.dt, 100), c.resumed_at) << c.seconds << " s by " << c.dt;
    }
}

TEST_F(ScriptThreadTest, TheScriptClassControlsWhenAThreadRuns) {
    run("function counter(id) count = 0 while true do count = count + 1 coroutine.yield() end end");
    struct Case {
        const char* name;
        const char* before; // run after the first resume, with the id in `id`
        int updates;
        f64 count; // resumes after the first
    };
    const Case cases[] = {
        {"runs every frame", "", 3, 3},
        {"suspended", "ScriptThread.Suspend(id)", 3, 0},
        {"suspended and resumed in one frame", "ScriptThread.Suspend(id) ScriptThread.Resume(id)", 1, 1},
        {"frozen", "ScriptThread.Freeze(id)", 3, 0},
        {"unfrozen", "ScriptThread.Freeze(id) ScriptThread.UnFreeze(id)", 2, 2},
        {"waiting for a second", "ScriptThread.WaitFor(id, 1)", 59, 0},
        {"waiting for the next frame", "ScriptThread.Suspend(id) ScriptThread.Wait(id)", 2, 2},
        {"an unknown id changes nothing", "ScriptThread.Suspend(4294967295) ScriptThread.Freeze(id + 1000)", 2, 2},
    };
    for (const Case& c : cases) {
        const i32 id = ScriptThread::create("counter");
        ScriptThread::update_all(1.0f / 60.0f);
        run("id = " + std::to_string(u32(id)) + " count = 0 " + c.before);
        for (int i = 0; i < c.updates; ++i)
            ScriptThread::update_all(1.0f / 60.0f);
        EXPECT_EQ(global_number("count"), c.count) << c.name;
        ScriptThread::stop(id);
        ScriptThread::update_all(0.0f);
    }
}

TEST_F(ScriptThreadTest, AFrozenThreadKeepsItsWaitAndTheDebuggerHoldKeepsItWaiting) {
    run("function sleeper(id) ScriptThread.WaitFor(id, 0.5) coroutine.yield() done = true end");
    const i32 id = ScriptThread::create("sleeper");
    ScriptThread::update_all(0.0f);
    run("ScriptThread.Freeze(" + std::to_string(id) + ")");
    for (int i = 0; i < 10; ++i)
        ScriptThread::update_all(0.1f);
    EXPECT_EQ(thread(id).wait(), 0.5f);
    run("ScriptThread.UnFreeze(" + std::to_string(id) + ")");
    ScriptThread::hold_all_but(id + 1);
    for (int i = 0; i < 10; ++i)
        ScriptThread::update_all(0.1f);
    EXPECT_FALSE(lua_toboolean(L(), (lua_getglobal(L(), "done"), -1)));
    lua_pop(L(), 1);
    ScriptThread::release_all();
    ScriptThread::update_all(0.0f);
    EXPECT_EQ(thread(id).state(), ScriptThread::stateFinished);
}

TEST_F(ScriptThreadTest, DestroyAsksAThreadToStopAndAnswersWhetherItWasFound) {
    run("function short(id) end function long(id) while true do coroutine.yield() end end");
    const i32 finished = ScriptThread::create("short");
    const i32 running = ScriptThread::create("long");
    ScriptThread::update_all(0.0f);
    ASSERT_EQ(thread(finished).state(), ScriptThread::stateFinished);
    EXPECT_EQ(eval("ScriptThread.Destroy(" + std::to_string(finished) + ") and 1 or 0"), 1.0);
    EXPECT_EQ(thread(finished).state(), ScriptThread::stateFinished);
    // A finished thread cannot wait again: reported, and nothing changes.
    run("ScriptThread.WaitFor(" + std::to_string(finished) + ", 1)");
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].message, "_is_alive()");
    EXPECT_EQ(thread(finished).state(), ScriptThread::stateFinished);
    EXPECT_EQ(eval("ScriptThread.Destroy(" + std::to_string(running) + ") and 1 or 0"), 1.0);
    EXPECT_EQ(thread(running).state(), ScriptThread::stateStopRequested);
    EXPECT_EQ(eval("ScriptThread.Destroy(4294967295) and 1 or 0"), 0.0);
    EXPECT_EQ(eval("ScriptThread.Destroy(" + std::to_string(running + 1000) + ") and 1 or 0"), 0.0);
    lua_State* coroutine = ScriptThread::at(1)->context();
    ScriptThread::update_all(0.0f);
    EXPECT_EQ(ScriptThread::at(1)->id(), -1);
    EXPECT_EQ(ScriptThread::at(1)->state(), ScriptThread::stateFinished);
    EXPECT_FALSE(anchored(coroutine));
}

TEST_F(ScriptThreadTest, ArgumentsOfEachKindStartTheFunctionAndAreReturnedByEveryYield) {
    run("function args(...) first = {...} second = {coroutine.yield()} end");
    ScriptThreadArgs a;
    ASSERT_TRUE(a.add_number("n", 1.5f));
    ASSERT_TRUE(a.add_bool("b", true));
    ASSERT_TRUE(a.add_string("s", "a text longer than thirty-one characters"));
    ASSERT_TRUE(a.add_bool("c", false));
    EXPECT_FALSE(a.add_number("e", 2.0f));
    const i32 id = ScriptThread::create("args", &a);
    ScriptThread::update_all(0.0f);
    ScriptThread::update_all(0.0f);
    const std::string expected = std::to_string(id) + "|1.5|true|a text longer than thirty-one c|false|5";
    for (const char* name : {"first", "second"}) {
        run(std::string("t = ") + name +
            " r = table.concat({tostring(t[1]), tostring(t[2]), tostring(t[3]), t[4], tostring(t[5]), #t}, '|')");
        lua_getglobal(L(), "r");
        EXPECT_EQ(std::string(lua_tostring(L(), -1)), expected) << name;
        lua_pop(L(), 1);
    }
}

TEST_F(ScriptThreadTest, ANumberArgumentReachesTheScriptExactlyForEveryThirtyTwoBitUid) {
    run("function uids(id, a, b, c) got = string.format('%d %d %d', a, b, c) end");
    ScriptThreadArgs a;
    // 2^24 + 1 is the first uid a single float cannot hold.
    a.add_number("a", 16777217.0);
    a.add_number("b", 123456789.0);
    a.add_number("c", 4294967295.0);
    ScriptThread::create("uids", &a);
    ScriptThread::update_all(0.0f);
    lua_getglobal(L(), "got");
    EXPECT_STREQ(lua_tostring(L(), -1), "16777217 123456789 4294967295");
    lua_pop(L(), 1);
}

TEST_F(ScriptThreadTest, AnErrorInAThreadIsLoggedAndFinishesItAndItsCoroutineIsReleased) {
    run("function failing(id) coroutine.yield() error('broken') end");
    const i32 id = ScriptThread::create("failing");
    ScriptThread::update_all(0.0f);
    lua_State* coroutine = thread(id).context();
    ASSERT_NE(coroutine, nullptr);
    EXPECT_TRUE(anchored(coroutine));
    EXPECT_NE(ScriptThread::find_live(id), nullptr);
    log.clear();
    ScriptThread::update_all(0.0f);
    ASSERT_FALSE(lines_of("error|ScriptFunction").empty());
    EXPECT_EQ(lines_of("error|ScriptFunction")[0],
              "error|ScriptFunction|error resuming function (runtime error)\n  at [string \"test\"]:1: broken\n");
    EXPECT_EQ(thread(id).state(), ScriptThread::stateFinished);
    EXPECT_EQ(thread(id).context(), nullptr);
    EXPECT_EQ(thread(id).function(), -1);
    EXPECT_FALSE(anchored(coroutine));
    // The debugger sees a finished thread as an unknown one.
    EXPECT_EQ(ScriptThread::find_live(id), nullptr);
}

TEST_F(ScriptThreadTest, TerminateAllRunsTheTerminateProtocolAndLeavesNoEntry) {
    run("seen = {} function guard(id) while true do coroutine.yield() "
        "if TerminateCoroutine[id] then seen[#seen + 1] = id coroutine.yield() end end end");
    const i32 a = ScriptThread::create("guard");
    const i32 b = ScriptThread::create("guard");
    ScriptThread::update_all(0.0f);
    log.clear();
    ScriptThread::terminate_all();
    EXPECT_EQ(eval("#seen"), 2.0);
    EXPECT_EQ(eval("seen[1] * 10000 + seen[2]"), f64(a) * 10000 + b);
    EXPECT_EQ(eval("next(TerminateCoroutine) == nil and 1 or 0"), 1.0);
    EXPECT_TRUE(lines_of("error|ScriptFunction").empty());
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(ScriptThread::at(i)->state(), ScriptThread::stateFinished);
        EXPECT_EQ(ScriptThread::at(i)->id(), -1);
        EXPECT_EQ(ScriptThread::at(i)->context(), nullptr);
    }
    // A thread that returns when told to end is reported.
    run("function quits(id) coroutine.yield() end");
    ScriptThread::create("quits");
    ScriptThread::update_all(0.0f);
    ScriptThread::terminate_all();
    EXPECT_EQ(lines_of("error|ScriptFunction"),
              std::vector<std::string>{"error|ScriptFunction|failed to terminate function\n"});
}

TEST_F(ScriptThreadTest, WithEveryThreadAliveCreateGivesTheNoThreadId) {
    run("function forever(id) while true do coroutine.yield() end end");
    for (u32 i = 0; i < ScriptThread::TableSize; ++i)
        ASSERT_GT(ScriptThread::create("forever"), 0) << i;
    log.clear();
    EXPECT_EQ(eval("ScriptThread.Create('forever')"), NoThread);
    EXPECT_TRUE(log.lines().empty());
    // A name that is no function is refused with the registration message.
    ScriptThread::terminate_all();
    EXPECT_EQ(eval("ScriptThread.Create('missing')"), NoThread);
    EXPECT_TRUE(logged("error|ScriptEnv|can't register unknown function \"missing\" (table \"GLOBAL\")\n"));
}

TEST_F(ScriptThreadTest, ScriptIdsConvertThroughA64BitInteger) {
    run("function forever(id) while true do coroutine.yield() end end");
    const i32 id = ScriptThread::create("forever");
    struct Case {
        std::string id;
        f64 found;
    };
    const Case cases[] = {{std::to_string(id), 1},
                          {std::to_string(id) + ".75", 1},
                          {std::to_string(id + 4294967296.0), 1},
                          {"-1", 0},
                          {"4294967295", 0},
                          {"0/0", 0},
                          {"1e300", 0},
                          {"-1e300", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(eval("ScriptThread.Destroy(" + c.id + ") and 1 or 0"), c.found) << c.id;
}

TEST_F(ScriptThreadTest, CreateAndFinishCyclesKeepLuaMemoryBounded) {
    run("function brief(id, n) local t = {n, n, n} coroutine.yield() end");
    ScriptThreadArgs a;
    a.add_number("n", 1.0f);
    auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            ScriptThread::create("brief", &a);
            ScriptThread::update_all(0.0f);
            ScriptThread::update_all(0.0f);
        }
        lua_gc(L(), LUA_GCCOLLECT, 0);
        return lua_gc(L(), LUA_GCCOUNT, 0);
    };
    const int after_first = cycles(1000);
    const int after_all = cycles(9000);
    // A coroutine kept per thread would add about a kilobyte each.
    EXPECT_LT(after_all - after_first, 64) << after_first << " KB, then " << after_all << " KB";
}

TEST_F(ScriptThreadTest, TheUpdateOfTheEnvironmentResumesThreadsInSeconds) {
    run("function sleeper(id) ScriptThread.WaitFor(id, 0.1) coroutine.yield() done = true end");
    ScriptThread::create("sleeper");
    env->update(0.0f);
    env->update(99.0f);
    EXPECT_FALSE(lua_toboolean(L(), (lua_getglobal(L(), "done"), -1)));
    lua_pop(L(), 1);
    env->update(1.0f);
    EXPECT_TRUE(lua_toboolean(L(), (lua_getglobal(L(), "done"), -1)));
    lua_pop(L(), 1);
}

TEST_F(ScriptThreadTest, TheDumpCountsThreadsAndListsTheActiveOnesWithTheirArguments) {
    run("function forever(id) while true do coroutine.yield() end end function once(id) end");
    ScriptThreadArgs a;
    a.add_number("speed", 2.5f);
    a.add_bool("loud", false);
    a.add_string("who", "guard");
    ScriptThread::create("forever", &a);
    ScriptThread::create("once");
    ScriptThread::create("forever");
    ScriptThread::update_all(0.0f);
    log.clear();
    ScriptThread::dump();
    EXPECT_EQ(log.raw_text(), "===================\nScript-Thread stats\n-------------------\n  alive  : 3\n"
                              "  active : 2\n-------------------\n"
                              "  active threads : forever(speed=2.5,loud=false,who=\"guard\") forever() \n"
                              "===================\n");
}

} // namespace
