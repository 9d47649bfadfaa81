// Ground decals on the level of DecalTestSupport.h, drawn on the null backend with the program's own "BaseRP": the
// clusters by texture, replacement and layering of overlapping marks, the facing limit against the slope and the
// wall, the texture coordinates of plain and rotated atlas frames (from the clip query's convention, u along +x and v
// along -z from 0.5 at the mark's centre), the fades of temporary marks, eviction from a full cluster, an oversized
// mark, clearing, priorities and capacities, the draws, and the clusters leaving the scene with the set.
#include "Driver/video/video_TextureAtlas.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Game3D/Rep/g_DynamicDecalSet.h"
#include "Engine/Visual/v_Scene.h"
#include "tools/texture_atlas_writer.h"

#include "DecalTestSupport.h"
#include "Engine/Visual/VisualTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace decal_set_test {

using game3d::DecalRequest;
using game3d::DecalVertex;
using game3d::DynDecalSet;
using Cluster = DynDecalSet::Cluster;

constexpr f32 Tol = 1e-4f;

// The null-backend world with the level, the 8 x 8 textures "rock" and "moss", and the atlas "marks" on the 64 x 64
// page "sheet": "plain" is its top-left quarter, "turned" the 32 x 16 pixels at its top right, stored turned (a
// 16 x 32 picture). The camera looks straight down on the ground's marks.
class Rig : public visual_test::NullWorldRig {
public:
    Rig() {
        up = world_up() && decal_test::draw_texture("rock", "-size 8x8 xc:'#806040'") &&
             decal_test::draw_texture("moss", "-size 8x8 xc:'#308030'") &&
             decal_test::draw_texture("sheet", "-size 64x64 xc:'#c0c0c0'") && load_pictures();
        level = std::make_unique<decal_test::Level>();
        up = up && level->clip_mesh && rock.construct("rock") == 1 && moss.construct("moss") == 1 &&
             plain.construct("marks.plain") == 1 && turned.construct("marks.turned") == 1;
        camera.set_axes(Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(-6, 10, 2));
        DynDecalSet::forget_resources();
        if (null)
            null->clear_calls();
    }
    ~Rig() override {
        set.reset();
        level.reset();
    }

    bool load_pictures() {
        tp25::Package p;
        if (!decal_test::add_texture(p, "rock", "rock.dds", false) ||
            !decal_test::add_texture(p, "moss", "moss.dds", false) ||
            !decal_test::add_texture(p, "sheet", "sheet.dds", false))
            return false;
        std::vector<u8> payload;
        std::string error;
        if (!tp25::texture_atlas_payload("page sheet\n"
                                         "image plain 0 0 0 0.5 0.5\n"
                                         "image turned 0 0.5 0 1 0.25 rotated\n",
                                         payload, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        p.add(TextureAtlas::ClassName, "marks", TextureAtlas::FormatVersion, payload);
        return load("decal-pictures", p);
    }

    // A new set on the level's clip mesh.
    DynDecalSet& make_set(u32 vertices_per_cluster = 1024) {
        set = std::make_unique<DynDecalSet>();
        set->configure(level->clip_mesh, vertices_per_cluster);
        return *set;
    }

    // The errors and warnings logged since the rig's own set-up began.
    std::string problems() {
        std::string text;
        for (const std::string& line : log.lines())
            if (line.rfind("error|", 0) == 0 || line.rfind("warning|", 0) == 0)
                text += line;
        return text;
    }

    test::LogSession log;
    std::unique_ptr<decal_test::Level> level;
    std::unique_ptr<DynDecalSet> set;
    TextureImage rock, moss, plain, turned;
    bool up = false;
};

// A ground mark as the game's "AddGroundDecal" asks for it, here without fade: straight down from 1 above the
// ground at (x, z), reach twice the size, the 30-degree facing limit.
DecalRequest ground(f32 x, f32 z, f32 size, u8 flags = DecalRequest::requestFacingTest) {
    DecalRequest r;
    r.position = Vector3(x, 1.0f, z);
    r.direction = Vector3(0, -1, 0);
    r.size = size;
    r.reach = 2 * size;
    r.max_angle = 0.5235987f;
    r.fade_out = 0.1f;
    r.life = 1000.0f;
    r.flags = flags;
    return r;
}

const DecalVertex& vertex(const Cluster& c, const DynDecalSet::Decal& d, u32 i) {
    return c.vertices()[d.vb_offset + i];
}

// The surface area of the mark's triangles.
f32 area(const Cluster& c, const DynDecalSet::Decal& d) {
    f32 sum = 0.0f;
    for (u32 i = 0; i + 2 < d.vertex_count; i += 3) {
        const Vector3 a = vertex(c, d, i).position;
        sum += 0.5f * (vertex(c, d, i + 1).position - a).cross(vertex(c, d, i + 2).position - a).length();
    }
    return sum;
}

// Every vertex of the mark lies at that height above the flat ground with the normal straight up.
void expect_near(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, Tol);
    EXPECT_NEAR(a.y, b.y, Tol);
    EXPECT_NEAR(a.z, b.z, Tol);
}

void expect_lifted(const Cluster& c, const DynDecalSet::Decal& d, f32 height) {
    for (u32 i = 0; i < d.vertex_count; ++i) {
        EXPECT_NEAR(vertex(c, d, i).position.y, height, 1e-6f) << i;
        EXPECT_NEAR(vertex(c, d, i).normal.y, 1.0f, 1e-6f) << i;
    }
}

TEST(DynDecalSet, SameTextureMarksAtOneSpotReplaceOrStackALayerHigher) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "overlap allowed" : "replaced");
        DynDecalSet& set = rig.make_set();
        set.set_option(0.1f);
        set.set_overlap_allowed(allowed);
        EXPECT_EQ(set.overlap_allowed(), allowed);
        ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
        ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 1.5f)));
        ASSERT_EQ(set.clusters().count(), 1u);
        const Cluster& c = *set.clusters()[0];
        ASSERT_EQ(c.decals().count(), allowed ? 2u : 1u);
        const DynDecalSet::Decal& second = *c.decals().last();
        // The second mark is the one 1.5 wide.
        EXPECT_NEAR(second.box.max_pt.x - second.box.min_pt.x, 1.5f, Tol);
        EXPECT_EQ(second.vb_offset, allowed ? c.decals()[0].vertex_count : 0u);
        EXPECT_EQ(c.used(), second.vb_offset + second.vertex_count);
        // The layer is picked while the first mark is still there: the second lies a layer up either way.
        EXPECT_EQ(second.layer_bit, 2u);
        expect_lifted(c, second, 0.112f);
        if (allowed)
            expect_lifted(c, c.decals()[0], 0.106f);
    }
}

TEST(DynDecalSet, WithAllThirtyTwoLayersTakenAMarkLiesAboveThemAllOnLayerZerosBit) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    set.set_overlap_allowed(true);
    for (u32 n = 0; n < 34; ++n)
        ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2))) << n;
    const Cluster& c = *set.clusters()[0];
    ASSERT_EQ(c.decals().count(), 34u);
    for (u32 n = 0; n < 34; ++n) {
        SCOPED_TRACE(n);
        const u32 layer = std::min(n, 32u);
        EXPECT_EQ(c.decals()[n].layer_bit, 1u << (layer % 32));
        expect_lifted(c, c.decals()[n], f32(layer + 1) * 0.006f);
    }
}

TEST(DynDecalSet, DifferentTexturesTakeTwoClustersEachAtLayerZero) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    ASSERT_TRUE(set.add_decal(rig.moss, ground(-9, 4, 2)));
    ASSERT_EQ(set.clusters().count(), 2u);
    EXPECT_EQ(set.find_cluster(rig.rock.frame(0).texture), set.clusters()[0]);
    EXPECT_EQ(set.find_cluster(rig.moss.frame(0).texture), set.clusters()[1]);
    for (const Cluster* c : set.clusters()) {
        ASSERT_EQ(c->decals().count(), 1u);
        EXPECT_EQ(c->decals()[0].layer_bit, 1u);
        expect_lifted(*c, c->decals()[0], 0.006f);
    }
    // Both clusters stand in the set's one scene, named after its place in the world's list.
    ASSERT_NE(set.scene(), nullptr);
    EXPECT_EQ(set.scene()->nodes().count(), 2u);
    EXPECT_STREQ(set.clusters()[0]->class_name().text(), "game3d.DynDecalSet.Cluster");
}

TEST(DynDecalSet, TheFacingLimitKeepsTheMarkOffTheSlopeAndTheWall) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    // The 2 x 2 mark at (-0.5, 0) spans x from -1.5 to 0.5: 1.5 x 2 of ground, 0.5 x 2 of slope, the wall at -1.
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-0.5f, 0, 2)));
    const Cluster& c = *set.clusters()[0];
    ASSERT_EQ(c.decals().count(), 1u);
    EXPECT_NEAR(area(c, c.decals()[0]), 3.0f, Tol);
    expect_lifted(c, c.decals()[0], 0.006f);
    EXPECT_NEAR(c.decals()[0].box.max_pt.x, 0.0f, Tol);
    // Without the facing test the slope (1.41) and the wall (2 x 2) take their parts.
    DynDecalSet& open = rig.make_set();
    ASSERT_TRUE(open.add_decal(rig.rock, ground(-0.5f, 0, 2, 0)));
    EXPECT_GT(area(*open.clusters()[0], open.clusters()[0]->decals()[0]), 8.0f);
}

TEST(DynDecalSet, FramesMapTheClipCoordinatesOntoTheirRectangleRotatedOnesTurned) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    const struct {
        const char* name;
        const TextureImage& image;
        f32 height; // the turned frame's picture is twice as tall as wide
    } cases[] = {{"plain", rig.plain, 1.0f}, {"turned", rig.turned, 2.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        DynDecalSet& set = rig.make_set();
        const f32 x = -9, z = 4;
        ASSERT_TRUE(set.add_decal(k.image, ground(x, z, 1)));
        const Cluster& c = *set.clusters()[0];
        const DynDecalSet::Decal& d = c.decals()[0];
        EXPECT_NEAR(d.box.max_pt.x - d.box.min_pt.x, 1.0f, Tol);
        EXPECT_NEAR(d.box.max_pt.z - d.box.min_pt.z, k.height, Tol);
        const TextureImage::Frame& f = k.image.frame(0);
        for (u32 i = 0; i < d.vertex_count; ++i) {
            const DecalVertex& v = vertex(c, d, i);
            const f32 u = 0.5f + (v.position.x - x), w = 0.5f - (v.position.z - z) / k.height;
            const f32 eu = f.rotated ? f.ua + (1 - w) * (f.ub - f.ua) : f.ua + u * (f.ub - f.ua);
            const f32 ev = f.rotated ? f.va + u * (f.vb - f.va) : f.va + w * (f.vb - f.va);
            EXPECT_NEAR(v.u, eu, Tol) << i;
            EXPECT_NEAR(v.v, ev, Tol) << i;
        }
    }
    // The frames as the atlas gives them.
    EXPECT_TRUE(rig.turned.frame(0).rotated);
    EXPECT_EQ(rig.turned.frame(0).pixel_size(), Vector2(16, 32));
}

TEST(DynDecalSet, ATemporaryMarkFadesInLivesFadesOutAndGoes) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    DecalRequest r = ground(
        -9, 4, 2, DecalRequest::requestFacingTest | DecalRequest::requestFadeIn | DecalRequest::requestTemporary);
    r.fade_in = r.fade_out = 1.0f;
    r.life = 2.0f;
    ASSERT_TRUE(set.add_decal(rig.rock, r));
    const Cluster& c = *set.clusters()[0];
    // Alpha after each update of 0.25 s (-1: removed): up over the first second, opaque until the life has passed
    // after the fade-in's end (at 1.25 s), down over the next second, gone at the first update after.
    const i32 alphas[] = {63, 127, 191, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 127, 63, 0, -1};
    EXPECT_EQ(c.vertices()[0].color, 0x00FFFFFFu);
    for (u32 step = 0; step < std::size(alphas); ++step) {
        set.update(0.25f);
        SCOPED_TRACE(0.25 * (step + 1));
        if (alphas[step] < 0) {
            EXPECT_EQ(c.decals().count(), 0u);
            EXPECT_EQ(c.used(), 0u);
            continue;
        }
        ASSERT_EQ(c.decals().count(), 1u);
        for (u32 i = 0; i < c.used(); ++i)
            ASSERT_EQ(c.vertices()[i].color, u32(alphas[step]) << 24 | 0xFFFFFFu) << i;
    }
}

TEST(DynDecalSet, AFadeInOfZeroIsOpaqueAtTheFirstUpdate) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    ASSERT_TRUE(
        set.add_decal(rig.rock, ground(-9, 4, 2, DecalRequest::requestFacingTest | DecalRequest::requestFadeIn)));
    // Without fade-in a mark is opaque at once.
    ASSERT_TRUE(set.add_decal(rig.moss, ground(-9, 4, 2)));
    const Cluster& faded = *set.clusters()[0];
    EXPECT_EQ(faded.vertices()[0].color, 0x00FFFFFFu);
    EXPECT_EQ(set.clusters()[1]->vertices()[0].color, 0xFFFFFFFFu);
    for (const f32 dt : {0.0f, 0.016f}) {
        set.update(dt);
        for (u32 i = 0; i < faded.used(); ++i)
            ASSERT_EQ(faded.vertices()[i].color, dt > 0 ? 0xFFFFFFFFu : 0x00FFFFFFu) << dt << " " << i;
    }
    EXPECT_EQ(faded.decals()[0].flags, 0u);
}

TEST(DynDecalSet, AFullClusterEvictsItsOldestMarksAndKeepsTheOffsetsConsecutive) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    // Each mark wholly inside one ground triangle is a rectangle of two triangles: six vertices.
    DynDecalSet& set = rig.make_set(18);
    set.set_overlap_allowed(true);
    const f32 xs[] = {-10, -9, -8, -7, -10};
    for (u32 n = 0; n < std::size(xs); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(set.add_decal(rig.rock, ground(xs[n], 4, 2)));
        const Cluster& c = *set.clusters()[0];
        const u32 kept = std::min(n + 1, 3u);
        ASSERT_EQ(c.decals().count(), kept);
        EXPECT_EQ(c.used(), 6 * kept);
        for (u32 k = 0; k < kept; ++k) {
            const DynDecalSet::Decal& d = c.decals()[k];
            EXPECT_EQ(d.vb_offset, 6 * k);
            EXPECT_EQ(d.vertex_count, 6u);
            // The newest marks, oldest first, with their vertices moved along.
            EXPECT_NEAR(d.centre.x, xs[n + 1 - kept + k], Tol);
            for (u32 i = 0; i < 6; ++i)
                EXPECT_NEAR(vertex(c, d, i).position.x, xs[n + 1 - kept + k], 1.0f + Tol);
        }
    }
}

TEST(DynDecalSet, AMarkLargerThanItsClusterIsDroppedWithoutEvictingAny) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set(12);
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    // Ground, slope and the wall's two triangles: 24 vertices.
    rig.log.clear();
    EXPECT_FALSE(set.add_decal(rig.rock, ground(-0.5f, 0, 2, 0)));
    const auto warnings = visual_test::logged(rig.log, "warning", DynDecalSet::Channel);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "decal of 24 vertices does not fit the 12 of the cluster of \"rock\", dropped\n");
    const Cluster& c = *set.clusters()[0];
    ASSERT_EQ(c.decals().count(), 1u);
    EXPECT_NEAR(c.decals()[0].centre.x, -9.0f, Tol);
    EXPECT_EQ(c.used(), 6u);
}

TEST(DynDecalSet, ClearKeepsTheClusterWhoseBoxTheNextMarkTakes) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-3, -3, 2)));
    Cluster* c = set.clusters()[0];
    expect_near(c->box().min_pt, Vector3(-10, 0, -4));
    expect_near(c->box().max_pt, Vector3(-2, 0, 5));
    set.clear();
    EXPECT_EQ(c->decals().count(), 0u);
    EXPECT_EQ(c->used(), 0u);
    expect_near(c->box().max_pt, Vector3(-2, 0, 5));
    EXPECT_EQ(set.scene()->nodes().count(), 1u);
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-8, 4, 1)));
    ASSERT_EQ(set.clusters().count(), 1u);
    EXPECT_EQ(set.clusters()[0], c);
    EXPECT_EQ(c->box().min_pt, c->decals()[0].box.min_pt);
    EXPECT_EQ(c->box().max_pt, c->decals()[0].box.max_pt);
    expect_near(c->box().max_pt, Vector3(-7.5f, 0, 4.5f));
    BoundingSphere sphere;
    c->bounding_sphere(sphere);
    expect_near(sphere.center, Vector3(-8, 0, 4));
    EXPECT_NEAR(sphere.radius, 0.5f, Tol);
}

TEST(DynDecalSet, PriorityReachesExistingClustersWhileCapacityOnlyNewOnes) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    set.set_priority(240);
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    Cluster* first = set.clusters()[0];
    EXPECT_EQ(first->sort_order(), 10240u);
    EXPECT_EQ(first->vis_distance(), 10000.0f);
    set.set_priority(5);
    EXPECT_EQ(first->sort_order(), 10005u);
    set.configure(rig.level->clip_mesh, 12);
    ASSERT_TRUE(set.add_decal(rig.moss, ground(-9, 4, 2)));
    EXPECT_EQ(first->capacity(), 1024u);
    EXPECT_EQ(set.clusters()[1]->capacity(), 12u);
    EXPECT_EQ(set.clusters()[1]->sort_order(), 10005u);
}

TEST(DynDecalSet, WithoutClipMeshOrGroundNothingIsLaidButTheClusterStays) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet set;
    EXPECT_FALSE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    EXPECT_EQ(set.clusters().count(), 1u);
    set.configure(rig.level->clip_mesh, 1024);
    // Off the level, and a reach shorter than the mark's distance.
    EXPECT_FALSE(set.add_decal(rig.rock, ground(30, 30, 2)));
    DecalRequest near = ground(-9, 4, 2);
    near.reach = 0.5f;
    EXPECT_FALSE(set.add_decal(rig.rock, near));
    EXPECT_EQ(set.clusters()[0]->decals().count(), 0u);
}

TEST(DynDecalSet, EachClusterDrawsOnceInTheTransparentPassWithItsVertices) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    set.set_overlap_allowed(true);
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-8, 4, 2)));
    ASSERT_TRUE(set.add_decal(rig.moss, ground(-9, 4, 2)));
    for (const u32 pass : {VisualWorld3D::passOpaque, VisualWorld3D::passTransparent}) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(rig.render->begin());
        rig.world->render(pass);
        const bool program = rig.vertex_program_is("VProg/decal-colored");
        const bool shader = rig.fragment_shader_is("FShader/decal");
        ASSERT_TRUE(rig.render->end());
        const std::vector<visual_test::UpDraw> draws = rig.up_draws();
        if (pass == VisualWorld3D::passOpaque) {
            EXPECT_TRUE(draws.empty());
            continue;
        }
        EXPECT_TRUE(program);
        EXPECT_TRUE(shader);
        ASSERT_EQ(draws.size(), 2u);
        // One draw per cluster, in the order the render list sorts them (equal sort orders).
        EXPECT_EQ(std::min(draws[0].prims, draws[1].prims), 2u);
        EXPECT_EQ(std::max(draws[0].prims, draws[1].prims), 4u);
        for (u32 i = 0; i < 2; ++i) {
            EXPECT_EQ(draws[i].kind, 4u);
            EXPECT_EQ(draws[i].stride, 36u);
            EXPECT_EQ(draws[i].states.at(27), 1u); // alpha blending
            EXPECT_EQ(draws[i].states.at(19), 5u); // source alpha
            EXPECT_EQ(draws[i].states.at(20), 6u); // inverse source alpha
            EXPECT_EQ(draws[i].states.at(14), 0u); // no depth writes
        }
    }
    // The view-projection in VP__XFORM's rows, and the colour scale.
    Matrix4 vp;
    Matrix4::multiply(&vp, rig.camera.projection_matrix(), rig.camera.view_matrix());
    for (u32 row = 0; row < 4; ++row)
        for (u32 k = 0; k < 4; ++k)
            EXPECT_NEAR(rig.vs(28 + row)[k], vp.m[4 * row + k], 1e-5f) << row << " " << k;
    EXPECT_EQ(rig.vs(22), std::vector<f32>({1, 0, 0, 0}));
    // A cleared cluster draws nothing.
    set.clear();
    ASSERT_TRUE(rig.render->begin());
    rig.world->render(VisualWorld3D::passTransparent);
    ASSERT_TRUE(rig.render->end());
    EXPECT_TRUE(rig.up_draws().empty());
}

TEST(DynDecalSet, TheClustersLeaveTheSceneWithTheSet) {
    Rig rig;
    ASSERT_TRUE(rig.up) << rig.problems();
    DynDecalSet& set = rig.make_set();
    ASSERT_TRUE(set.add_decal(rig.rock, ground(-9, 4, 2)));
    ASSERT_TRUE(set.add_decal(rig.moss, ground(-9, 4, 2)));
    VisualWorld3D::Scene* scene = set.scene();
    ASSERT_EQ(scene->nodes().count(), 2u);
    rig.set.reset();
    EXPECT_EQ(scene->nodes().count(), 0u);
    // The next frame draws nothing of them.
    ASSERT_TRUE(rig.render->begin());
    rig.world->render(VisualWorld3D::passTransparent);
    ASSERT_TRUE(rig.render->end());
    EXPECT_TRUE(rig.up_draws().empty());
}

} // namespace decal_set_test
