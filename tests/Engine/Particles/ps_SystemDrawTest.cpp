// A particle system drawn on the null backend: only the transparent pass draws, a sorted system orders its records
// farthest first before the batch, the system's opacity reaches the vertex colours, and an image without frames
// is reported and drawn with the dummy frame.
#include "Engine/Particles/ps_Classes.h"

#include "Core/da/da_Parser.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "ParticleTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace system_draw_test {

using particle_test::Rig;

TEST(ParticleSystemDraw, TheTransparentPassDrawsTheSortedParticlesWithTheSystemsOpacity) {
    test::LogSession log;
    MaterialEnums::register_enums();
    ps_Render::register_enums();
    Rig rig;
    ASSERT_TRUE(rig.ready);
    ps_System<ps__Emitter_Point> s;
    DataTree tree;
    DataParser parser;
    const std::string text = "particle_system { sorted_particles = true point_emitter { } }";
    InMemStream stream(text.data(), u32(text.size()));
    ASSERT_TRUE(parser.parse(&stream, &tree));
    s.load_system_config(tree);
    s.activate();
    // The camera stands at z -20: the particles lie 20, 25 and 15 from it.
    for (const f32 z : {0.0f, 5.0f, -5.0f}) {
        ps_Particle* p = s.container().append();
        ASSERT_NE(p, nullptr);
        *p = ps_Particle{};
        p->alive = 1;
        p->position = Vector3(0, 0, z);
        p->size = Vector2(0.5f, 0.5f);
        p->scale = Vector2(1, 1);
        p->rotation_sign = 1.0f;
        p->color[0] = p->color[1] = p->color[2] = p->color[3] = 1.0f;
    }
    s.set_opacity(0.5f);
    log.clear();
    ASSERT_TRUE(rig.render->begin());
    s.draw(*rig.render, 0);
    EXPECT_TRUE(rig.draws().empty());
    s.draw(*rig.render, 1);
    ASSERT_TRUE(rig.render->end());
    const std::vector<particle_test::Draw> draws = rig.draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].prims, 6u);
    const f32 order[] = {5.0f, 0.0f, -5.0f};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(s.container()[i].position.z, order[i]);
        EXPECT_EQ(s.container()[i].depth_key, (20.0f + order[i]) * (20.0f + order[i]));
    }
    // Alpha 1 x opacity 0.5 is the byte 127 (truncated) or 128 (rounded); the colour stays white.
    for (u32 v = 0; v < 18; ++v) {
        const u32 c = rig.renderer->vertices()[v].color;
        EXPECT_GE(c >> 24, 127u);
        EXPECT_LE(c >> 24, 128u);
        EXPECT_EQ(c & 0xFFFFFFu, 0xFFFFFFu);
    }
    bool warned = false;
    for (const std::string& line : log.lines())
        warned = warned || line.find("invalid frame requested (0/0),returning dummy") != std::string::npos;
    EXPECT_TRUE(warned);
}

} // namespace system_draw_test
