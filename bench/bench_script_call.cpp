// A native call of a script function with two number arguments: a ScriptFunction prepared from the
// registered index, given its arguments and called, against the same call made with Lua's own API
// (lua_rawgeti of the registry reference, two lua_pushnumber, lua_pcall): bare, with a message handler pushed
// below the function and removed after the call (as ScriptFunction does inside a script call), and with a
// message handler kept at a stack slot of its own (as ScriptFunction finds the environment's at the bottom of
// the main state when no script runs, which this benchmark's calls are). All run on the same state of an
// initialised script environment, on the same function; Lua's memory is reused from call to call. Pinned
// to one core; compare the medians of the interleaved repetitions (BenchMain.h).
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptFunction.h"

#include "BenchMain.h"

#include <lua.hpp>

namespace {

u32 s_index = 0;
i32 s_ref = 0;

void prepare() {
    ScriptEnv* env = ScriptEnv::Instance();
    if (!env->initialize(nullptr)) {
        std::fprintf(stderr, "bench: the script environment did not start\n");
        std::exit(1);
    }
    env->exec_expression("function add(a, b) return a + b end", "bench", 0);
    const i32 index = env->register_function("add", nullptr);
    if (index < 0) {
        std::fprintf(stderr, "bench: add was not registered\n");
        std::exit(1);
    }
    s_index = u32(index);
    s_ref = env->function_info(s_index)->registry_index;
}

void BM_ScriptFunction_Call(benchmark::State& state) {
    ScriptEnv* env = ScriptEnv::Instance();
    double x = 0.0;
    for (auto _ : state) {
        ScriptFunction f;
        env->get_function(f, s_index);
        f.push_number(x);
        f.push_number(2.0);
        benchmark::DoNotOptimize(f.call());
        x += 1.0;
    }
}

void BM_LuaApi_Call(benchmark::State& state) {
    lua_State* L = ScriptEnv::Instance()->context();
    double x = 0.0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, s_ref);
        lua_pushnumber(L, x);
        lua_pushnumber(L, 2.0);
        benchmark::DoNotOptimize(lua_pcall(L, 2, 0, 0));
        x += 1.0;
    }
}

// A message handler as a direct caller keeps one, to see the failing stack: it gives the message back.
int on__message(lua_State*) {
    return 1;
}

// The same call with a message handler below the function, removed after the call, as ScriptFunction
// does it inside a script call (its handler logs the failure while the stack is there).
void BM_LuaApi_HandledCall(benchmark::State& state) {
    lua_State* L = ScriptEnv::Instance()->context();
    double x = 0.0;
    for (auto _ : state) {
        lua_pushcfunction(L, &on__message);
        lua_rawgeti(L, LUA_REGISTRYINDEX, s_ref);
        lua_pushnumber(L, x);
        lua_pushnumber(L, 2.0);
        benchmark::DoNotOptimize(lua_pcall(L, 2, 0, -4));
        lua_settop(L, -2);
        x += 1.0;
    }
}

// The same call with a message handler that stays in a stack slot for every call, named by its index.
void BM_LuaApi_SlotHandledCall(benchmark::State& state) {
    lua_State* L = ScriptEnv::Instance()->context();
    lua_pushcfunction(L, &on__message);
    const int handler = lua_gettop(L);
    double x = 0.0;
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, s_ref);
        lua_pushnumber(L, x);
        lua_pushnumber(L, 2.0);
        benchmark::DoNotOptimize(lua_pcall(L, 2, 0, handler));
        x += 1.0;
    }
    lua_settop(L, handler - 1);
}

BENCHMARK(BM_ScriptFunction_Call);
BENCHMARK(BM_LuaApi_Call);
BENCHMARK(BM_LuaApi_HandledCall);
BENCHMARK(BM_LuaApi_SlotHandledCall);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, &prepare);
}
