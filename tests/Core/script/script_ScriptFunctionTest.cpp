// Native calls into scripts: arguments, errors, coroutines and their termination.
#include "Core/script/script_ScriptFunction.h"
#include "ScriptTestSupport.h"

namespace {

class ScriptFunctionTest : public test::ScriptEnvTest {
protected:
    void SetUp() override {
        test::ScriptEnvTest::SetUp();
        ASSERT_TRUE(start());
    }
    // Defines the text's functions and registers the named one.
    u32 define(const char* text, const char* name, const char* table = nullptr) {
        env->exec_expression(text, "defs", 0);
        const i32 index = env->register_function(name, table);
        EXPECT_GE(index, 0) << name;
        return u32(index);
    }
    bool global_bool(const char* name) {
        lua_getglobal(L(), name);
        const bool v = lua_toboolean(L(), -1);
        lua_pop(L(), 1);
        return v;
    }
    // TerminateCoroutine[id]: "nil", "false" or "true".
    std::string terminate_entry(u32 id) {
        lua_getglobal(L(), "TerminateCoroutine");
        lua_rawgeti(L(), -1, int(id));
        const std::string v = lua_isnil(L(), -1) ? "nil" : lua_toboolean(L(), -1) ? "true" : "false";
        lua_pop(L(), 2);
        return v;
    }
};

TEST_F(ScriptFunctionTest, ArgumentsArriveInOrderAndTheStackStaysBalanced) {
    const u32 index = define("function f(...) n = select('#', ...); a, b, c = ... end", "f");
    const int top = lua_gettop(L());
    {
        ScriptFunction f;
        ASSERT_TRUE(env->get_function(f, index));
        EXPECT_STREQ(f.name(), "f");
        EXPECT_STREQ(f.table(), "GLOBAL");
        EXPECT_TRUE(f.push_number(1.5));
        EXPECT_TRUE(f.push_bool(true));
        EXPECT_TRUE(f.push_string("s"));
        EXPECT_TRUE(f.call());
        // Pushing after the call is reported and changes nothing.
        log.clear();
        EXPECT_FALSE(f.push_number(2));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"error|ScriptFunction|attempt to push arg AFTER call done"});
        EXPECT_EQ(f.arg_count(), 3u);
        EXPECT_FALSE(f.call());
    }
    EXPECT_EQ(global_number("n"), 3.0);
    EXPECT_EQ(global_number("a"), 1.5);
    EXPECT_TRUE(global_bool("b"));
    lua_getglobal(L(), "c");
    EXPECT_STREQ(lua_tostring(L(), -1), "s");
    lua_pop(L(), 1);
    EXPECT_EQ(lua_gettop(L()), top);

    ScriptFunction none;
    ASSERT_TRUE(env->get_function(none, index));
    EXPECT_TRUE(none.call());
    EXPECT_EQ(global_number("n"), 0.0);
    EXPECT_EQ(lua_gettop(L()), top);

    // Out of range: the assertion fires and nothing is prepared.
    ScriptFunction bad;
    EXPECT_FALSE(env->get_function(bad, 99));
    EXPECT_TRUE(asserts.fired("index < _script_func_info.count()"));
    EXPECT_FALSE(bad.call());
}

TEST_F(ScriptFunctionTest, FailingCallsAreLoggedWithTheirNames) {
    const u32 text_error = define("T = { f = function(x) local y = x * 2 error('oops ' .. y) end }", "f", "T");
    const u32 table_error = define("function bad() error({}) end", "bad");
    const int top = lua_gettop(L());

    ScriptFunction f;
    ASSERT_TRUE(env->get_function(f, text_error));
    f.push_number(4);
    log.clear();
    EXPECT_FALSE(f.call());
    ASSERT_GE(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              "error|ScriptFunction|error calling function T.f (runtime error)\n  at [string \"defs\"]:1: "
              "oops 8\n");
    // The stack without locals.
    // Called from native code, the function has no name of its own.
    EXPECT_TRUE(logged("raw|  [Lua ,      ] defs : 1  in ?()\n"));
    EXPECT_FALSE(logged("raw|    y = 8.000000\n"));
    EXPECT_EQ(lua_gettop(L()), top);

    ScriptFunction g;
    ASSERT_TRUE(env->get_function(g, table_error));
    log.clear();
    EXPECT_FALSE(g.call());
    EXPECT_EQ(message_lines(),
              (std::vector<std::string>{"error|ScriptStack|expected string value (table)\n",
                                        "error|ScriptFunction|error calling function GLOBAL.bad (runtime "
                                        "error)\n  at (error object is a table value)\n"}));
    EXPECT_EQ(lua_gettop(L()), top);
}

// The function a native that scripts call calls back into, and whether that call succeeded.
u32 g_callback_index = 0;
bool g_callback_succeeded = true;

int native_call_back(lua_State*) {
    ScriptFunction f;
    g_callback_succeeded = ScriptEnv::Instance()->get_function(f, g_callback_index) && f.push_number(4) && f.call();
    return 0;
}

TEST_F(ScriptFunctionTest, AFailureIsReportedWithItsStackWhereverTheCallIsMadeFrom) {
    g_callback_index = define("function fails(x) local y = x error('deep ' .. y) end", "fails");
    env->register_global_function("call_back", &native_call_back);
    struct Case {
        const char* where;
        void (*arrange)(lua_State* state);
        bool from_script;
    };
    const Case cases[] = {
        {"native code", [](lua_State*) {}, false},
        {"a binding a script calls", [](lua_State*) {}, true},
        // Native code that empties the main state's stack, or leaves a function of its own at its bottom.
        {"an emptied stack", [](lua_State* state) { lua_settop(state, 0); }, false},
        {"a stack with another function at its bottom",
         [](lua_State* state) {
             lua_settop(state, 0);
             lua_pushcfunction(state, &native_call_back);
         },
         false},
        {"a binding on an emptied stack", [](lua_State* state) { lua_settop(state, 0); }, true},
        // The handler back at the bottom: a second failure of a call made from native code is reported as the
        // first was.
        {"native code again",
         [](lua_State* state) {
             lua_settop(state, 0);
             lua_pushcfunction(state, &script::on__script_error);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.arrange(L());
        const int top = lua_gettop(L());
        log.clear();
        g_callback_succeeded = true;
        if (c.from_script)
            env->exec_expression("call_back()", "caller", 0);
        else
            native_call_back(L());
        EXPECT_FALSE(g_callback_succeeded);
        EXPECT_EQ(message_lines(), std::vector<std::string>{"error|ScriptFunction|error calling function "
                                                            "GLOBAL.fails (runtime error)\n  at [string "
                                                            "\"defs\"]:1: deep 4\n"});
        // The stack where the error was raised, before it unwound.
        EXPECT_TRUE(logged("raw|  [Lua ,      ] defs : 1  in ?()\n")) << log_text();
        EXPECT_EQ(lua_gettop(L()), top);
    }
}

TEST_F(ScriptFunctionTest, CoroutinesYieldFinishAndTerminate) {
    const u32 gen = define("function gen(a) coroutine.yield(a) done = true end", "gen");
    lua_State* co = env->create_thread_state();
    ASSERT_NE(co, nullptr);
    ScriptFunction f;
    ASSERT_TRUE(env->get_function(f, gen, co));
    f.push_number(3);
    EXPECT_TRUE(f.resume(5));
    EXPECT_FALSE(f.finished());
    EXPECT_EQ(terminate_entry(5), "false");
    EXPECT_FALSE(global_bool("done"));
    EXPECT_TRUE(f.resume(5));
    EXPECT_TRUE(f.finished());
    EXPECT_TRUE(global_bool("done"));
    env->release_thread_state(co);

    // Terminating: a coroutine that ends with an error when told to stop is finished without a message; one
    // that returns normally instead is reported. Either way no entry is left.
    struct Case {
        const char* text;
        const char* name;
        u32 id;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"function loop(id) while true do if TerminateCoroutine[id] then error('stop', 0) end coroutine.yield() end "
         "end",
         "loop",
         7,
         {}},
        {"function polite(id) while not TerminateCoroutine[id] do coroutine.yield() end end",
         "polite",
         8,
         {"error|ScriptFunction|failed to terminate function\n"}},
    };
    for (const Case& c : cases) {
        const u32 index = define(c.text, c.name);
        co = env->create_thread_state();
        ScriptFunction t;
        ASSERT_TRUE(env->get_function(t, index, co));
        t.push_number(c.id);
        EXPECT_TRUE(t.resume(c.id));
        log.clear();
        t.terminate(c.id);
        EXPECT_TRUE(t.finished());
        EXPECT_EQ(log.lines(), c.lines) << c.name;
        EXPECT_EQ(terminate_entry(c.id), "nil");
        env->release_thread_state(co);
    }

    // An error inside the coroutine: false, with the message and the coroutine's stack.
    const u32 broken = define("function broken() coroutine.yield() local x = nil; x = x + 1 end", "broken");
    co = env->create_thread_state();
    ScriptFunction b;
    ASSERT_TRUE(env->get_function(b, broken, co));
    EXPECT_TRUE(b.resume(9));
    log.clear();
    EXPECT_FALSE(b.resume(9));
    ASSERT_GE(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "error|ScriptFunction|error resuming function (runtime error)\n  at [string \"defs\"]:1: "
                              "attempt to perform arithmetic on local 'x' (a nil value)\n");
    EXPECT_TRUE(logged("raw|  [Lua ,global] defs : 1  in broken()\n") ||
                logged("raw|  [Lua ,      ] defs : 1  in ?()\n"));
    env->release_thread_state(co);
}

} // namespace
