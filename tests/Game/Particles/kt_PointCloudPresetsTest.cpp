// The point-cloud presets MagicMirrorDust and PoisonFog: where the point-cloud emission starts its particles and
// how it launches them under a moved, turned and scaled system, the offset direction, the point list's limit and
// an empty list, and both classes' defaults and envelopes at chosen ages. Expected values are worked from the
// emission's rules by hand.
#include "Game/Particles/kt_ParticlePresets.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace point_cloud_presets_test {

using ktw1::MagicMirrorDustPreset;
using ktw1::ParticlePreset;
using ktw1::PoisonFogPreset;
using preset_test::configure_text;
using preset_test::step_at;

using MagicMirrorDust = ktw1::ps_PresetInstance<MagicMirrorDustPreset>;
using PoisonFog = ktw1::ps_PresetInstance<PoisonFogPreset>;

struct PointCloudPresetsTest : preset_test::PresetFixture {};

std::string vec(const char* name, const Vector3& v) {
    return std::string(name) + " { x = " + std::to_string(v.x) + " y = " + std::to_string(v.y) +
           " z = " + std::to_string(v.z) + " }";
}

// One single shot of one particle from one point that lives 100 s, with further emitter text.
std::string cloud(const Vector3& at, const Vector3& normal, const std::string& more = "",
                  const std::string& nodes = "") {
    return "particle_system { point_cloud_emitter { single_shot = true burst_count = 1 particle_life_time { min = 100 "
           "max = 100 } shape { point { " +
           vec("position", at) + " " + vec("normal", normal) + " } } initial_particle_velocity { min = 2 max = 2 } " +
           more + " } " + nodes + " }";
}

Matrix4 placed(const Vector3& at, f32 turn_z_degrees = 0.0f, f32 scale = 1.0f) {
    const f32 a = turn_z_degrees * 0.017453292f;
    const f32 c = turn_z_degrees == 90.0f ? 0.0f : Mathf::cos(a), s = turn_z_degrees == 90.0f ? 1.0f : Mathf::sin(a);
    Matrix4 m;
    m.set_column(0, Vector3(c, s, 0) * scale);
    m.set_column(1, Vector3(-s, c, 0) * scale);
    m.set_column(2, Vector3(0, 0, 1) * scale);
    m.set_column(3, at);
    return m;
}

void expect_near(const Vector3& got, const Vector3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

TEST_F(PointCloudPresetsTest, TheEmissionFollowsTheSystemsPlaceTurnAndScale) {
    const Vector3 q(3, 4, 5);
    struct Case {
        const char* what;
        Vector3 point, normal;
        Matrix4 host;
        std::string more;
        Vector3 position, velocity, acceleration;
    };
    const Case cases[] = {
        {"still", {0, 0, 0}, {0, 1, 0}, placed(q), "", q, {0, 2, 0}, {0, 0, 0}},
        {"turned about z", {1, 0, 0}, {1, 0, 0}, placed(q, 90.0f), "", q + Vector3(0, 1, 0), {0, 2, 0}, {0, 0, 0}},
        {"scaled", {1, 0, 0}, {0, 1, 0}, placed(q, 0.0f, 2.0f), "", q + Vector3(2, 0, 0), {0, 4, 0}, {0, 0, 0}},
        {"long normal", {0, 0, 0}, {0, 3, 0}, placed(q), "", q, {0, 6, 0}, {0, 0, 0}},
        {"acceleration stays in world axes",
         {0, 0, 0},
         {0, 1, 0},
         placed(q, 90.0f),
         "initial_particle_acceleration { x = 0 y = -9.8 z = 0 }",
         q,
         {-2, 0, 0},
         {0, -9.8f, 0}},
        {"offset along a unit direction",
         {0, 0, 0},
         {0, 1, 0},
         placed(q),
         "particle_offset { min_value = 1 max_value = 1 direction { x = 0 y = 2 z = 0 } }",
         q + Vector3(0, 1, 0),
         {0, 2, 0},
         {0, 0, 0}},
        {"offset turned with the system",
         {0, 0, 0},
         {0, 1, 0},
         placed(q, 90.0f),
         "particle_offset { min_value = 1 max_value = 1 direction { x = 0 y = 2 z = 0 } }",
         q + Vector3(-1, 0, 0),
         {-2, 0, 0},
         {0, 0, 0}},
        {"no offset direction",
         {0, 0, 0},
         {0, 1, 0},
         placed(q),
         "particle_offset { min_value = 1 max_value = 1 direction { x = 0 y = 0 z = 0 } }",
         q,
         {0, 2, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        vfx::ParticleSystem* s = ParticlePreset::create<MagicMirrorDustPreset>();
        ASSERT_NE(s, nullptr);
        s->set_local_xform(c.host);
        configure_text(*s, cloud(c.point, c.normal, c.more));
        step_at(*s, c.host, 0.0f);
        ASSERT_EQ(s->container().alive_count(), 1u) << c.what;
        const ps_Particle& p = s->container().particles()[0];
        expect_near(p.position, c.position, c.what);
        expect_near(p.velocity, c.velocity, c.what);
        expect_near(p.acceleration, c.acceleration, c.what);
        EXPECT_EQ(p.scale.x, 1.0f) << c.what;
        // One more second: the velocity carries it, the acceleration bends it along world axes.
        step_at(*s, c.host, 1.0f);
        expect_near(s->container().particles()[0].position, c.position + c.velocity + c.acceleration * 0.5f, c.what);
        delete s;
    }
}

TEST_F(PointCloudPresetsTest, TheListKeepsTheFirst256PointsAndAnEmptyListEmitsNothingUntilReloaded) {
    std::string points;
    for (int i = 0; i < 300; ++i)
        points += "point { position { x = " + std::to_string(i) + " } } ";
    vfx::ParticleSystem* s = ParticlePreset::create<PoisonFogPreset>();
    ASSERT_NE(s, nullptr);
    configure_text(*s, "particle_system { point_cloud_emitter { shape { " + points + "} } }");
    PoisonFog& fog = *static_cast<PoisonFog*>(s);
    ASSERT_EQ(fog.emitter().shape.point.count(), 256u);
    EXPECT_EQ(fog.emitter().shape.point[255].position.x, 255.0f);
    DataTree saved;
    s->save_config(saved);
    const DataTree::Node* shape = saved.get_node("/particle_system/point_cloud_emitter/shape");
    ASSERT_NE(shape, nullptr);
    u32 saved_points = 0;
    for (const DataTree::Node* child : shape->children())
        saved_points += std::string(child->name()) == "point" ? 1u : 0u;
    EXPECT_EQ(saved_points, 256u);

    // A single shot spent on an empty list: nothing, and nothing later either, though the steps run on.
    configure_text(*s, "particle_system { point_cloud_emitter { single_shot = true burst_count = 3 } }");
    for (int i = 0; i < 5; ++i)
        step_at(*s, Vector3(), 0.1f);
    EXPECT_EQ(s->container().alive_count(), 0u);
    EXPECT_FALSE(s->has_particles());
    configure_text(*s,
                   "particle_system { point_cloud_emitter { single_shot = true burst_count = 3 shape { point { } "
                   "} } }",
                   false);
    step_at(*s, Vector3(), 0.1f);
    EXPECT_EQ(s->container().alive_count(), 0u); // not restarted yet
    s->start();
    step_at(*s, Vector3(), 0.1f);
    EXPECT_EQ(s->container().alive_count(), 3u);
    delete s;
}

TEST_F(PointCloudPresetsTest, MagicMirrorDustsDefaultsFadeShrinkAndTurn) {
    vfx::ParticleSystem* s = ParticlePreset::create<MagicMirrorDustPreset>();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(MagicMirrorDustPreset::ClassName, "ktw1'MagicMirrorDust");
    EXPECT_STREQ(PoisonFogPreset::ClassName, "ktw1'PoisonFog");
    EXPECT_EQ(s->container().capacity(), 1024u);
    EXPECT_NE(s->emitter_interface(), nullptr);
    // Particles that live 10 s, aged by hand: alpha 1 to 1.5 then falling, 0 from 2; scale 1 to 0 over 2; one
    // degree to 0.
    configure_text(*s, "particle_system { point_cloud_emitter { rate = 0 particle_life_time { min = 10 max = 10 } } }");
    struct Age {
        f32 age, alpha, scale, rotation;
    };
    const Age ages[] = {{0.5f, 1.0f, 0.75f, 0.017453289f * 0.75f},
                        {1.75f, 0.5f, 0.125f, 0.017453289f * 0.125f},
                        {2.5f, 0.0f, 0.0f, 0.0f}};
    for (const Age& a : ages)
        preset_test::place(*s, Vector3(), a.age);
    s->simulate(0.0f, false);
    ASSERT_EQ(s->container().alive_count(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        const ps_Particle& p = s->container().particles()[i];
        EXPECT_NEAR(p.color[3], ages[i].alpha, 1e-6f) << ages[i].age;
        EXPECT_NEAR(p.scale.x, ages[i].scale, 1e-6f) << ages[i].age;
        EXPECT_NEAR(p.rotation, ages[i].rotation, 1e-7f) << ages[i].age;
    }
    // Frames 0 to 15 whatever the layout.
    configure_text(*s,
                   "particle_system { image_layout { col_count = 2 row_count = 2 } point_cloud_emitter { single_shot = "
                   "true burst_count = 400 random_image_frame = true shape { point { } } } }");
    step_at(*s, Vector3(), 0.0f);
    f32 highest = 0.0f;
    for (u32 i = 0; i < s->container().alive_count(); ++i)
        highest = std::max(highest, s->container().particles()[i].frame);
    EXPECT_EQ(highest, 15.0f);
    delete s;
}

TEST_F(PointCloudPresetsTest, PoisonFogRecoloursRedIntoBlueAndFadesAtItsRate) {
    vfx::ParticleSystem* s = ParticlePreset::create<PoisonFogPreset>();
    ASSERT_NE(s, nullptr);
    configure_text(*s, "particle_system { point_cloud_emitter { rate = 0 particle_life_time { min = 10 max = 10 } } "
                       "color_envelope_2pt { duration = 2 initial_color = #FF000000 final_color = #0000FFFF } "
                       "alpha_envelope_3pt { duration = 1 fadeout_duration = 0.5 initial_value = 1 peak_value = 1 "
                       "final_value = 0.25 } }");
    preset_test::place(*s, Vector3(), 1.0f);
    preset_test::place(*s, Vector3(), 1.5f);
    s->simulate(0.0f, false);
    const ps_Particle* p = s->container().particles();
    // Half-way: red and blue at one half; alpha from its own envelope, which holds final_value after its duration.
    EXPECT_NEAR(p[0].color[0], 0.5f, 1e-6f);
    EXPECT_NEAR(p[0].color[1], 0.0f, 1e-6f);
    EXPECT_NEAR(p[0].color[2], 0.5f, 1e-6f);
    EXPECT_NEAR(p[0].color[3], 0.25f, 1e-6f);
    EXPECT_NEAR(p[1].color[0], 0.25f, 1e-6f);
    EXPECT_NEAR(p[1].color[2], 0.75f, 1e-6f);
    EXPECT_NEAR(p[1].color[3], 0.25f, 1e-6f);
    delete s;
}

TEST_F(PointCloudPresetsTest, TheRotationSurvivesSaveLoadAndCopyAndAReloadKeepsMissingEnvelopeValues) {
    vfx::ParticleSystem* s = ParticlePreset::create<MagicMirrorDustPreset>();
    vfx::ParticleSystem* other = ParticlePreset::create<MagicMirrorDustPreset>();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(other, nullptr);
    configure_text(*s, "particle_system { point_cloud_emitter { rate = 7 } rotation_envelope_2pt { duration = 1 "
                       "initial_value = 90 final_value = 0 } alpha_envelope_3pt { peak_value = 0.5 } }");
    MagicMirrorDust& m = *static_cast<MagicMirrorDust*>(s);
    EXPECT_NEAR(m.effector<ps_RotationEnvelope2pt>().env.initial, 90.0f * 0.017453289f, 1e-6f);
    DataTree saved;
    s->save_config(saved);
    other->load_config(saved);
    MagicMirrorDust& o = *static_cast<MagicMirrorDust*>(other);
    EXPECT_EQ(o.effector<ps_RotationEnvelope2pt>().env.initial, m.effector<ps_RotationEnvelope2pt>().env.initial);
    ASSERT_TRUE(other->copy_config(*s));
    EXPECT_EQ(o.effector<ps_RotationEnvelope2pt>().env.initial, m.effector<ps_RotationEnvelope2pt>().env.initial);
    EXPECT_EQ(o.emitter().rate, 7.0f);
    // Nodes that lack attributes: the rotation resets first (final_value 0), the alpha keeps its earlier peak.
    configure_text(
        *s, "particle_system { rotation_envelope_2pt { final_value = 45 } alpha_envelope_3pt { duration = 2 } }");
    configure_text(
        *s, "particle_system { rotation_envelope_2pt { initial_value = 10 } alpha_envelope_3pt { duration = 2 } }");
    EXPECT_EQ(m.effector<ps_RotationEnvelope2pt>().env.final, 0.0f);
    EXPECT_NEAR(m.effector<ps_RotationEnvelope2pt>().env.initial, 10.0f * 0.017453289f, 1e-6f);
    EXPECT_EQ(m.effector<ps_AlphaEnvelope3pt>().env.peak, 0.5f);
    delete s;
    delete other;
}

} // namespace point_cloud_presets_test

namespace point_cloud_presets_test {

// ---- the reference runs ----

// 120 steps of a host that circles, turns about Y and is scaled by 1.5.
preset_test::RunSpec turning(const char* preset) {
    preset_test::RunSpec spec;
    spec.preset = preset;
    spec.path = "scaled:1.5,0.06,0.3,0.04,1.5";
    spec.checkpoints = {1, 10, 60, 120};
    return spec;
}

template <class C> void expect_reference_runs(preset_test::RunSpec spec, const std::vector<std::string>& files) {
    const std::vector<preset_test::Run> runs = preset_test::reference_runs(spec, files);
    ASSERT_EQ(runs.size(), files.size());
    for (const preset_test::Run& run : runs) {
        vfx::ParticleSystem* s = ParticlePreset::create<C>();
        ASSERT_NE(s, nullptr);
        preset_test::expect_run(*s, spec, run);
        delete s;
    }
}

TEST_F(PointCloudPresetsTest, MagicMirrorDustMatchesTheModelFor120Steps) {
    const std::string offset = preset_test::test_file(
        "offset-dust.tc",
        "particle_system { point_cloud_emitter { rate = 50 burst_count = 3 random_rotation = true "
        "random_image_frame = true particle_size_deviation = 0.5 particle_life_time { min = 0.5 max = 1.2 } "
        "initial_particle_acceleration { y = -2 } shape { point { position { x = 1 y = 0.5 } normal { x = 1 y = 1 } } "
        "point { position { z = -1 } normal { z = -3 } } point { } } initial_particle_velocity { min = 0.5 max = 2 } "
        "particle_offset { min_value = 0.1 max_value = 0.4 direction { x = 1 y = 1 z = 0 } } } "
        "alpha_envelope_3pt { duration = 1 fadeout_duration = 0.3 initial_value = 0.2 peak_value = 2 } "
        "rotation_envelope_2pt { duration = 0.8 initial_value = 30 final_value = -60 } }\n");
    expect_reference_runs<MagicMirrorDustPreset>(turning("magicmirrordust"), {"MagicMirrorDust--default.tc", offset});
}

TEST_F(PointCloudPresetsTest, PoisonFogMatchesTheModelFor120Steps) {
    const std::string hosted = preset_test::test_file(
        "hosted-fog.tc",
        "particle_system { host_space = true keep_particle_order = true point_cloud_emitter { rate = 40 "
        "burst_count = 2 particle_life_time { min = 0.7 max = 1.4 } shape { point { position { x = 2 } normal { y = 2 "
        "} } point { position { x = -2 } } } initial_particle_velocity { min = 0 max = 1 } } "
        "color_envelope_2pt { duration = 1 initial_color = #FF000000 final_color = #0000FFFF } }\n");
    expect_reference_runs<PoisonFogPreset>(turning("poisonfog"), {"PoisonFog--default.tc", hosted});
}

} // namespace point_cloud_presets_test
