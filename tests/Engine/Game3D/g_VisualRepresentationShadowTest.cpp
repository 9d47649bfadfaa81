// The dynamic shadow on the Direct3D 9 stand-in's null backend, over the decal tests' level (flat ground at y = 0
// over x in [-12, 0]): the calls of the shadow pass and the decal draw, a query that finds nothing, and two shadows
// of one size lending the same pooled target. The sun shines straight down.
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Particles/ps_TextureManager.h"

#include "DecalTestSupport.h"
#include "Engine/Visual/VisualTestSupport.h"
#include "ShadowTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace shadow_null_test {
namespace {

using VR = game3d::VisualRepresentation;

class ShadowRig : public visual_test::NullWorldRig {
public:
    ShadowRig() {
        shadow_test::register_enums();
        std::vector<u8> box;
        tp25::Package package;
        up = world_up() && shadow_test::box_mesh(box);
        package.add("MultiMesh2", "mm/box", VisualMultiMesh::Version, box);
        up = up && load("shadow-box", package);
        level = std::make_unique<decal_test::Level>();
        up = up && level->clip_mesh && pool->initialize();
        world->set_light_dir(world->sun_light_id(), Vector3(0, -1, 0));
        camera.set_axes(Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(-6, 10, 0));
        shadow_test::shadowed_box(desc);
    }
    ~ShadowRig() override {
        reps.clear();
        pool->uninitialize();
        level.reset();
    }
    // A shadowed box on a node at (x, 0, z).
    VR& make(f32 x, f32 z) {
        nodes.push_back(std::make_unique<Null>());
        nodes.back()->set_local_xform(visual_test::translation(x, 0, z));
        reps.push_back(std::make_unique<VR>());
        EXPECT_TRUE(reps.back()->load(desc, nodes.back().get()));
        return *reps.back();
    }
    // The calls since the log was cleared that begin with one of the names, as those names.
    std::vector<std::string> calls(std::initializer_list<const char*> names) const {
        std::vector<std::string> out;
        for (u32 i = 0; i < null->call_count(); ++i)
            for (const char* name : names)
                if (std::strncmp(null->call_text(i), name, std::strlen(name)) == 0)
                    out.push_back(name);
        return out;
    }

    vfx::TextureManager* pool = vfx::TextureManager::Instance();
    std::unique_ptr<decal_test::Level> level;
    VR::Descriptor desc;
    std::vector<std::unique_ptr<Null>> nodes;
    std::vector<std::unique_ptr<VR>> reps;
    bool up = false;
};

TEST(VisualRepShadow, TheShadowPassRendersTheMeshesIntoATargetThenTheDecalLaysIt) {
    ShadowRig rig;
    ASSERT_TRUE(rig.up);
    VR& rep = rig.make(-6, 0);
    EXPECT_TRUE(rep.shadow_state());
    rig.null->clear_calls();
    rep.update_shadow(-6, 0, 0, -1, 0.01f, *rig.render);
    ASSERT_GT(rep.shadow_vertex_count(), 0u);
    EXPECT_EQ(rep.shadow_vertex_count() % 3, 0u);
    for (u32 i = 0; i < rep.shadow_vertex_count(); ++i)
        EXPECT_NEAR(rep.shadow_vertex(i)[1], 0.01f, 1e-5f) << i;
    ASSERT_FALSE(rep.shadow_texture().handle.is_null());
    EXPECT_TRUE(rig.pool->in_use(0));
    rig.render->begin();
    rep.draw_shadow(*rig.render);
    rig.render->end();
    const std::vector<std::string> order =
        rig.calls({"SetRenderTarget", "Clear", "DrawIndexedPrimitive(", "DrawPrimitiveUP", "BeginScene", "EndScene"});
    const std::vector<std::string> expected = {
        "SetRenderTarget", "BeginScene",      "Clear",   "DrawIndexedPrimitive(", "EndScene", "SetRenderTarget",
        "BeginScene",      "DrawPrimitiveUP", "EndScene"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(rig.vs(22), (std::vector<f32>{0.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(rig.vertex_program_is("VProg/decal_unlit"));
    EXPECT_TRUE(rig.fragment_shader_is("FShader/decal_fill"));
    const std::vector<visual_test::UpDraw> draws = rig.up_draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].stride, 20u);
    EXPECT_EQ(draws[0].prims, rep.shadow_vertex_count() / 3);
    EXPECT_EQ(draws[0].states.at(27), 1u); // D3DRS_ALPHABLENDENABLE
    EXPECT_EQ(draws[0].states.at(14), 0u); // D3DRS_ZWRITEENABLE
    EXPECT_TRUE(rep.shadow_texture().handle.is_null());
    EXPECT_FALSE(rig.pool->in_use(0));
}

// An actor kind with nothing of its own.
class PlainActor : public game3d::Actor {
public:
    PlainActor() : Actor(nullptr, nullptr) {}
    void place_at(f32, f32, f32) override {}
    void reserved_hook3(u32, u32, u32) override {}
    void place(const Matrix4&) override {}
    void reserved_hook2a(u32, u32) override {}
    void reserved_hook2b(u32, u32) override {}
};

TEST(VisualRepShadow, TheActorShadowPassBeginsDrawsAndEndsOncePerShadowedActor) {
    ShadowRig rig;
    ASSERT_TRUE(rig.up);
    std::vector<std::unique_ptr<PlainActor>> actors;
    for (u32 i = 0; i < 3; ++i)
        actors.push_back(std::make_unique<PlainActor>());
    actors[0]->set_position(-6, 0, 0);
    actors[1]->set_position(-9, 0, 2);
    actors[2]->set_position(-3, 0, 0);
    ASSERT_TRUE(actors[0]->build_visual_representation(rig.desc));
    ASSERT_TRUE(actors[1]->build_visual_representation(rig.desc));
    VR::Descriptor plain = rig.desc;
    plain.dynamic_shadow.is_enabled = false;
    ASSERT_TRUE(actors[2]->build_visual_representation(plain));
    EXPECT_FALSE(actors[2]->visual_representation()->shadow_state());
    // A fourth actor without a representation and an empty entry are passed over too.
    PlainActor bare;
    Array<game3d::Actor*>& live = game3d::ActorList::live();
    const u32 before = live.count();
    for (game3d::Actor* a : {static_cast<game3d::Actor*>(actors[0].get()), static_cast<game3d::Actor*>(nullptr),
                             static_cast<game3d::Actor*>(actors[2].get()), static_cast<game3d::Actor*>(&bare),
                             static_cast<game3d::Actor*>(actors[1].get())})
        live.push_back(a);
    rig.null->clear_calls();
    game3d::Actor::update_shadows(*rig.render);
    while (live.count() > before)
        live.pop_back();

    const std::vector<std::string> one = {"SetRenderTarget", "BeginScene",      "Clear",      "DrawIndexedPrimitive(",
                                          "EndScene",        "SetRenderTarget", "BeginScene", "DrawPrimitiveUP",
                                          "EndScene"};
    std::vector<std::string> expected = one;
    expected.insert(expected.end(), one.begin(), one.end());
    EXPECT_EQ(
        rig.calls({"SetRenderTarget", "Clear", "DrawIndexedPrimitive(", "DrawPrimitiveUP", "BeginScene", "EndScene"}),
        expected);
    // Placed at each actor's position with the configured offset above the ground.
    const VR& second = *actors[1]->visual_representation();
    ASSERT_GT(second.shadow_vertex_count(), 0u);
    for (u32 i = 0; i < second.shadow_vertex_count(); ++i)
        EXPECT_NEAR(second.shadow_vertex(i)[1], game3d::Actor::shadow_geometry_offset(), 1e-5f) << i;
    EXPECT_FALSE(rig.pool->in_use(0));
    for (auto& a : actors)
        a->release();
}

TEST(VisualRepShadow, AQueryWithoutCornersTakesNoTargetAndKeepsTheOldDecal) {
    ShadowRig rig;
    ASSERT_TRUE(rig.up);
    VR& rep = rig.make(-6, 0);
    rep.update_shadow(-6, 0, 0, -1, 0.01f, *rig.render);
    rep.draw_shadow(*rig.render);
    const u32 corners = rep.shadow_vertex_count();
    ASSERT_GT(corners, 0u);
    const f32 first_x = rep.shadow_vertex(0)[0];
    // Far beyond the ground's edge: nothing below.
    rep.update_shadow(100, 0, 100, -1, 0.01f, *rig.render);
    EXPECT_TRUE(rep.shadow_texture().handle.is_null());
    EXPECT_FALSE(rig.pool->in_use(0));
    EXPECT_EQ(rep.shadow_vertex_count(), corners);
    EXPECT_EQ(rep.shadow_vertex(0)[0], first_x);
}

TEST(VisualRepShadow, TwoShadowsOfOneSizeShareOnePooledTarget) {
    ShadowRig rig;
    ASSERT_TRUE(rig.up);
    VR& a = rig.make(-6, 0);
    VR& b = rig.make(-9, 2);
    a.update_shadow(-6, 0, 0, -1, 0.01f, *rig.render);
    const Texture_ref first = a.shadow_texture();
    a.draw_shadow(*rig.render);
    b.update_shadow(-9, 0, 2, -1, 0.01f, *rig.render);
    EXPECT_EQ(b.shadow_texture().handle, first.handle);
    b.draw_shadow(*rig.render);
    EXPECT_EQ(rig.pool->render_target_count(), 1u);
}

TEST(VisualRepShadow, WithoutADirectionalLightTheShadowFallsStraightDown) {
    VisualWorld3D::Light lights[2] = {};
    lights[0].type = VisualWorld3D::lightPoint;
    lights[0].direction = Vector3(1, 0, 0);
    lights[1].type = VisualWorld3D::lightDistant;
    lights[1].direction = Vector3(0, -0.6f, 0.8f);
    EXPECT_EQ(VR::shadow_direction(nullptr, 0), Vector3(0, -1, 0));
    EXPECT_EQ(VR::shadow_direction(lights, 1), Vector3(0, -1, 0));
    EXPECT_EQ(VR::shadow_direction(lights, 2), Vector3(0, -0.6f, 0.8f));
}

} // namespace
} // namespace shadow_null_test
