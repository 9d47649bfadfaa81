// KTW1.NearestEnemySpawnPoints from Lua, 10,000 calls over a level of 2,000 enemy spawn markers, against the same
// query written in plain Lua over the same markers (their positions read once through KTW1.EnemySpawnPointPosition
// into a Lua array): every marker strictly within the radius, the 16 nearest kept in order, returned as the same
// list {count, [0] ... [count - 1]}. The markers lie at seeded places over 200 x 200 units; the queries cycle
// through 64 seeded centres with a radius of 12, so most answers are cut at 16. Both loops run on the main state
// of the program's modules (video on the Direct3D 9 stand-in's null backend, audio on OpenAL Soft's loopback
// device), the level loaded through ktw1::Game from a package built in memory. A check before timing compares the
// two answers for every centre. Pinned to one core; compare the medians of the interleaved repetitions
// (BenchMain.h); the ratio is plain Lua / native.
#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Logic3D/l3d_Marker.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/v_World3D.h"
#include "Game/Rules/kt_Game.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"
#include "tools/level_logic_writer.h"
#include "tools/package_builder.h"

#include "BenchMain.h"
#include "BenchProgram.h"
#include "BenchVideo.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr u32 Markers = 2000;

HWND g_window = nullptr;
DataTree g_config;
bool g_ready = false;
ktw1::Game* g_game = nullptr;

bool start_modules() {
    DataTree::Node* video = bench::open_video_window("BenchNearestSpawn", "nearest", 64, g_window, g_config);
    if (!g_window || !video)
        return false;
    return bench::start_program_modules(g_config);
}

// A small linear congruential sequence: the same places on every run.
u32 g_seed = 12345u;
f32 next_unit() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return f32(g_seed >> 8) / 16777216.0f;
}

bool load_level() {
    std::string markers = "MarkerSet2 {\n    marker { name = \"start\"  id = 1  position = \"0 0 0\" }\n";
    for (u32 i = 0; i < Markers; ++i) {
        char line[160];
        std::snprintf(line, sizeof(line), "    marker { name = \"enemy\"  id = %u  position = \"%.3f %.3f %.3f\" }\n",
                      i + 2, 200.0f * next_unit() - 100.0f, 4.0f * next_unit(), 200.0f * next_unit() - 100.0f);
        markers += line;
    }
    markers += "}\n";
    std::vector<u8> payload;
    std::string error;
    if (!tp25::marker_set_payload(std::vector<u8>(markers.begin(), markers.end()), payload, error)) {
        std::fprintf(stderr, "bench_nearest_spawn: %s\n", error.c_str());
        return false;
    }
    tp25::Package package;
    package.add(l3d::MarkerSet::ClassName, "bench/markers", tp25::MarkerSetVersion, payload);
    std::vector<u8> bytes;
    if (!tp25::write(package, bytes, error)) {
        std::fprintf(stderr, "bench_nearest_spawn: %s\n", error.c_str());
        return false;
    }
    InMemStream stream(bytes.data(), u32(bytes.size()));
    if (!ResourceCache::Instance()->read_package(stream, "bench-markers.tp25"))
        return false;
    char folder[] = "/tmp/bench-nearest-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    const std::string level = std::string(folder) + "/level-Bench.tc";
    std::ofstream(level) << "location {\n    markers = \"bench/markers\"\n}\n";
    static ktw1::Game game;
    g_game = &game;
    const bool loaded = game.load_level(level.c_str());
    std::remove(level.c_str());
    rmdir(folder);
    return loaded && game.enemy_spawn_info().count() == Markers;
}

// The centres, the native loop, the plain-Lua query and its loop; check() compares the two answers per centre.
constexpr const char* Script = R"(
bench_centres = {}
for i = 1, 64 do
    bench_centres[i] = {x = bench_random() * 200 - 100, y = bench_random() * 4, z = bench_random() * 200 - 100}
end
bench_radius = 12

function loop_native()
    local n = 0
    for i = 1, 10000 do
        n = n + KTW1.NearestEnemySpawnPoints(bench_centres[i % 64 + 1], bench_radius).count
    end
    return n
end

bench_points = {}
for i = 0, KTW1.EnemySpawnPointCount() - 1 do
    bench_points[i + 1] = KTW1.EnemySpawnPointPosition(i)
end

function plain_nearest(c, radius)
    local r2 = radius * radius
    local best_d, best_i, n = {}, {}, 0
    local points = bench_points
    for i = 1, #points do
        local p = points[i]
        local dx, dy, dz = p.x - c.x, p.y - c.y, p.z - c.z
        local d = dx * dx + dy * dy + dz * dz
        if d < r2 and (n < 16 or d < best_d[n]) then
            if n < 16 then n = n + 1 end
            local k = n
            while k > 1 and best_d[k - 1] > d do
                best_d[k], best_i[k] = best_d[k - 1], best_i[k - 1]
                k = k - 1
            end
            best_d[k], best_i[k] = d, i - 1
        end
    end
    local list = {count = n}
    for k = 1, n do list[k - 1] = best_i[k] end
    return list
end

function loop_plain()
    local n = 0
    for i = 1, 10000 do
        n = n + plain_nearest(bench_centres[i % 64 + 1], bench_radius).count
    end
    return n
end

function check()
    for i = 1, 64 do
        local a = KTW1.NearestEnemySpawnPoints(bench_centres[i], bench_radius)
        local b = plain_nearest(bench_centres[i], bench_radius)
        if a.count ~= b.count then return false end
        for k = 0, a.count - 1 do if a[k] ~= b[k] then return false end end
    end
    return true
end
)";

int bench_random(lua_State* L) {
    lua_pushnumber(L, next_unit());
    return 1;
}

bool run_check() {
    lua_State* L = ScriptEnv::Instance()->context();
    lua_getglobal(L, "check");
    const bool ok = lua_pcall(L, 0, 1, 0) == LUA_OK && lua_toboolean(L, -1);
    lua_settop(L, 0);
    return ok;
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 0);
    ResourceCache::Instance()->search_paths().add(TARVOS_BENCH_PACKAGE_DIR);
    if (chdir(TARVOS_BENCH_DATA_DIR) != 0)
        std::fprintf(stderr, "bench_nearest_spawn: cannot enter %s\n", TARVOS_BENCH_DATA_DIR);
    g_ready = start_modules() && load_level();
    if (g_ready) {
        ktw1::Game::make_script_table();
        ScriptEnv::Instance()->register_global_function("bench_random", &bench_random);
        ScriptEnv::Instance()->exec_expression(Script, "bench", 0);
        g_ready = run_check();
        if (!g_ready)
            std::fprintf(stderr, "bench_nearest_spawn: the two queries disagree\n");
    } else {
        std::fprintf(stderr, "bench_nearest_spawn: the level did not load\n");
    }
    Log::set_level(2);
}

void run_loop(benchmark::State& state, const char* name) {
    if (!g_ready) {
        state.SkipWithError("not set up");
        return;
    }
    lua_State* L = ScriptEnv::Instance()->context();
    for (auto _ : state) {
        lua_getglobal(L, name);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            lua_settop(L, 0);
            return;
        }
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_settop(L, 0);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_NearestEnemySpawnPoints_Native(benchmark::State& state) {
    run_loop(state, "loop_native");
}
void BM_NearestEnemySpawnPoints_PlainLua(benchmark::State& state) {
    run_loop(state, "loop_plain");
}
BENCHMARK(BM_NearestEnemySpawnPoints_Native)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NearestEnemySpawnPoints_PlainLua)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
