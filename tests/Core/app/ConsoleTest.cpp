// The console's script texts and aliases, and the application base.
#include "Core/app/App.h"
#include "Core/app/Console.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

class RecordingRunner : public ScriptRunner {
public:
    struct Call {
        std::string text, chunk;
        u32 flags;
    };
    void exec_expression(const char* text, const char* chunk_name, u32 flags) override {
        calls.push_back({text, chunk_name, flags});
    }
    std::vector<Call> calls;
};

TEST(Console, RunScriptHandsTheTextToTheScriptEnvironment) {
    Console console;
    RecordingRunner runner;
    console.set_script_runner(&runner);
    EXPECT_TRUE(console.run_script("x = 1 + 2"));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].text, "x = 1 + 2");
    EXPECT_EQ(runner.calls[0].chunk, "console");
    EXPECT_EQ(runner.calls[0].flags, 1u);
    EXPECT_STREQ(console.name(), "Console");
    // A module that the core does not know: out of the update pass and never initialised.
    const Module& module = console;
    EXPECT_FALSE(module.enabled());
    EXPECT_FALSE(module.is_initialized());
}

TEST(Console, WithoutScriptEnvironmentTheTextIsRefused) {
    test::LogSession log;
    Console console;
    EXPECT_TRUE(console.run_script("print(1)"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "error|ScriptEnv|not initialized, ignoring ScriptEnv::exec_expression\n");
}

TEST(Console, AliasesBecomeScriptCalls) {
    struct Case {
        const char* line;
        bool result;
        const char* call;    // null: nothing runs
        const char* warning; // null: no warning
    };
    const Case cases[] = {
        {"p 1 2", true, "print( 1, 2 )", nullptr},
        {"p", true, "print( )", nullptr},
        {"p \"a b\" c", true, "print( \"a b\", c )", nullptr},
        {"dbg.g", true, "f( )", nullptr},
        {"dbg.g x", true, "f( x )", nullptr},
        {"g", false, nullptr, "no command for alias \"g\" found\n"},
        {"P 1", false, nullptr, "no command for alias \"P\" found\n"},
        {"", false, nullptr, nullptr},
        {"p \"open", false, nullptr, nullptr},
    };
    test::LogSession log;
    Console console;
    RecordingRunner runner;
    console.set_script_runner(&runner);
    ASSERT_TRUE(console.add_alias("print", "p", ""));
    ASSERT_TRUE(console.add_alias("f", "g", "dbg"));
    for (const Case& c : cases) {
        runner.calls.clear();
        log.clear();
        EXPECT_EQ(console.execute(c.line), c.result) << c.line;
        if (c.call) {
            ASSERT_EQ(runner.calls.size(), 1u) << c.line;
            EXPECT_EQ(runner.calls[0].text, c.call);
            EXPECT_EQ(runner.calls[0].chunk, "console");
            EXPECT_EQ(runner.calls[0].flags, 1u);
        } else {
            EXPECT_TRUE(runner.calls.empty()) << c.line;
        }
        if (c.warning) {
            ASSERT_EQ(log.lines().size(), 1u) << c.line;
            EXPECT_EQ(log.lines()[0], std::string("warning|Console|") + c.warning);
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.line;
        }
    }
}

TEST(Console, EmptyTableWarnsAndLongCallsAreCut) {
    test::LogSession log;
    Console console;
    RecordingRunner runner;
    console.set_script_runner(&runner);
    EXPECT_FALSE(console.execute("anything at all"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "warning|Console|no command for alias \"anything\" found\n");

    ASSERT_TRUE(console.add_alias("f", "a", nullptr));
    EXPECT_TRUE(console.execute(("a " + std::string(300, 'x')).c_str()));
    ASSERT_EQ(runner.calls.size(), 1u);
    EXPECT_EQ(runner.calls[0].text.size(), Console::CallTextSize - 1);
    EXPECT_EQ(runner.calls[0].text.substr(0, 4), "f( x");

    EXPECT_TRUE(console.do_uninitialize());
    EXPECT_EQ(console.alias_count(), 0u);
}

class TestApp : public App {
public:
    void pre_initialize() override {}
};

TEST(App, FlagsLocationAndStartupSettings) {
    TestApp app;
    EXPECT_EQ(app.flags(), 0u);
    EXPECT_EQ(app.location(), nullptr);
    EXPECT_EQ(app.working_dir(), nullptr);
    EXPECT_EQ(app.on_paint(), 0);

    struct Step {
        void (*apply)(App&);
        u8 flags;
    };
    const Step steps[] = {
        {[](App& a) { a.set_active(true); }, App::flagActive},
        {[](App& a) { a.set_retail(true); }, App::flagActive | App::flagRetail},
        {[](App& a) { a.set_deactivated(true); }, App::flagActive | App::flagRetail | App::flagDeactivated},
        {[](App& a) { a.set_retail(false); }, App::flagActive | App::flagDeactivated},
        {[](App& a) { a.quit(); }, App::flagDeactivated | App::flagQuit},
    };
    for (const Step& s : steps) {
        s.apply(app);
        EXPECT_EQ(app.flags(), s.flags);
    }

    EXPECT_TRUE(app.set_location("/opt/game"));
    EXPECT_TRUE(app.set_location("/opt/game/bin"));
    EXPECT_STREQ(app.location(), "/opt/game/bin");
    EXPECT_TRUE(app.set_working_dir("/home/player"));
    EXPECT_STREQ(app.working_dir(), "/home/player");

    // The option's value is itself the statement text; a missing option loads nothing.
    EXPECT_FALSE(app.set_startup_script(nullptr));
    EXPECT_EQ(app.startup_settings().entry_count(), 0u);
    EXPECT_TRUE(app.set_startup_script("level = 3; mode = \"hard\""));
    EXPECT_EQ(app.startup_settings().get_number("level"), 3.0f);
    EXPECT_STREQ(app.startup_settings().find("mode"), "hard");
}

} // namespace
