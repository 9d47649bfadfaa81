// The world's start-up and shutdown, the sections of its configuration, its step and the developer reload, with
// the actor kinds' hooks recording what the world hands them as "<hook> <argument>" lines.
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include "Core/app/Core.h"

#include <filesystem>
#include <sstream>

using namespace game3d;

namespace {

using Lines = std::vector<std::string>;

Lines& calls() {
    static Lines list;
    return list;
}
void note(const std::string& line) {
    calls().push_back(line);
}

// The orders of the actor kinds' modules, as the world's start-up and shutdown name them.
const Lines StartOrder = {"visual representation enumerations",
                          "physical representation enumerations",
                          "actor",
                          "pawn",
                          "character",
                          "decoration",
                          "projectile",
                          "missile",
                          "item",
                          "area damage",
                          "weapon",
                          "spawn point",
                          "trigger",
                          "effect"};
const Lines StopOrder = {"effect",  "trigger",    "spawn point", "weapon",    "area damage", "item",
                         "missile", "projectile", "decoration",  "character", "pawn",        "actor"};

// Every kind's hooks record their calls; kind k's start and stop hooks are start<k> and stop<k>.
template <u32 K> void start_kind() {
    note(std::string("start ") + World::hooks().kinds[K].name);
}
template <u32 K> void stop_kind() {
    note(std::string("stop ") + World::hooks().kinds[K].name);
}
template <u32... K> void install_kinds(std::integer_sequence<u32, K...>) {
    ((World::hooks().kinds[K].initialize = &start_kind<K>, World::hooks().kinds[K].uninitialize = &stop_kind<K>), ...);
}

// The path relative to the harness's folder, so that lines do not depend on it.
std::string& folder() {
    static std::string root;
    return root;
}
std::string relative(const char* path) {
    std::string p = path ? path : "(null)";
    return p.rfind(folder(), 0) == 0 ? "<root>" + p.substr(folder().size()) : p;
}

class WorldStart : public world_test::WorldHarness {
protected:
    void SetUp() override {
        saved = World::hooks();
        calls().clear();
        WorldHarness::SetUp();
        folder() = root;
    }
    void TearDown() override {
        World::hooks() = saved;
        Core::Instance()->set_auto_reload(false);
        WorldHarness::TearDown();
    }

    // Every hook records.
    static void install_all() {
        install_kinds(std::make_integer_sequence<u32, World::KindCount>());
        World::Hooks& h = World::hooks();
        h.kill_all_actors = [] { note("kill all actors"); };
        h.character_contacts = [] { note("character contacts"); };
        h.projectiles = [] { note("projectiles"); };
        h.actor_list_maintenance = [] { note("actor list"); };
        h.spawners = [](f32 dt) { note("spawners " + std::to_string(int(dt))); };
        h.idle_finished_effects = [] { note("idle effects"); };
        h.animation_reload_check = [](f32 s) {
            char text[48];
            std::snprintf(text, sizeof(text), "animations %.3f", s);
            note(text);
        };
        h.trace_character_actions = [](bool on) { note(on ? "trace on" : "trace off"); };
        h.actor_shadow = [](const char* sptree, const char* tags, const f32* offset) {
            char text[160];
            std::snprintf(text, sizeof(text), "shadow %s %s %s", sptree ? sptree : "-", tags ? tags : "-",
                          offset ? std::to_string(*offset).c_str() : "-");
            note(text);
        };
        h.actor_tag_list = [](const DataTree::Node* node) { note(std::string("tags ") + node->name()); };
        h.load_actor_desc = [](const char* path) { note("actor " + relative(path)); };
        h.reload_actor_desc = [](const char* path) { note("reload actor " + relative(path)); };
        h.load_effect_desc = [](const char* path) { note("effect " + relative(path)); };
        h.reload_effect_desc = [](const char* path) { note("reload effect " + relative(path)); };
        h.load_effect_interactions = [](const DataTree::Node* root) {
            std::string names = "interactions";
            for (const DataTree::Node* child : root->children())
                names += std::string(" ") + child->name();
            note(names);
        };
    }

    // Sets the file's last-write time seconds away from now.
    static void touch(const std::string& path, int seconds) {
        namespace fs = std::filesystem;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
    }

    World::Hooks saved{};
};

// The log lines of the world's base-script runs: the debug line with the raw result after it.
Lines script_runs(const Lines& log) {
    Lines out;
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].rfind("note|game3d::World|executing ", 0) == 0)
            out.push_back(log[i].substr(19) + (i + 1 < log.size() ? log[i + 1] : ""));
    return out;
}

} // namespace

TEST_F(WorldStart, StartUpRunsTheFourBaseScriptsInOrder) {
    EXPECT_EQ(script_runs(startup),
              (Lines{"executing game3d'Script...raw|OK\n", "executing game3d'Task...raw|OK\n",
                     "executing game3d'Event...raw|OK\n", "executing game3d'ScriptedBehaviour...raw|OK\n"}));
    EXPECT_EQ(lua("return type(Script) .. type(Task) .. type(Event) .. type(ScriptedBehaviour) .. type(Task_Runner)"),
              "functiontabletabletablefunction");
    EXPECT_EQ(
        lua("return tostring(ScriptedBehaviour.ActiveByDefault) .. tostring(ScriptedBehaviour.InactiveByDefault)"),
        "truefalse");
    // The message board's script functions come with the world.
    EXPECT_EQ(lua("return type(SLog) .. ' ' .. type(DLog)"), "function function");
}

TEST_F(WorldStart, ARestartRunsTheKindModulesInTheirOrdersAndKeepsTheScriptsState) {
    install_all();
    EXPECT_EQ(lua("Task.Register('patrol', 'patrol_fn') ScriptedBehaviour.Register({name = 'guard'})"
                  " function on_hit() end Event.Register('hit', on_hit) Script = 5 return 0"),
              "0");
    world->uninitialize();
    EXPECT_FALSE(ResourceCache::Instance()->is_package_loaded(World::PackageName));
    ASSERT_TRUE(world->initialize(nullptr));
    Lines expected = {"kill all actors", "actor list"};
    for (const std::string& kind : StopOrder)
        expected.push_back("stop " + kind);
    for (const std::string& kind : StartOrder)
        expected.push_back("start " + kind);
    EXPECT_EQ(calls(), expected);
    EXPECT_EQ(script_runs(log.lines()).size(), 4u);
    // The registries stay; only Script is made again.
    EXPECT_EQ(lua("return Task._Desc.patrol"), "patrol_fn");
    EXPECT_EQ(lua("return ScriptedBehaviour._Desc.guard.name"), "guard");
    EXPECT_EQ(lua("return Event._Func.hit == on_hit"), "true");
    EXPECT_EQ(lua("return type(Script)"), "function");
}

TEST_F(WorldStart, ALoadedPackageOfTheNameIsKeptAndAMissingScriptIsSkippedSilently) {
    world->uninitialize();
    const std::string text = "probe = 'ours'\n";
    std::vector<u8> payload;
    tp25::put32(payload, u32(text.size()));
    payload.insert(payload.end(), text.begin(), text.end());
    tp25::Package package;
    package.add("LuaScript", "game3d'Task", 9, payload);
    ASSERT_TRUE(load_package(World::PackageName, package));
    packages.pop_back(); // the world unloads it
    log.clear();
    ASSERT_TRUE(world->initialize(nullptr));
    EXPECT_EQ(script_runs(log.lines()), (Lines{"executing game3d'Task...raw|OK\n"}));
    EXPECT_EQ(lines("note", "game3d::World"), (Lines{"executing game3d'Task..."}));
    EXPECT_TRUE(lines("warning", "game3d::World").empty());
    EXPECT_TRUE(lines("error", "game3d::World").empty());
    EXPECT_EQ(lua("return probe"), "ours");
    // Back to the built-in package.
    world->uninitialize();
    ASSERT_TRUE(world->initialize(nullptr));
    EXPECT_EQ(lua("return type(ScriptedBehaviour)"), "table");
}

TEST_F(WorldStart, ScriptLinesRegisterTheNamesThePatternsTake) {
    std::istringstream table(world_test::ref("script_names"));
    std::string row, text;
    Lines expected;
    while (std::getline(table, row)) {
        const size_t tab = row.find('\t');
        ASSERT_NE(tab, std::string::npos) << row;
        text += row.substr(0, tab) + "\n";
        if (row.substr(tab + 1) != "-")
            expected.push_back("script \"" + row.substr(tab + 1) + "\" registered\n");
    }
    ASSERT_GE(expected.size(), 4u);
    world->register_script_functions(file("lines.lua", text).c_str());
    EXPECT_EQ(lines("note", "game3d::World"), expected);
    // A file that does not open adds nothing and says nothing here.
    log.clear();
    world->register_script_functions((root + "/absent.lua").c_str());
    EXPECT_TRUE(lines("note", "game3d::World").empty());
}

TEST_F(WorldStart, TheConfigurationHandsEachSectionToItsReader) {
    install_all();
    std::filesystem::create_directories(root + "/actors");
    std::filesystem::create_directories(root + "/scripts");
    for (const char* name : {"hero.tc", "actors/imp.tc", "actors/orc.tc", "fx.tc"})
        file(name, "actor { }\n");
    file("interactions.tc", "interaction { pair { } }\n");
    file("scripts/a.lua", "function alpha() end\n");
    file("scripts/b.lua", "beta = function() end\n");
    file("run.lua", "autorun_ran = (autorun_ran or 0) + 1\n");
    std::string config = R"(game {
  script-list { script { url = "<root>/scripts/*.lua" } script { } }
  actor {
    trace_character_actions = true
    shadow { sptree_name = "level" geometry_offset = 0.25 }
    tag-list { tag { name = "enemy" } }
    event-list { event { name = "Spotted" } }
    character_collision_prop_list { prop { name = "crate" } prop { } }
    class { prototype_url = "hero.tc" }
    class { }
    class { prototype_url = "actors/i*.tc" }
    class { prototype_url = "<root>/actors/o*.tc" }
  }
  effect {
    class { prototype_url = "<root>/fx.tc" }
    class { prototype_url = "fx.tc" }
    interaction_config = "interactions.tc"
  }
  autorun { script { url = "<root>/run.lua" } }
}
)";
    for (size_t at; (at = config.find("<root>")) != std::string::npos;)
        config.replace(at, 6, root);
    const std::string path = file("world.tc", config);
    ASSERT_TRUE(world->process_config(path.c_str()));
    EXPECT_EQ(calls(), (Lines{"trace on", "shadow level - 0.250000", "tags tag-list", "actor <root>/hero.tc",
                              "actor <root>/actors/imp.tc", "actor <root>/actors/orc.tc", "effect <root>/fx.tc",
                              "interactions interaction"}));
    // Every class entry's files stay watched, in order; an effect url is not joined to the file's folder, so
    // "fx.tc" names no file here.
    ASSERT_EQ(world->actor_desc_file_count(), 3u);
    EXPECT_EQ(relative(world->actor_desc_file(2)), "<root>/actors/orc.tc");
    EXPECT_EQ(world->effect_desc_file_count(), 1u);
    EXPECT_EQ(lines("note", "game3d::World"),
              (Lines{"processing config \"" + path + "\"...\n", "script \"alpha\" registered\n",
                     "script \"beta\" registered\n", lines("note", "game3d::World").back()}));
    EXPECT_EQ(lines("note", "game3d::World").back().rfind("\"" + root + "/run.lua\" module loaded in ", 0), 0u);
    EXPECT_EQ(lines("warning", "game3d::World"), (Lines{"missing \"name\", ignoring char.collision-prop #1\n"}));
    EXPECT_EQ(lua("return autorun_ran"), "1");
    EXPECT_STREQ(EventRegistry::actor().name(StringUtil::hash("Spotted")), "Spotted");
}

TEST_F(WorldStart, AnAutorunModuleThatFailsIsReportedAndNotCalledLoaded) {
    install_all();
    file("broken.lua", "function oops(\n");
    file("fails.lua", "error('at once')\n");
    file("good.lua", "good_ran = 1\n");
    std::string config = "game {\n  autorun { script { url = \"<root>/broken.lua\" } script { url = \"<root>/fails.lua\" }"
                         " script { url = \"<root>/good.lua\" } }\n}\n";
    for (size_t at; (at = config.find("<root>")) != std::string::npos;)
        config.replace(at, 6, root);
    ASSERT_TRUE(world->process_config(file("world.tc", config).c_str()));
    const Lines notes = lines("note", "game3d::World");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].rfind("\"" + root + "/good.lua\" module loaded in ", 0), 0u) << notes[1];
    EXPECT_EQ(lines("error", "ScriptEnv").size(), 2u);
}

TEST_F(WorldStart, AFileThatDoesNotParseLeavesTheClearedState) {
    install_all();
    file("hero.tc", "actor { }\n");
    ASSERT_TRUE(
        world->process_config(file("world.tc", "game { event-list { event { name = \"Ping\" script = \"on_ping\" } }\n"
                                               "actor { class { prototype_url = \"hero.tc\" } } }\n")
                                  .c_str()));
    ASSERT_NE(world->event_handler(StringUtil::hash("Ping")), nullptr);
    ASSERT_EQ(world->actor_desc_file_count(), 1u);
    EXPECT_FALSE(
        world->process_config(file("broken.xml", "<?xml version=\"1.0\"?>\n<game>\n<event-list>\n</game>").c_str()));
    EXPECT_FALSE(world->has_event_entry(StringUtil::hash("Ping")));
    EXPECT_EQ(world->actor_desc_file_count(), 0u);
    Event ping;
    ping.id = StringUtil::hash("Ping");
    world->post_event(ping);
    step();
    EXPECT_EQ(listener.lines, (Lines{"1 Ping"}));
}

TEST_F(WorldStart, TheStepRunsItsPassesInOrderAndNoneWhileFrozenButTheQueue) {
    install_all();
    EventRegistry::world().register_event("Ping");
    const std::string hero = file("hero.tc", "actor { }\n");
    ASSERT_TRUE(
        world->process_config(file("world.tc", "game { actor { class { prototype_url = \"hero.tc\" } } }\n").c_str()));
    Core::Instance()->set_auto_reload(true);
    touch(hero, 60);
    freeze(true);
    calls().clear();
    Event ping;
    ping.id = StringUtil::hash("Ping");
    world->post_event(ping);
    step(100);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(listener.lines, (Lines{"1 Ping"}));
    freeze(false);
    step();
    const Lines passes = {"character contacts", "projectiles",  "actor list",
                          "spawners 16",        "idle effects", "animations 0.016"};
    ASSERT_GE(calls().size(), passes.size());
    EXPECT_EQ(Lines(calls().begin(), calls().begin() + 6), passes);
    // Within 1.5 s of free frames the changed file is reloaded, once.
    step(94);
    u32 reloads = 0;
    for (const std::string& line : calls())
        reloads += line == "reload actor <root>/hero.tc";
    EXPECT_EQ(reloads, 1u);
}

TEST_F(WorldStart, TheDeveloperReloadTakesOnlyFilesWrittenSinceTheyWereRead) {
    install_all();
    const std::string a = file("a.tc", "actor { }\n"), b = file("b.tc", "actor { }\n"), c = file("c.tc", "actor { }\n");
    touch(a, -100);
    touch(b, -100);
    touch(c, -100);
    ASSERT_TRUE(world->process_config(
        file("world.tc", "game { actor { class { prototype_url = \"a.tc\" } class { prototype_url = \"b.tc\" } }\n"
                         "effect { class { prototype_url = \"" +
                             c + "\" } } }\n")
            .c_str()));
    // With auto-reload off no file is looked at, however long the world runs.
    touch(a, 50);
    step(200);
    Core::Instance()->set_auto_reload(true);
    touch(c, 50);
    touch(b, -200); // older than when it was read: not reloaded
    auto reloads = [] {
        Lines out;
        for (const std::string& line : calls())
            if (line.rfind("reload", 0) == 0)
                out.push_back(line);
        return out;
    };
    calls().clear();
    // One check within any 1.5 s (94 frames of 16 ms): the newer files reload once.
    step(94);
    EXPECT_EQ(reloads(), (Lines{"reload actor <root>/a.tc", "reload effect <root>/c.tc"}));
    calls().clear();
    step(94);
    EXPECT_TRUE(reloads().empty());
    touch(a, 100);
    step(94);
    EXPECT_EQ(reloads(), (Lines{"reload actor <root>/a.tc"}));
}
