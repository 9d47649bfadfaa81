// Scripts calling native code. A Lua loop of 1000 calls of a binding that reads two numbers and pushes one
// through the argument helpers (script_ShadowImpl.h), against the same loop calling a raw lua_CFunction
// that does the same work with Lua's API: it checks the argument count and both types, reads the numbers
// with lua_tonumber and pushes the sum with lua_pushnumber. Two pairs: each called as a global, and the
// class's generated forwarder Bench.add against the raw function in a table field Raw.add, so both sides of
// a pair look up the same way. BM_NativeGlobal calls the class's native global Bench__add directly. All
// run on the main state of an initialised script environment; each benchmark runs one precompiled loop
// function. Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h).
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/script/script_ShadowImpl.h"

#include "BenchMain.h"

#include <lua.hpp>

namespace {

int helper_add(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const f64 b = args.pop_number();
    const f64 a = args.pop_number();
    return script::push_number(L, a + b);
}

// The raw peer: the same checks and results through Lua's API alone.
int raw_add(lua_State* L) {
    if (lua_gettop(L) < 2 || lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER)
        return luaL_error(L, "add: two numbers expected");
    lua_pushnumber(L, lua_tonumber(L, 1) + lua_tonumber(L, 2));
    return 1;
}

const ScriptableBase::Entry BenchEntries[] = {
    {ScriptableBase::kindFunction, "add", 2.0, &helper_add},
    {ScriptableBase::kindEnd, nullptr, 0.0, nullptr},
};
const ScriptableBase::TypeInfo BenchClass{"Bench", BenchEntries};

// The loops, each a global function of no arguments.
constexpr const char* Loops =
    "function loop_helper() local x = 0 for i = 1, 1000 do x = helper_add(x, i) end return x end\n"
    "function loop_raw() local x = 0 for i = 1, 1000 do x = raw_add(x, i) end return x end\n"
    "function loop_raw_table() local x = 0 for i = 1, 1000 do x = Raw.add(x, i) end return x end\n"
    "function loop_wrapper() local x = 0 for i = 1, 1000 do x = Bench.add(x, i) end return x end\n"
    "function loop_native() local x = 0 for i = 1, 1000 do x = Bench__add(x, i) end return x end\n";

void prepare() {
    ScriptEnv* env = ScriptEnv::Instance();
    if (!env->initialize(nullptr)) {
        std::fprintf(stderr, "bench: the script environment did not start\n");
        std::exit(1);
    }
    env->register_global_function("helper_add", &helper_add);
    env->register_global_function("raw_add", &raw_add);
    ScriptableBase::create_shadow(BenchClass);
    env->exec_expression("Raw = { add = raw_add }", "bench", 0);
    env->exec_expression(Loops, "bench", 0);
}

void run_loop(benchmark::State& state, const char* name) {
    lua_State* L = ScriptEnv::Instance()->context();
    for (auto _ : state) {
        lua_getglobal(L, name);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError("the loop failed");
            break;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Binding_Helpers(benchmark::State& state) {
    run_loop(state, "loop_helper");
}
void BM_Binding_RawLuaApi(benchmark::State& state) {
    run_loop(state, "loop_raw");
}
void BM_RawLuaApiInTable(benchmark::State& state) {
    run_loop(state, "loop_raw_table");
}
void BM_ClassWrapper(benchmark::State& state) {
    run_loop(state, "loop_wrapper");
}
void BM_NativeGlobal(benchmark::State& state) {
    run_loop(state, "loop_native");
}

BENCHMARK(BM_Binding_Helpers);
BENCHMARK(BM_Binding_RawLuaApi);
BENCHMARK(BM_ClassWrapper);
BENCHMARK(BM_RawLuaApiInTable);
BENCHMARK(BM_NativeGlobal);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, &prepare);
}
