// 50 demo heroes idling, each stepped 600 times at 1/60 s (the character's fixed step: its three action layers, the
// Primary layer's motion tree over the clip "hero/idle", the pose written into the skeleton, the targeting update
// and the multi-mesh's skeleton sync), against the animation library's motion-tree playback of the same clip on 50
// skeletons of the same data alone: per skeleton and step the tree's update, its evaluated pose and that pose
// written into the skeleton as bone matrices (and, in the second peer, the skinning palette the hero's multi-mesh
// takes from its skeleton every step). Both run on the program's modules (the video system on the Direct3D 9
// stand-in's null backend, the audio system on OpenAL Soft's loopback device), the heroes from the program's own
// prototype and actions in data/. Nothing is allocated per step on either side once running. Pinned to one core;
// compare the medians of the interleaved repetitions (BenchMain.h); the ratios are heroes / playback.
#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/da/da_Utility.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "BenchMain.h"
#include "BenchProgram.h"
#include "BenchVideo.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef TARVOS_BENCH_DATA_DIR
#error "the benchmark needs TARVOS_BENCH_DATA_DIR and TARVOS_BENCH_PACKAGE_DIR"
#endif

namespace {

constexpr u32 Heroes = 50;
constexpr u32 Steps = 600;
constexpr const char* Clip = "hero/idle";

HWND g_window = nullptr;
DataTree g_config;
bool g_ready = false;
std::vector<game3d::Character*> g_heroes;

// The other side: a skeleton of the heroes' data with a tree playing the clip.
struct Playback {
    MeshSkeleton skeleton;
    ani2::Motion tree;
    std::vector<Matrix4> bones;
    std::vector<Matrix4> palette;
};
std::vector<std::unique_ptr<Playback>> g_playbacks;

bool start_modules() {
    DataTree::Node* video = bench::open_video_window("BenchCharacter", "character", 64, g_window, g_config);
    if (!g_window || !video)
        return false;
    ResourceCache::Instance()->search_paths().add(TARVOS_BENCH_PACKAGE_DIR);
    return bench::start_program_modules(g_config);
}

// The hero's package, prototype and actions from the program's data, and 50 heroes idling on a grid.
bool spawn_heroes() {
    if (!ResourceCache::Instance()->load_package("hero"))
        return false;
    DataTree tree;
    if (!DataUtility::parse_file("config/actor/hero.tc", &tree) ||
        !game3d::Actor::add_prototype(tree.get_node("/actor")))
        return false;
    if (game3d::Character::load_actions("config/action/*.tc") == 0)
        return false;
    for (u32 i = 0; i < Heroes; ++i) {
        game3d::Actor* actor = game3d::Actor::spawn_at("Character", "hero", f32(i % 10) * 2.0f, 0.0f,
                                                       f32(i / 10) * 2.0f, game3d::Actor::NoBehaviour);
        if (!actor || actor->class_id() != game3d::Character::ClassName.hash())
            return false;
        game3d::Character* hero = static_cast<game3d::Character*>(actor);
        if (!hero->skeleton() || !hero->primary_action_active("idle"))
            return false;
        g_heroes.push_back(hero);
    }
    return true;
}

bool make_playbacks() {
    const MeshSkeleton::Data* data = g_heroes.front()->skeleton()->data();
    for (u32 i = 0; i < Heroes; ++i) {
        auto p = std::make_unique<Playback>();
        if (!p->skeleton.construct(data))
            return false;
        p->tree.reset(&p->skeleton);
        if (!p->tree.add_animation_node(Clip, true, 1.0f))
            return false;
        p->bones.resize(p->skeleton.part_count());
        p->palette.resize(p->skeleton.part_count());
        g_playbacks.push_back(std::move(p));
    }
    return true;
}

void prepare() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (chdir(TARVOS_BENCH_DATA_DIR) != 0)
        std::fprintf(stderr, "bench_character: cannot enter %s\n", TARVOS_BENCH_DATA_DIR);
    Log::set_level(2);
    g_ready = start_modules() && spawn_heroes() && make_playbacks();
    if (!g_ready)
        std::fprintf(stderr, "bench_character: the heroes did not start\n");
}

void BM_HeroSteps(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the heroes did not start");
        return;
    }
    for (auto _ : state)
        for (u32 s = 0; s < Steps; ++s)
            for (game3d::Character* hero : g_heroes)
                hero->step(game3d::Character::FixedStep);
    benchmark::DoNotOptimize(g_heroes.front()->layer(0)->phase);
    state.SetItemsProcessed(i64(state.iterations()) * Steps * Heroes);
}
BENCHMARK(BM_HeroSteps)->Unit(benchmark::kMillisecond);

// One step of a playback: the tree's update and pose, the pose into the skeleton as bone matrices, and with skinned
// the skinning palette that a drawn multi-mesh takes from the skeleton.
void play_step(Playback& p, bool skinned) {
    Vector3 delta;
    p.tree.update(game3d::Character::FixedStep, Vector3(0.0f, 0.0f, 0.0f), &delta);
    const MultiPartPose* pose = p.tree.evaluate_pose();
    const u32 n = pose ? pose->part_count() : 0;
    for (u32 b = 0; b < n; ++b) {
        const Quaternion& q = pose->rotation(b);
        Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &p.bones[b]);
        p.bones[b].set_column(3, pose->translation(b));
    }
    p.skeleton.set_part_local_xforms(p.bones.data(), n);
    if (skinned)
        p.skeleton.skin_xforms(p.palette.data(), u32(p.palette.size()));
}

void run_playbacks(benchmark::State& state, bool skinned) {
    if (!g_ready) {
        state.SkipWithError("the heroes did not start");
        return;
    }
    for (auto _ : state)
        for (u32 s = 0; s < Steps; ++s)
            for (auto& p : g_playbacks)
                play_step(*p, skinned);
    benchmark::DoNotOptimize(g_playbacks.front()->bones.front());
    benchmark::DoNotOptimize(g_playbacks.front()->palette.front());
    state.SetItemsProcessed(i64(state.iterations()) * Steps * Heroes);
}

void BM_MotionTreePlayback(benchmark::State& state) {
    run_playbacks(state, false);
}
BENCHMARK(BM_MotionTreePlayback)->Unit(benchmark::kMillisecond);

// The same with the skinning palette, which the hero's step takes for its multi-mesh (its skeleton sync).
void BM_MotionTreePlaybackSkinned(benchmark::State& state) {
    run_playbacks(state, true);
}
BENCHMARK(BM_MotionTreePlaybackSkinned)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
