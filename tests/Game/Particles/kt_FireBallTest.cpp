// The FireBall preset: its construction and nodes, the scale, rotation and attraction defaults and loads, the pull
// towards the system wherever it moves, save, load and copy, the particle manager's five ready systems, 300-step
// runs of the program's three variants on a circling host against preset_ref.py, and on llvmpipe the default
// variant (turned quads) against the picture numpy composes.
#include "Game/Particles/kt_ParticlePresets.h"

#include "Core/io/io_FileSystemArchive.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Particles/ps_Manager.h"

#include "PresetPictureSupport.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fireball_test {

using ktw1::FireBallPreset;
using ktw1::ParticlePreset;
using preset_test::configure_text;
using preset_test::describe;
using preset_test::parse;
using preset_test::parse_variant;
using preset_test::place;

using FireBall = ktw1::ps_PresetInstance<FireBallPreset>;
using FireBallTest = preset_test::PresetFixture;

const ps_Envelope2pt& scale_of(FireBall& s) {
    return s.effector<ps_ScaleEnvelope2pt>().env;
}
const ps_Envelope2pt& rotation_of(FireBall& s) {
    return s.effector<ps_RotationEnvelope2pt>().env;
}

// Particles living 100 s, standing still unless the emitter says otherwise, with the given effector nodes.
std::string fireball(const std::string& nodes, const std::string& emitter = "") {
    return "particle_system { omni_emitter { particle_life_time { min = 100 max = 100 } " +
           (emitter.find("velocity") == std::string::npos ? std::string("particle_max_velocity = 0 ") : "") + emitter +
           " } " + nodes + " }";
}

// One step of no time with the system at the place: the effectors' values at the particles' ages.
void hold_at(vfx::ParticleSystem& s, const Vector3& place) {
    Matrix4 m;
    m.set_column(3, place);
    s.set_local_xform(m);
    s.simulate(0.0f, false);
}

// ---- construction and configuration ----

TEST_F(FireBallTest, ANewFireBallHoldsTheDefaultsAndSavesItsNodesInOrder) {
    EXPECT_STREQ(FireBallPreset::ClassName, "ktw1'FireBall");
    vfx::ParticleSystem* made = ParticlePreset::create<FireBallPreset>();
    ASSERT_NE(made, nullptr);
    FireBall& s = *static_cast<FireBall*>(made);
    EXPECT_EQ(s.container().capacity(), 1024u);
    EXPECT_FALSE(s.container().has_memory());
    EXPECT_EQ(scale_of(s).slope, -0.5f);
    EXPECT_EQ(rotation_of(s).initial, 0.017453289f);
    EXPECT_FLOAT_EQ(rotation_of(s).slope, -0.008726644f);
    EXPECT_EQ(s.effector<ps_AttractionA>().strength, 1.0f);
    DataTree saved;
    s.save_config(saved);
    const DataTree::Node* root = saved.get_node("/particle_system");
    ASSERT_NE(root, nullptr);
    std::vector<std::string> names;
    for (const DataTree::Node* child : root->children())
        names.push_back(child->name());
    // The parameters' own records, then the emitter and the effectors.
    const std::vector<std::string> order = {"texture",
                                            "animation",
                                            "particle_illumination",
                                            "omni_emitter",
                                            "color_envelope_3pt",
                                            "scale_envelope_2pt",
                                            "rotation_envelope_2pt",
                                            "attraction_a_effector"};
    EXPECT_EQ(names, order);
    delete made;
}

TEST_F(FireBallTest, WithoutTheirNodesParticlesShrinkOverTwoSecondsAndTurnFromOneDegree) {
    FireBall s;
    configure_text(s, fireball(""), false);
    struct Case {
        f32 age, scale, rotation;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.017453289f}, {1.0f, 0.5f, 0.0087266443f}, {2.0f, 0.0f, 0.0f}, {3.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
        place(s, Vector3(), c.age);
    hold_at(s, Vector3());
    ASSERT_EQ(s.particle_count(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(s.container()[i].scale.x, cases[i].scale) << cases[i].age;
        EXPECT_FLOAT_EQ(s.container()[i].scale.y, cases[i].scale) << cases[i].age;
        EXPECT_FLOAT_EQ(s.container()[i].rotation, cases[i].rotation) << cases[i].age;
    }
}

TEST_F(FireBallTest, ScaleReadsOverItsValuesRotationAndAttractionOverTheirDefaultsAndTwiceIsTheSame) {
    FireBall s;
    DataTree first, second;
    parse(fireball("scale_envelope_2pt { duration = 1 final_value = 0.4 } "
                   "rotation_envelope_2pt { duration = 1 initial_value = 90 final_value = 45 } "
                   "attraction_a_effector { acceleration_k = 3 }"),
          first);
    parse(fireball("scale_envelope_2pt { initial_value = 2 } rotation_envelope_2pt { initial_value = 90 } "
                   "attraction_a_effector { }"),
          second);
    s.load_config(first);
    EXPECT_FLOAT_EQ(rotation_of(s).final, 45.0f * 0.017453289f);
    s.load_config(second);
    const ps__Envelope_2pt& scale = s.effector<ps_ScaleEnvelope2pt>().record;
    EXPECT_EQ(scale.duration, 1.0f);
    EXPECT_EQ(scale.initial_value, 2.0f);
    EXPECT_EQ(scale.final_value, 0.4f);
    EXPECT_FLOAT_EQ(scale_of(s).slope, -1.6f);
    const ps_Envelope2pt turned = rotation_of(s);
    EXPECT_EQ(turned.duration, 2.0f);
    EXPECT_EQ(turned.initial, 90.0f * 0.017453289f);
    EXPECT_EQ(turned.final, 0.0f);
    EXPECT_EQ(s.effector<ps_AttractionA>().strength, 1.0f);
    s.load_config(second);
    EXPECT_EQ(rotation_of(s).initial, turned.initial);
    EXPECT_EQ(rotation_of(s).final, turned.final);
    EXPECT_EQ(rotation_of(s).slope, turned.slope);
    EXPECT_EQ(scale_of(s).slope, -1.6f);
}

TEST_F(FireBallTest, ASavedOrCopiedFireBallHoldsEveryValue) {
    for (const char* file : {"FireBall--default.tc", "FireBall--breath.tc", "FireBall--evil.tc"}) {
        SCOPED_TRACE(file);
        FireBall a, b, c;
        DataTree variant, saved, again, copied;
        parse_variant(file, variant);
        a.load_config(variant);
        a.save_config(saved);
        b.load_config(saved);
        b.save_config(again);
        ASSERT_TRUE(c.copy_config(a));
        c.save_config(copied);
        EXPECT_EQ(describe(saved), describe(again));
        EXPECT_EQ(describe(saved), describe(copied));
        for (FireBall* other : {&b, &c}) {
            EXPECT_EQ(rotation_of(*other).initial, rotation_of(a).initial);
            EXPECT_EQ(rotation_of(*other).final, rotation_of(a).final);
            EXPECT_EQ(rotation_of(*other).slope, rotation_of(a).slope);
            EXPECT_EQ(scale_of(*other).slope, scale_of(a).slope);
            EXPECT_EQ(other->effector<ps_AttractionA>().strength, a.effector<ps_AttractionA>().strength);
            EXPECT_EQ(other->effector<ps_ColorEnvelope3pt>().fall[0], a.effector<ps_ColorEnvelope3pt>().fall[0]);
            EXPECT_EQ(other->container().capacity(), a.container().capacity());
        }
    }
}

// ---- the pull ----

TEST_F(FireBallTest, TheTargetIsTheSystemsPositionOfEachStepAndTheSignOfKDecidesTheWay) {
    struct Case {
        const char* k;
        Vector3 system;
        Vector3 acceleration; // of a particle at (0, 3, 0)
    };
    const Case cases[] = {{"2", Vector3(), Vector3(0, -6, 0)},
                          {"-1", Vector3(), Vector3(0, 3, 0)},
                          {"2", Vector3(4, 3, 0), Vector3(8, 0, 0)},
                          {"2", Vector3(0, 3, 0), Vector3()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("k ") + c.k + " system x " + std::to_string(c.system.x));
        FireBall s;
        configure_text(s, fireball(std::string("attraction_a_effector { acceleration_k = ") + c.k + " }"), false);
        place(s, Vector3(0, 3, 0));
        hold_at(s, c.system);
        const Vector3& a = s.container()[0].acceleration;
        EXPECT_FLOAT_EQ(a.x, c.acceleration.x);
        EXPECT_FLOAT_EQ(a.y, c.acceleration.y);
        EXPECT_FLOAT_EQ(a.z, c.acceleration.z);
    }
    // The system moves between two steps: the second step's pull points at its new place.
    FireBall s;
    configure_text(s, fireball(""), false);
    place(s, Vector3(0, 3, 0));
    hold_at(s, Vector3());
    hold_at(s, Vector3(5, 3, 0));
    EXPECT_FLOAT_EQ(s.container()[0].acceleration.x, 5.0f);
    EXPECT_FLOAT_EQ(s.container()[0].acceleration.y, 0.0f);
}

TEST_F(FireBallTest, WithoutPullTheEmittersAccelerationActsInTheFirstStepOnly) {
    FireBall s;
    configure_text(s, fireball("attraction_a_effector { acceleration_k = 0 }",
                               "single_shot = true burst_count = 8 initial_particle_acceleration { y = -4 } "
                               "particle_min_velocity = 1 particle_max_velocity = 3"));
    s.simulate(0.05f, true);
    ASSERT_EQ(s.particle_count(), 8u);
    std::vector<Vector3> first;
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(s.container()[i].acceleration.length(), 0.0f) << i;
        first.push_back(s.container()[i].velocity);
    }
    for (u32 n = 0; n < 3; ++n)
        s.simulate(0.05f, true);
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(s.container()[i].velocity.x, first[i].x) << i;
        EXPECT_EQ(s.container()[i].velocity.y, first[i].y) << i;
        EXPECT_EQ(s.container()[i].velocity.z, first[i].z) << i;
    }
}

// ---- the particle manager ----

u32& creations() {
    static u32 count = 0;
    return count;
}
void* counted_alloc(u32 size) {
    ++creations();
    return MemoryManager::alloc(size);
}

TEST_F(FireBallTest, FiveReadySystemsServeFiveConcurrentSpawnsWithoutANewObject) {
    auto* content = new ArchiveFS;
    content->bind("", TARVOS_PROGRAM_DATA_DIR, ArchiveFS::DefaultBufferSize);
    FileSystem* previous = FileSystem::set_slot(3, content);
    ps_Manager* manager = ps_Manager::Instance();
    manager->register_class(&ParticlePreset::create<FireBallPreset, &counted_alloc>, FireBallPreset::ClassName);
    for (const char* v : {"breath", "default", "evil"})
        manager->register_subclass(FireBallPreset::ClassName, v,
                                   (std::string("config/particles/FireBall--") + v + ".tc").c_str());
    const u32 id = StringUtil::hash(FireBallPreset::ClassName);
    creations() = 0;
    manager->preallocate(FireBallPreset::ClassName, 5);
    EXPECT_EQ(creations(), 5u);
    EXPECT_EQ(manager->system_count(id), 5u);
    EXPECT_EQ(manager->free_count(id), 5u);
    std::vector<vfx::ParticleSystem*> spawned;
    for (u32 i = 0; i < 5; ++i) {
        vfx::ParticleSystem* s = manager->spawn(FireBallPreset::ClassName, i % 2 ? "evil" : "default", Matrix4());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::count(spawned.begin(), spawned.end(), s), 0);
        spawned.push_back(s);
    }
    EXPECT_EQ(creations(), 5u);
    EXPECT_EQ(manager->system_count(id), 5u);
    EXPECT_EQ(manager->free_count(id), 0u);
    // The sixth makes one.
    ASSERT_NE(manager->spawn(FireBallPreset::ClassName, "breath", Matrix4()), nullptr);
    EXPECT_EQ(creations(), 6u);
    manager->release_pools();
    ps_Manager::destroy_instance();
    delete FileSystem::set_slot(3, previous);
}

// ---- the reference runs ----

preset_test::RunSpec circling(u32 steps) {
    preset_test::RunSpec spec;
    spec.preset = "fireball";
    spec.steps = steps;
    spec.dt = 0.016f;
    spec.path = "circle:1.2,0.06,0.4";
    spec.checkpoints = steps == 300 ? std::vector<u32>{60, 150, 300} : std::vector<u32>{steps};
    return spec;
}

TEST_F(FireBallTest, EachVariantMatchesTheModelFor300StepsOfASystemOnACircle) {
    const preset_test::RunSpec spec = circling(300);
    const std::vector<std::string> files = {"FireBall--breath.tc", "FireBall--default.tc", "FireBall--evil.tc"};
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<FireBallPreset>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

TEST_F(FireBallTest, TheDefaultVariantAfterFortyStepsDrawsAsNumpyComposesTheModel) {
    constexpr u32 Size = 128;
    constexpr f32 Width = 4.0f, CameraX = 0.6f, CameraY = 0.4f;
    const char* const Puff = "604020ff";
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(rig.cache->load_package("effects"));
    ASSERT_TRUE(preset_test::load_flat_atlas(rig, Puff));
    ASSERT_TRUE(ps_Render::create_instance());
    cam::Camera camera;
    camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(CameraX, CameraY, -10));
    camera.set_ortho(Width, Width);
    camera.set_clip_distances(1.0f, 50.0f);
    ps_Render::set_camera(&camera);

    const preset_test::RunSpec spec = circling(40);
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, {"FireBall--default.tc"});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(preset_test::reference_picture(spec, "FireBall--default.tc", "fireball.png", Puff, "202020", Size,
                                               Width, CameraX, CameraY));
    vfx::ParticleSystem* s = ParticlePreset::create<FireBallPreset>();
    ASSERT_NE(s, nullptr);
    preset_test::expect_run(*s, spec, runs[0]);
    EXPECT_GT(s->particle_count(), 50u);
    u32 turned = 0;
    for (u32 i = 0; i < s->particle_count(); ++i)
        turned += s->container()[i].rotation != 0.0f ? 1u : 0u;
    EXPECT_GT(turned, 50u);
    const test::Image frame = rig.frame(0xFF202020u, [&](RenderDX9& render) { s->draw(render, 1); });
    EXPECT_TRUE(test::matches_png(frame, "fireball.png", "fireball-default", 2));
    delete s;
    ps_Render::set_camera(nullptr);
    ps_Render::destroy_instance();
}

} // namespace fireball_test
