// What the scripts see of Lua's standard libraries: a level's script gets the safe set, as the lua5.2 interpreter
// gives it in an environment built from the set's rule; the console's own texts keep the console's libraries.
#include "Core/app/Console.h"
#include "ScriptTestSupport.h"

#include <filesystem>

namespace {

using test::ScriptEnvTest;

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

TEST_F(ScriptEnvTest, ALevelsScriptGetsNothingOfTheSystemAndTheSafeSetAsTheInterpreterGivesIt) {
    ASSERT_TRUE(start());
    // What the script reaches for: a file it would remove, one it would run, a compiled chunk from luac5.2.
    file("kept", "kept\n");
    file("outside.lua", "outside_ran = true\n");
    const std::string source = file("chunk.lua", "return 'ran'\n");
    const std::string binary = root + "/chunk.luac";
    ASSERT_EQ(std::system(("luac5.2 -o '" + binary + "' '" + source + "'").c_str()), 0);
    const std::string probe = std::string(TARVOS_SCRIPT_DATA_DIR) + "/safe_set.lua";

    const std::string out = root + "/reference.out";
    const std::string command = "lua5.2 " TARVOS_SCRIPT_DATA_DIR "/safe_set_reference.lua '" + probe +
                                "' safe_set.lua '" + root + "' '" + binary + "' > '" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << test::read_file(out);
    const std::string reference = test::read_file(out);
    const size_t names_end = reference.find('\n');
    ASSERT_NE(names_end, std::string::npos);
    const std::string names = reference.substr(0, names_end);
    const std::string expected = reference.substr(names_end + 1);
    ASSERT_NE(names.find("os.execute"), std::string::npos) << names;
    ASSERT_NE(expected.find("\ndone\n"), std::string::npos) << expected;
    // The reference's own files are still there for the run below.
    ASSERT_TRUE(exists(root + "/kept"));

    env->set_global_string("ROOT", root.c_str());
    env->set_global_string("STANDARD_NAMES", names.c_str());
    const std::string chunk = test::read_file(binary);
    lua_pushlstring(L(), chunk.data(), chunk.size());
    lua_setglobal(L(), "BINARY_CHUNK");
    log.clear();
    test::StdoutCapture capture;
    EXPECT_GT(env->load_module(probe.c_str(), false), 0.0);
    EXPECT_EQ(capture.finish(), expected);
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
    for (const char* made : {"executed", "popened", "written", "moved"})
        EXPECT_FALSE(exists(root + "/" + made)) << made;
    EXPECT_TRUE(exists(root + "/kept"));
    lua_getglobal(L(), "outside_ran");
    EXPECT_TRUE(lua_isnil(L(), -1));
    lua_pop(L(), 1);
}

TEST_F(ScriptEnvTest, TheConsolesOwnTextsKeepTheConsolesLibrariesAndLeaveThemToNoOtherScript) {
    ASSERT_TRUE(start());
    const std::string sees = "io ~= nil and io.open ~= nil and os.getenv ~= nil and os.execute ~= nil and "
                             "debug.getinfo ~= nil and package.loadlib ~= nil and require ~= nil and "
                             "dofile ~= nil and loadfile ~= nil";
    const std::string module_file = file("console", "sees = " + sees + "\n");
    enum How { consoleScript, consoleCommand, loudConsoleChunk, quietOtherChunk, moduleNamedConsole, levelAfter };
    struct Case {
        How how;
        bool sees;
    };
    const Case cases[] = {
        {consoleScript, true},       // Console::run_script, the console's typed text
        {consoleCommand, true},      // Console::execute, an alias of the console
        {loudConsoleChunk, false},   // the chunk name alone is not the console
        {quietOtherChunk, false},    // nor the quiet flag alone
        {moduleNamedConsole, false}, // a level's module file named so
        {levelAfter, false},         // a script after the console's texts
    };
    Console* console = Console::Instance();
    ASSERT_TRUE(console->add_alias("set_sees", "sees_check", ""));
    env->exec_expression(("function set_sees() sees = " + sees + " end").c_str(), "level", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.how));
        env->exec_expression("sees = 'not run'", "level", 0);
        log.clear();
        const std::string text = "sees = " + sees;
        switch (c.how) {
        case consoleScript:
            EXPECT_TRUE(console->run_script(text.c_str()));
            break;
        case consoleCommand:
            // The alias calls a function a console's text defined, which keeps the console's libraries.
            console->run_script(("function set_sees() sees = " + sees + " end").c_str());
            EXPECT_TRUE(console->execute("sees_check"));
            break;
        case loudConsoleChunk:
            env->exec_expression(text.c_str(), Console::ChunkName, 0);
            break;
        case quietOtherChunk:
            env->exec_expression(text.c_str(), "level", ScriptEnv::execQuiet);
            break;
        case moduleNamedConsole:
            EXPECT_GT(env->load_module(module_file.c_str(), false), 0.0);
            break;
        case levelAfter:
            console->run_script("console_ran = true");
            env->exec_expression(("function set_sees() sees = " + sees + " end set_sees()").c_str(), "level", 0);
            break;
        }
        for (const std::string& line : log.lines())
            EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
        lua_getglobal(L(), "sees");
        EXPECT_EQ(lua_type(L(), -1), LUA_TBOOLEAN);
        EXPECT_EQ(lua_toboolean(L(), -1) != 0, c.sees);
        lua_pop(L(), 1);
    }
    // What the console sets goes to the global table, where every script reads it; what it reads comes from there.
    env->exec_expression("level_value = 41", "level", 0);
    console->run_script("console_value = level_value + 1");
    EXPECT_EQ(global_number("console_value"), 42.0);
    console->do_uninitialize();
}

} // namespace
