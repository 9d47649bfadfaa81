// 50 demo heroes idling, each stepped 600 times at 1/60 s (the character's fixed step: its three action layers, the
// Primary layer's motion tree over the clip "hero/idle", the pose written into the skeleton, the targeting update
// and the multi-mesh's skeleton sync), against the animation library's motion-tree playback of the same clip on 50
// skeletons of the same data alone: per skeleton and step the tree's update, its evaluated pose and that pose
// written into the skeleton as bone matrices (and, in the second peer, the skinning palette the hero's multi-mesh
// takes from its skeleton every step). Both run on the program's modules (the video system on the Direct3D 9
// stand-in's null backend, the audio system on OpenAL Soft's loopback device), the heroes from the program's own
// prototype and actions in data/. Nothing is allocated per step on either side once running. Pinned to one core;
// compare the medians of the interleaved repetitions (BenchMain.h); the ratios are heroes / playback. The third peer
// adds, done directly, what the step does beside its animation: the ground ray below the body and the collision
// parts placed on their bones (relative to the clip's motive node, as the hero's pose places them).
#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_Utility.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_ScriptEnv.h"
#include "Driver/audio/audio_Output.h"
#include "Driver/audio/audio_System.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/World/g_World.h"
#include "Engine/Logic3D/l3d_Logic3D.h"
#include "Engine/Physics20/phys_CollisionObject.h"
#include "Engine/Physics20/phys_Units.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Sound3D/a_AudioWorld3D.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Control.h"
#include "Platform/d3d9/d3d9_NullBackend.h"

#include "BenchCharacter.h"
#include "BenchMain.h"
#include "BenchProgram.h"
#include "BenchVideo.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cmath>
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

// The other side: a skeleton of the heroes' data with a tree playing the clip, and for the third peer what a hero's
// step does beside its animation, kept here: the hero's place and body, its ground ray's mask, and its collision
// parts' bones, offsets and transforms.
struct Playback {
    MeshSkeleton skeleton;
    // The part the clip names as its motive node (-1: none), which the bones are placed relative to.
    i32 motive = -1;
    ani2::Motion tree;
    std::vector<Matrix4> bones;
    std::vector<Matrix4> palette;
    Matrix4 world;
    const btCollisionObject* body = nullptr;
    i32 ground_mask = 0;
    struct Part {
        i32 bone;
        Vector3 offset;
    };
    std::vector<Part> parts;
    std::vector<Matrix4> part_xforms;
    std::vector<Matrix4> previous_part_xforms;
    f32 reach = 0.0f;
    u32 grounded = 0;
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
    if (!bench::load_hero())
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

// The skeleton's part that binding gives the clip's motive node (the one whose label names it), -1 for none.
i32 motive_part(const MeshSkeleton& skeleton) {
    const ani2::Clip* clip = static_cast<const ani2::Clip*>(Handle::get(ani2::Clip::find_handle(Clip)));
    if (!clip || clip->motive_node() < 0)
        return -1;
    for (u32 i = 0; i < skeleton.part_count(); ++i)
        if (clip->find_node(skeleton.part_label(i)) == clip->motive_node())
            return i32(i);
    return -1;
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
        p->motive = motive_part(p->skeleton);
        p->bones.resize(p->skeleton.part_count());
        p->palette.resize(p->skeleton.part_count());
        game3d::Character* hero = g_heroes[i];
        p->world = hero->world_xform();
        const game3d::PhysicalRepresentation* physical = hero->physical_representation();
        const CollisionObject* object = physical ? physical->part_object(0) : nullptr;
        p->body = object ? object->bt_object() : nullptr;
        p->ground_mask = i32(hero->ground_ray_mask());
        if (const game3d::CharacterPrototype::CharCollision* c = hero->collision_description())
            for (const game3d::CharacterPrototype::CollisionPart& part : c->part) {
                const game3d::CharacterPrototype::Offset& o = part.primitive.offset;
                p->parts.push_back({p->skeleton.find_part(part.bone_name.text()), Vector3(o.x, o.y, o.z)});
            }
        p->part_xforms.resize(p->parts.size());
        p->previous_part_xforms.resize(p->parts.size());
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
    const u32 n = bench::pose_bones(p.tree, p.bones.data());
    // As the hero's pose does: the bones are placed relative to the part the clip names as its motive node.
    if (p.motive >= 0)
        p.skeleton.set_motive_part(true, u32(p.motive));
    p.skeleton.set_part_local_xforms(p.bones.data(), n);
    if (skinned)
        p.skeleton.skin_xforms(p.palette.data(), u32(p.palette.size()));
}

// What a hero's step does beside its animation, done directly: the ground ray below the body (its length from the
// body's box and bounding sphere, taken from the library each step), then the collision parts placed on their bones
// with their offsets and the reach, the farthest of them on the ground plane.
void hook_step(Playback& p, btCollisionWorld* world) {
    const Vector3 at = p.world.translation();
    if (p.body && world)
        p.grounded += bench::ground_ray_hits(world, p.body, at, p.ground_mask) ? 1 : 0;
    f32 reach = 0.0f;
    // The bones relative to the motive bone, its translation taken once.
    const i32 motive = p.motive;
    const Vector3 motive_at = motive >= 0 ? p.skeleton.do_part_xform(u32(motive)).translation() : Vector3();
    for (size_t i = 0; i < p.parts.size(); ++i) {
        const Playback::Part& part = p.parts[i];
        if (part.bone < 0)
            continue;
        const f32 d = bench::place_part(p.skeleton, part.bone, part.offset, motive, motive_at, p.world, at,
                                        p.part_xforms[i], p.previous_part_xforms[i]);
        reach = d > reach ? d : reach;
    }
    p.reach = reach;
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

// The skinned playback with the rest of the hero's step done directly: its ground ray and its collision parts.
void BM_MotionTreePlaybackWithHooks(benchmark::State& state) {
    if (!g_ready) {
        state.SkipWithError("the heroes did not start");
        return;
    }
    btCollisionWorld* world = PhysWorld::Instance()->collision_world();
    for (auto _ : state)
        for (u32 s = 0; s < Steps; ++s)
            for (auto& p : g_playbacks) {
                play_step(*p, true);
                hook_step(*p, world);
            }
    benchmark::DoNotOptimize(g_playbacks.front()->part_xforms.data());
    benchmark::DoNotOptimize(g_playbacks.front()->grounded);
    state.SetItemsProcessed(i64(state.iterations()) * Steps * Heroes);
}
BENCHMARK(BM_MotionTreePlaybackWithHooks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
