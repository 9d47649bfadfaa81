// The built-in script library: Log's format rules (expected texts from a Python rendering of the rules),
// the leveled log functions, the random functions (GSL's chi-squared bound), CurTime, IsNullPtr, and the
// prelude's table-driven script compared with the same script under lua5.2.
#include "Core/app/Core.h"
#include "ScriptTestSupport.h"

#include <gsl/gsl_cdf.h>
#include <sstream>

namespace {

using test::ScriptEnvTest;

std::string from_hex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string command_output(const std::string& command, const std::string& out) {
    EXPECT_EQ(std::system((command + " > '" + out + "' 2>&1").c_str()), 0) << command;
    return test::read_file(out);
}

class LibraryTest : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        ASSERT_TRUE(start());
    }
    void run(const std::string& text) { env->exec_expression(text.c_str(), "test", 0); }
    double number(const std::string& expression) {
        run("result = " + expression);
        return global_number("result");
    }
    bool truth(const std::string& expression) {
        run("result = (" + expression + ")");
        lua_getglobal(L(), "result");
        const bool value = lua_toboolean(L(), -1) != 0;
        lua_pop(L(), 1);
        return value;
    }
};

TEST_F(LibraryTest, LogFollowsTheFormatRules) {
    std::istringstream cases(
        command_output("/usr/bin/python3 " TARVOS_SCRIPT_DATA_DIR "/log_format.py", root + "/cases.txt"));
    int count = 0;
    for (std::string line; std::getline(cases, line); ++count) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string call = "Log(" + line.substr(0, tab) + ")";
        SCOPED_TRACE(call.substr(0, 80));
        log.clear();
        run(call);
        EXPECT_EQ(log.raw_text(), from_hex(line.substr(tab + 1)));
        for (const std::string& l : log.lines())
            EXPECT_EQ(l.rfind("raw|", 0), 0u) << l;
    }
    EXPECT_GE(count, 20);
    log.clear();
    run("Log()");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(LibraryTest, NoteWarningAndErrorStartAnEntryOfTheirLevel) {
    run("Note('Chan', 'v=%i\\n', 3)");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"note|Chan|", "raw|v=3\n"}));
    // Warning reports the call stack without locals, Error with them.
    for (const bool error : {false, true}) {
        log.clear();
        run(std::string("local function f() local here = 5; ") + (error ? "Error" : "Warning") +
            "('C', '%s!\\n', 'bad') end f()");
        ASSERT_GE(log.lines().size(), 4u);
        EXPECT_EQ(log.lines()[0], error ? "error|C|" : "warning|C|");
        EXPECT_EQ(log.lines()[1], "raw|bad!\n");
        EXPECT_EQ(log.lines()[2], "raw|  call-stack:\n");
        EXPECT_EQ(log_text().find("here = 5.000000") != std::string::npos, error);
    }
}

TEST_F(LibraryTest, NoteWarningAndErrorNeverEndTheProgram) {
    // With one argument the text goes under the environment's channel; with none the call is reported.
    struct Case {
        const char* call;
        const char* entry; // the entry line the call starts
        const char* text;  // the raw text after it; null: not checked
    };
    const Case cases[] = {
        {"Note('only one')", "note|ScriptEnv|", "raw|only one"},
        {"Warning('only one')", "warning|ScriptEnv|", "raw|only one"},
        {"Error('v=%i')", "error|ScriptEnv|", "raw|v=%i"},
        {"Note()", "error|ScriptEnv|Note without a text, nothing logged\n", nullptr},
        {"Warning()", "error|ScriptEnv|Warning without a text, nothing logged\n", nullptr},
        {"Error()", "error|ScriptEnv|Error without a text, nothing logged\n", nullptr},
        {"Note(nil)", "error|ScriptStack|expected string value (nil)\n", nullptr},
        {"Error(nil, nil, nil)", "error|ScriptStack|expected string value (nil)\n", nullptr},
        {"Warning({}, 5)", "warning||", "raw|5"},
        {"Note(1, 2, 3)", "note|1|", "raw|2"},
        {"Note('C', 'a', 'b', 'c')", "note|C|", "raw|a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        log.clear();
        run(std::string("reached = false ") + c.call + " reached = true");
        EXPECT_TRUE(truth("reached"));
        EXPECT_TRUE(logged(c.entry)) << log_text();
        if (c.text) {
            EXPECT_TRUE(logged(c.text)) << log_text();
        }
    }
}

TEST_F(LibraryTest, RandomIntCoversItsRangeEvenly) {
    EXPECT_TRUE(truth("(function() for i = 1, 10000 do if RandomInt(1, 1) ~= 1 then return false end end "
                      "return true end)()"));
    run("counts = {} for i = 1, 60000 do local r = RandomInt(1, 6); counts[r] = (counts[r] or 0) + 1 end");
    double chi2 = 0.0;
    int total = 0;
    lua_getglobal(L(), "counts");
    for (int face = 1; face <= 6; ++face) {
        lua_rawgeti(L(), -1, face);
        const double observed = lua_tonumber(L(), -1);
        lua_pop(L(), 1);
        EXPECT_GT(observed, 0.0) << face;
        chi2 += (observed - 10000.0) * (observed - 10000.0) / 10000.0;
        total += int(observed);
    }
    lua_pop(L(), 1);
    EXPECT_EQ(total, 60000); // nothing outside 1..6
    EXPECT_LT(chi2, gsl_cdf_chisq_Qinv(0.001, 5.0));
    EXPECT_TRUE(truth("RandomInt(-3, -3) == -3"));
}

TEST_F(LibraryTest, RandomAndRandomDeviationStayInTheirRange) {
    run("lo, hi = math.huge, -math.huge for i = 1, 1000000 do local r = Random(2, 5) "
        "if r < lo then lo = r end if r > hi then hi = r end end");
    EXPECT_GE(global_number("lo"), 2.0);
    EXPECT_LE(global_number("hi"), 5.0);
    EXPECT_LT(global_number("lo"), 2.001);
    EXPECT_GT(global_number("hi"), 4.999);
    run("lo, hi = math.huge, -math.huge for i = 1, 100000 do local r = RandomDeviation(10, -2) "
        "if r < lo then lo = r end if r > hi then hi = r end end");
    EXPECT_GE(global_number("lo"), 8.0);
    EXPECT_LE(global_number("hi"), 12.0);
    EXPECT_LT(global_number("lo"), 8.01);
    EXPECT_GT(global_number("hi"), 11.99);
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(LibraryTest, DiceTimeAndNullTests) {
    run("hits = 0 for i = 1, 10000 do local d = RandomDice1(0.25) "
        "if type(d) ~= 'boolean' then hits = -1e9 end if d then hits = hits + 1 end end");
    EXPECT_NEAR(global_number("hits"), 2500.0, 300.0);
    EXPECT_EQ(number("CurTime()"), double(Core::Instance()->time()));

    int object = 0;
    lua_pushlightuserdata(L(), nullptr);
    lua_setglobal(L(), "null");
    lua_pushlightuserdata(L(), &object);
    lua_setglobal(L(), "object");
    EXPECT_TRUE(truth("IsNullPtr(null) == true and IsNullPtr(object) == false"));
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(LibraryTest, WrongArgumentsGoToTheAssertionHandler) {
    EXPECT_TRUE(truth("Random(1) ~= nil"));
    EXPECT_TRUE(asserts.fired("stack.size() >= 2"));
    asserts.clear();
    EXPECT_TRUE(truth("RandomInt('x', 3) ~= nil and IsNullPtr(5) == true"));
    EXPECT_GE(asserts.count(), 2u);
    asserts.clear();
    EXPECT_TRUE(truth("IsNullPtr() == true"));
    EXPECT_TRUE(asserts.fired("stack.size() >= 1"));
}

TEST_F(LibraryTest, PreludeCasesPassAndMatchTheInterpreter) {
    const std::string script = TARVOS_SCRIPT_DATA_DIR "/prelude.lua";
    const std::string expected = command_output(
        "lua5.2 " TARVOS_SCRIPT_DATA_DIR "/prelude_reference.lua '" TARVOS_PRELUDE_DIR "' '" + script + "' prelude.lua",
        root + "/prelude.out");
    EXPECT_NE(expected.find("cases, 0 failed\n"), std::string::npos) << expected;
    test::StdoutCapture capture;
    EXPECT_GT(env->load_module(script.c_str(), false), 0.0);
    const std::string actual = capture.finish();
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(actual.find("FAIL"), std::string::npos) << actual;
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
}

TEST_F(ScriptEnvTest, ThePreludeRunsCleanlyAtStartUp) {
    ASSERT_TRUE(start(true));
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.rfind("error|", 0), std::string::npos) << line;
    const char* globals[] = {"Log",
                             "Note",
                             "Warning",
                             "Error",
                             "IsNullPtr",
                             "Random",
                             "RandomInt",
                             "RandomDeviation",
                             "RandomDice1",
                             "CurTime",
                             "ScriptEnv",
                             "copy_of",
                             "release",
                             "proxy",
                             "DUMP",
                             "Vector2i",
                             "cRect2D",
                             "Rect2D",
                             "__trace_call_stack",
                             "cVector2f",
                             "Vector2f",
                             "cVector",
                             "Vector",
                             "cSize2i",
                             "Size2i",
                             "__hex",
                             "rgb",
                             "rgba",
                             "_Vector3f",
                             "Vector3f",
                             "Dot3f",
                             "Distance3f",
                             "Direction3f",
                             "Color4f",
                             "TerminateCoroutine"};
    for (const char* name : globals) {
        lua_getglobal(L(), name);
        EXPECT_FALSE(lua_isnil(L(), -1)) << name;
        lua_pop(L(), 1);
    }
}

} // namespace
