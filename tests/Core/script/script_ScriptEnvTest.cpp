// The script environment: start-up and shutdown, registered functions, module files, error reports and the
// frame update. Lua messages are taken from the library driven directly or from the lua5.2 interpreter.
#include "Core/app/Console.h"
#include "Core/app/Core.h"
#include "Core/app/FrameStats.h"
#include "Core/script/script_ScriptFunction.h"
#include "ScriptTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <regex>
#include <sys/stat.h>
#include <utime.h>

namespace {

using test::ScriptEnvTest;

const std::string StackLine =
    "raw|  --------------------------------------------------------------------------------\n";

// Runs the lua5.2 reference script on the file and returns what it printed.
std::string run_reference(const char* script, const std::string& path, const char* chunk_name, const char* more = "") {
    const std::string out = path + ".out";
    const std::string command = std::string("lua5.2 ") + TARVOS_SCRIPT_DATA_DIR "/" + script + " '" + path + "' '" +
                                chunk_name + "' " + more + " > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return test::read_file(out);
}

// The report's text with the message prefixes taken off.
std::string report_text(const std::vector<std::string>& lines) {
    std::string actual;
    for (std::string line : lines) {
        if (line.rfind("raw|", 0) == 0)
            line = line.substr(4);
        else if (line.rfind("error|ScriptEnv|", 0) == 0)
            line = line.substr(16);
        actual += line;
    }
    return actual;
}

TEST_F(ScriptEnvTest, TwoRoundsOfStartAndShutdownOnEitherAllocator) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        log.clear();
        if (round == 1)
            set_number("mem_size", 1024);
        ASSERT_TRUE(start(true));
        ASSERT_NE(L(), nullptr);
        EXPECT_EQ(env->current_state(), L());
        EXPECT_TRUE(logged(round == 0 ? "note|ScriptEnv|using std-alloc\n" : "note|ScriptEnv|using space-alloc\n"));
        EXPECT_TRUE(logged("note|ScriptEnv|initializing Lua..."));
        EXPECT_TRUE(logged("raw|done\n"));
        EXPECT_TRUE(logged("note|ScriptEnv|using Lua 5.2.4\n"));
        EXPECT_TRUE(logged("note|ScriptEnv|scripting initialized\n"));
        EXPECT_TRUE(logged("note|ScriptEnv|debugging disabled\n"));
        EXPECT_TRUE(logged("note|ScriptEnv|script-tracing disabled\n"));
        EXPECT_STREQ(env->allocator()->name(), "LuaMem");
        // The space report at start-up; the heap allocator reports nothing.
        const std::regex report("raw\\|LuaMem usage = [0-9']+ / 1'048'576 \\(\\+[0-9']+\\)   Lua in-use = \\d+'\\d+\n");
        bool reported = false;
        for (const std::string& line : log.lines())
            reported = reported || std::regex_match(line, report);
        EXPECT_EQ(reported, round == 1);
        log.clear();
        env->print_memory_usage();
        EXPECT_EQ(log.lines().size(), round == 1 ? 1u : 0u);

        EXPECT_EQ(global_number("InvalidIndex"), -1.0);
        EXPECT_EQ(global_number("InvalidHash"), 0.0);
        for (const char* name : {"ScriptEnv__load_module", "ScriptEnv__ensure_module_loaded"}) {
            lua_getglobal(L(), name);
            EXPECT_TRUE(lua_iscfunction(L(), -1)) << name;
            lua_pop(L(), 1);
        }
        lua_getglobal(L(), "TerminateCoroutine");
        EXPECT_TRUE(lua_istable(L(), -1));
        lua_pop(L(), 1);

        // The console's texts run here while the environment is up.
        EXPECT_TRUE(Console::Instance()->run_script("answer = 6 * 7"));
        EXPECT_EQ(global_number("answer"), 42.0);

        log.clear();
        EXPECT_TRUE(env->uninitialize());
        EXPECT_TRUE(logged("note|ScriptEnv|uninitialized\n"));
        EXPECT_EQ(L(), nullptr);
        EXPECT_EQ(env->allocator(), nullptr);
        log.clear();
        Console::Instance()->run_script("answer = 1");
        EXPECT_TRUE(logged("error|ScriptEnv|not initialized, ignoring ScriptEnv::exec_expression\n"));
    }
    log.clear();
    env->exec_expression("x = 1", "late", 0);
    EXPECT_EQ(env->load_module("any.lua", false), 0.0);
    EXPECT_TRUE(logged("error|ScriptEnv|not initialized, ignoring ScriptEnv::load_module\n"));
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(ScriptEnvTest, ConfigurationKeys) {
    set_number("mem_size", -5);
    set_bool("dump_all_scripts", true);
    set_number("script_autoreload_interval", 2.5f);
    set_bool("debug_enabled", true);
    set_bool("trace_script", true);
    ASSERT_TRUE(start(true));
    EXPECT_TRUE(logged("error|ScriptEnv|invalid mem_size specified (-5)\n"));
    EXPECT_TRUE(logged("note|ScriptEnv|using std-alloc\n"));
    EXPECT_TRUE(logged("note|ScriptEnv|debugging enabled\n"));
    EXPECT_TRUE(logged("note|ScriptEnv|script-tracing enabled\n"));
    EXPECT_EQ(env->default_exec_flags(), u32(ScriptEnv::execPrint));
    EXPECT_EQ(env->reload_interval(), 2500.0f);
    env->uninitialize();

    // Without the key the flags stay as the shell set them.
    env->set_default_exec_flags(ScriptEnv::execPrint);
    ASSERT_TRUE(env->initialize(nullptr));
    EXPECT_EQ(env->default_exec_flags(), u32(ScriptEnv::execPrint));
}

TEST_F(ScriptEnvTest, ASpaceTooSmallForLuaIsRefusedWithoutEndingTheProcess) {
    // Too small for a space at all: the heap serves instead.
    set_number("mem_size", 1);
    ASSERT_TRUE(start(true));
    EXPECT_TRUE(logged("note|ScriptEnv|using std-alloc\n"));
    env->uninitialize();
    // Too small for Lua's libraries: the start fails, unwound, with the memory error logged.
    DataTree small;
    small.create_root();
    const i32 id = small.add_node(0, "ScriptEnv");
    small.add_attribute(u32(id), "mem_size")->set_number(12);
    log.clear();
    EXPECT_FALSE(env->initialize(small.node(u32(id))));
    EXPECT_TRUE(logged("error|ScriptEnv|error in a native step (memory allocation error)\n  at not enough memory\n"));
    EXPECT_EQ(L(), nullptr);
    EXPECT_EQ(env->allocator(), nullptr);
    EXPECT_FALSE(env->is_initialized());
}

TEST_F(ScriptEnvTest, RegisterFunctionGivesOneIndexAndOneReference) {
    ASSERT_TRUE(start());
    env->exec_expression("function g() end\nT = { f = function() end, n = 1 }\n", "defs", 0);
    const i32 g = env->register_function("g", nullptr);
    ASSERT_GE(g, 0);
    EXPECT_STREQ(env->function_info(u32(g))->table.text(), "GLOBAL");
    const size_t refs = lua_rawlen(L(), LUA_REGISTRYINDEX);
    EXPECT_EQ(env->register_function("g", ""), g);
    EXPECT_EQ(env->register_function("g", nullptr), g);
    EXPECT_EQ(env->register_function("g", "GLOBAL"), g);
    EXPECT_EQ(lua_rawlen(L(), LUA_REGISTRYINDEX), refs);
    const i32 f = env->register_function("f", "T");
    ASSERT_GE(f, 0);
    EXPECT_NE(f, g);
    EXPECT_EQ(env->register_function("f", "T"), f);
    EXPECT_EQ(env->function_count(), 2u);

    struct Case {
        const char* name;
        const char* table;
        const char* error;
    };
    const Case failures[] = {
        {"f", "Missing", "error|ScriptEnv|table \"Missing\" doesn't exist, aborting func \"f\" registration\n"},
        {"n", "T", "error|ScriptEnv|T.n is not function, aborting func registration\n"},
        {"nothing", nullptr, "error|ScriptEnv|can't register unknown function \"nothing\" (table \"GLOBAL\")\n"},
    };
    const int top = lua_gettop(L());
    for (const Case& c : failures) {
        log.clear();
        EXPECT_EQ(env->register_function(c.name, c.table), -1) << c.name;
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.error}) << c.name;
        EXPECT_EQ(lua_gettop(L()), top);
    }
    // A look-up that raises a Lua error is caught: logged, refused, and the process goes on.
    env->exec_expression("setmetatable(_G, { __index = function(t, k) error('no global ' .. k, 0) end })", "meta", 0);
    log.clear();
    EXPECT_EQ(env->register_function("absent", nullptr), -1);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "error|ScriptEnv|error in a native step (runtime error)\n  at no global absent\n"});
    EXPECT_EQ(env->function_count(), 2u);
    EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(ScriptEnvTest, ModuleSizeLimitAndMissingFiles) {
    ASSERT_TRUE(start());
    const std::string body = "size_ok = 1\n--";
    const std::string fits = file("fits.lua", body + std::string(65536 - body.size(), 'x'));
    const std::string over = file("over.lua", body + std::string(65537 - body.size(), 'x'));
    EXPECT_GT(env->load_module(fits.c_str(), false), 0.0);
    EXPECT_EQ(global_number("size_ok"), 1.0);
    log.clear();
    EXPECT_EQ(env->load_module(over.c_str(), false), 0.0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|ScriptEnv|module \"" + over + "\" is too large (>64Kb)\n"});
    log.clear();
    const std::string missing = root + "/missing.lua";
    EXPECT_EQ(env->load_module(missing.c_str(), true), 0.0);
    EXPECT_EQ(lines_of("error|ScriptEnv"),
              std::vector<std::string>{"error|ScriptEnv|can't open \"" + missing + "\", aborting script execution\n"});
    EXPECT_EQ(env->module_count(), 0u);
}

TEST_F(ScriptEnvTest, ScriptLoadsStayInsideTheFolderAndEnsureIgnoresCaseAndSlashes) {
    ASSERT_TRUE(start());
    ASSERT_EQ(mkdir((root + "/Scripts").c_str(), 0755), 0);
    file("Scripts/Mod.lua", "loads = (loads or 0) + 1\n");
    const std::string cwd = test::cwd();
    ASSERT_EQ(chdir(root.c_str()), 0);
    env->exec_expression("ScriptEnv__ensure_module_loaded('Scripts/Mod.lua')", "a", 0);
    env->exec_expression("ScriptEnv__ensure_module_loaded('scripts\\\\MOD.lua')", "b", 0);
    env->exec_expression("ScriptEnv__ensure_module_loaded('SCRIPTS/mod.lua/')", "c", 0);
    EXPECT_EQ(global_number("loads"), 1.0);
    env->exec_expression("ScriptEnv__load_module('Scripts/Mod.lua')", "d", 0);
    EXPECT_EQ(global_number("loads"), 2.0);
    ASSERT_EQ(env->module_count(), 1u);
    EXPECT_STREQ(env->module(0)->path.text(), "scripts/mod.lua");
    EXPECT_STREQ(env->module(0)->name.text(), "Mod.lua");
    EXPECT_EQ(env->find_module("MOD.LUA"), 0);
    EXPECT_EQ(env->find_module("other"), -1);

    file("outside.lua", "escaped = true\n");
    for (const char* path : {"/etc/hostname", "../outside.lua", "Scripts/../../outside.lua", "c:/outside.lua"}) {
        log.clear();
        env->exec_expression((std::string("ScriptEnv__load_module('") + path + "')").c_str(), "e", 0);
        env->exec_expression((std::string("ScriptEnv__ensure_module_loaded('") + path + "')").c_str(), "f", 0);
        const std::string refused =
            std::string("error|ScriptEnv|module path \"") + path + "\" is absolute or leaves its folder, refused\n";
        EXPECT_EQ(log.lines(), (std::vector<std::string>{refused, refused})) << path;
    }
    EXPECT_EQ(env->module_count(), 1u);
    // Without an argument the assertion fires and nothing loads.
    env->exec_expression("ScriptEnv__load_module()", "g", 0);
    EXPECT_TRUE(asserts.fired("stack.size() >= 1"));
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(ScriptEnvTest, CompileErrorsLoudAndQuiet) {
    ASSERT_TRUE(start());
    const std::string bad = "x = = 1";
    const std::string message = test::lua_load_message(bad, "console");
    ASSERT_FALSE(message.empty());
    env->exec_expression(bad.c_str(), "console", ScriptEnv::execQuiet);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"raw|error pre-compiling expression (syntax error during "
                                                    "pre-compilation)\n" +
                                                    message + "\n"});
    log.clear();
    env->exec_expression(bad.c_str(), "console", 0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|ScriptEnv|error pre-compiling expression (syntax error "
                                                    "during pre-compilation)\n  at " +
                                                    message + "\n"});
    // A quiet run-time error is still logged, without the stack.
    log.clear();
    env->exec_expression("error('boom')", "console", ScriptEnv::execQuiet);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"error|ScriptEnv|error executing expression (runtime error)\n"
                                                    "  at " +
                                                    test::lua_load_message("error('boom')", "console") + "\n"});
}

TEST_F(ScriptEnvTest, RunTimeErrorReportsLevelsAndLocalsAsTheInterpreterSeesThem) {
    ASSERT_TRUE(start());
    const std::string text = "local function inner(a, s)\n"
                             "  local t, f = {}, print\n"
                             "  local flag, none = true\n"
                             "  error('bad ' .. s)\n"
                             "end\n"
                             "function outer(n)\n"
                             "  local co = coroutine.create(print)\n"
                             "  inner(n * 2, 'thing')\n"
                             "end\n"
                             "outer(21)\n";
    const std::string path = file("t.lua", text);
    std::string expected = run_reference("stack.lua", path, "t.lua");
    // The interpreter prints the thread's address; the report prints it too, in its own form.
    expected = std::regex_replace(expected, std::regex("co = pointer"), "co = <thread>");
    env->load_module(path.c_str(), false);
    std::string actual = report_text(log.lines());
    actual = std::regex_replace(actual, std::regex("co = 0x[0-9a-f]+"), "co = <thread>");
    EXPECT_EQ(actual, expected);
    EXPECT_NE(actual.find("  [Lua ,upvalue] t.lua : 4  in inner()\n"), std::string::npos);
}

TEST_F(ScriptEnvTest, ADeepStackIsReportedByItsEndsAndTheNextLineRuns) {
    ASSERT_TRUE(start());
    // 3,000 levels: the report shows the first and last ten, as the interpreter's levels cut by the same rule.
    const std::string text = "local function inner(a, s)\n"
                             "  local t = {}\n"
                             "  error('bad ' .. s)\n"
                             "end\n"
                             "local function deep(n, tag)\n"
                             "  if n == 0 then inner(n, tag) end\n"
                             "  return 1 + deep(n - 1, tag)\n"
                             "end\n"
                             "deep(3000, 'x')\n";
    const std::string path = file("deep.lua", text);
    const std::string expected = run_reference("stack.lua", path, "deep.lua", "10");
    env->load_module(path.c_str(), false);
    EXPECT_EQ(report_text(log.lines()), expected);
    EXPECT_NE(expected.find("  ... 2984 levels left out ...\n"), std::string::npos);

    // A runaway recursion until Lua's stack overflows: a short report, and the next line runs.
    log.clear();
    env->exec_expression("local function f(n) return 1 + f(n + 1) end f(1)", "runaway", 0);
    EXPECT_LE(log.lines().size(), 200u);
    EXPECT_NE(log_text().find("stack overflow"), std::string::npos);
    EXPECT_TRUE(std::regex_search(log_text(), std::regex("  \\.\\.\\. [0-9]{5,} levels left out \\.\\.\\.\n")))
        << log_text().substr(0, 2000);
    env->exec_expression("after = 3", "next", 0);
    EXPECT_EQ(global_number("after"), 3.0);
}

// Each way native code calls into the scripts stops an endless loop at the bound, naming the script and the line
// the interpreter gives for the level it interrupts, also a loop that catches the error; the next call runs.
TEST_F(ScriptEnvTest, AnEndlessLoopStopsAtTheBoundWithItsPlaceAndTheNextCallRuns) {
    struct Limit {
        Limit() { ScriptEnv::set_instruction_limit(200000); }
        ~Limit() { ScriptEnv::set_instruction_limit(ScriptEnv::DefaultInstructionLimit); }
    } limit;
    ASSERT_TRUE(start());
    enum How { asText, asConsoleLine, asFunction, asCoroutine };
    const struct {
        How how;
        const char* chunk;
        const char* text;
    } cases[] = {
        {asText, "spin.lua", "local n = 0\nwhile true do\n  n = n + 1\nend\n"},
        {asText, "catch.lua", "while true do pcall(function() while true do end end) end\n"},
        {asConsoleLine, "console", "while true do end"},
        {asFunction, "spin.lua", "local n = 0\nfunction spin()\n  while true do\n    n = n + 1\n  end\nend\n"},
        {asCoroutine, "spin.lua", "local n = 0\nfunction spin()\n  while true do\n    n = n + 1\n  end\nend\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chunk) + " " + std::to_string(int(c.how)));
        // The reference runs the chunk whole: for a function, with a call of it at its end.
        const bool calls = c.how == asFunction || c.how == asCoroutine;
        const std::string path = file(c.chunk, c.text + std::string(calls ? "spin()\n" : ""));
        const std::string place = run_reference("bound.lua", path, c.chunk);
        ASSERT_FALSE(place.empty());
        log.clear();
        if (!calls) {
            env->exec_expression(c.text, c.chunk, c.how == asConsoleLine ? u32(ScriptEnv::execQuiet) : 0u);
        } else {
            env->exec_expression(c.text, c.chunk, 0);
            ScriptFunction call;
            lua_State* co = c.how == asCoroutine ? env->create_thread_state() : nullptr;
            ASSERT_TRUE(env->get_function(call, u32(env->register_function("spin", nullptr)), co));
            EXPECT_FALSE(c.how == asCoroutine ? call.resume(7) : call.call());
            if (co)
                env->release_thread_state(co);
        }
        const std::string logged_text = log_text();
        EXPECT_NE(logged_text.find(place + ": the script ran past 200000 instructions"), std::string::npos)
            << place << "\n"
            << logged_text.substr(0, 2000);
        env->exec_expression("after = 4", "next", 0);
        EXPECT_EQ(global_number("after"), 4.0);
        env->exec_expression("after = nil", "next", 0);
    }
}

TEST_F(ScriptEnvTest, ATableAsErrorObjectIsNamedAndTheProcessGoesOn) {
    ASSERT_TRUE(start());
    env->exec_expression("error({ code = 1 })", "tab", 0);
    EXPECT_EQ(message_lines(), (std::vector<std::string>{"error|ScriptStack|expected string value (table)\n",
                                                         "error|ScriptEnv|error executing expression (runtime error)\n"
                                                         "  at (error object is a table value)\n"}));
    EXPECT_TRUE(logged("raw|  [main,      ] tab : 1  in ?()\n"));
    env->exec_expression("after = 1", "next", 0);
    EXPECT_EQ(global_number("after"), 1.0);
}

TEST_F(ScriptEnvTest, OutOfMemoryInASmallSpaceIsAScriptError) {
    set_number("mem_size", 256);
    ASSERT_TRUE(start());
    log.clear();
    env->exec_expression("local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 64) .. i end", "hungry", 0);
    EXPECT_TRUE(logged("error|ScriptEnv|out of memory, the program will crash now\n"));
    // The setting is named once, however often the space fails.
    EXPECT_TRUE(logged("error|ScriptEnv|the script space of mem_size = 256 (KB) is full: scripts fail while it is; "
                       "give ScriptEnv a larger mem_size, or 0 for the heap\n"));
    env->exec_expression("local t = {} for i = 1, 1e7 do t[i] = string.rep('y', 64) .. i end", "hungry", 0);
    EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(),
                         std::string("error|ScriptEnv|out of memory, the program will crash now\n")),
              1);
    ASSERT_FALSE(asserts.failures().empty());
    EXPECT_EQ(asserts.failures()[0].message, "Out of memory in ScriptEnv");
    EXPECT_TRUE(
        logged("error|ScriptEnv|error executing expression (memory allocation error)\n  at not enough memory\n"));
    lua_gc(L(), LUA_GCCOLLECT, 0);
    env->exec_expression("after = 2", "next", 0);
    EXPECT_EQ(global_number("after"), 2.0);
    // A string argument that finds no memory is refused, not raised.
    env->exec_expression("function f(s) end", "f", 0);
    env->exec_expression("hog = {} for i = 1, 1e7 do hog[i] = i end", "hog", 0);
    ScriptFunction call;
    ASSERT_TRUE(env->get_function(call, u32(env->register_function("f", nullptr))));
    call.push_string(std::string(300000, 'y').c_str());
    EXPECT_TRUE(logged("error|ScriptFunction|can't push a string argument (not enough memory)\n"));
    EXPECT_EQ(call.arg_count(), 0u);
    EXPECT_TRUE(call.call());
    env->exec_expression("hog = nil", "free", 0);
    lua_gc(L(), LUA_GCCOLLECT, 0);
}

TEST_F(ScriptEnvTest, CompiledChunksAreRefusedAsModulesAndAsBuffers) {
    ASSERT_TRUE(start());
    // A compiled chunk, made by the library itself.
    lua_State* plain = luaL_newstate();
    ASSERT_EQ(luaL_loadstring(plain, "bin = 7"), LUA_OK);
    std::string chunk;
    lua_dump(
        plain,
        [](lua_State*, const void* p, size_t size, void* ud) {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &chunk);
    lua_close(plain);
    const std::string path = file("bin.lua", chunk);
    env->load_module(path.c_str(), false);
    lua_getglobal(L(), "bin");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
    const std::string refusal = test::lua_load_message(chunk.substr(0, chunk.find('\0')), "bin.lua");
    EXPECT_TRUE(logged("error|ScriptEnv|error pre-compiling expression (syntax error during pre-compilation)\n  at " +
                       refusal + "\n"))
        << refusal;
    // A buffer is loaded in text mode too: Lua's own refusal of the mode.
    log.clear();
    env->exec_buffer(chunk.data(), u32(chunk.size()), "bin");
    EXPECT_TRUE(std::isnan(global_number("bin")));
    EXPECT_EQ(message_lines(),
              std::vector<std::string>{"error|ScriptEnv|error pre-compiling expression (syntax error during "
                                       "pre-compilation)\n  at " +
                                       test::lua_load_message(chunk, "bin") + "\n"});
    EXPECT_NE(test::lua_load_message(chunk, "bin").find("attempt to load a binary chunk"), std::string::npos);
    env->exec_buffer("bin = 8", 7, "text");
    EXPECT_EQ(global_number("bin"), 8.0);
}

TEST_F(ScriptEnvTest, ThePrintFlagShowsNumberedLines) {
    ASSERT_TRUE(start());
    env->set_default_exec_flags(ScriptEnv::execPrint);
    log.clear();
    env->exec_expression("a = 1\r\n\r\n\nb = 2\n", "p", 0);
    const std::string dash = "--------------------------------------------------------------------------------\n";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "raw|\n" + dash, "raw|lua| \"p\" expression:\n",
                               "raw|---+----------------------------------------------------------------------------\n",
                               "raw|001|a = 1\n", "raw|002|b = 2\n", "raw|" + dash}));
    log.clear();
    const std::string long_line = "-- " + std::string(600, 'c');
    env->exec_expression(long_line.c_str(), "long", 0);
    EXPECT_TRUE(logged("raw|001|" + long_line.substr(0, 511) + "\n"));
}

TEST_F(ScriptEnvTest, RecordedLinesFollowLuasLineCount) {
    set_bool("debug_enabled", true);
    ASSERT_TRUE(start());
    const std::string text = "a = 1\nb = 2\r\nc = 3\rd = 4\n\re = 5\n\nerror('x')";
    const std::string path = file("m.lua", text);
    env->load_module(path.c_str(), true);
    ASSERT_EQ(env->module_count(), 1u);
    const ScriptModule* m = env->module(0);
    const std::vector<std::string> expected = {"a = 1", "b = 2", "c = 3", "d = 4", "e = 5", "", "error('x')"};
    ASSERT_EQ(m->lines.count(), expected.size());
    for (u32 i = 0; i < m->lines.count(); ++i)
        EXPECT_EQ(std::string(m->lines[i]), expected[i]) << i;
    // Lua counts the same lines: the error names line 7.
    const std::string message = test::lua_load_message(text, "m.lua");
    EXPECT_NE(message.find(":7: x"), std::string::npos) << message;
    EXPECT_TRUE(logged("error|ScriptEnv|error executing expression (runtime error)\n  at " + message + "\n"));
    // An LF-only text has a line per line end.
    env->load_module(file("lf.lua", "x = 1\ny = 2\nz = 3\n").c_str(), true);
    EXPECT_EQ(env->module(1)->lines.count(), 4u);
}

TEST_F(ScriptEnvTest, ATouchedModuleReloadsWithinOneIntervalAndItsFunctionsResolveAgain) {
    set_number("script_autoreload_interval", 0.5f);
    ASSERT_TRUE(start());
    ASSERT_EQ(mkdir((root + "/Mixed").c_str(), 0755), 0);
    const std::string path = file("Mixed/Reload.lua", "function answer() result = 1 end\n");
    env->load_module(path.c_str(), true);
    const i32 index = env->register_function("answer", nullptr);
    ASSERT_GE(index, 0);
    auto call_answer = [&] {
        ScriptFunction f;
        return env->get_function(f, u32(index)) && f.call();
    };
    ASSERT_TRUE(call_answer());
    EXPECT_EQ(global_number("result"), 1.0);

    file("Mixed/Reload.lua", "function answer() result = 2 end\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    utimbuf later{st.st_atime + 10, st.st_mtime + 10};
    ASSERT_EQ(utime(path.c_str(), &later), 0);

    Core::Instance()->set_auto_reload(true);
    log.clear();
    env->update(400.0f);
    EXPECT_FALSE(logged("note|ScriptEnv|re-loaded \"" + path + "\"\n"));
    env->update(200.0f);
    EXPECT_TRUE(logged("note|ScriptEnv|re-loaded \"" + path + "\"\n"));
    ASSERT_TRUE(call_answer());
    EXPECT_EQ(global_number("result"), 2.0);
    // Unchanged since: no second load.
    log.clear();
    env->update(600.0f);
    EXPECT_FALSE(logged("note|ScriptEnv|re-loaded \"" + path + "\"\n"));
    // A function that is gone stays unresolved.
    env->exec_expression("answer = nil", "drop", 0);
    log.clear();
    env->refresh_functions();
    EXPECT_TRUE(logged("error|ScriptEnv|can't register unknown function \"answer\" (table \"GLOBAL\")\n"));
    ScriptFunction f;
    EXPECT_FALSE(env->get_function(f, u32(index)));
    Core::Instance()->set_auto_reload(false);

    // The frame update spends its collection budget and reports the memory in use.
    env->update(1.0f);
    bool found = false;
    for (u32 i = 0; i < FrameStats::count(); ++i)
        if (std::string(FrameStats::name(i)) == "script'inuse-mem-size") {
            found = true;
            EXPECT_EQ(FrameStats::value(i), u32(lua_gc(L(), LUA_GCCOUNT, 0)));
        }
    EXPECT_TRUE(found);
}

TEST_F(ScriptEnvTest, GlobalsDumpAndThreadStates) {
    ASSERT_TRUE(start());
    env->exec_expression("D = { x = 1, s = 'v', sub = { y = true } }\nD.sub.back = D\n", "d", 0);
    log.clear();
    env->dump_globals();
    const std::string text = log.raw_text();
    for (const char* piece :
         {"\n********************\n", "[D] = {...}\n", "  [x] = 1.000000\n", "  [s] = \"v\"\n", "  [sub] = {...}\n",
          "    [y] = bool\n", "    [back] = {...} <cycle-ref>\n", "[_G] = {...}\n", "[print] = func\n"})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;

    lua_State* thread = env->create_thread_state();
    ASSERT_NE(thread, nullptr);
    char key[16];
    std::snprintf(key, sizeof(key), "%p", static_cast<void*>(thread));
    lua_getglobal(L(), key);
    EXPECT_EQ(lua_tothread(L(), -1), thread);
    lua_pop(L(), 1);
    env->release_thread_state(thread);
    lua_getglobal(L(), key);
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);

    EXPECT_STREQ(ScriptEnv::status_text(LUA_ERRRUN), "runtime error");
    EXPECT_STREQ(ScriptEnv::status_text(LUA_ERRGCMM), "GC error");
    EXPECT_STREQ(ScriptEnv::status_text(LUA_ERRERR), "error while running the error handler function");
    EXPECT_STREQ(ScriptEnv::status_text(99), "unspecified error");
}

TEST_F(ScriptEnvTest, AStringGlobalIsReadBackThroughLuasOwnInterface) {
    ASSERT_TRUE(start());
    const int top = lua_gettop(L());
    env->set_global_string("Training_AttackAction", "melee-attack2");
    lua_getglobal(L(), "Training_AttackAction");
    ASSERT_EQ(lua_type(L(), -1), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L(), -1), "melee-attack2");
    lua_pop(L(), 1);
    // A script sees it as its own global; a second call replaces it; a null text stores "".
    env->set_global_string("Training_AttackAction", "ranged-attack1");
    env->exec_expression("Seen = Training_AttackAction .. '!'", "seen", 0);
    lua_getglobal(L(), "Seen");
    EXPECT_STREQ(lua_tostring(L(), -1), "ranged-attack1!");
    lua_pop(L(), 1);
    env->set_global_string("Training_AttackAction", nullptr);
    lua_getglobal(L(), "Training_AttackAction");
    EXPECT_STREQ(lua_tostring(L(), -1), "");
    lua_pop(L(), 1);
    env->set_global_string(nullptr, "x");
    env->set_global_string("", "x");
    EXPECT_EQ(lua_gettop(L()), top);
}

} // namespace

// A space that holds Lua's libraries but not the rest of the start-up (the natives, the prelude, the bindings) is
// refused: the heap serves, one line names the space the start-up takes, and a space one kilobyte above it holds it.
TEST_F(ScriptEnvTest, ASpaceTooSmallForTheStartUpIsRefusedForTheHeapNamingTheSpaceItTakes) {
    const auto start_in = [&](u32 kb) {
        DataTree config;
        config.create_root();
        const i32 id = config.add_node(0, "ScriptEnv");
        config.add_attribute(u32(id), "mem_size")->set_number(f32(kb));
        log.clear();
        return env->initialize(config.node(u32(id)));
    };
    const auto refusals = [&](u32& asked, u32& named) {
        u32 n = 0;
        for (const std::string& line : log.lines()) {
            u32 a = 0, b = 0, c = 0;
            if (std::sscanf(line.c_str(),
                            "error|ScriptEnv|mem_size = %u (KB) is below the %u (KB) the start-up's scripts take; the "
                            "heap serves instead: give ScriptEnv a mem_size above %u, or 0 for the heap",
                            &a, &b, &c) == 3 &&
                b == c)
                ++n, asked = a, named = b;
        }
        return n;
    };
    u32 refused = 0, named = 0;
    for (u32 kb = 13; kb < 256 && refused == 0; ++kb) {
        if (!start_in(kb))
            continue; // too small for Lua's libraries: the start fails
        u32 asked = 0;
        const u32 lines = refusals(asked, named);
        if (lines == 0) {
            ADD_FAILURE() << kb << " KB holds the whole start-up before a smaller space was refused";
            return;
        }
        EXPECT_EQ(lines, 1u);
        EXPECT_EQ(asked, kb);
        refused = kb;
        EXPECT_EQ(env->space_size(), 0u) << "the heap serves";
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(),
                             std::string("error|ScriptEnv|error in a native step (memory allocation error)\n"
                                         "  at not enough memory\n")),
                  1);
        log.clear();
        env->exec_expression("answer = 40 + 2", "after", 0);
        EXPECT_EQ(global_number("answer"), 42.0);
        EXPECT_TRUE(log.lines().empty());
        env->uninitialize();
    }
    ASSERT_GT(refused, 0u);
    EXPECT_GT(named, refused);
    ASSERT_TRUE(start_in(named + 1));
    u32 asked = 0, again = 0;
    EXPECT_EQ(refusals(asked, again), 0u) << named + 1 << " KB holds the start-up";
    EXPECT_EQ(env->space_size(), (named + 1) * 1024);
}
