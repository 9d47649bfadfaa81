// Script classes of native code: the generated Lua text, shadows, the type-info registry and the argument
// convention of the bindings.
#include "Core/script/script_ScriptableBase.h"
#include "Core/script/script_ShadowImpl.h"
#include "ScriptTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using Entry = ScriptableBase::Entry;
using TypeInfo = ScriptableBase::TypeInfo;
using test::ScriptEnvTest;

// The class template, word for word, with every "%s" standing for the class name.
const std::string ClassTemplate =
    "%s =\n{\n_Method = {},\n_Shadow = {},\n}\n%s._CreateShadow = function( cpp_this )\n    local shadow = { "
    "_cpp_this = cpp_this }\n    for k,method in pairs(%s._Method) do\n        shadow[k] = method\n    end\n    "
    "%s._Shadow[cpp_this] = shadow\n    return shadow\nend\n%s.Shadow = function( cpp_this )\n    local shadow = "
    "%s._Shadow[cpp_this]\n    if( not shadow) then shadow = %s._CreateShadow( cpp_this ) end\n    return "
    "shadow\nend\n%s.DestroyShadow = function( cpp_this )\n    if %s._Shadow[cpp_this] then\n        "
    "%s._Shadow[cpp_this] = nil\n    end\nend\n";

std::string with_class(std::string text, const std::string& name) {
    for (size_t at; (at = text.find("%s")) != std::string::npos;)
        text.replace(at, 2, name);
    return text;
}

// What the last binding call saw: its argument count and the values as text.
struct Seen {
    int count = -1;
    std::vector<std::string> args;
} g_seen;

int binding_record(lua_State* L) {
    g_seen.count = lua_gettop(L);
    g_seen.args.clear();
    for (int i = 1; i <= g_seen.count; ++i)
        g_seen.args.push_back(lua_type(L, i) == LUA_TLIGHTUSERDATA ? "lud" : luaL_typename(L, i));
    lua_settop(L, 0);
    return 0;
}

// a + b through the argument helpers.
int binding_add(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f64 b = args.pop_number();
    const f64 a = args.pop_number();
    return script::push_number(L, a + b);
}

// A vector and a flag in, the vector scaled (or not) and a two-item list out.
int binding_vector(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const bool twice = args.pop_bool();
    const Vector3 v = args.pop_vector();
    script::push_vector(L, twice ? v * 2.0f : v);
    return 1 + script::push_list(L, 2, [](lua_State* s, u32 i) { lua_pushnumber(s, 10.0 + i); });
}

int binding_text(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    return script::push_string(L, args.pop_string());
}

const Entry WeaponEntries[] = {
    {ScriptableBase::kindMethod, "Reload", 2.0, &binding_record},
    {ScriptableBase::kindFunction, "Fire", 2.0, &binding_add},
    {7, "Odd", 1.0, &binding_record},
    {ScriptableBase::kindConstant, "modeAuto", 3.0, nullptr},
    {ScriptableBase::kindMethod, "Ping", 0.0, &binding_record},
    {ScriptableBase::kindFunctionAlt, "Scale", 2.0, &binding_vector},
    {ScriptableBase::kindFunction, "Text", 1.0, &binding_text},
    {ScriptableBase::kindFunction, "Many", 9.0, &binding_record},
    {ScriptableBase::kindMethod, "Wide", 8.0, &binding_record},
    {ScriptableBase::kindEnd, nullptr, 0.0, nullptr},
};
const TypeInfo Weapon{"Weapon", WeaponEntries};

TEST(ScriptableBaseText, RecordOfKinds1247FollowsTheTemplate) {
    const Entry entries[] = {
        {1, "Reload", 2.0, &binding_record}, {2, "WaitFor", 2.0, &binding_add}, {7, "Odd", 1.0, &binding_record},
        {4, "modeAuto", 3.0, nullptr},       {2, "Now", 0.0, &binding_add},     {0, nullptr, 0.0, nullptr},
    };
    const TypeInfo info{"ScriptThread", entries};
    std::vector<char> text(ScriptableBase::ClassTextSize);
    ASSERT_TRUE(ScriptableBase::format_class_text(info, text.data(), u32(text.size())));
    const std::string expected = with_class(ClassTemplate, "ScriptThread") +
                                 "ScriptThread._Method.Reload = function( self ,a0 ,a1 )\n"
                                 "    return ScriptThread__Reload( self._cpp_this ,a0 ,a1 )\nend\n"
                                 "ScriptThread.WaitFor = function( a0  ,a1 )\n"
                                 "    return ScriptThread__WaitFor( a0  ,a1 )\nend\n"
                                 "ScriptThread.modeAuto = 3\n"
                                 "ScriptThread.Now = function()\n    return ScriptThread__Now()\nend\n";
    EXPECT_EQ(std::string(text.data()), expected);
}

// Weapon's entries with natives of their own, so that a class made of them finds no forwarder taken for
// them; each tells its tag apart so that no two are folded into one function.
int g_tag = 0;
template <lua_CFunction Native, int Tag> int tagged(lua_State* L) {
    g_tag = Tag;
    return Native(L);
}
const Entry SpareEntries[] = {
    {ScriptableBase::kindMethod, "Reload", 2.0, &tagged<&binding_record, 1>},
    {ScriptableBase::kindFunction, "Fire", 2.0, &tagged<&binding_add, 2>},
    {7, "Odd", 1.0, &tagged<&binding_record, 3>},
    {ScriptableBase::kindConstant, "modeAuto", 3.0, nullptr},
    {ScriptableBase::kindMethod, "Ping", 0.0, &tagged<&binding_record, 4>},
    {ScriptableBase::kindFunctionAlt, "Scale", 2.0, &tagged<&binding_vector, 5>},
    {ScriptableBase::kindFunction, "Text", 1.0, &tagged<&binding_text, 6>},
    {ScriptableBase::kindFunction, "Many", 9.0, &tagged<&binding_record, 7>},
    {ScriptableBase::kindMethod, "Wide", 8.0, &tagged<&binding_record, 8>},
    {ScriptableBase::kindEnd, nullptr, 0.0, nullptr},
};
const TypeInfo Spare{"Spare", SpareEntries};

// A class of more natives than there are forwarder slots: methods M0, M1, ... and functions F0, F1, ... of
// one parameter, each giving its own number.
constexpr int FillerMethods = 40;
constexpr int FillerFunctions = 300;
template <int N> int numbered(lua_State* L) {
    lua_pushinteger(L, N);
    return 1;
}
template <int... N> const TypeInfo& filler(std::integer_sequence<int, N...>) {
    static std::vector<std::string> names;
    static std::vector<Entry> entries;
    if (entries.empty()) {
        for (int n : {N...})
            names.push_back(n < FillerMethods ? "M" + std::to_string(n) : "F" + std::to_string(n - FillerMethods));
        entries = {Entry{N < FillerMethods ? ScriptableBase::kindMethod : ScriptableBase::kindFunction,
                         names[size_t(N)].c_str(), 1.0, &numbered<N>}...};
        entries.push_back({ScriptableBase::kindEnd, nullptr, 0.0, nullptr});
    }
    static const TypeInfo info{"Filler", entries.data()};
    return info;
}
const TypeInfo& filler() {
    return filler(std::make_integer_sequence<int, FillerMethods + FillerFunctions>());
}

class ShadowTest : public test::ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        ASSERT_TRUE(start());
        ScriptableBase::create_shadow(Weapon);
        lua_pushlightuserdata(L(), &g_seen);
        lua_setglobal(L(), "object");
        log.clear();
    }
    // Runs the text; false when it logged an error.
    bool run(const char* text) {
        env->exec_expression(text, "test", 0);
        for (const std::string& line : log.lines())
            if (line.rfind("error|ScriptEnv|", 0) == 0)
                return false;
        return true;
    }
    // Whether the expression's value is a native function (scripts have no debug library to ask).
    bool is_native(const char* expression) {
        const std::string text = std::string("result = (") + expression + ")";
        EXPECT_TRUE(run(text.c_str())) << expression;
        lua_getglobal(L(), "result");
        const bool native = lua_iscfunction(L(), -1) != 0;
        lua_pop(L(), 1);
        return native;
    }
    bool lua_true(const char* expression) {
        const std::string text = std::string("result = (") + expression + ")";
        EXPECT_TRUE(run(text.c_str())) << expression;
        lua_getglobal(L(), "result");
        const bool value = lua_toboolean(L(), -1) != 0;
        lua_pop(L(), 1);
        return value;
    }
    // Calls every case through the class's forwarders and through the Lua forwarders of its class text run
    // by Lua: the results, what the binding saw, the reports and the assertions are the same.
    void expect_lua_forwarders_results(const TypeInfo& info) {
        // The reference: the class text run by Lua on a table of its own, so that its Lua forwarders call the
        // same natives.
        std::vector<char> text(ScriptableBase::ClassTextSize);
        ASSERT_TRUE(ScriptableBase::format_class_text(info, text.data(), u32(text.size())));
        lua_pushstring(L(), text.data());
        lua_setglobal(L(), "class_text");
        const std::string name = info.class_name;
        ASSERT_TRUE(run(("local ref = setmetatable({}, {__index = _G})\n"
                         "assert(load(class_text, '" +
                         name + "', 't', ref))()\nRefClass = ref." + name +
                         "\n"
                         "S = {_cpp_this = object}\n"
                         "function describe(...)\n"
                         "  local out = {tostring(select('#', ...))}\n"
                         "  for i = 1, select('#', ...) do\n"
                         "    local v = select(i, ...)\n"
                         "    out[#out + 1] = type(v) == 'table' and 'table' or tostring(v)\n"
                         "  end\n"
                         "  return table.concat(out, '|')\n"
                         "end\n")
                            .c_str()));
        struct Case {
            const char* function;
            const char* args;
        };
        const Case cases[] = {
            {"_Method.Reload", "S"},
            {"_Method.Reload", "S, 1, 2"},
            {"_Method.Reload", "S, 1, 2, 3"},
            {"_Method.Reload", "nil, 1"},
            {"_Method.Reload", ""},
            {"_Method.Reload", "5, 1"},
            {"_Method.Reload", "'text', 1"},
            {"_Method.Reload", "{}, 1"},
            {"_Method.Reload", "setmetatable({}, {__index = S}), 'a'"},
            {"_Method.Reload", "setmetatable({}, {__index = function() error('no field') end}), 1"},
            {"_Method.Ping", "S, 1, 2"},
            {"_Method.Wide", "S"},
            {"_Method.Wide", "S, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10"},
            {"Fire", "2, 3"},
            {"Fire", "2"},
            {"Fire", ""},
            {"Fire", "1, 2, 3"},
            {"Fire", "'4', {}"},
            {"Text", ""},
            {"Text", "12, 13"},
            {"Scale", "{x = 1, y = 2, z = 3}, true, 5"},
            {"Many", "1, 2, 3"},
            {"Many", "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12"},
        };
        struct Outcome {
            std::string results;
            Seen seen;
            std::vector<std::string> reports;
            size_t asserts = 0;
        };
        auto outcome = [&](const std::string& table, const Case& c) {
            log.clear();
            asserts.clear();
            g_seen = Seen{};
            const std::string call =
                "result = describe(pcall(" + table + "." + c.function + (c.args[0] ? ", " : "") + c.args + "))";
            EXPECT_TRUE(run(call.c_str())) << call;
            Outcome o;
            lua_getglobal(L(), "result");
            o.results = lua_tostring(L(), -1) ? lua_tostring(L(), -1) : "";
            lua_pop(L(), 1);
            o.seen = g_seen;
            o.reports = lines_of("error|ScriptStack");
            o.asserts = asserts.failures().size();
            return o;
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.function) + "(" + c.args + ")");
            const Outcome ours = outcome(info.class_name, c);
            const Outcome reference = outcome("RefClass", c);
            EXPECT_EQ(ours.results, reference.results);
            EXPECT_EQ(ours.seen.count, reference.seen.count);
            EXPECT_EQ(ours.seen.args, reference.seen.args);
            EXPECT_EQ(ours.reports, reference.reports);
            EXPECT_EQ(ours.asserts, reference.asserts);
        }
        // The class table holds native forwarders, the shadows too.
        EXPECT_TRUE(is_native((name + ".Fire").c_str()));
        EXPECT_TRUE(lua_true("type(RefClass.Fire) == 'function'") && !is_native("RefClass.Fire"));
        EXPECT_TRUE(is_native((name + ".Shadow(object).Reload").c_str()));
    }
};

TEST_F(ShadowTest, ConstantsMethodsAndFunctions) {
    EXPECT_TRUE(lua_true("Weapon.modeAuto == 3 and Weapon__modeAuto == nil"));
    // Kind 7 makes neither text nor global; the entries after it are still there.
    EXPECT_TRUE(lua_true("Weapon.Odd == nil and Weapon__Odd == nil and Weapon._Method.Odd == nil"));
    EXPECT_TRUE(lua_true("Weapon__Fire ~= nil and Weapon.Fire(2, 3) == 5 and Weapon.Scale ~= nil"));

    // A method of no parameters passes only the object.
    EXPECT_TRUE(run("Weapon.Shadow(object):Ping(1, 2)"));
    EXPECT_EQ(g_seen.count, 1);
    EXPECT_EQ(g_seen.args, std::vector<std::string>{"lud"});
    EXPECT_TRUE(run("Weapon.Shadow(object):Reload('a', true, 9)"));
    EXPECT_EQ(g_seen.args, (std::vector<std::string>{"lud", "string", "boolean"}));
    EXPECT_TRUE(lua_true("Weapon.Shadow(object)._cpp_this == object"));
}

TEST_F(ShadowTest, ClassFunctionsGiveWhatTheClassTextsLuaForwardersGive) {
    expect_lua_forwarders_results(Weapon);
}

// More natives than forwarder slots: each forwarder still calls its own native, and the entries that find
// no slot left forward as the Lua text does.
TEST_F(ShadowTest, EveryForwarderCallsItsOwnNativeAndThoseBeyondTheSlotsForwardAlike) {
    ScriptableBase::create_shadow(filler());
    const std::string check = "(function() local s = Filler.Shadow(object)\n"
                              "  for i = 0, " +
                              std::to_string(FillerMethods - 1) +
                              " do\n"
                              "    if s['M' .. i](s, 'x', 'y') ~= i then return false end end\n"
                              "  for i = 0, " +
                              std::to_string(FillerFunctions - 1) +
                              " do\n"
                              "    if Filler['F' .. i]() ~= i + " +
                              std::to_string(FillerMethods) +
                              " then return false end end\n"
                              "  return true end)()";
    EXPECT_TRUE(lua_true(check.c_str()));
    ScriptableBase::create_shadow(Spare);
    expect_lua_forwarders_results(Spare);
    EXPECT_TRUE(lua_true("Spare.Fire(2, 3) == 5"));
    EXPECT_EQ(g_tag, 2);
}

TEST_F(ShadowTest, OneShadowPerObjectUntilDestroyedOrReplaced) {
    EXPECT_TRUE(lua_true("Weapon.Shadow(object) == Weapon.Shadow(object)"));
    ASSERT_TRUE(run("first = Weapon.Shadow(object); Weapon.DestroyShadow(object); Weapon.DestroyShadow(object)"));
    EXPECT_TRUE(lua_true("Weapon.Shadow(object) ~= first and Weapon._Shadow[object] ~= nil"));
    // A method added later reaches only the shadows made later.
    ASSERT_TRUE(run("old = Weapon.Shadow(object); Weapon._Method.Extra = function() end; other = Weapon.Shadow(2)"));
    EXPECT_TRUE(lua_true("old.Extra == nil and other.Extra ~= nil"));
    // Running the class text again replaces the table and drops the shadows.
    ScriptableBase::create_shadow(Weapon);
    EXPECT_TRUE(lua_true("Weapon.Shadow(object) ~= old and Weapon._Method.Extra == nil"));
}

TEST_F(ShadowTest, WrongTypesAreReportedWithTheCallStackAndConverted) {
    EXPECT_TRUE(lua_true("Weapon.Fire({}, 5) == 5"));
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0],
              "raw|  --------------------------------------------------------------------------------\n");
    EXPECT_EQ(log.lines().back(), "error|ScriptStack|expected numeric value (table)\n");
    log.clear();
    EXPECT_TRUE(lua_true("Weapon.Fire('4', '0x10') == 20 and Weapon.Fire('x', 1) == 1"));
    EXPECT_TRUE(logged("error|ScriptStack|expected numeric value (string)\n"));
    log.clear();
    EXPECT_TRUE(
        lua_true("Weapon.Text(12) == '12' and Weapon.Text({}) == '' and Weapon.Text('abcdefghij') == 'abcdefghij'"));
    EXPECT_TRUE(logged("error|ScriptStack|expected string value (number)\n"));
    EXPECT_TRUE(logged("error|ScriptStack|expected string value (table)\n"));
    log.clear();
    ASSERT_TRUE(run("v, list = Weapon.Scale({x = 1, y = 2, z = 3}, true)"));
    EXPECT_TRUE(lua_true("v.x == 2 and v.y == 4 and v.z == 6 and list.count == 2 and list[0] == 10 and list[1] == 11"));
    EXPECT_TRUE(log.lines().empty());
    ASSERT_TRUE(run("v = Weapon.Scale(7, 0)"));
    EXPECT_TRUE(lua_true("v.x == 0 and v.y == 0 and v.z == 0"));
    EXPECT_TRUE(logged("error|ScriptStack|expected boolean value (number)\n"));
    EXPECT_TRUE(logged("error|ScriptStack|expected numeric value (number)\n"));
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(ShadowTest, MissingArgumentsReadAsNilAfterTheCountAssertion) {
    EXPECT_TRUE(lua_true("Weapon__Fire(4) == 4"));
    EXPECT_TRUE(asserts.fired("stack.size() >= 2"));
    EXPECT_NE(asserts.failures()[0].file.find("script_ShadowImpl"), std::string::npos);
    EXPECT_TRUE(logged("error|ScriptStack|expected numeric value (nil)\n"));
    asserts.clear();
    EXPECT_TRUE(lua_true("Weapon__Fire() == 0"));
    EXPECT_TRUE(asserts.fired("stack.size() >= 2"));
}

TEST_F(ShadowTest, BindingsWorkOnTheCoroutineThatCallsThem) {
    // The environment's current state stays the main state; the binding must use the coroutine's own stack.
    ASSERT_EQ(env->current_state(), L());
    const int top = lua_gettop(L());
    EXPECT_TRUE(
        lua_true("coroutine.wrap(function(a, b) local r = Weapon.Fire(a, b); coroutine.yield(r) end)(2, 3) == 5"));
    EXPECT_TRUE(lua_true("coroutine.wrap(function(o) return Weapon.Shadow(o):Reload(1, 2) end)(object) == nil"));
    EXPECT_EQ(g_seen.args, (std::vector<std::string>{"lud", "number", "number"}));
    EXPECT_EQ(lua_gettop(L()), top);
    EXPECT_TRUE(asserts.failures().empty());
}

TEST_F(ShadowTest, TextsThatDoNotFitAreRefusedWithTheirName) {
    const std::string long_name(130, 'n');
    const Entry entries[] = {
        {ScriptableBase::kindFunction, long_name.c_str(), 1.0, &binding_add},
        {ScriptableBase::kindFunction, "Fine", 1.0, &binding_add},
        {ScriptableBase::kindEnd, nullptr, 0.0, nullptr},
    };
    const TypeInfo named{"Named", entries};
    ScriptableBase::create_shadow(named);
    EXPECT_TRUE(logged("error|ScriptableBase|native name of Named." + long_name +
                       " is longer than 127 characters, entry refused\n"));
    EXPECT_TRUE(lua_true("Named.Fine ~= nil and Named__Fine ~= nil"));

    log.clear();
    const Entry huge[] = {
        {ScriptableBase::kindFunction, "Many", 5000.0, &binding_add},
        {ScriptableBase::kindEnd, nullptr, 0.0, nullptr},
    };
    const TypeInfo big{"Big", huge};
    ScriptableBase::create_shadow(big);
    EXPECT_TRUE(
        logged("error|ScriptableBase|the Lua text of class Big does not fit 32767 characters, class refused\n"));
    EXPECT_TRUE(lua_true("Big == nil and Big__Many == nil"));
}

TEST(ScriptableBaseRegistry, The129thRecordIsRefused) {
    test::LogSession log;
    ScriptableBase::Registry registry;
    for (u32 i = 0; i < ScriptableBase::MaxTypeInfos; ++i)
        ASSERT_TRUE(registry.add(&Weapon));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(registry.add(&Weapon));
    EXPECT_EQ(registry.count(), 128u);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"error|ScriptableBase|can't register more than 128 type-infos, ignoring\n"});
}

const Entry TimerEntries[] = {
    {ScriptableBase::kindConstant, "modeLoop", 2.0, nullptr},
    {ScriptableBase::kindFunction, "Add", 2.0, &binding_add},
    {ScriptableBase::kindEnd, nullptr, 0.0, nullptr},
};
const TypeInfo Timer{"Timer", TimerEntries};

TEST_F(ScriptEnvTest, RegisteredClassesGetTheirTablesAtStartAndLoseThemAtShutdown) {
    static bool registered = false;
    ScriptableBase::register_once(&Timer, registered);
    ScriptableBase::register_once(&Timer, registered);
    ASSERT_TRUE(registered);
    u32 copies = 0;
    for (u32 i = 0; i < ScriptableBase::registry().count(); ++i)
        copies += ScriptableBase::registry().at(i) == &Timer;
    EXPECT_EQ(copies, 1u);

    ASSERT_TRUE(start());
    env->exec_expression("ok = Timer.modeLoop == 2 and Timer.Add(1, 2) == 3", "test", 0);
    lua_getglobal(L(), "ok");
    EXPECT_TRUE(lua_toboolean(L(), -1));
    lua_pop(L(), 1);
    env->exec_expression("Timer.Shadow(1)", "test", 0);
    log.clear();
    env->uninitialize();
    const std::vector<std::string>& lines = log.lines();
    auto at = std::find(lines.begin(), lines.end(), "note|Timer|destroy shadow ");
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(at[1], "raw| done\n");
}

} // namespace
