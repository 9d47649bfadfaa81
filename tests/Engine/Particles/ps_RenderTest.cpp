// The particle batch renderer on the null backend with the program's own "BaseRP" and effects packages: the
// vertex stream against particle_ref.py's numpy computation of the same fixtures (corners, rotation, velocity
// stretch, the flagged quarter turn, cells, colours), the split into draws of 170 particles, the states a batch
// sets and restores, the shaders it selects and its contracts.
#include "Engine/Particles/ps_Render.h"

#include "Core/da/da_Enum.h"
#include "Core/str/StringUtil.h"

#include "ParticleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace render_test {

using particle_test::Draw;
using particle_test::Rig;
using namespace particle_test;

// One case of particle_ref.py's file.
struct RefCase {
    std::string name, orientation;
    ps_RenderParams params;
    u32 blending = 2;
    bool flag = false;
    f32 camera[16] = {};
    f32 frame[4] = {};
    std::vector<ps_Particle> particles;
    f32 view_projection[16] = {};
    std::vector<ps_Render::Vertex> vertices;
};

std::vector<RefCase> read_reference() {
    const std::string path = "particle-ref.txt";
    const std::string command = std::string("/usr/bin/python3 ") + TARVOS_PARTICLE_REF_SCRIPT + " " + path;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(path);
    std::vector<RefCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        // The numbers of the line, read in order (a parse inside one call's arguments would have none).
        std::vector<f32> n;
        std::string word;
        if (kind == "case")
            s >> word >> word;
        u32 color = 0;
        while (s >> word) {
            if (kind == "vertex" && n.size() == 5)
                color = u32(std::strtoul(word.c_str(), nullptr, 16));
            n.push_back(std::strtof(word.c_str(), nullptr));
        }
        if (kind == "case") {
            std::istringstream names(line);
            RefCase c;
            names >> kind >> c.name >> c.orientation;
            ps_RenderParams& p = c.params;
            if (n.size() < 15)
                break;
            p.animated = n[0] != 0;
            p.col_count = u32(n[1]);
            p.row_count = u32(n[2]);
            c.flag = n[3] != 0;
            p.particle_offset = n[4];
            p.host_space = n[5] != 0;
            p.system_position = Vector3(n[6], n[7], n[8]);
            p.opacity = n[9];
            c.blending = u32(n[10]);
            p.illuminated = n[11] != 0;
            p.illumination = Vector3(n[12], n[13], n[14]);
            p.velocity = c.orientation == "velocity";
            p.horizontal = c.orientation == "horizontal";
            p.vertical = c.orientation == "vertical";
            cases.push_back(c);
        } else if (cases.empty()) {
            break;
        } else if (kind == "camera" && n.size() == 16) {
            std::copy(n.begin(), n.end(), cases.back().camera);
        } else if (kind == "frame" && n.size() == 4) {
            std::copy(n.begin(), n.end(), cases.back().frame);
        } else if (kind == "particle" && n.size() == 17) {
            ps_Particle p{};
            p.position = Vector3(n[0], n[1], n[2]);
            std::copy(n.begin() + 3, n.begin() + 7, p.color);
            p.size = Vector2(n[7], n[8]);
            p.velocity = Vector3(n[9], n[10], n[11]);
            p.frame = n[12];
            p.rotation = n[13];
            p.scale = Vector2(n[14], n[15]);
            p.rotation_sign = n[16];
            p.alive = 1;
            cases.back().particles.push_back(p);
        } else if (kind == "viewproj" && n.size() == 16) {
            std::copy(n.begin(), n.end(), cases.back().view_projection);
        } else if (kind == "vertex" && n.size() == 6) {
            cases.back().vertices.push_back({n[0], n[1], n[2], n[3], n[4], color});
        }
    }
    return cases;
}

TEST(ParticleRender, TheVertexStreamIsTheReferenceQuads) {
    const std::vector<RefCase> cases = read_reference();
    ASSERT_FALSE(cases.empty());
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.name);
        const f32* k = c.camera;
        rig.camera.set_axes(Vector3(k[3], k[4], k[5]), Vector3(k[6], k[7], k[8]), Vector3(k[9], k[10], k[11]),
                            Vector3(k[0], k[1], k[2]));
        rig.camera.set_ortho(k[12], k[13]);
        rig.camera.set_clip_distances(k[14], k[15]);
        TextureImage::Frame frame;
        frame.ua = c.frame[0], frame.va = c.frame[1], frame.ub = c.frame[2], frame.vb = c.frame[3];
        frame.rotated = c.flag;
        rig.renderer->set_texture(frame, c.blending);
        ps_Container container;
        ASSERT_TRUE(container.allocate());
        for (const ps_Particle& p : c.particles)
            *container.append() = p;

        const std::vector<Draw> draws = rig.batch(container, c.params);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].prims, 2 * c.particles.size());
        EXPECT_EQ(draws[0].stride, 24u);
        ASSERT_EQ(c.vertices.size(), 6 * c.particles.size());
        for (size_t i = 0; i < c.vertices.size(); ++i) {
            SCOPED_TRACE(i);
            const ps_Render::Vertex& got = rig.renderer->vertices()[i];
            const ps_Render::Vertex& want = c.vertices[i];
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
            EXPECT_NEAR(got.u, want.u, 1e-6f);
            EXPECT_NEAR(got.v, want.v, 1e-6f);
            EXPECT_EQ(got.color, want.color) << std::hex << got.color << " " << want.color;
        }
        const ps_Render::Vertex* v = rig.renderer->vertices();
        if (c.name == "camera") { // 1.0005 x 255 truncates to 255, 1.001 clamps to 1
            EXPECT_EQ(v[0].color & 0xFF00u, 0xFF00u);
        }
        if (c.name == "horizontal-cells") { // frame 17.9 of 4 x 4 cells over (0, 0)-(0.5, 0.5): cell 1
            EXPECT_FLOAT_EQ(v[0].u, 0.125f);
            EXPECT_FLOAT_EQ(v[1].u, 0.25f);
            EXPECT_FLOAT_EQ(v[2].v, 0.125f);
        }
        if (c.name == "velocity") { // moving straight at the camera: no area
            const ps_Render::Vertex* q = v + 6 * 3;
            const Vector3 a(q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z);
            const Vector3 b(q[2].x - q[0].x, q[2].y - q[0].y, q[2].z - q[0].z);
            const Vector3 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 0.0f, 1e-10f);
        }
        for (u32 r = 0; r < 4; ++r) {
            const std::vector<f32> row = rig.vs(12 + r);
            for (u32 col = 0; col < 4; ++col)
                EXPECT_NEAR(row[col], c.view_projection[4 * r + col], 1e-5f) << r << "," << col;
        }
    }
}

TEST(ParticleRender, DrawsHoldAtMost170Particles) {
    struct Case {
        u32 particles;
        std::vector<u32> prims;
    };
    const Case cases[] = {{1, {2}}, {170, {340}}, {171, {340, 2}}, {341, {340, 340, 2}}};
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.particles);
        ps_Container container;
        fill(container, c.particles);
        ASSERT_EQ(container.alive_count(), c.particles);
        const std::vector<Draw> draws = rig.batch(container, ps_RenderParams());
        std::vector<u32> prims;
        for (const Draw& d : draws) {
            prims.push_back(d.prims);
            EXPECT_EQ(d.kind, 4u);
            EXPECT_EQ(d.stride, 24u);
        }
        EXPECT_EQ(prims, c.prims);
        EXPECT_EQ(rig.renderer->batch_count(), 0u);
    }
}

// Before the batch every state is set to something else: after it, the pipeline's defaults are back, whether or
// not anything was drawn.
TEST(ParticleRender, ABatchRestoresTheStatesEvenWhenItDrawsNothing) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (u32 count : {0u, 3u}) {
        SCOPED_TRACE(count);
        rig.render->set_cull_mode(2);
        rig.render->set_z_enable(false);
        rig.render->set_z_write(false);
        rig.render->set_z_func(8);
        rig.render->set_alpha_blend(true);
        rig.state(CullMode);
        rig.null->clear_calls();
        ps_Container container;
        fill(container, count);
        EXPECT_EQ(rig.batch(container, ps_RenderParams()).size(), count ? 1u : 0u);
        EXPECT_EQ(rig.state(CullMode), 3u);
        EXPECT_EQ(rig.state(ZEnable), 1u);
        EXPECT_EQ(rig.state(ZWrite), 1u);
        EXPECT_EQ(rig.state(ZFunc), 4u);
        EXPECT_EQ(rig.state(AlphaBlend), 0u);
    }
    // A container that never had memory draws nothing either.
    ps_Container idle;
    EXPECT_TRUE(rig.batch(idle, ps_RenderParams()).empty());
}

TEST(ParticleRender, EachBlendModeHasItsStatesAtTheDraw) {
    struct Case {
        u32 blending;
        bool disable_depth_test;
        u32 alpha_blend, src, dest, z_enable;
    };
    const Case cases[] = {
        {ps_Render::BlendingAlpha, false, 1, 5, 6, 1},
        {ps_Render::BlendingAdditive, true, 1, 2, 2, 0},
        {ps_Render::BlendingOpaque, false, 0, 2, 2, 1},
    };
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blending);
        rig.renderer->set_texture(TextureImage::Frame(), c.blending);
        ps_Container container;
        fill(container, 2);
        ps_RenderParams params;
        params.disable_depth_test = c.disable_depth_test;
        const std::vector<Draw> draws = rig.batch(container, params);
        ASSERT_EQ(draws.size(), 1u);
        std::map<u32, u32> s = draws[0].states;
        EXPECT_EQ(s[AlphaBlend], c.alpha_blend);
        if (c.alpha_blend) {
            EXPECT_EQ(s[SrcBlend], c.src);
            EXPECT_EQ(s[DestBlend], c.dest);
        }
        EXPECT_EQ(s[ZWrite], 0u);
        EXPECT_EQ(s[CullMode], 1u);
        EXPECT_EQ(rig.state(ZEnable), 1u); // restored after the draw
        EXPECT_EQ(s.count(ZEnable) ? s[ZEnable] : 1u, c.z_enable);
    }
}

// Overbright 1, 2 and 4 pick their shaders; any other value keeps the previous batch's, and the plain program
// draws lit systems too.
TEST(ParticleRender, OverbrightSelectsTheShaderAndOtherValuesKeepThePreviousOne) {
    struct Case {
        u32 overbright;
        const char* shader;
        bool lit;
    };
    const Case cases[] = {
        {2, "FShader/alphablend.x2", false}, {3, "FShader/alphablend.x2", true}, {4, "FShader/alphablend.x4", false},
        {0, "FShader/alphablend.x4", false}, {1, "FShader/alphablend.x1", true},
    };
    Rig rig;
    ASSERT_TRUE(rig.ready);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overbright);
        ps_Container container;
        fill(container, 1);
        ps_RenderParams params;
        params.overbright = c.overbright;
        rig.renderer->set_lighting(c.lit);
        rig.renderer->set_system_position(Vector3(1, -2, 3));
        ASSERT_EQ(rig.batch(container, params).size(), 1u);
        EXPECT_TRUE(rig.fragment_shader_is(c.shader));
        EXPECT_TRUE(rig.vertex_program_is("VProg/particle.default"));
        EXPECT_EQ(rig.vs(66), (std::vector<f32>{1, -2, 3, 1}));
    }
    EXPECT_TRUE(rig.renderer->resources_loaded());
}

TEST(ParticleRender, WithoutCameraOrDeviceNothingIsDrawn) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    ps_Container container;
    fill(container, 4);
    {
        test::AssertRecorder asserts;
        rig.renderer->render_batch(container, ps_RenderParams(), nullptr);
        EXPECT_TRUE(asserts.fired("render"));
    }
    ps_Render::set_camera(nullptr);
    EXPECT_EQ(ps_Render::camera(), nullptr);
    EXPECT_EQ(ps_Render::camera_position().x, 0.0f);
    test::AssertRecorder asserts;
    EXPECT_TRUE(rig.batch(container, ps_RenderParams()).empty());
    EXPECT_TRUE(asserts.fired("_cam"));
    EXPECT_FALSE(rig.renderer->resources_loaded());

    // A renderer made after set_camera starts without one until the next call.
    ps_Render::set_camera(&rig.camera);
    EXPECT_EQ(ps_Render::camera_position().z, -20.0f);
    ps_Render::destroy_instance();
    EXPECT_EQ(ps_Render::camera_position().z, 0.0f);
    ASSERT_TRUE(ps_Render::create_instance());
    EXPECT_EQ(ps_Render::camera(), &rig.camera);
    EXPECT_EQ(ps_Render::camera_position().z, 0.0f);
    EXPECT_EQ(ps_Render::instance()->blending(), ps_Render::BlendingAlpha);
    rig.renderer = ps_Render::instance();
}

TEST(ParticleRender, TheOrientationEnumerationIsRegisteredInItsOrder) {
    ps_Render::register_enums();
    ps_Render::register_enums(); // again: nothing changes, nothing is logged
    ASSERT_TRUE(Enum::is_registered(ps_Render::OrientationEnum));
    Enum e(StringUtil::hash(ps_Render::OrientationEnum));
    EXPECT_EQ(e.type()->item_count, 4u);
    for (auto [name, value] : {std::pair{"Camera", 1u}, {"Velocity", 4u}, {"Horizontal", 2u}, {"Vertical", 3u}}) {
        e.assign(name);
        EXPECT_EQ(e.value(), value) << name;
        EXPECT_STREQ(e.name(), name);
    }
}

} // namespace render_test
