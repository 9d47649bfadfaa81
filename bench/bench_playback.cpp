// Clip playback against a plain loop over the same keys, in the same run, pinned to one core.
//
// 50 characters of 40 bones each play a 2 s layout-2 clip keyed at 30 keys per second (linear translations,
// slerp rotations). Per frame every character advances by 1/60 s and samples its pose. The peer walks the
// same key arrays with the same forward search and interpolates with glm's slerp and mix, normalising the
// rotation the same way. The second pair also builds each character's skinning palette from the pose:
// model transforms down the parent chain times the inverse bind transforms, the peer with the same products
// in glm. The third pair steps a four-clip DirectionalBlendXZ locomotion tree per character (update and
// evaluate_pose) against the peer advancing the same four clips and blending the selected two by normalised
// lerp. Poses and palettes are allocated once and reused; the counters report allocations per frame.
#include "Core/io/io_MemStream.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Animation/ani_Playback.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/MultiPartPose.h"
#include "tools/animation_clip_writer.h"
#include "tools/package_builder.h"

#include "BenchMain.h"

#define GLM_FORCE_RADIANS
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 Characters = 50;
constexpr u32 Bones = 40;
constexpr u32 KeysPerSecond = 30;
constexpr f32 Duration = 2.0f;
constexpr u32 Keys = u32(Duration * KeysPerSecond) + 1;
constexpr f32 Frame = 1.0f / 60.0f;

std::string bone_name(u32 i) {
    return "bone" + std::to_string(i);
}

class Rig : public MultiPartObject3D {
public:
    u32 part_count() const override { return Bones; }
    const char* part_name(u32 i) const override { return _names[i].c_str(); }
    const char* part_label(u32 i) const override { return _names[i].c_str(); }
    Vector3 part_offset(u32) const override { return {}; }
    i32 part_parent(u32 i) const override { return i32(i) - 1; }
    bool is_pose_current() const override { return true; }
    Matrix4 part_default_xform(u32) const override { return {}; }
    Matrix4 part_local_xform(u32) const override { return {}; }
    void set_part_local_xform(u32, const Matrix4&) override {}
    void set_part_local_xforms(const Matrix4*, u32) override {}
    Matrix4 do_part_xform(u32) const override { return {}; }

    Rig() {
        for (u32 i = 0; i < Bones; ++i)
            _names.push_back(bone_name(i));
    }

private:
    std::vector<std::string> _names;
};

struct BoneKeys {
    std::vector<f32> time;
    std::vector<glm::vec3> t;
    std::vector<glm::quat> q;
};

// A clip of random keys over every bone; with travel, bone 0 (the motive node) moves linearly by it over the clip.
tp25::ClipDescription make_clip(u32 seed, const glm::vec3* travel, std::vector<BoneKeys>& keys) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<f32> d(-1.0f, 1.0f);
    tp25::ClipDescription clip;
    clip.layout = 2;
    clip.motive = 0;
    keys.assign(Bones, BoneKeys());
    for (u32 b = 0; b < Bones; ++b) {
        tp25::ClipNode node;
        node.name = bone_name(b);
        tp25::ClipChannel t, q;
        t.name = "t";
        t.data_type = 3;
        q.name = "q";
        q.data_type = 4;
        q.interp_type = 2;
        for (u32 k = 0; k < Keys; ++k) {
            const f32 time = f32(k) / f32(KeysPerSecond);
            glm::quat r = glm::normalize(glm::quat(1.0f + d(rng), 0.3f * d(rng), 0.3f * d(rng), 0.3f * d(rng)));
            glm::vec3 p(d(rng), d(rng), d(rng));
            if (travel && b == 0)
                p = *travel * (time / Duration);
            tp25::ClipKey kt, kq;
            kt.time = kq.time = time;
            kt.value[0] = p.x, kt.value[1] = p.y, kt.value[2] = p.z;
            kq.type = 77; // slerp
            kq.value[0] = r.x, kq.value[1] = r.y, kq.value[2] = r.z, kq.value[3] = r.w;
            t.keys.push_back(kt);
            q.keys.push_back(kq);
            keys[b].time.push_back(time);
            keys[b].t.push_back(p);
            keys[b].q.push_back(r);
        }
        node.channels = {t, q};
        clip.nodes.push_back(node);
    }
    return clip;
}

// The locomotion clips of the directional blend: forward (+Z), backward, towards -X, towards +X.
const char* const LocomotionClips[4] = {"fwd", "back", "left", "right"};
const glm::vec3 LocomotionTravel[4] = {{0, 0, 3}, {0, 0, -2}, {-2.5f, 0, 0}, {2.5f, 0, 0}};

// Interpolates one bone of keys at time t from the key pair at k1 (searched forward; from 0 after a wrap).
inline void peer_bone(const BoneKeys& k, f32 t, bool wrapped, u32& k1, glm::quat& q, glm::vec3& p) {
    if (wrapped)
        k1 = 0;
    while (k1 + 1 < Keys - 1 && t > k.time[k1 + 1])
        ++k1;
    const f32 u = (t - k.time[k1]) / (k.time[k1 + 1] - k.time[k1]);
    q = glm::slerp(k.q[k1], k.q[k1 + 1], u);
    const f32 len = glm::length(q);
    if (len > 1e-6f)
        q = q / len;
    p = glm::mix(k.t[k1], k.t[k1 + 1], u);
}

// The clip time after a step, wrapped into (0, Duration].
inline f32 wrap_time(f32 t, bool& wrapped) {
    wrapped = t > Duration;
    if (wrapped) {
        t = std::fmod(t, Duration);
        if (t <= 0.0f)
            t = Duration;
    }
    return t;
}

struct Scene {
    Rig rig;
    std::vector<BoneKeys> keys;
    std::vector<BoneKeys> locomotion_keys[4];
    std::vector<ani2::Animation> players;
    std::vector<MultiPartPose> poses;
    std::vector<Matrix4> inverse_bind;
    std::vector<Matrix4> palette;
    // The peer's state: per character its time and per bone its key pair, its pose and palette.
    std::vector<f32> peer_time;
    std::vector<u32> peer_key;
    std::vector<glm::quat> peer_q;
    std::vector<glm::vec3> peer_t;
    std::vector<glm::mat4> peer_inverse_bind, peer_palette;
    // Locomotion: a DirectionalBlendXZ tree per character walking its own direction; the peer's times, key
    // pairs and poses per character and clip, and its blended pose per character.
    std::vector<ani2::Motion> trees;
    std::vector<Vector3> steps;
    f32 loco_speed[4] = {};
    std::vector<f32> loco_time;
    std::vector<u32> loco_key;
    std::vector<glm::quat> loco_q, blend_q;
    std::vector<glm::vec3> loco_t, blend_t;

    Scene() : players(Characters), poses(Characters), trees(Characters) {
        ResourceCache::Instance()->initialize();
        ani2::Clip::register_pool();
        tp25::ClipDescription clip = make_clip(88, nullptr, keys);
        clip.motive = 0;
        tp25::Package package;
        package.add("Animation2", "bench", 7, tp25::clip_payload(clip));
        for (u32 i = 0; i < 4; ++i)
            package.add("Animation2", LocomotionClips[i], 7,
                        tp25::clip_payload(make_clip(100 + i, &LocomotionTravel[i], locomotion_keys[i])));
        std::vector<u8> bytes;
        std::string error;
        tp25::write(package, bytes, error);
        InMemStream stream(bytes.data(), u32(bytes.size()));
        if (!ResourceCache::Instance()->load_builtin_package(stream, "Bench"))
            std::fprintf(stderr, "bench_playback: the clip package did not load\n");
        for (u32 c = 0; c < Characters; ++c) {
            players[c].set_looped(true);
            players[c].set_clip(&rig, "bench", 1.0f, false);
            // Spread the characters over the clip.
            players[c].advance(0.037f * f32(c) + 1e-3f, nullptr, nullptr);
            players[c].sample(&poses[c]);
        }
        for (u32 b = 0; b < Bones; ++b) {
            Matrix4 m;
            m.set_column(3, Vector3(0.0f, -0.1f * f32(b), 0.0f));
            inverse_bind.push_back(m);
            peer_inverse_bind.push_back(
                glm::transpose(glm::mat4(m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5], m.m[6], m.m[7], m.m[8], m.m[9],
                                         m.m[10], m.m[11], m.m[12], m.m[13], m.m[14], m.m[15])));
        }
        for (u32 c = 0; c < Characters; ++c) {
            const f32 a = 6.2831853f * f32(c) / f32(Characters) + 0.3f;
            steps.push_back(Vector3(0.05f * std::sin(a), 0.0f, 0.05f * std::cos(a)));
            ani2::Motion& m = trees[c];
            m.reset(&rig);
            ani2::Motion::Node* d = m.add_directional_blend_xz_node();
            for (const char* clip_name : LocomotionClips)
                m.link(d, m.add_animation_node(clip_name, true, 1.0f), 1.0f);
            m.update(Frame, steps[c], nullptr);
            if (!m.evaluate_pose())
                std::fprintf(stderr, "bench_playback: the locomotion tree did not build\n");
        }
        for (u32 i = 0; i < 4; ++i)
            loco_speed[i] = glm::length(LocomotionTravel[i]) / Duration;
        loco_time.assign(Characters * 4, 0.0f);
        loco_key.assign(Characters * 4 * Bones, 0);
        loco_q.resize(Characters * 4 * Bones);
        loco_t.resize(Characters * 4 * Bones);
        blend_q.resize(Characters * Bones);
        blend_t.resize(Characters * Bones);
        palette.resize(Characters * Bones);
        peer_palette.resize(Characters * Bones);
        peer_time.resize(Characters);
        peer_key.assign(Characters * Bones, 0);
        peer_q.resize(Characters * Bones);
        peer_t.resize(Characters * Bones);
        for (u32 c = 0; c < Characters; ++c)
            peer_time[c] = 0.037f * f32(c) + 1e-3f;
    }

    void frame() {
        for (u32 c = 0; c < Characters; ++c) {
            Vector3 velocity, delta;
            players[c].advance(Frame, &velocity, &delta);
            players[c].sample(&poses[c]);
            benchmark::DoNotOptimize(delta);
        }
    }

    void peer_frame() {
        for (u32 c = 0; c < Characters; ++c) {
            bool wrapped = false;
            const f32 t = wrap_time(peer_time[c] + Frame, wrapped);
            peer_time[c] = t;
            for (u32 b = 0; b < Bones; ++b)
                peer_bone(keys[b], t, wrapped, peer_key[c * Bones + b], peer_q[c * Bones + b], peer_t[c * Bones + b]);
        }
    }

    void locomotion_frame() {
        for (u32 c = 0; c < Characters; ++c) {
            Vector3 delta;
            trees[c].update(Frame, steps[c], &delta);
            benchmark::DoNotOptimize(trees[c].evaluate_pose());
        }
    }

    void peer_locomotion_frame() {
        for (u32 c = 0; c < Characters; ++c) {
            const Vector3& s = steps[c];
            const f32 h = std::sqrt(s.x * s.x + s.z * s.z);
            for (u32 i = 0; i < 4; ++i) {
                bool wrapped = false;
                const f32 t = wrap_time(loco_time[c * 4 + i] + h / loco_speed[i], wrapped);
                loco_time[c * 4 + i] = t;
                const u32 at = (c * 4 + i) * Bones;
                for (u32 b = 0; b < Bones; ++b)
                    peer_bone(locomotion_keys[i][b], t, wrapped, loco_key[at + b], loco_q[at + b], loco_t[at + b]);
            }
            const f32 ax = std::fabs(s.x / h), az = std::fabs(s.z / h);
            const f32 w = ax / (ax + az);
            const u32 from = (c * 4 + (s.z <= 0.0f ? 1 : 0)) * Bones, to = (c * 4 + (s.x < 0.0f ? 2 : 3)) * Bones;
            for (u32 b = 0; b < Bones; ++b) {
                const glm::quat& qa = loco_q[from + b];
                glm::quat qb = loco_q[to + b];
                if (glm::dot(qa, qb) <= 0.0f)
                    qb = -qb;
                glm::quat q = qa * (1.0f - w) + qb * w;
                const f32 len = glm::length(q);
                if (len > 1e-6f)
                    q = q / len;
                blend_q[c * Bones + b] = q;
                blend_t[c * Bones + b] = glm::mix(loco_t[from + b], loco_t[to + b], w);
            }
        }
    }

    void palettes() {
        for (u32 c = 0; c < Characters; ++c) {
            const MultiPartPose& pose = poses[c];
            Matrix4 model[Bones];
            for (u32 b = 0; b < Bones; ++b) {
                const Quaternion& q = pose.rotation(b);
                Matrix4 local;
                Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &local);
                local.set_column(3, pose.translation(b));
                if (b == 0)
                    model[b] = local;
                else
                    Matrix4::multiply(&model[b], model[b - 1], local);
                Matrix4::multiply(&palette[c * Bones + b], model[b], inverse_bind[b]);
            }
        }
    }

    void peer_palettes() {
        for (u32 c = 0; c < Characters; ++c) {
            glm::mat4 model[Bones];
            for (u32 b = 0; b < Bones; ++b) {
                glm::mat4 local = glm::mat4_cast(peer_q[c * Bones + b]);
                local[3] = glm::vec4(peer_t[c * Bones + b], 1.0f);
                model[b] = b == 0 ? local : model[b - 1] * local;
                peer_palette[c * Bones + b] = model[b] * peer_inverse_bind[b];
            }
        }
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void report(benchmark::State& state, i32 allocs_before) {
    const f64 bones = f64(state.iterations()) * Characters * Bones;
    state.counters["ns_per_bone"] =
        benchmark::Counter(bones, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const i32 allocs = MemoryManager::std_allocator()->stats().alloc + MemoryManager::tmp_allocator()->stats().alloc;
    state.counters["allocs_per_frame"] = f64(allocs - allocs_before) / f64(state.iterations());
}

i32 allocs_now() {
    return MemoryManager::std_allocator()->stats().alloc + MemoryManager::tmp_allocator()->stats().alloc;
}

void BM_Playback_AdvanceSample(benchmark::State& state) {
    Scene& s = scene();
    const i32 before = allocs_now();
    for (auto _ : state)
        s.frame();
    report(state, before);
}
BENCHMARK(BM_Playback_AdvanceSample);

void BM_Playback_PlainLoop(benchmark::State& state) {
    Scene& s = scene();
    const i32 before = allocs_now();
    for (auto _ : state) {
        s.peer_frame();
        benchmark::DoNotOptimize(s.peer_q.data());
    }
    report(state, before);
}
BENCHMARK(BM_Playback_PlainLoop);

void BM_Playback_AdvanceSamplePalette(benchmark::State& state) {
    Scene& s = scene();
    const i32 before = allocs_now();
    for (auto _ : state) {
        s.frame();
        s.palettes();
        benchmark::DoNotOptimize(s.palette.data());
    }
    report(state, before);
}
BENCHMARK(BM_Playback_AdvanceSamplePalette);

void BM_Playback_PlainLoopPalette(benchmark::State& state) {
    Scene& s = scene();
    const i32 before = allocs_now();
    for (auto _ : state) {
        s.peer_frame();
        s.peer_palettes();
        benchmark::DoNotOptimize(s.peer_palette.data());
    }
    report(state, before);
}
BENCHMARK(BM_Playback_PlainLoopPalette);

void BM_Motion_DirectionalUpdateEvaluate(benchmark::State& state) {
    Scene& s = scene();
    const i32 before = allocs_now();
    for (auto _ : state)
        s.locomotion_frame();
    report(state, before);
}
BENCHMARK(BM_Motion_DirectionalUpdateEvaluate);

void BM_Motion_PlainLoop(benchmark::State& state) {
    Scene& s = scene();
    const i32 before = allocs_now();
    for (auto _ : state) {
        s.peer_locomotion_frame();
        benchmark::DoNotOptimize(s.blend_q.data());
    }
    report(state, before);
}
BENCHMARK(BM_Motion_PlainLoop);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, [] { scene(); });
}
