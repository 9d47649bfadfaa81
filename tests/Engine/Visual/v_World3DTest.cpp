#include "Engine/Visual/v_World3D.h"

#include "Core/app/FrameStats.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_Scene.h"
#include "VisualTestSupport.h"
#include "tools/package_builder.h"
#include "tools/render_pipeline_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace world_test {

using Lines = std::vector<std::string>;
using Floats = std::vector<f32>;
using visual_test::class_a;
using visual_test::LogNode;

// The null-backend world rig (Core's main window of 320 x 200, the program's own "BaseRP", the camera at the
// origin looking along +Z). When it goes, the world's scenes, lights, ambient and fog are back at their defaults
// before the rig shuts everything down, and nothing may leak.
class WorldRig : public visual_test::NullWorldRig {
public:
    ~WorldRig() override {
        while (!world->scenes().empty())
            world->remove_scene(world->scenes()[0]);
        world->reset_lights();
        world->set_ambient(Vector3(0.25f, 0.25f, 0.25f));
        world->set_fog_colors(1, 1, 0, 0.5f, 0.5f, 1);
        world->set_fog_range(100, 200);
        world->set_irradiance_scale(0.25f);
        delete texture;
    }

    bool ready() const { return world_up(); }

    // The constant registers written since the call log was last cleared, in order ("v20", "p10"), the
    // log cleared afterwards.
    Lines uploads() {
        Lines out;
        for (u32 i = 0; i < null->call_count(); ++i) {
            unsigned reg = 0, count = 0;
            if (std::sscanf(null->call_text(i), "SetVertexShaderConstantF(%u, ptr, %u)", &reg, &count) == 2)
                out.push_back("v" + std::to_string(reg));
            else if (std::sscanf(null->call_text(i), "SetPixelShaderConstantF(%u, ptr, %u)", &reg, &count) == 2)
                out.push_back("p" + std::to_string(reg));
        }
        null->clear_calls();
        return out;
    }

    // A 4 x 4 texture of the render, owned by the rig.
    TextureDX9* make_texture(const char* name) {
        texture = render->create_texture(name);
        EXPECT_TRUE(texture && texture->create(Texture::type2D, 22, 4, 4, 1));
        return texture;
    }

    TextureDX9* texture = nullptr;
};

bool contains(const Lines& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

Lines scene_names(VisualWorld3D& world) {
    Lines out;
    for (VisualWorld3D::Scene* scene : world.scenes())
        out.push_back(scene->name());
    return out;
}

// ---- lights ----

TEST(VisualWorld3D, OnlyTheSunFillsSlotZeroAndTheOtherSlotsAreZero) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    rig.null->clear_calls();
    ASSERT_TRUE(rig.world->setup_lights(*rig.render));
    EXPECT_EQ(rig.uploads(), (Lines{"v20", "v24", "v32", "v40", "v48", "v41", "v42", "v43", "v33", "v34", "v35", "p10",
                                    "p11", "p12"}));
    EXPECT_EQ(rig.world->light_slots()[0], 0);
    const f32 s = f32(1.0 / std::sqrt(2.0));
    EXPECT_EQ(rig.vs(20), (Floats{0.25f, 0.25f, 0.25f, 1}));
    EXPECT_EQ(rig.vs(24), (Floats{0, 0, 1000, 1}));
    EXPECT_EQ(rig.vs(32), (Floats{0, -s, s, 1}));
    EXPECT_EQ(rig.vs(40), (Floats{1, 1, 1, 1}));
    EXPECT_EQ(rig.vs(48), (Floats{10000, 1.0f / 10000, 1, 1.0f / 9999}));
    for (u32 reg : {41u, 42u, 43u})
        EXPECT_EQ(rig.vs(reg), (Floats{0, 0, 0, 0})) << reg;
    EXPECT_EQ(rig.vs(33), (Floats{1, 1, 0, 1}));
    EXPECT_EQ(rig.vs(34), (Floats{0.5f, 0.5f, 1, 1}));
    EXPECT_EQ(rig.vs(35), (Floats{100, 200, 1, 5}));
    EXPECT_EQ(rig.ps(10), (Floats{0, -s, s, 0}));
    EXPECT_EQ(rig.ps(11), (Floats{1, 1, 1, 1}));
    EXPECT_EQ(rig.ps(12), (Floats{0, 0, 1, 0}));
}

TEST(VisualWorld3D, PointSlotsShowTheThreeNearestLightsEqualDistancesInListOrder) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    rig.camera.set_position(Vector3(1, 0, 0));
    const Vector3 at[] = {{1, 0, 50}, {11, 0, 0}, {1, 30, 0}, {1, 0, -10}, {71, 0, 0}};
    u32 ids[5];
    for (u32 i = 0; i < 5; ++i) {
        ids[i] = rig.world->add_light(VisualWorld3D::lightPoint);
        ASSERT_TRUE(rig.world->set_light_position(ids[i], at[i]));
        ASSERT_TRUE(rig.world->set_light_color(ids[i], 0.1f * f32(i + 1), 0, 0, 0.5f));
    }
    rig.world->set_fog_colors(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f);
    rig.null->clear_calls();
    ASSERT_TRUE(rig.world->setup_lights(*rig.render));
    // Lights 2 and 4 (list indices 2 and 4) are 10 away, light 3 is 30, light 1 50 and light 5 70.
    const Array<i32>& slots = rig.world->light_slots();
    ASSERT_EQ(slots.count(), 4u);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 2);
    EXPECT_EQ(slots[2], 4);
    EXPECT_EQ(slots[3], 3);
    EXPECT_EQ(rig.vs(25), (Floats{11, 0, 0, 1}));
    EXPECT_EQ(rig.vs(26), (Floats{1, 0, -10, 1}));
    EXPECT_EQ(rig.vs(27), (Floats{1, 30, 0, 1}));
    EXPECT_EQ(rig.vs(41), (Floats{0.2f, 0, 0, 1}));
    EXPECT_EQ(rig.vs(42), (Floats{0.4f, 0, 0, 1}));
    EXPECT_EQ(rig.vs(43), (Floats{0.3f, 0, 0, 1}));
    // Point lights upload no direction: the fog registers above c32 are the fog's.
    const Lines uploads = rig.uploads();
    EXPECT_FALSE(contains(Lines(uploads.begin(), uploads.end() - 6), "v33"));
    EXPECT_EQ(rig.vs(33), (Floats{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(rig.vs(34), (Floats{0.4f, 0.5f, 0.6f, 1}));

    rig.world->reset_lights();
    EXPECT_EQ(rig.world->lights().count(), 1u);
    EXPECT_TRUE(rig.world->set_light_dir(rig.world->sun_light_id(), Vector3(0, 0, 2)));
    EXPECT_FALSE(rig.world->set_light_dir(ids[0], Vector3(0, 0, 2)));
}

TEST(VisualWorld3D, LightSettersRefuseUnknownIdsAndShortDirectionsAndClampTheRange) {
    test::LogSession log;
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    VisualWorld3D& world = *rig.world;
    const u32 sun = world.sun_light_id();
    const u32 unknown = sun + 1000;
    log.clear();
    EXPECT_FALSE(world.set_light_position(unknown, Vector3()));
    EXPECT_FALSE(world.set_light_dir(unknown, Vector3(1, 0, 0)));
    EXPECT_FALSE(world.set_light_color(unknown, 1, 1, 1, 1));
    EXPECT_FALSE(world.set_light_range(unknown, 1, 1));
    char id[16];
    std::snprintf(id, sizeof(id), "%u", unknown);
    EXPECT_EQ(video_test::errors(log, "VisualWorld3D"),
              (Lines{"invalid light ID (" + std::string(id) + "), ignoring move-to\n",
                     "invalid light ID (" + std::string(id) + "), ignoring set-dir for light\n",
                     "invalid light ID (" + std::string(id) + "), ignoring set-color\n",
                     "invalid light ID (" + std::string(id) + "), ignoring set-range\n"}));

    log.clear();
    ASSERT_TRUE(world.set_light_dir(sun, Vector3(0, 3, 4)));
    EXPECT_FALSE(world.set_light_dir(sun, Vector3(0, 0, 0)));
    EXPECT_FALSE(world.set_light_dir(sun, Vector3(0, 5e-7f, 0)));
    std::snprintf(id, sizeof(id), "%u", sun);
    EXPECT_EQ(
        video_test::errors(log, "VisualWorld3D"),
        (Lines{"invalid dir {0.000000,0.000000,0.000000}, ignoring set-dir for light " + std::string(id) + "\n",
               "invalid dir {0.000000,0.000000,0.000000}, ignoring set-dir for light " + std::string(id) + "\n"}));
    EXPECT_EQ(world.sun_light()->direction, Vector3(0, 0.6f, 0.8f));

    struct Range {
        f32 range, near, stored_range, stored_near;
    } ranges[] = {
        {200000, 0.5f, 100000, 1},    {-5, 2000, 0, 1000}, {50, 20, 50, 20}, {-0.0005f, 0.9995f, -0.0005f, 0.9995f},
        {100000, 1000, 100000, 1000},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.range);
        ASSERT_TRUE(world.set_light_range(sun, r.range, r.near));
        EXPECT_EQ(world.sun_light()->range, r.stored_range);
        EXPECT_EQ(world.sun_light()->near, r.stored_near);
    }
}

TEST(VisualWorld3D, RangeInversesUploadZeroAtADivisorOfOneMillionthOrLess) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 sun = rig.world->sun_light_id();
    struct Case {
        f32 range, near;
        Floats c48;
    } cases[] = {
        {10000, 1, {10000, 1.0f / 10000, 1, 1.0f / 9999}},
        {0, 1, {0, 0, 1, 0}},
        {5, 5, {5, 0.2f, 5, 0}},
        {3, 5, {3, 1.0f / 3, 5, 0}},
        {-0.0005f, 1, {-0.0005f, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        ASSERT_TRUE(rig.world->set_light_range(sun, c.range, c.near));
        ASSERT_TRUE(rig.world->setup_lights(*rig.render));
        EXPECT_EQ(rig.vs(48), c.c48);
    }
}

TEST(VisualWorld3D, AfterANewInitialisationTheSunStillAnswersAndFillsThePixelRegisters) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 first_sun = rig.world->sun_light_id();
    EXPECT_EQ(rig.world->lights()[0].id, first_sun);
    ASSERT_TRUE(rig.world->uninitialize());
    EXPECT_FALSE(rig.cache->is_package_loaded("BaseRP"));
    EXPECT_FALSE(VisualMultiMesh::is_pool_registered());
    ASSERT_TRUE(rig.world->initialize(nullptr));
    EXPECT_TRUE(rig.cache->is_package_loaded("BaseRP"));
    EXPECT_TRUE(VisualMultiMesh::is_pool_registered());
    const u32 sun = rig.world->sun_light_id();
    EXPECT_GT(sun, first_sun);
    EXPECT_EQ(rig.world->lights().count(), 1u);
    EXPECT_FALSE(rig.world->set_light_dir(first_sun, Vector3(1, 0, 0)));
    ASSERT_TRUE(rig.world->set_light_dir(sun, Vector3(2, 0, 0)));
    ASSERT_TRUE(rig.world->set_light_color(sun, 0.5f, 0.25f, 0.125f, 0));
    ASSERT_TRUE(rig.world->setup_lights(*rig.render));
    EXPECT_EQ(rig.ps(10), (Floats{1, 0, 0, 0}));
    EXPECT_EQ(rig.ps(11), (Floats{0.5f, 0.25f, 0.125f, 1}));
    EXPECT_EQ(rig.vs(32), (Floats{1, 0, 0, 1}));
}

TEST(VisualWorld3D, WithoutACameraNoLightRegisterIsUploaded) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    rig.world->set_camera(nullptr);
    rig.null->clear_calls();
    EXPECT_FALSE(rig.world->setup_lights(*rig.render));
    rig.world->setup_camera(nullptr);
    EXPECT_EQ(rig.uploads(), Lines{});
    EXPECT_EQ(VisualWorld3D::camera_view(), Matrix4());
    EXPECT_EQ(VisualWorld3D::camera_position(), Vector3());
    rig.world->set_camera(&rig.camera);
    EXPECT_EQ(&VisualWorld3D::camera_view(), &rig.camera.view_matrix());
    EXPECT_EQ(&VisualWorld3D::camera_projection(), &rig.camera.projection_matrix());
}

// ---- cameras ----

TEST(VisualWorld3D, TheCameraFillsThePipelinesCameraVariablesWhenTheRegistryHasThem) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    ASSERT_EQ(RenderPipeline::variable_register("VP__CAMERA_DIRECTION"), 64);
    ASSERT_EQ(RenderPipeline::variable_register("VP__CAMERA_POSITION"), 65);
    rig.camera.set_position(Vector3(1, 2, 3));
    rig.camera.look_at(Vector3(1, 2, 13));
    rig.null->clear_calls();
    rig.world->setup_camera(&rig.camera);
    EXPECT_EQ(rig.uploads(), (Lines{"v64", "v65"}));
    EXPECT_EQ(rig.vs(64), (Floats{0, 0, 1, 1}));
    EXPECT_EQ(rig.vs(65), (Floats{1, 2, 3, 1}));

    // A configuration without the camera variables: nothing is sent, no register -1 either.
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::render_pipeline_config_payload("pipeline_config {\n variables {\n VP__OTHER = 70\n }\n}\n",
                                                     payload, error))
        << error;
    tp25::Package package;
    package.add(RenderPipelineCfg2::ClassName, "RPcfg/nocam", tp25::RenderPipelineVersion, payload);
    std::vector<u8> bytes;
    ASSERT_TRUE(tp25::write(package, bytes, error)) << error;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(rig.cache->load_builtin_package(stream, "nocam"));
    ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/nocam"));
    test::LogSession log;
    rig.null->clear_calls();
    rig.world->setup_camera(&rig.camera);
    EXPECT_EQ(rig.uploads(), Lines{});
    EXPECT_EQ(video_test::errors(log, "RenderDX9"), Lines{});
    ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/base"));
}

TEST(VisualWorld3D, TheLightCameraLooksFromTheFirstLight) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    const u32 sun = rig.world->sun_light_id();
    ASSERT_TRUE(rig.world->set_light_dir(sun, Vector3(0, -1, 0.0001f)));
    ASSERT_TRUE(rig.world->set_light_position(sun, Vector3(5, 100, 5)));
    ASSERT_TRUE(rig.world->set_light_range(sun, 500, 10));
    const Matrix4 view = rig.world->light_view_matrix();
    const Matrix4 proj = rig.world->light_proj_matrix();
    cam::Camera& light = rig.world->light_camera();
    EXPECT_EQ(light.position(), Vector3(5, 100, 5));
    EXPECT_NEAR(light.direction().y, -1.0f, 1e-6);
    EXPECT_EQ(light.near_distance(), 10.0f);
    EXPECT_EQ(light.far_distance(), 500.0f);
    EXPECT_NEAR(light.horz_fov(), 89.9f * cam::Camera::DegToRad, 1e-6);
    EXPECT_NEAR(light.vert_fov(), light.horz_fov(), 1e-6);
    // A point 60 along the light's direction maps onto the view axis at that depth.
    const Vector3 below = view.transform_point(light.position() + light.direction() * 60);
    EXPECT_NEAR(below.x, 0, 1e-3);
    EXPECT_NEAR(below.y, 0, 1e-3);
    EXPECT_NEAR(below.z, 60, 1e-3);
    EXPECT_FLOAT_EQ(proj(2, 2), 500.0f / 490.0f);
}

// ---- scenes ----

TEST(VisualWorld3D, SceneNamesAreCutOrNumbered) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    VisualWorld3D& world = *rig.world;
    world.add_scene("actors");
    world.add_scene(nullptr);
    world.add_scene("static");
    VisualWorld3D::Scene* fourth = world.add_scene("");
    ASSERT_NE(fourth, nullptr);
    world.add_scene("0123456789012345678901234567890123456789");
    EXPECT_EQ(scene_names(world), (Lines{"actors", "scene#01", "static", "scene#03", "012345678901234567890123456"}));
    EXPECT_TRUE((fourth->flags() & VisualWorld3D::Scene::sceneUsesTree) != 0);
    world.remove_scene(fourth);
    VisualWorld3D::Scene stranger("stranger", false);
    world.remove_scene(&stranger);
    EXPECT_EQ(scene_names(world), (Lines{"actors", "scene#01", "static", "012345678901234567890123456"}));
}

TEST(VisualWorld3D, ReorderingSwapsWithTheFirstTheLastOrALaterScene) {
    struct Case {
        const char* what;
        i32 a, b; // indices into A, B, C; -1 null, 3 a scene not listed
        Lines order;
    } cases[] = {
        {"(null, C) brings C first", -1, 2, {"C", "B", "A"}},
        {"(null, A) keeps the first first", -1, 0, {"A", "B", "C"}},
        {"(A, null) sends A last", 0, -1, {"C", "B", "A"}},
        {"(C, null) keeps the last last", 2, -1, {"A", "B", "C"}},
        {"(C, A) swaps them", 2, 0, {"C", "B", "A"}},
        {"(A, C) changes nothing", 0, 2, {"A", "B", "C"}},
        {"(B, B) changes nothing", 1, 1, {"A", "B", "C"}},
        {"(unlisted, A) changes nothing", 3, 0, {"A", "B", "C"}},
        {"(null, null) changes nothing", -1, -1, {"A", "B", "C"}},
    };
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    VisualWorld3D& world = *rig.world;
    VisualWorld3D::Scene stranger("D", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisualWorld3D::Scene* s[4] = {world.add_scene("A"), world.add_scene("B"), world.add_scene("C"), &stranger};
        world.reorder_scene(c.a < 0 ? nullptr : s[c.a], c.b < 0 ? nullptr : s[c.b]);
        EXPECT_EQ(scene_names(world), c.order);
        while (!world.scenes().empty())
            world.remove_scene(world.scenes()[0]);
    }
}

TEST(VisualWorld3D, UpdateAdvancesEverySceneInSeconds) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    Lines log;
    LogNode a(log, "a", class_a()), b(log, "b", class_a());
    rig.world->add_scene("one")->insert(&a);
    rig.world->add_scene("two")->insert(&b);
    rig.world->update(250.0f);
    EXPECT_EQ(log, (Lines{"advance a 0.25", "advance b 0.25"}));
}

// ---- passes ----

TEST(VisualWorld3D, EachPassKindDrawsWhatItShould) {
    using W = VisualWorld3D;
    struct Case {
        const char* what;
        u32 pass;
        bool camera;
        Vector3 at;
        f32 vis_distance;
        bool drawn;
        u32 renderable, alpha; // counted
        bool lights;           // light registers uploaded
        bool pass_params;      // pixel c8 and c9 uploaded
    } cases[] = {
        {"Opaque in reach", W::passOpaque, true, {0, 0, 10}, 100, true, 1, 0, true, true},
        {"Opaque beyond the visibility distance", W::passOpaque, true, {0, 0, 500}, 10, false, 0, 0, true, true},
        {"Debug beyond the visibility distance", W::passDebug, true, {0, 0, 500}, 10, true, 0, 0, true, false},
        {"Transparent", W::passTransparent, true, {0, 0, 10}, 100, true, 1, 1, true, true},
        {"Glow", W::passGlow, true, {0, 0, 10}, 100, true, 1, 0, true, false},
        {"Opaque without a camera", W::passOpaque, false, {0, 0, 10}, 100, false, 0, 0, false, false},
        {"Transparent without a camera", W::passTransparent, false, {0, 0, 10}, 100, false, 0, 0, false, false},
        {"Debug without a camera", W::passDebug, false, {0, 0, 10}, 100, false, 0, 0, false, false},
        {"ShadowMap without a camera", W::passShadowMap, false, {0, 0, 10}, 100, false, 0, 0, false, false},
        // The sun is at (0, 0, 1000) looking along (0, -1, 1): this node lies 100 ahead of it.
        {"RenderDepth without a camera",
         W::passRenderDepth,
         false,
         {0, -70.7f, 1070.7f},
         10000,
         true,
         1,
         0,
         false,
         false},
        {"RenderDepth with a camera", W::passRenderDepth, true, {0, -70.7f, 1070.7f}, 10000, true, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldRig rig;
        ASSERT_TRUE(rig.ready());
        VisualWorld3D& world = *rig.world;
        world.set_camera(c.camera ? &rig.camera : nullptr);
        Lines log;
        LogNode node(log, "n", class_a(), c.at);
        node.set_vis_distance(c.vis_distance);
        world.add_scene("scene")->insert(&node);
        const u32 renderable = FrameStats::value(u32(world.stat_renderable()));
        const u32 alpha = FrameStats::value(u32(world.stat_alpha_renderable()));
        rig.null->clear_calls();
        world.render(c.pass);
        char drawn[64];
        std::snprintf(drawn, sizeof(drawn), "draw n pass %u bias 0", c.pass);
        EXPECT_EQ(log, c.drawn ? (Lines{drawn, "end n"}) : Lines{});
        EXPECT_EQ(FrameStats::value(u32(world.stat_renderable())) - renderable, c.renderable);
        EXPECT_EQ(FrameStats::value(u32(world.stat_alpha_renderable())) - alpha, c.alpha);
        const Lines uploads = rig.uploads();
        EXPECT_EQ(contains(uploads, "v40"), c.lights);
        EXPECT_EQ(contains(uploads, "p10"), c.lights);
        EXPECT_EQ(contains(uploads, "p8"), c.pass_params);
        EXPECT_EQ(contains(uploads, "p9"), c.pass_params);
        // The pipeline's statics go out before every pass, and the camera drawn from fills the camera variables.
        EXPECT_TRUE(contains(uploads, "p0"));
        EXPECT_EQ(contains(uploads, "v64"), c.camera || c.pass == W::passRenderDepth);
        if (c.pass == W::passRenderDepth) {
            EXPECT_EQ(rig.vs(65), (Floats{0, 0, 1000, 1}));
        }
        if (c.pass_params) {
            EXPECT_EQ(rig.ps(8), (Floats{0.25f, 0.25f, 0.25f, 0.5f}));
            EXPECT_EQ(rig.ps(9), (Floats{1, 1, 1, 1}));
        }
    }
}

TEST(VisualWorld3D, TheTransparentPassSortsBySortOrderTheOthersNearestFirst) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    Lines log;
    LogNode near(log, "near", class_a(), Vector3(0, 0, 5)), far(log, "far", class_a(), Vector3(0, 0, 50));
    near.set_sort_order(1);
    far.set_sort_order(2);
    rig.world->add_scene("a")->insert(&far);
    rig.world->add_scene("b")->insert(&near);
    rig.world->render(VisualWorld3D::passOpaque);
    EXPECT_EQ(log, (Lines{"draw near pass 0 bias 0", "draw far pass 0 bias 0", "end far"}));
    log.clear();
    rig.world->render(VisualWorld3D::passTransparent);
    EXPECT_EQ(log, (Lines{"draw far pass 1 bias 0", "draw near pass 1 bias 0", "end near"}));
}

TEST(VisualWorld3D, StageSevenIsClampedForThePassAndClearedAfterOpaque) {
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    TextureDX9* texture = rig.make_texture("irradiance");
    rig.world->set_irradiance(texture->ref());
    rig.world->bind_irradiance(*rig.render);
    rig.render->apply_textures();
    EXPECT_NE(rig.null->texture(7), nullptr);
    EXPECT_EQ(rig.ps(21), (Floats{1, 1, 1, 0.25f}));

    rig.world->render(VisualWorld3D::passOpaque);
    EXPECT_EQ(rig.null->texture(7), nullptr);
    EXPECT_EQ(rig.null->sampler_state(7, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(rig.null->sampler_state(7, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
}

// ---- environment ----

TEST(VisualWorld3D, EnvironmentTexturesGoToTheirStagesOrWarn) {
    test::LogSession log;
    WorldRig rig;
    ASSERT_TRUE(rig.ready());
    VisualWorld3D& world = *rig.world;
    log.clear();
    world.select_spherical_environment(*rig.render);
    world.select_cubic_environment(*rig.render);
    world.select_detail_map(*rig.render);
    Lines warnings;
    for (const std::string& line : log.lines())
        if (line.rfind("warning|VisualWorld3D|", 0) == 0)
            warnings.push_back(line.substr(22));
    EXPECT_EQ(warnings, (Lines{"no env-texture set, ignoring select_spherical_environment\n",
                               "no env-cubemap set, ignoring select_cubic_environment\n",
                               "no detail-map set, ignoring select_detail_map\n"}));

    TextureDX9* texture = rig.make_texture("sky");
    Log::set_level(5);
    log.clear();
    world.set_environment(texture->ref(), Texture_ref{});
    world.set_irradiance_scale(0.5f);
    Lines notes;
    for (const std::string& line : log.lines())
        if (line.rfind("note|VisualWorld3D|", 0) == 0)
            notes.push_back(line.substr(19));
    EXPECT_EQ(notes, (Lines{"environment set :\n  spherical = sky\n  cubemap   = <none>\n",
                            "irradiance scale set to 0.500\n"}));
    world.select_spherical_environment(*rig.render);
    rig.render->apply_textures();
    EXPECT_NE(rig.null->texture(2), nullptr);
    world.set_environment(Texture_ref{}, Texture_ref{});
}

} // namespace world_test
