// The script class "World" in the harness: variables and posted events, recorded as "<frame> <event> ...".
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include "Core/ct/Handle.h"
#include "Core/script/script_LuaScript.h"

using namespace game3d;

namespace {

using WorldScript = world_test::WorldHarness;
using Lines = std::vector<std::string>;

} // namespace

TEST_F(WorldScript, PostEvent1uNarrowsToAFloatAndTruncatesTowardZero) {
    EventRegistry::world().register_event("Ping");
    EXPECT_EQ(lua("World.PostEvent1u('Ping', 'n', 2.9) World.PostEvent1u('Ping', 'n', -2.9)"
                  " World.PostEvent1u('Ping', 'n', 16777217)"),
              "nil");
    step();
    // 16777217 is no float: it narrows to 16777216.
    EXPECT_EQ(listener.lines, (Lines{"1 Ping n=2", "1 Ping n=-2", "1 Ping n=16777216"}));
    EXPECT_EQ(listener.lines.size(), 3u);
}

TEST_F(WorldScript, PostEvent3fReadsMissingFieldsAsZero) {
    EventRegistry::world().register_event("Ping");
    lua("World.PostEvent3f('Ping', 'at', {x = 1}) World.PostEvent3f('Ping', 'at', {x = 0.5, y = -2, z = 4})");
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Ping at=(1,0,0)", "1 Ping at=(0.5,-2,4)"}));
}

TEST_F(WorldScript, PostEventAndPostEvent1sPostTheirProps) {
    EventRegistry::world().register_event("Ping");
    lua("World.PostEvent('Ping') World.PostEvent1s('Ping', 'who', 'abcdefghijklmnopqrstuvwxyz0123456789ABCD')");
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Ping", "1 Ping who=\"abcdefghijklmnopqrstuvwxyz0123456\""}));
}

TEST_F(WorldScript, NothingPostedArrivesBeforeTheNextStep) {
    EventRegistry::world().register_event("Ping");
    EXPECT_EQ(lua("for i = 1, 20 do World.PostEvent1u('Ping', 'i', i) end return 0"), "0");
    EXPECT_TRUE(listener.lines.empty());
    EXPECT_EQ(world->queued_events(), 20u);
    step();
    ASSERT_EQ(listener.lines.size(), 20u);
    EXPECT_EQ(listener.lines.front(), "1 Ping i=1");
    EXPECT_EQ(listener.lines.back(), "1 Ping i=20");
    step();
    EXPECT_EQ(listener.lines.size(), 20u);
}

TEST_F(WorldScript, NumberVarOfAnUnsetNameGivesZeroWithTheStoresMessage) {
    EXPECT_EQ(lua("return World.NumberVar('never_set_here')"), "0");
    char expected[128];
    std::snprintf(expected, sizeof(expected), "unknown variable [%08X] \"never_set_here\", returning zero (uid= 1)\n",
                  StringUtil::hash("never_set_here"));
    EXPECT_EQ(lines("error", "game3d::World"), (Lines{expected}));
    EXPECT_EQ(lua("return World.BooleanVar('never_set_here')"), "false");
}

TEST_F(WorldScript, VariablesAreTheWorldStoresUnderOwnerOne) {
    // The number is narrowed to a float: 0.1 comes back as the float nearest it (Python's struct gives
    // 0.10000000149011612).
    EXPECT_EQ(lua("World.SetNumberVar('ratio', 0.1) return World.NumberVar('ratio')"), "0.10000000149011612");
    EXPECT_EQ(SharedData::world().number_var(World::VarOwner, "ratio"), 0.1f);
    EXPECT_EQ(World::number_var("ratio"), 0.1f);
    EXPECT_EQ(lua("World.SetBooleanVar('open', true) return World.BooleanVar('open')"), "true");
    EXPECT_TRUE(World::boolean_var("open"));
    World::set_boolean_var("open", false);
    EXPECT_EQ(lua("return World.BooleanVar('open')"), "false");
    EXPECT_FALSE(SharedData::actors().has_boolean_var(World::VarOwner, "open"));
}

TEST_F(WorldScript, AWrongArgumentTypeIsReportedAndTheCallGoesOn) {
    EventRegistry::world().register_event("Ping");
    lua("World.PostEvent1u('Ping', 'n', 'x') World.SetNumberVar('level', '7')");
    // Both strings in the place of numbers are reported, and the calls go on with Lua's conversions.
    u32 reports = 0;
    for (const std::string& line : log.lines())
        reports += line.find("|ScriptStack|expected numeric value (") != std::string::npos;
    EXPECT_EQ(reports, 2u);
    EXPECT_EQ(World::number_var("level"), 7.0f);
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Ping n=0"}));
}

// The harness's package step: a "LuaScript" record laid out by its documented payload (u32 size, then the source
// text), built by the package builder and run by name; its handler receives the event the script posts.
TEST_F(WorldScript, APackagedScriptPostsThroughTheWorld) {
    const std::string text = "World.PostEvent1s('Ping', 'from', 'package')\n";
    std::vector<u8> payload;
    tp25::put32(payload, u32(text.size()));
    payload.insert(payload.end(), text.begin(), text.end());
    tp25::Package package;
    package.add("LuaScript", "game3d'Probe", 9, payload);
    ASSERT_TRUE(load_package("Probe", package));
    EventRegistry::world().register_event("Ping");
    const u32 handle = LuaScript::find_handle("game3d'Probe");
    ASSERT_NE(handle, 0u);
    auto* script = static_cast<LuaScript*>(Handle::get(Handle(handle)));
    ASSERT_NE(script, nullptr);
    EXPECT_TRUE(script->execute());
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Ping from=\"package\""}));
}
