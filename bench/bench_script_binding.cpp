// Scripts calling native code. A Lua loop of 1000 calls of a global binding that reads two numbers and
// pushes one through the argument helpers (script_ShadowImpl.h), against the same loop calling a plain
// lua_CFunction that uses lua_tonumber and lua_pushnumber; and the generated class wrapper C.f (a Lua
// function forwarding to the native global) against calling the native global C__f directly. All run on
// the main state of an initialised script environment; each benchmark runs one precompiled loop function.
// Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h).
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

int plain_add(lua_State* L) {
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
    "function loop_plain() local x = 0 for i = 1, 1000 do x = plain_add(x, i) end return x end\n"
    "function loop_wrapper() local x = 0 for i = 1, 1000 do x = Bench.add(x, i) end return x end\n"
    "function loop_native() local x = 0 for i = 1, 1000 do x = Bench__add(x, i) end return x end\n";

void prepare() {
    ScriptEnv* env = ScriptEnv::Instance();
    if (!env->initialize(nullptr)) {
        std::fprintf(stderr, "bench: the script environment did not start\n");
        std::exit(1);
    }
    env->register_global_function("helper_add", &helper_add);
    env->register_global_function("plain_add", &plain_add);
    ScriptableBase::create_shadow(BenchClass);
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
void BM_Binding_PlainLuaApi(benchmark::State& state) {
    run_loop(state, "loop_plain");
}
void BM_ClassWrapper(benchmark::State& state) {
    run_loop(state, "loop_wrapper");
}
void BM_NativeGlobal(benchmark::State& state) {
    run_loop(state, "loop_native");
}

BENCHMARK(BM_Binding_Helpers);
BENCHMARK(BM_Binding_PlainLuaApi);
BENCHMARK(BM_ClassWrapper);
BENCHMARK(BM_NativeGlobal);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, &prepare);
}
