// The native bridge to the script table "ScriptedBehaviour" in the harness, against a recording table the test
// defines in Lua and against the real base scripts; and the decoration module's start-up. Expected texts are
// the documented ones.
#include "WorldHarness.h"

#include "Core/da/da_Enum.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/World/g_DecorationModule.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"

using game3d::ScriptedBehaviour;
using Lines = std::vector<std::string>;

namespace {

// Each function of the table appends "<name> <arguments>" to calls, with "main" or "thread" for the state
// it runs on; "missing" names functions left out.
std::string recording_table(const std::string& missing = "") {
    return "calls = {} missing = '" + missing + "'" + R"(
local function rec(name)
    return function(...)
        local parts = {name}
        for _, v in ipairs({...}) do parts[#parts + 1] = tostring(v) end
        parts[#parts + 1] = select(2, coroutine.running()) and 'main' or 'thread'
        calls[#calls + 1] = table.concat(parts, ' ')
    end
end
ScriptedBehaviour = {}
for _, name in ipairs({'CreateByDesc', 'Delete', 'Freeze', 'UnFreeze', 'FireEvent'}) do
    if not string.find(missing, name, 1, true) then ScriptedBehaviour[name] = rec(name) end
end
return 0)";
}

class Behaviours : public world_test::WorldHarness {
protected:
    // The calls recorded since the last look, joined by "; ".
    std::string calls() {
        const std::string out = lua("local s = table.concat(calls, '; ') calls = {} return s");
        return out;
    }
    u32 errors() {
        u32 n = 0;
        for (const std::string& line : log.lines())
            n += line.rfind("error|", 0) == 0;
        return n;
    }
};

} // namespace

TEST_F(Behaviours, TheTableSparesScriptCallsOnlyWhereItKnowsThereIsNoBehaviour) {
    ASSERT_EQ(lua(recording_table()), "0");
    ScriptedBehaviour::remove_if_any(101);
    EXPECT_EQ(calls(), "");
    EXPECT_FALSE(ScriptedBehaviour::exists(101));
    ScriptedBehaviour::create_by_desc(101, "guard");
    ScriptedBehaviour::create_by_desc(101, "guard");
    EXPECT_EQ(calls(), "CreateByDesc 101 guard main; CreateByDesc 101 guard main");
    EXPECT_TRUE(ScriptedBehaviour::exists(101));
    ScriptedBehaviour::freeze(101);
    ScriptedBehaviour::unfreeze(101);
    ScriptedBehaviour::fire_event(101, "alarm");
    // An actor the table knows nothing of gets its event and its freezing all the same.
    ScriptedBehaviour::fire_event(102, "alarm");
    ScriptedBehaviour::freeze(102);
    EXPECT_EQ(calls(), "Freeze 101 main; UnFreeze 101 main; FireEvent 101 alarm main; FireEvent 102 alarm main; "
                       "Freeze 102 main");
    ScriptedBehaviour::remove(101);
    EXPECT_EQ(calls(), "Delete 101 main");
    EXPECT_FALSE(ScriptedBehaviour::exists(101));
    ScriptedBehaviour::remove_if_any(101);
    EXPECT_EQ(calls(), "");
    ScriptedBehaviour::create_by_desc(103, "guard");
    ScriptedBehaviour::remove_if_any(103);
    EXPECT_EQ(calls(), "CreateByDesc 103 guard main; Delete 103 main");
    EXPECT_FALSE(ScriptedBehaviour::exists(103));
    EXPECT_EQ(errors(), 0u);
}

// Actors come and go under new uids all through a level: a table whose entries outlived their behaviours would grow
// with every actor that ever had one. A few at a time made and removed a thousand times over take no block.
TEST_F(Behaviours, BehavioursMadeAndRemovedUnderNewUidsTakeNoBlockOnceTheFirstFewAreMade) {
    ASSERT_EQ(lua("local function none() end ScriptedBehaviour = {CreateByDesc = none, Delete = none} return 0"), "0");
    const auto churn = [](u32 first, u32 count) {
        for (u32 uid = first; uid < first + count; ++uid) {
            ScriptedBehaviour::create_by_desc(uid, "guard");
            if (uid >= first + 4)
                ScriptedBehaviour::remove_if_any(uid - 4);
        }
        for (u32 uid = first + count - 4; uid < first + count; ++uid)
            ScriptedBehaviour::remove_if_any(uid);
    };
    churn(10000, 8);
    const i64 before = test::allocation_calls();
    const test::AllocationReading reading;
    churn(20000, 1000);
    EXPECT_EQ(test::AllocationReading().changed_since(reading), "");
    EXPECT_EQ(test::allocation_calls() - before, 0);
    EXPECT_FALSE(ScriptedBehaviour::exists(20999));
    EXPECT_FALSE(ScriptedBehaviour::exists(20000));
}

TEST_F(Behaviours, AMissingFunctionLogsOneErrorPerCallUntilItIsThereAndTheTableStillFollows) {
    ASSERT_EQ(lua(recording_table("CreateByDesc Freeze")), "0");
    for (int i = 0; i < 2; ++i) {
        log.clear();
        ScriptedBehaviour::freeze(201);
        EXPECT_EQ(errors(), 1u);
        EXPECT_NE(log.lines().back().find("Freeze"), std::string::npos) << log.lines().back();
    }
    log.clear();
    ScriptedBehaviour::create_by_desc(201, "guard");
    EXPECT_EQ(errors(), 1u);
    EXPECT_TRUE(ScriptedBehaviour::exists(201));
    EXPECT_EQ(calls(), "");
    // Defined now, the next call finds it.
    lua("ScriptedBehaviour.Freeze = function(uid) calls[#calls + 1] = 'late ' .. uid end");
    log.clear();
    ScriptedBehaviour::freeze(201);
    EXPECT_EQ(calls(), "late 201");
    // An error inside the script is the script service's to report; the table follows the call.
    lua("ScriptedBehaviour.Delete = function(uid) error('no delete for ' .. uid) end");
    ScriptedBehaviour::remove(201);
    EXPECT_FALSE(ScriptedBehaviour::exists(201));
    EXPECT_EQ(errors(), 1u);
    // With no table at all the calls are skipped the same way.
    lua("ScriptedBehaviour = nil");
    log.clear();
    ScriptedBehaviour::fire_event(201, "alarm");
    EXPECT_EQ(errors(), 1u);
}

TEST_F(Behaviours, UidZeroIsRefusedAndCallsNothing) {
    ASSERT_EQ(lua(recording_table()), "0");
    struct Case {
        void (*call)();
        const char* error;
    };
    const Case cases[] = {
        {[] { ScriptedBehaviour::create_by_desc(0, "guard"); }, "uid 0 names no actor, ignoring CreateByDesc\n"},
        {[] { ScriptedBehaviour::remove(0); }, "uid 0 names no actor, ignoring Delete\n"},
        {[] { ScriptedBehaviour::freeze(0); }, "uid 0 names no actor, ignoring Freeze\n"},
        {[] { ScriptedBehaviour::unfreeze(0); }, "uid 0 names no actor, ignoring UnFreeze\n"},
        {[] { ScriptedBehaviour::fire_event(0, "alarm"); }, "uid 0 names no actor, ignoring FireEvent\n"},
    };
    for (const Case& c : cases) {
        log.clear();
        c.call();
        EXPECT_EQ(lines("error", "game3d.ScriptedBehaviour"), (Lines{c.error}));
        EXPECT_EQ(calls(), "");
    }
    ScriptedBehaviour::remove_if_any(0);
    EXPECT_FALSE(ScriptedBehaviour::exists(0));
    EXPECT_EQ(calls(), "");
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(Behaviours, ARestartedScriptEnvironmentIsAskedAnew) {
    ASSERT_EQ(lua(recording_table()), "0");
    ScriptedBehaviour::fire_event(501, "alarm");
    EXPECT_EQ(calls(), "FireEvent 501 alarm main");
    ScriptedBehaviour::create_by_desc(502, "guard");
    EXPECT_EQ(calls(), "CreateByDesc 502 guard main");
    // A new script state registers its functions from index 0 again; another function comes first there.
    Core::Instance()->uninitialize_modules();
    Core::Instance()->initialize_modules(&config, nullptr);
    for (Module* m : modules())
        m->activate();
    ASSERT_EQ(lua(recording_table()), "0");
    lua("others = 0 function other() others = others + 1 end");
    ASSERT_EQ(ScriptEnv::Instance()->register_function("other", nullptr), 0);
    ScriptedBehaviour::fire_event(501, "alarm");
    EXPECT_EQ(calls(), "FireEvent 501 alarm main");
    EXPECT_EQ(lua("return others"), "0");
    // The restarted world's base scripts keep no behaviour of before, so its uid is not asked to delete one.
    EXPECT_FALSE(ScriptedBehaviour::exists(502));
    ScriptedBehaviour::remove_if_any(502);
    EXPECT_EQ(calls(), "");
}

namespace {
int bridge_from_script(lua_State*) {
    ScriptedBehaviour::create_by_desc(301, "guard");
    ScriptedBehaviour::fire_event(301, "alarm");
    return 0;
}
} // namespace

TEST_F(Behaviours, CreatingRunsOnTheCurrentScriptThreadAndEverythingElseOnTheMainState) {
    ASSERT_EQ(lua(recording_table()), "0");
    ScriptEnv::Instance()->register_global_function("BridgeFromScript", &bridge_from_script);
    lua("function from_thread(id) BridgeFromScript() end ScriptThread.Create('from_thread')");
    step();
    EXPECT_EQ(calls(), "CreateByDesc 301 guard thread; FireEvent 301 alarm main");
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}

TEST_F(Behaviours, ABehaviourFromADescriptorRunsItsTaskReceivesEventsAndFreezes) {
    ASSERT_EQ(lua(R"(
runs = 0 alarms = ''
ScriptedBehaviour.Register({
    name = 'guard',
    task = {watch = function(task) runs = runs + 1 end},
    event = {alarm = function(event) alarms = alarms .. event.actor_uid .. ';' end},
})
return 0)"),
              "0");
    ScriptedBehaviour::create_by_desc(401, "guard");
    EXPECT_EQ(lua("return ScriptedBehaviour.FindByUID(401)._uid"), "401");
    step(3);
    EXPECT_EQ(lua("return runs"), "3");
    ScriptedBehaviour::fire_event(401, "alarm");
    EXPECT_EQ(lua("return alarms"), "401;");
    ScriptedBehaviour::freeze(401);
    step(3);
    EXPECT_EQ(lua("return runs"), "3");
    ScriptedBehaviour::unfreeze(401);
    step(2);
    EXPECT_EQ(lua("return runs"), "5");
    ScriptedBehaviour::remove_if_any(401);
    EXPECT_EQ(lua("return ScriptedBehaviour.FindByUID(401)"), "nil");
    EXPECT_FALSE(ScriptedBehaviour::exists(401));
    EXPECT_TRUE(lines("warning", "ScriptedBehaviour").empty());
    EXPECT_TRUE(lines("error", "ScriptFunction").empty());
}

TEST_F(Behaviours, TheWorldStartsTheDecorationModule) {
    const char* type = game3d::DecorationModule::ActionEnumName;
    ASSERT_TRUE(Enum::is_registered(type));
    struct Item {
        const char* name;
        u32 value;
    };
    for (const Item& item : {Item{"None", 0}, Item{"GameEvent", 1}, Item{"BehaviourEvent", 2}, Item{"Script", 3}}) {
        Enum e(StringUtil::hash(type));
        e.set_value(99);
        e.assign(item.name);
        EXPECT_EQ(e.value(), item.value) << item.name;
        EXPECT_STREQ(e.name(), item.name);
    }
    game3d::SharedData& vars = game3d::SharedData::actors();
    EXPECT_STREQ(vars.registered_name(game3d::SharedData::name_hash("target_uid")), "target_uid");
    // A restarted world registers nothing twice.
    log.clear();
    ASSERT_TRUE(world->uninitialize());
    ASSERT_TRUE(world->initialize(nullptr));
    EXPECT_TRUE(lines("warning", "Enum").empty());
}

TEST(DecorationCollisionAction, DumpLinesAreTheDocumentedTexts) {
    test::LogSession log;
    using game3d::DecorationModule;
    DecorationModule::dump_collision_action(game3d::collisionActionNone, "ignored");
    DecorationModule::dump_collision_action(game3d::collisionActionGameEvent, "DoorOpened");
    DecorationModule::dump_collision_action(game3d::collisionActionBehaviourEvent, "hit");
    DecorationModule::dump_collision_action(game3d::collisionActionScript, "on_touch");
    DecorationModule::dump_collision_action(7, "x");
    EXPECT_EQ(log.raw_text(), "  collison-action : None\n"
                              "  collison-action : GameEvent \"DoorOpened\"\n"
                              "  collison-action : BehaviourEvent \"hit\"\n"
                              "  collison-action : Script \"on_touch\"\n"
                              "  collison-action : <unknown>\n");
}
