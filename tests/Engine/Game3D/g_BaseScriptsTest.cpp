// The base scripts in the harness: behaviours made from descriptors, tasks stepping with the frames, events,
// deletion and the termination of waiting threads. Expected messages are the documented texts.
#include "WorldHarness.h"

#include "Core/script/script_ScriptThread.h"

namespace {

using Lines = std::vector<std::string>;

class BaseScripts : public world_test::WorldHarness {
protected:
    // The texts the scripts logged at the kind on the channel: Note, Warning and Error log an empty entry
    // and then the text raw.
    Lines said(const std::string& kind, const std::string& channel) {
        Lines out;
        const std::string entry = kind + "|" + channel + "|";
        const Lines& all = log.lines();
        for (size_t i = 0; i + 1 < all.size(); ++i)
            if (all[i] == entry && all[i + 1].rfind("raw|", 0) == 0)
                out.push_back(all[i + 1].substr(4));
        return out;
    }
};

// A descriptor "pair" of two tasks counting their runs, the second the start task, and an event "poke".
const char* const PairDesc = R"(
runs = {first = 0, second = 0}
poked = 0
ScriptedBehaviour.Register({
    name = 'pair',
    task = {first = function(task) runs.first = runs.first + 1 end,
            second = function(task) runs.second = runs.second + 1 end},
    event = {poke = function(event) poked = poked + 1 last_poke = event end},
    start_task = 'second',
    init_behaviour = function(bhv) init_uid = bhv._uid end,
})
return 0
)";

} // namespace

TEST_F(BaseScripts, TheStartTaskIsTheOnlyTaskEnabledAndRunsOncePerStepWhileEnabled) {
    ASSERT_EQ(lua(PairDesc), "0");
    EXPECT_EQ(said("note", "ScriptedBehaviour"), (Lines{"registered \"pair\" behaviour : 2 task(s), 1 event(s)\n"}));
    EXPECT_EQ(lua("bhv = ScriptedBehaviour.CreateByDesc(7, 'pair') return init_uid"), "7");
    EXPECT_EQ(lua("return tostring(bhv:task_enabled('first')) .. ' ' .. tostring(bhv:task_enabled('second'))"),
              "false true");
    EXPECT_EQ(lua("return bhv._task.second.name"), "{7} second");
    EXPECT_EQ(lua("return ScriptedBehaviour.FindByUID(7) == bhv"), "true");
    step(3);
    EXPECT_EQ(lua("return runs.first .. ' ' .. runs.second"), "0 3");
    // Suspended, it does not run; enabled again, it goes on once per step.
    lua("ScriptedBehaviour.EnableTask(7, 'second', false)");
    step(3);
    EXPECT_EQ(lua("return runs.second"), "3");
    lua("bhv:enable_task('second', true) bhv:enable_task('first', true)");
    step(2);
    EXPECT_EQ(lua("return runs.first .. ' ' .. runs.second"), "2 5");
    lua("ScriptedBehaviour.Disable(7)");
    step(2);
    EXPECT_EQ(lua("return runs.first .. ' ' .. runs.second"), "2 5");
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}

TEST_F(BaseScripts, EventsFireByNameAndAnUnnamedOneWarnsAndCallsNothing) {
    ASSERT_EQ(lua(PairDesc), "0");
    lua("ScriptedBehaviour.CreateByDesc(7, 'pair')");
    lua("ScriptedBehaviour.FireEvent(7, 'poke') ScriptedBehaviour.FireEvent(7, 'prod') ScriptedBehaviour.FireEvent(8, "
        "'poke')");
    EXPECT_EQ(lua("return poked"), "1");
    EXPECT_EQ(lua("return last_poke.name .. ' ' .. last_poke.actor_uid .. ' ' .. tostring(last_poke.behaviour._uid)"),
              "poke 7 7");
    EXPECT_EQ(said("warning", "ScriptedBehaviour"),
              (Lines{"7-behaviour has no event named \"prod\", aborting fire-event\n",
                     "behaviour for actor 8 not exists, aborting fire-event\n"}));
}

TEST_F(BaseScripts, DeletingTwiceWarnsTheSecondTimeAndEndsTheTasksThreads) {
    ASSERT_EQ(lua(PairDesc), "0");
    lua("bhv = ScriptedBehaviour.CreateByDesc(7, 'pair')"
        " ids = {bhv._task.first._thread_id, bhv._task.second._thread_id}");
    step();
    // The second task's thread runs; the first one's has not started yet.
    const i32 first = i32(std::stoi(lua("return ids[1]"))), second = i32(std::stoi(lua("return ids[2]")));
    ASSERT_NE(ScriptThread::find_live(first), nullptr);
    ASSERT_NE(ScriptThread::find_live(second), nullptr);
    lua("ScriptedBehaviour.Delete(7)");
    EXPECT_TRUE(said("warning", "ScriptedBehaviour").empty());
    lua("ScriptedBehaviour.Delete(7) ScriptedBehaviour.EnsureDeleted(7)");
    EXPECT_EQ(said("warning", "ScriptedBehaviour"), (Lines{"behaviour for actor 7 not found, ignoring deletion\n"}));
    EXPECT_EQ(lua("return next(bhv) == nil and ScriptedBehaviour.FindByUID(7) == nil and next(Task._Inst) == nil"),
              "true");
    step();
    EXPECT_EQ(ScriptThread::find_live(first), nullptr);
    EXPECT_EQ(ScriptThread::find_live(second), nullptr);
    EXPECT_EQ(lua("return runs.second"), "1");
    // Both ended by the termination protocol, the one that never ran as well.
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}

TEST_F(BaseScripts, AWaitingThreadMarkedForTerminationEnds) {
    ASSERT_EQ(
        lua("after = 0 function waiter(id) waiting = Script(id) while true do waiting:wait() after = after + 1 end end"
            " function timed(id) local s = Script(id) s:wait_for(0.02) timed_done = true end"
            " waiter_id = ScriptThread.Create('waiter') return 0"),
        "0");
    const i32 id = i32(std::stoi(lua("return waiter_id")));
    lua("ScriptThread.Create('timed')");
    step(3);
    EXPECT_EQ(lua("return after"), "2");
    EXPECT_EQ(lua("return tostring(timed_done)"), "true");
    lua("ScriptThread.Destroy(waiting._thread_id)");
    step(3);
    EXPECT_EQ(lua("return after"), "2");
    EXPECT_EQ(lua("return tostring(waiting._thread_id)"), "nil");
    EXPECT_EQ(ScriptThread::find_live(id), nullptr);
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}

TEST_F(BaseScripts, UpdateCallsActOnlyOnTasksThatHaveOne) {
    ASSERT_EQ(lua(PairDesc), "0");
    lua("bhv = ScriptedBehaviour.CreateByDesc(7, 'pair') acts = ''"
        " bhv._task.first.act = function(task, dt) acts = acts .. task.name .. '=' .. dt .. ';' end");
    lua("ScriptedBehaviour.UpdateAll(16) ScriptedBehaviour.Update(7, 'first', 5) ScriptedBehaviour.Update(7, 'second', "
        "5)"
        " ScriptedBehaviour.Update(9, 'first', 5)");
    EXPECT_EQ(lua("return acts"), "{7} first=16;{7} first=5;");
    EXPECT_EQ(said("warning", "ScriptedBehaviour"), (Lines{"actor 9 not found, aborting Update\n"}));
    EXPECT_TRUE(lines("error", "ScriptEnv").empty());
}

TEST_F(BaseScripts, MissingNamesAreReportedAndChangeNothing) {
    ASSERT_EQ(lua(PairDesc), "0");
    struct Case {
        const char* call;
        const char* kind;
        const char* channel;
        const char* message;
    };
    const Case cases[] = {
        {"ScriptedBehaviour.Register({task = {}})", "error", "ScriptedBehaviour",
         "desc has no name, aborting registration\n"},
        {"ScriptedBehaviour.CreateByDesc(3, 'nobody')", "error", "ScriptedBehaviour",
         "behaviour-desc named \"nobody\" not found, aborting creation\n"},
        {"ScriptedBehaviour.CreateByDesc(7, 'pair')", "warning", "ScriptedBehaviour",
         "behaviour for actor 7 already exists, aborting creation\n"},
        {"ScriptedBehaviour.New(7)", "warning", "ScriptedBehaviour",
         "behaviour for actor 7 already exists, aborting creation\n"},
        {"ScriptedBehaviour.Disable(4)", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not found, ignoring disabling\n"},
        {"ScriptedBehaviour.Freeze(4)", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not found, ignoring freezing\n"},
        {"ScriptedBehaviour.UnFreeze(4)", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not found, ignoring un-freezing\n"},
        {"ScriptedBehaviour.AddTask(4, 'x', true)", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not exists, aborting add-task\n"},
        {"ScriptedBehaviour.DeleteTask(4, 'x')", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not exists, aborting delete-task\n"},
        {"ScriptedBehaviour.AddEvent(4, 'x')", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not exists, aborting add-event\n"},
        {"ScriptedBehaviour.EnableTask(4, 'x', true)", "warning", "ScriptedBehaviour",
         "behaviour for actor 4 not exists, aborting enable-task\n"},
        {"ScriptedBehaviour.EnableTask(7, 'x', true)", "warning", "ScriptedBehaviour",
         "7-behaviour has no task named \"x\", aborting enable-task\n"},
        {"ScriptedBehaviour.FindByUID(7):enable_task('x', true)", "warning", "ScriptedBehaviour",
         "behaviour for actor 7 has no task 'x', ignoring enabling\n"},
        {"ScriptedBehaviour.AddTask(7, 'x', true)", "error", "Task", "task named \"x\" not found\n"},
        {"ScriptedBehaviour.AddEvent(7, 'x')", "error", "Event", "event named \"x\" not found\n"},
        {"Task.GetByThreadID(999)", "error", "Task", "there's no task with thread-id 999\n"},
    };
    lua("ScriptedBehaviour.CreateByDesc(7, 'pair')");
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(lua(c.call).rfind("error: ", 0), std::string::npos) << c.call;
        EXPECT_EQ(said(c.kind, c.channel), (Lines{c.message})) << c.call;
    }
    EXPECT_EQ(lua("local n = 0 for _ in pairs(ScriptedBehaviour.FindByUID(7)._task) do n = n + 1 end return n"), "2");
    EXPECT_EQ(lua("return ScriptedBehaviour.FindByUID(3)"), "nil");
}

TEST_F(BaseScripts, RegisteredTasksAndEventsJoinABehaviourByName) {
    ASSERT_EQ(lua("count = 0 function patrol(id) local t = Task.GetByThreadID(id) while true do count = count + 1 "
                  "t:wait() end end"
                  " Task.Register('patrol', 'patrol') Event.Register('alarm', function(e) alarm = e.actor_uid end)"
                  " ScriptedBehaviour.New(5) ScriptedBehaviour.AddTask(5, 'patrol', true)"
                  " ScriptedBehaviour.AddTask(5, 'patrol2', false) ScriptedBehaviour.AddEvent(5, 'alarm') return 0"),
              "0");
    EXPECT_EQ(said("note", "Task"), (Lines{"\"patrol\" task registered\n"}));
    EXPECT_EQ(said("note", "Event"), (Lines{"\"alarm\" event registered\n"}));
    step(2);
    lua("ScriptedBehaviour.FireEvent(5, 'alarm') ScriptedBehaviour.Freeze(5)");
    EXPECT_EQ(lua("return alarm"), "5");
    step(2);
    EXPECT_EQ(lua("return count"), "2");
    lua("ScriptedBehaviour.UnFreeze(5)");
    step();
    EXPECT_EQ(lua("return count"), "3");
    lua("ScriptedBehaviour.FindByUID(5):delete_all_tasks()");
    step(2);
    EXPECT_EQ(lua("return count .. ' ' .. tostring(next(ScriptedBehaviour.FindByUID(5)._task))"), "3 nil");
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}
