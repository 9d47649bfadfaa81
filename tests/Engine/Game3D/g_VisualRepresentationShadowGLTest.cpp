// The dynamic shadow on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver): a box hung off-centre
// beside its owner, under a sun straight down, lays its black shadow on the decal tests' flat ground, seen by an
// orthographic camera straight above at eight pixels to the unit. The shadow's pixels must span the footprint that
// rep_ref.py works out from the box's extent, within one pixel on each side (so a mirrored or turned silhouette
// fails).
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Particles/ps_TextureManager.h"

#include "DecalTestSupport.h"
#include "Engine/Visual/VisualGLSupport.h"
#include "ShadowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace shadow_gl_test {

constexpr u32 Size = 64;
constexpr f32 PixelsPerUnit = 8.0f;

TEST(VisualRepShadowGL, ABoxLaysItsFootprintOnTheGround) {
    visual_gl::WorldRig rig(Size, Size);
    ASSERT_TRUE(rig.ready());
    shadow_test::register_enums();
    std::vector<u8> box;
    ASSERT_TRUE(shadow_test::box_mesh(box));
    tp25::Package package;
    package.add("MultiMesh2", "mm/box", VisualMultiMesh::Version, box);
    ASSERT_TRUE(visual_test::load_package("shadow-box", package, rig.packages));
    auto level = std::make_unique<decal_test::Level>();
    ASSERT_NE(level->clip_mesh, nullptr);
    vfx::TextureManager* pool = vfx::TextureManager::Instance();
    ASSERT_TRUE(pool->initialize());
    rig.world->set_light_dir(rig.world->sun_light_id(), Vector3(0, -1, 0));

    const f32 x = -6.0f, z = 0.0f, cx = -5.0f, cz = 0.5f;
    rig.camera.set_axes(Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(cx, 10, cz));
    rig.camera.set_ortho(f32(Size) / PixelsPerUnit, f32(Size) / PixelsPerUnit);
    rig.camera.set_clip_distances(1.0f, 50.0f);

    std::string args = "footprint";
    for (f32 v : {x + shadow_test::BoxX0, x + shadow_test::BoxX1, z + shadow_test::BoxZ0, z + shadow_test::BoxZ1, cx,
                  cz, f32(Size), PixelsPerUnit})
        args += " " + std::to_string(v);
    const std::string command = std::string("/usr/bin/python3 '") + TARVOS_REP_REF_SCRIPT + "' " + args;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int expected[4] = {};
    EXPECT_EQ(std::fscanf(pipe, "%d %d %d %d", &expected[0], &expected[1], &expected[2], &expected[3]), 4);
    EXPECT_EQ(pclose(pipe), 0) << command;

    {
        game3d::VisualRepresentation::Descriptor desc;
        shadow_test::shadowed_box(desc);
        Null node;
        node.set_local_xform(visual_test::translation(x, 0, z));
        game3d::VisualRepresentation rep;
        ASSERT_TRUE(rep.load(desc, &node));
        rep.update_shadow(x, 0, z, -1, 0.01f, *rig.render);
        ASSERT_GT(rep.shadow_vertex_count(), 0u);
        const test::Image frame = rig.frame(0xFF404040u, [&](RenderDX9& render) { rep.draw_shadow(render); });
        // The shadow's pixels: darker than half the background.
        int found[4] = {int(Size), -1, int(Size), -1};
        for (u32 j = 0; j < Size; ++j)
            for (u32 i = 0; i < Size; ++i)
                if (frame.rgba[(j * Size + i) * 4] < 0x20) {
                    found[0] = std::min(found[0], int(i));
                    found[1] = std::max(found[1], int(i));
                    found[2] = std::min(found[2], int(j));
                    found[3] = std::max(found[3], int(j));
                }
        bool near = true;
        for (u32 k = 0; k < 4; ++k)
            near = near && std::abs(found[k] - expected[k]) <= 1;
        EXPECT_TRUE(near) << "columns " << found[0] << ".." << found[1] << " rows " << found[2] << ".." << found[3]
                          << ", expected " << expected[0] << ".." << expected[1] << " and " << expected[2] << ".."
                          << expected[3] << " " << rig.problems();
        if (!near)
            test::write_png("shadow-actual.png", frame);
        rep.clear();
    }
    pool->uninitialize();
    level.reset();
}

} // namespace shadow_gl_test
