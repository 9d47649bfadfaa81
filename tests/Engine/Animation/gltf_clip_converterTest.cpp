// The glTF clip converter (tools/gltf_clip_converter.h) and the demo hero's clips. gltf_clip_ref.py writes the
// fixture models and re-samples them, and the hero's model, under glTF's interpolation rules and the frame rule;
// the converted clips are played by the engine's players on a part object made from the model's joints and
// compared at 100 times per clip. Damaged models are refused with their reasons; the hero's walk moves its
// root by its stride per cycle, and walking by velocity advances one cycle per stride.
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Animation/ani_Playback.h"
#include "Engine/Visual/MultiPartPose.h"
#include "tools/gltf_clip_converter.h"
#include "tools/mesh_converter.h"
#include "tools/package_builder.h"
#include "tools/skeleton_writer.h"

#include "PlaybackTestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace gltf_clip_test {

using ani2::Animation;
using ani2::Clip;
using ani2::Motion;
using Table = test::ReferenceTable;

const std::string Script = std::string(TARVOS_ANIMATION_TEST_DIR) + "/gltf_clip_ref.py";
const std::string Fixtures = TARVOS_GLTF_CLIP_FIXTURE_DIR;

const Table& fixtures() {
    static const Table table = test::reference_table(Script, Fixtures);
    return table;
}

// The script's evaluation of the hero's model (tag "model").
const Table& hero() {
    static const Table table = [] {
        // One file per process: the test programs run side by side.
        const std::string out = Fixtures + "-hero." + std::to_string(getpid()) + ".txt";
        const std::string command =
            "/usr/bin/python3 '" + Script + "' --evaluate '" + TARVOS_HERO_GLTF + "' '" + out + "' root";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        Table t;
        std::istringstream in(test::read_file(out));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string name;
            fields >> name;
            for (f64 v; fields >> v;)
                t[name].push_back(v);
        }
        EXPECT_FALSE(t.empty()) << out;
        std::remove(out.c_str());
        return t;
    }();
    return table;
}

const std::vector<f64>& value(const Table& t, const std::string& name) {
    return playback_support::entry(t, name);
}

// The joints of a model as parts, labelled by their names, with identity rest transforms.
class JointParts : public playback_support::FakeParts {
public:
    JointParts(const Table& t, const std::string& tag) {
        const std::string prefix = tag + ".joint.";
        for (const auto& [key, v] : t) {
            if (key.compare(0, prefix.size(), prefix) != 0)
                continue;
            const size_t dot = key.find('.', prefix.size());
            const size_t i = std::stoul(key.substr(prefix.size(), dot - prefix.size()));
            if (_names.size() <= i)
                _names.resize(i + 1), _parents.resize(i + 1);
            _names[i] = key.substr(dot + 1);
            _parents[i] = i32(v[0]);
        }
        EXPECT_FALSE(_names.empty()) << tag;
    }
    u32 part_count() const override { return u32(_names.size()); }
    const char* part_name(u32 i) const override { return _names[i].c_str(); }
    const char* part_label(u32 i) const override { return _names[i].c_str(); }
    i32 part_parent(u32 i) const override { return _parents[i]; }

private:
    std::vector<std::string> _names;
    std::vector<i32> _parents;
};

// Converted clips in the "Animation2" pool as the package "Converted"; undone by the destructor.
struct ConvertedPool {
    explicit ConvertedPool(const std::vector<tp25::ConvertedClip>& clips) {
        tp25::Package p;
        for (const tp25::ConvertedClip& c : clips)
            p.add("Animation2", c.name, 7, tp25::clip_payload(c.clip));
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(p, bytes, error)) << error;
        load(bytes, "Converted");
    }
    explicit ConvertedPool(const std::string& package_file) {
        std::ifstream in(package_file, std::ios::binary);
        const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_FALSE(bytes.empty()) << package_file;
        load(bytes, "hero");
    }
    ~ConvertedPool() {
        ResourceCache::Instance()->unload_package(_name.c_str());
        ani2::Clip::unregister_pool();
    }

private:
    void load(const std::vector<u8>& bytes, const char* name) {
        _name = name;
        ResourceCache::Instance()->initialize();
        ani2::Clip::register_pool();
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, name));
    }
    std::string _name;
};

std::vector<tp25::ConvertedClip> convert(const std::string& model, const tp25::ClipConversion& options,
                                         std::vector<std::string>* warnings = nullptr) {
    fixtures(); // writes the fixture models first
    std::vector<tp25::ConvertedClip> clips;
    std::vector<std::string> w;
    std::string error;
    EXPECT_TRUE(tp25::convert_clip_file(model, options, clips, w, error)) << model << ": " << error;
    if (warnings)
        *warnings = w;
    return clips;
}

// Plays the clip forward to the script's 100 sample times and compares every part's rotation (as a rotation:
// q and -q are one) and translation.
void expect_clip_matches(const Table& t, const std::string& tag, const std::string& animation, const char* clip,
                         const JointParts& parts) {
    SCOPED_TRACE(tag + "." + animation);
    Animation ani;
    ASSERT_TRUE(ani.set_clip(&parts, clip, 1.0f, false));
    const f64 duration = value(t, tag + "." + animation + ".duration")[0];
    EXPECT_NEAR(ani.duration(), duration, 1e-6);
    MultiPartPose pose;
    f64 at = 0.0;
    for (u32 k = 0; k < 100; ++k) {
        const f64 next = duration * (k + 0.5) / 100;
        ani.advance(f32(next - at), nullptr, nullptr);
        at = next;
        ani.sample(&pose);
        for (u32 i = 0; i < parts.part_count(); ++i) {
            const std::vector<f64>& v =
                value(t, tag + "." + animation + "." + std::to_string(k) + "." + parts.part_name(i));
            const Quaternion& q = pose.rotation(i);
            const f64 dot = q.x * v[0] + q.y * v[1] + q.z * v[2] + q.w * v[3];
            const f64 sign = dot < 0 ? -1.0 : 1.0;
            SCOPED_TRACE(testing::Message() << "sample " << k << " part " << parts.part_name(i));
            EXPECT_NEAR(q.x, sign * v[0], 1e-5);
            EXPECT_NEAR(q.y, sign * v[1], 1e-5);
            EXPECT_NEAR(q.z, sign * v[2], 1e-5);
            EXPECT_NEAR(q.w, sign * v[3], 1e-5);
            EXPECT_NEAR(pose.translation(i).x, v[4], 1e-5);
            EXPECT_NEAR(pose.translation(i).y, v[5], 1e-5);
            EXPECT_NEAR(pose.translation(i).z, v[6], 1e-5);
        }
    }
}

// ---- the fixtures ----

TEST(GltfClipConverter, LinearStepAndCubicClipsPlayAsTheReferenceResamplesThem) {
    const struct {
        const char* tag;
        f32 rate;
    } rates[] = {{"clips", 30.0f}, {"rate10", 10.0f}};
    for (const auto& r : rates) {
        tp25::ClipConversion options;
        options.motive = "hips";
        options.cubic_rate = r.rate;
        ConvertedPool pool(convert(Fixtures + "/clips.gltf", options));
        const JointParts parts(fixtures(), r.tag);
        for (const char* clip : {"linear", "step", "cubic"})
            expect_clip_matches(fixtures(), r.tag, clip, clip, parts);
    }
}

TEST(GltfClipConverter, BinaryModelGivesTheClipsOfItsTextForm) {
    tp25::ClipConversion options;
    options.prefix = "fx/";
    const std::vector<tp25::ConvertedClip> text = convert(Fixtures + "/clips.gltf", options);
    const std::vector<tp25::ConvertedClip> binary = convert(Fixtures + "/clips.glb", options);
    ASSERT_EQ(text.size(), 3u);
    ASSERT_EQ(binary.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        EXPECT_EQ(binary[i].name, text[i].name);
        EXPECT_EQ(tp25::clip_payload(binary[i].clip), tp25::clip_payload(text[i].clip)) << text[i].name;
    }
    EXPECT_EQ(text[0].name, "fx/linear");
    EXPECT_EQ(text[0].clip.motive, -1);
}

TEST(GltfClipConverter, EveryJointHasBothChannelsAndSkippedChannelsWarn) {
    tp25::ClipConversion options;
    options.motive = "hips";
    std::vector<std::string> warnings;
    const std::vector<tp25::ConvertedClip> clips = convert(Fixtures + "/clips.gltf", options, &warnings);
    ASSERT_EQ(clips.size(), 3u);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("scale of node \"spine\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"prop\" is no joint"), std::string::npos) << warnings[1];
    for (const tp25::ConvertedClip& c : clips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.clip.layout, 2u);
        EXPECT_EQ(c.clip.motive, 0); // hips, first in the skeleton's order
        ASSERT_EQ(c.clip.nodes.size(), 4u);
        for (const tp25::ClipNode& n : c.clip.nodes) {
            ASSERT_EQ(n.channels.size(), 2u) << n.name;
            EXPECT_EQ(n.channels[0].data_type, 3u);
            EXPECT_EQ(n.channels[1].data_type, 4u);
            for (const tp25::ClipKey& k : n.channels[0].keys)
                EXPECT_EQ(k.type, 3u); // Linear
            for (const tp25::ClipKey& k : n.channels[1].keys)
                EXPECT_EQ(k.type, 77u); // Slerp
        }
        // The arm is never keyed: one key at 0 holding its rest.
        EXPECT_EQ(c.clip.nodes[2].name, "arm");
        EXPECT_EQ(c.clip.nodes[2].channels[0].keys.size(), 1u);
        EXPECT_EQ(c.clip.nodes[2].channels[1].keys.size(), 1u);
        EXPECT_EQ(c.clip.nodes[2].channels[1].keys[0].time, 0.0f);
    }
    // STEP keys come in pairs 0.1 ms apart: the hips' keys at 0, 0.3, 0.55 and 0.9 s.
    const std::vector<tp25::ClipKey>& step = clips[1].clip.nodes[0].channels[0].keys;
    ASSERT_EQ(step.size(), 7u);
    for (u32 k = 1; k < 7; k += 2)
        EXPECT_NEAR(step[k + 1].time - step[k].time, 1e-4, 1e-6) << k;
}

TEST(GltfClipConverter, DamagedModelsAreRefusedWithTheirReasons) {
    // An empty fragment: the reason is tinygltf's own.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"no_skin.gltf", "no skin"},
        {"unnamed_joint.gltf", "not a named node"},
        {"duplicate_joint.gltf", "share the name \"spine\""},
        {"cycle.gltf", "cycle"},
        {"two_parents.gltf", "more than one node"},
        {"child_past_nodes.gltf", "which is no node"},
        {"accessor_past_buffer.gltf", "passes its buffer"},
        {"view_past_buffer.gltf", ""},
        {"times_decreasing.gltf", "not finite and increasing"},
        {"count_mismatch.gltf", "5 key times but 4 values"},
        {"times_of_vectors.gltf", "is not of 1 floats"},
        {"unknown_interpolation.gltf", "unknown interpolation \"QUADRATIC\""},
        {"keyed_twice.gltf", "keyed twice"},
        {"missing_sampler.gltf", "sampler 7 does not exist"},
        {"unnamed_animation.gltf", "animation 2 has no name"},
        {"duplicate_animation.gltf", "two animations are named \"step\""},
        {"long_name.gltf", "longer than 27 characters"},
        {"outside_uri.gltf", "leaves the model's folder"},
        {"missing_file.gltf", ""},
        {"short_buffer.gltf", ""},
        {"not_json.gltf", ""},
        {"truncated.glb", ""},
        {"not_finite.gltf", "the translation is not finite"},
    };
    fixtures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<tp25::ConvertedClip> clips;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(tp25::convert_clip_file(Fixtures + "/damaged/" + c.file, {}, clips, warnings, error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(clips.empty());
    }
}

TEST(GltfClipConverter, OptionsOutsideTheModelAreRefused) {
    const struct {
        const char* what;
        tp25::ClipConversion options;
        const char* reason;
    } cases[] = {
        {"motive that is no joint", {"", "prop", 30.0f, 0}, "the motive \"prop\" is no joint"},
        {"second skin", {"", "", 30.0f, 1}, "no skin 1"},
        {"zero rate", {"", "", 0.0f, 0}, "rate"},
        {"prefix making names too long", {"a_prefix_of_twenty_letters/", "", 30.0f, 0}, "longer than 27"},
    };
    fixtures();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<tp25::ConvertedClip> clips;
        std::vector<std::string> warnings;
        std::string error;
        EXPECT_FALSE(tp25::convert_clip_file(Fixtures + "/clips.gltf", c.options, clips, warnings, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// clipconv as users run it: a package of prefixed clips, or exit code 1 for a refused model.
TEST(GltfClipConverter, ClipconvWritesThePackageOrFails) {
    fixtures();
    const std::string out = Fixtures + "-clipconv." + std::to_string(getpid()) + ".tp25";
    const std::string tool = std::string("'") + TARVOS_CLIPCONV + "' ";
    // Run in the model's folder, naming it without one.
    const std::string good = "cd '" + Fixtures + "' && " + tool + "--prefix fx/ --motive hips --cubic-rate 10 '" + out +
                             "' clips.gltf 2>/dev/null";
    ASSERT_EQ(std::system(good.c_str()), 0) << good;
    {
        ConvertedPool pool(out);
        EXPECT_FALSE(Clip::find_handle("fx/linear").is_null());
        const JointParts parts(fixtures(), "rate10");
        expect_clip_matches(fixtures(), "rate10", "cubic", "fx/cubic", parts);
    }
    // A refused model: exit code 1 and one line that names the model once, with the reason.
    const std::string old_model = out + ".old.gltf", text_model = out + ".text.gltf";
    std::ofstream(old_model) << R"({"asset": {"version": "1.0"}, "meshes": {}})";
    std::ofstream(text_model) << "no model here";
    struct Refused {
        std::string model, reason;
    };
    for (const Refused& r : {Refused{Fixtures + "/damaged/cycle.gltf", "cycle"},
                             Refused{old_model, "glTF version \"1.0\" is not supported"}, Refused{text_model, ""}}) {
        SCOPED_TRACE(r.model);
        const std::string said = out + ".err";
        const std::string bad = tool + "'" + out + "' '" + r.model + "' 2>'" + said + "'";
        EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 1);
        std::ifstream in(said);
        std::string line, refusal;
        while (std::getline(in, line))
            if (line.rfind("clipconv: ", 0) == 0)
                refusal = line;
        EXPECT_EQ(refusal.find(r.model), std::string("clipconv: ").size()) << refusal;
        EXPECT_EQ(refusal.find(r.model, refusal.find(r.model) + 1), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(r.reason), std::string::npos) << refusal;
        std::remove(said.c_str());
    }
    std::remove(old_model.c_str());
    std::remove(text_model.c_str());
    std::remove(out.c_str());
}

// ---- the hero ----

const char* const HeroClips[] = {"idle", "walk", "run", "melee", "fall_down"};

TEST(HeroClips, PackageHoldsTheFiveClipsAsTheReferenceResamplesThem) {
    ConvertedPool pool(TARVOS_HERO_PACKAGE);
    const JointParts parts(hero(), "model");
    EXPECT_EQ(parts.part_count(), 18u);
    for (const char* name : HeroClips) {
        const std::string clip = std::string("hero/") + name;
        EXPECT_FALSE(Clip::find_handle(clip.c_str()).is_null()) << clip;
        expect_clip_matches(hero(), "model", name, clip.c_str(), parts);
    }
}

TEST(HeroClips, WalkPlayedForTenCyclesMovesTheRootTenStrides) {
    ConvertedPool pool(TARVOS_HERO_PACKAGE);
    const JointParts parts(hero(), "model");
    const std::vector<f64>& stride = value(hero(), "model.walk.travel");
    const f64 cycle = value(hero(), "model.walk.duration")[0];
    Motion motion;
    motion.reset(&parts);
    ASSERT_NE(motion.add_animation_node("hero/walk", true, 1.0f), nullptr);
    const f32 dt = 1.0f / 64; // the cycle is a whole number of steps
    Vector3 travelled, delta;
    for (u32 step = 0; step < u32(std::lround(10 * cycle / dt)); ++step) {
        motion.update(dt, Vector3(), &delta);
        travelled = travelled + delta;
    }
    EXPECT_NEAR(travelled.x, 10 * stride[0], 1e-4);
    EXPECT_NEAR(travelled.y, 10 * stride[1], 1e-4);
    EXPECT_NEAR(travelled.z, 10 * stride[2], 1e-4);
    EXPECT_GT(stride[2], 1.0); // forward, the engine's +Z
}

TEST(HeroClips, WalkByVelocityAdvancesOneCyclePerStride) {
    ConvertedPool pool(TARVOS_HERO_PACKAGE);
    const JointParts parts(hero(), "model");
    const std::vector<f64>& travel = value(hero(), "model.walk.travel");
    const f64 stride = std::sqrt(travel[0] * travel[0] + travel[1] * travel[1] + travel[2] * travel[2]);
    const f64 cycle = value(hero(), "model.walk.duration")[0];
    Motion motion;
    motion.reset(&parts);
    Motion::Node* by_velocity = motion.add_animation_by_velocity_node();
    Motion::Node* walk = motion.add_animation_node("hero/walk", true, 1.0f);
    ASSERT_NE(walk, nullptr);
    motion.link(by_velocity, walk, 1.0f);
    EXPECT_NEAR(walk->_ani_speed, stride / cycle, 1e-5);
    const Vector3 step(0.0f, 0.0f, f32(stride / 40));
    for (u32 s = 1; s <= 100; ++s) {
        motion.update(1.0f / 60, step, nullptr);
        if (s % 40 == 0) {
            // A whole number of strides: the cycle is back at its start (or at its end).
            const f64 phase = std::fmod(walk->_ani.time() / cycle, 1.0);
            EXPECT_LT(std::min(phase, 1.0 - phase), 1e-5) << s;
        }
    }
    EXPECT_NEAR(by_velocity->_local_time, 0.5 * cycle, 1e-4);
    EXPECT_NEAR(walk->_ani.time(), 0.5 * cycle, 1e-4);
    ASSERT_NE(motion.evaluate_pose(), nullptr);
}

// The hero's boxes go through the mesh converter and its skin through the skeleton writer, bones named by the
// clips' nodes.
TEST(HeroClips, ModelConvertsToMeshAndSkeletonOfTheClipsJoints) {
    std::vector<unsigned char> vmgr, vmsh;
    std::string error;
    EXPECT_TRUE(tp25::convert_mesh(TARVOS_HERO_GLTF, vmgr, vmsh, error)) << error;
    tp25::SkeletonSource skeleton;
    ASSERT_TRUE(tp25::convert_skeleton(TARVOS_HERO_GLTF, skeleton, error)) << error;
    const JointParts parts(hero(), "model");
    ASSERT_EQ(skeleton.bones.size(), parts.part_count());
    for (u32 i = 0; i < parts.part_count(); ++i)
        EXPECT_EQ(skeleton.names[skeleton.bones[i].name], parts.part_name(i)) << i;
}

} // namespace gltf_clip_test
