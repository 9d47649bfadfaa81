// The script class "Actor" from Lua: a loop of 1000 calls of Actor.Position for the actor in the middle of a list of
// 1,000 actors (each call looks the actor up by UID), against the same loop calling a bare native function in a
// table field that reads the UID and pushes the same vector table. Both run on the main state of an initialised
// script environment, one precompiled loop function each. Pinned to one core; compare the medians of the
// interleaved repetitions (BenchMain.h); the ratio is ours / peer.
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"

#include "BenchMain.h"

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Actors = 1000;

class PlainActor : public game3d::Actor {
public:
    PlainActor() : Actor(nullptr, nullptr) {}
    void place_at(f32, f32, f32) override {}
    void reserved_hook3(u32, u32, u32) override {}
    void place(const Matrix4&) override {}
    void reserved_hook2a(u32, u32) override {}
    void reserved_hook2b(u32, u32) override {}
};

std::vector<std::unique_ptr<PlainActor>>& actors() {
    static std::vector<std::unique_ptr<PlainActor>> list;
    return list;
}
Vector3 s_middle_position;

// The peer: the UID read and the vector table pushed, with no lookup.
int bare_position(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    benchmark::DoNotOptimize(args.pop_number());
    return script::push_vector(L, s_middle_position);
}

void prepare() {
    ScriptEnv* env = ScriptEnv::Instance();
    if (!env->initialize(nullptr)) {
        std::fprintf(stderr, "bench: the script environment did not start\n");
        std::exit(1);
    }
    game3d::Actor::initialize_module();
    for (int i = 0; i < Actors; ++i) {
        auto actor = std::make_unique<PlainActor>();
        actor->set_position(f32(i), 1.0f, 2.0f);
        game3d::ActorList::live().push_back(actor.get());
        actors().push_back(std::move(actor));
    }
    PlainActor& middle = *actors()[Actors / 2];
    s_middle_position = middle.world_position();
    env->register_global_function("bare_position", &bare_position);
    const std::string uid = std::to_string(middle.uid());
    const std::string loops = "Bare = { Position = bare_position }\n"
                              "function loop_actor() local x = 0 for i = 1, 1000 do x = x + Actor.Position(" +
                              uid +
                              ").x end return x end\n"
                              "function loop_bare() local x = 0 for i = 1, 1000 do x = x + Bare.Position(" +
                              uid + ").x end return x end\n";
    env->exec_expression(loops.c_str(), "bench", 0);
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

void BM_ActorPosition(benchmark::State& state) {
    run_loop(state, "loop_actor");
}
void BM_BareNativeVector(benchmark::State& state) {
    run_loop(state, "loop_bare");
}

BENCHMARK(BM_ActorPosition);
BENCHMARK(BM_BareNativeVector);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, &prepare);
}
