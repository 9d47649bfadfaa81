// Triangle mesh drawing on the null backend: which elements a pass draws, the streams, transforms and palettes
// the device receives, and the back-to-front sort of an instance's triangles. The draws are read back from the
// device's call log, the transforms from the pipeline's statics and the device's constants.
#include "Engine/Visual/v_TriMesh.h"

#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "Platform/d3d9/d3d9_Objects.h"

#include "MeshTestSupport.h"
#include "VisualTestSupport.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstdio>

namespace trimesh_draw_test {

using mesh_test::ElementSpec;
using mesh_test::LoadedMesh;
using mesh_test::MeshSpec;
using mesh_test::unlit;
using Opt = VisualTriMesh::DrawOptions;

constexpr u32 ZWriteEnable = 14; // D3DRS_ZWRITEENABLE

// One draw as the device received it, with the bindings in force.
struct Draw {
    bool indexed = false;
    u32 prims = 0;
    u32 vertices = 0; // indexed: NumVertices
    u32 indices = 0;  // serial of the index buffer
    u32 s0 = 0, s0_offset = 0, s0_stride = 0;
    u32 s1 = 0, s1_offset = 0;
    bool z_write = true;
};

u32 serial(VertexBufferDX9* vb) {
    return vb && vb->d3d_buffer() ? static_cast<d3d9::VertexBuffer*>(vb->d3d_buffer())->serial() : 0;
}
u32 serial(IndexBufferDX9* ib) {
    return ib && ib->d3d_buffer() ? static_cast<d3d9::IndexBuffer*>(ib->d3d_buffer())->serial() : 0;
}

// The null-backend world rig with the program's own "BaseRP" and the camera at (0, 0, -10) looking along +Z.
class DrawRig : public visual_test::NullWorldRig {
public:
    DrawRig() {
        camera.set_position(Vector3(0.0f, 0.0f, -10.0f));
        ready = world_up() && RenderPipeline2::find_class("base");
        if (null)
            null->clear_calls();
    }

    // The draws since the call log was last cleared, the log cleared afterwards.
    std::vector<Draw> draws() {
        std::vector<Draw> out;
        Draw state;
        state.z_write = z_at_start;
        for (u32 i = 0; i < null->call_count(); ++i) {
            const char* text = null->call_text(i);
            unsigned a = 0, b = 0, c = 0, d = 0, e = 0;
            int base = 0;
            if (std::sscanf(text, "SetStreamSource(%u, #%u, %u, %u)", &a, &b, &c, &d) == 4) {
                (a == 0 ? state.s0 : state.s1) = b;
                (a == 0 ? state.s0_offset : state.s1_offset) = c;
                if (a == 0)
                    state.s0_stride = d;
            } else if (std::sscanf(text, "SetIndices(#%u)", &a) == 1) {
                state.indices = a;
            } else if (std::sscanf(text, "SetRenderState(%u, 0x%x)", &a, &b) == 2 && a == ZWriteEnable) {
                state.z_write = b != 0;
            } else if (std::sscanf(text, "DrawIndexedPrimitive(%u, %d, %u, %u, %u, %u)", &a, &base, &b, &c, &d, &e) ==
                       6) {
                Draw draw = state;
                draw.indexed = true;
                draw.vertices = c;
                draw.prims = e;
                out.push_back(draw);
            } else if (std::sscanf(text, "DrawPrimitive(%u, %u, %u)", &a, &b, &c) == 3) {
                Draw draw = state;
                draw.prims = c;
                out.push_back(draw);
            }
        }
        null->clear_calls();
        z_at_start = state.z_write;
        return out;
    }
    static glm::mat4 statics(const char* name) {
        const RenderPipeline::StaticMatrix* m = RenderPipeline::static_matrix(StringUtil::hash(name));
        EXPECT_NE(m, nullptr) << name;
        return m ? glm::transpose(glm::make_mat4(m->values)) : glm::mat4(0.0f);
    }
    void draw(LoadedMesh& loaded, u32 pass, const Matrix4& world_xform, const Opt& opt) {
        ASSERT_TRUE(render->begin());
        loaded.mesh.draw(*render, pass, world_xform, opt);
        ASSERT_TRUE(render->end());
    }

    bool ready = false;
    bool z_at_start = true;
};

// glm's matrix of an engine matrix (row-major storage, column vectors).
glm::mat4 to_glm(const Matrix4& m) {
    return glm::transpose(glm::make_mat4(m.m));
}

void expect_matrix_near(const glm::mat4& actual, const glm::mat4& expected, f32 tolerance, const char* what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance) << what << " row " << r << " col " << c;
}

// Three elements of one quad each, materials Opaque, Alpha and Additive in that order, indexed.
MeshSpec three_classes() {
    MeshSpec spec;
    for (u32 m = 0; m < 3; ++m) {
        ElementSpec e;
        e.material = m;
        e.tris = 2;
        mesh_test::add_quad(spec, e.indices, f32(m), 0.0f, 0.0f, 0.5f);
        spec.elements.push_back(e);
    }
    return spec;
}

std::vector<std::string> three_materials() {
    return {unlit("Opaque"), unlit("Alpha"), unlit("Additive")};
}

// Which elements draw (by index-buffer order) and with depth writes, per pass and path.
TEST(VisualTriMeshDraw, PassesPickElementsByBlendingAndSeeThroughTurnsDepthWritesOff) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    LoadedMesh loaded(mesh_test::vmgr(three_materials()), mesh_test::vmsh(three_classes()));
    ASSERT_TRUE(loaded.ready);
    const u32 ib[3] = {serial(loaded.mesh.element(0).index_buffer), serial(loaded.mesh.element(1).index_buffer),
                       serial(loaded.mesh.element(2).index_buffer)};
    // Drawn elements as "<element><z>" with z "+" for depth writes on, "-" off.
    struct Case {
        u32 pass;
        bool skinned;
        bool see_through;
        const char* drawn;
    };
    // The Alpha and Additive materials turn depth writes off themselves (they do not sort per polygon), except in
    // the passes whose begin only selects shaders (4 to 6).
    const Case cases[] = {
        {0, false, false, "0+"},     {0, false, true, ""},       {1, false, false, "1-2-"},
        {1, false, true, "0-1-2-"},  {2, false, false, ""},      {2, true, false, ""},
        {3, false, false, "0+1-2-"}, {3, false, true, "0-1-2-"}, {5, false, true, "0-1+2+"},
        {7, false, false, "0+1-2-"}, {8, false, false, ""},      {0, true, false, "0+"},
        {1, true, false, "1-2-"},    {1, true, true, "0+1-2-"},  {0, true, true, ""},
    };
    const Matrix4 palette[1];
    for (const Case& c : cases) {
        Opt opt;
        opt.flags = u8((c.skinned ? Opt::flagSkinned : 0) | (c.see_through ? Opt::flagSeeThrough : 0));
        opt.xform = {palette, 1};
        rig.draw(loaded, c.pass, Matrix4(), opt);
        std::string drawn;
        for (const Draw& d : rig.draws()) {
            for (u32 i = 0; i < 3; ++i)
                if (d.indices == ib[i])
                    drawn += std::to_string(i) + (d.z_write ? "+" : "-");
            EXPECT_TRUE(d.indexed);
            EXPECT_EQ(d.prims, 2u);
            EXPECT_EQ(d.vertices, 12u);
        }
        EXPECT_EQ(drawn, c.drawn) << "pass " << c.pass << (c.skinned ? " skinned" : " static")
                                  << (c.see_through ? " see-through" : "");
        // Whatever was turned off is on again for the next draw.
        Opt opaque_only;
        rig.draw(loaded, 0, Matrix4(), opaque_only);
        const std::vector<Draw> after = rig.draws();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(after[0].z_write) << "after pass " << c.pass;
    }
}

TEST(VisualTriMeshDraw, StreamsBindOncePerDrawAndAMorphMapBelowTheCountAsStreamOne) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    MeshSpec spec = three_classes();
    spec.morph_maps = 3;
    // A second, non-indexed element of the first quad's last three vertices, and an indexed one after it.
    ElementSpec loose;
    loose.tris = 1;
    loose.first_vertex = 1;
    spec.elements.insert(spec.elements.begin() + 1, loose);
    for (ElementSpec& e : spec.elements)
        e.material = 0;
    LoadedMesh loaded(mesh_test::vmgr({unlit("Opaque")}), mesh_test::vmsh(spec));
    ASSERT_TRUE(loaded.ready);
    const u32 vb = serial(loaded.mesh.vertex_buffer()), morph = serial(loaded.mesh.morph_buffer());
    struct Case {
        i32 map;
        u32 s1;
        u32 offset;
    };
    // Map 2 starts 2 x 12 vertices x 12 bytes in; map 3 is past the count and, like -1, binds nothing.
    const Case cases[] = {{-1, 0, 0}, {0, morph, 0}, {2, morph, 2 * 12 * 12}, {3, 0, 0}};
    for (const Case& c : cases) {
        Opt opt;
        opt.morph_map = c.map;
        rig.render->set_stream_source(1, nullptr, 0, 0);
        rig.draw(loaded, 0, Matrix4(), opt);
        const std::vector<Draw> draws = rig.draws();
        ASSERT_EQ(draws.size(), 4u) << c.map;
        EXPECT_EQ(draws[0].s1, c.s1) << c.map;
        EXPECT_EQ(draws[0].s1_offset, c.offset) << c.map;
        // Indexed elements draw from vertex 0; the loose one binds stream 0 at its first vertex, and the
        // indexed element after it binds it at 0 again.
        const u32 offsets[4] = {0, mesh_test::Stride, 0, 0};
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(draws[i].s0, vb);
            EXPECT_EQ(draws[i].s0_offset, offsets[i]) << "draw " << i;
            EXPECT_EQ(draws[i].s0_stride, mesh_test::Stride);
            EXPECT_EQ(draws[i].indexed, i != 1);
        }
        EXPECT_EQ(draws[1].prims, 1u);
    }
}

TEST(VisualTriMeshDraw, TransformVariablesFollowThePivotTheScaleAndThePath) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    MeshSpec spec = three_classes();
    spec.pivot[0] = 1.0f, spec.pivot[1] = 2.0f, spec.pivot[2] = 3.0f;
    spec.scale = 2.0f;
    LoadedMesh loaded(mesh_test::vmgr(three_materials()), mesh_test::vmsh(spec));
    ASSERT_TRUE(loaded.ready);
    rig.camera.look_at(Vector3(1.0f, 0.5f, 0.0f));
    // A rotation by 30 degrees about +Y with translation (4, -1, 6).
    Matrix4 world = visual_test::rotation_y(0.5235988f);
    world.m[3] = 4.0f, world.m[7] = -1.0f, world.m[11] = 6.0f;
    const glm::mat4 view_proj = to_glm(rig.camera.projection_matrix()) * to_glm(rig.camera.view_matrix());
    const glm::mat4 w = to_glm(world);
    const glm::mat4 pivot = glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, -2.0f, -3.0f));
    const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    const Matrix4 palette[1];
    struct Case {
        u32 pass;
        u8 flags;
        glm::mat4 placed;     // W'
        bool inverse_is_view; // pass 6 of the static path
    };
    // The static path scales the rotation part (rigid or not, the inverse is exact); the skinned one does not.
    const Case cases[] = {
        {0, 0, w * scale * pivot, false},
        {0, Opt::flagRigid, w * scale * pivot, false},
        {6, Opt::flagRigid, w * scale * pivot, true},
        {0, Opt::flagSkinned, w * pivot, false},
        {6, Opt::flagSkinned, w * pivot, false},
    };
    for (const Case& c : cases) {
        Opt opt;
        opt.flags = c.flags;
        opt.xform = {palette, 1};
        opt.morph_ratio = 0.25f;
        opt.colour[0] = 0.5f, opt.colour[3] = 0.75f;
        test::AssertRecorder asserts;
        rig.draw(loaded, c.pass, world, opt);
        rig.draws();
        const std::string what = "pass " + std::to_string(c.pass) + " flags " + std::to_string(c.flags);
        SCOPED_TRACE(what);
        EXPECT_EQ(asserts.count(), 0u) << (asserts.count() ? asserts.failures()[0].expression : "");
        expect_matrix_near(DrawRig::statics("VP__WORLD"), c.placed, 1e-5f, "world");
        expect_matrix_near(DrawRig::statics("VP__XFORM"), view_proj * c.placed, 1e-4f, "xform");
        const glm::mat4 expected_inverse =
            c.inverse_is_view ? to_glm(rig.camera.view_matrix()) * c.placed : glm::inverse(c.placed);
        expect_matrix_near(DrawRig::statics("VP__WORLD_INVERSE"), expected_inverse, 1e-5f, "inverse");
        // Fragment c15-c17: the rows of W'; c5: the colour.
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 4; ++k)
                EXPECT_NEAR(rig.ps(15 + r)[k], c.placed[int(k)][int(r)], 1e-5f) << "c" << 15 + r;
        EXPECT_EQ(rig.ps(5), (std::vector<f32>{0.5f, 1.0f, 1.0f, 0.75f}));
    }
    const RenderPipeline::StaticVector* ratio = RenderPipeline::static_vector(StringUtil::hash("VP__MORPHING_RATIO"));
    ASSERT_NE(ratio, nullptr);
    EXPECT_EQ(std::vector<f32>(ratio->values, ratio->values + 4), (std::vector<f32>{0.25f, 0.25f, 0.25f, 1.0f}));
}

TEST(VisualTriMeshDraw, TheSkinPaletteFollowsTheMaterialsBeginAndReadsOnlyTransformsThatExist) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    MeshSpec spec = three_classes();
    spec.elements.resize(1);
    // Entries 0 to 2 name transforms 2, 0 and 5 (of three); 47 further entries pass the 46 the palette holds.
    spec.elements[0].bones = {2, 0, 5};
    for (u32 j = 3; j < 50; ++j)
        spec.elements[0].bones.push_back(1);
    // Texture-coordinate generation on slot 0 writes c67 and c68 in begin.
    ASSERT_TRUE(mesh_test::write_flat_dds("white.dds", "white"));
    ASSERT_TRUE(mesh_test::load_textures("PaletteTex", {{"white", "white.dds"}}, rig.storage));
    LoadedMesh loaded(mesh_test::vmgr({unlit("Opaque", "texture { slot = 0 name = \"white\" s = \"9 9 9 9\" t = "
                                                       "\"8 8 8 8\" texgen = true }")}),
                      mesh_test::vmsh(spec));
    ASSERT_TRUE(loaded.ready);
    Matrix4 xforms[3];
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 16; ++k)
            xforms[i].m[k] = f32(100 * i + k);
    const f32 sentinel[4] = {-7.0f, -7.0f, -7.0f, -7.0f};
    rig.render->set_vs_const_f(75, sentinel, 1);
    rig.render->set_vs_const_f(251, sentinel, 1);
    Opt opt;
    opt.flags = Opt::flagSkinned;
    opt.xform = {xforms, 3};
    test::AssertRecorder asserts;
    rig.draw(loaded, 0, Matrix4(), opt);
    EXPECT_EQ(rig.draws().size(), 1u);
    EXPECT_TRUE(asserts.fired("index < _count"));
    EXPECT_TRUE(asserts.fired("elem->bone_index.count() <= 46"));
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_EQ(rig.vs(67 + r), std::vector<f32>(xforms[2].m + 4 * r, xforms[2].m + 4 * r + 4)) << "c" << 67 + r;
        EXPECT_EQ(rig.vs(71 + r), std::vector<f32>(xforms[0].m + 4 * r, xforms[0].m + 4 * r + 4)) << "c" << 71 + r;
    }
    EXPECT_EQ(rig.vs(75), std::vector<f32>(sentinel, sentinel + 4));
    EXPECT_EQ(rig.vs(247), std::vector<f32>(xforms[1].m, xforms[1].m + 4));
    EXPECT_EQ(rig.vs(251), std::vector<f32>(sentinel, sentinel + 4));

    // The options' texture goes to stage 2 when it resolves.
    for (const bool given : {false, true}) {
        opt.stage2_texture = given ? rig.video->get_texture("white") : Texture_ref{};
        rig.draw(loaded, 0, Matrix4(), opt);
        EXPECT_EQ(rig.calls_starting("SetTexture(2, #") > 0, given);
        rig.draws();
    }

    // Without transforms the draw is reported.
    asserts.clear();
    opt.xform = {};
    rig.draw(loaded, 0, Matrix4(), opt);
    EXPECT_TRUE(asserts.fired("opt.xform.count()"));
}

TEST(VisualTriMeshDraw, AnUnboundMeshIsReportedAndDrawsNothing) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    // Element 1 names material 3 of a group of one.
    MeshSpec spec = three_classes();
    spec.elements[1].material = 3;
    VisualMaterialGroup group;
    VisualTriMesh mesh;
    const mesh_test::Bytes g = mesh_test::vmgr({unlit("Alpha")}), m = mesh_test::vmsh(spec);
    InMemStream gs(g.data(), u32(g.size())), ms(m.data(), u32(m.size()));
    ASSERT_TRUE(group.load(gs) && mesh.load(ms));
    test::AssertRecorder asserts;
    ASSERT_TRUE(rig.render->begin());
    Opt opt;
    mesh.draw(*rig.render, 1, Matrix4(), opt);
    EXPECT_TRUE(asserts.fired("_materials_bound"));
    EXPECT_TRUE(rig.draws().empty());
    // An override group binds what it can: element 0 draws in the translucent pass.
    asserts.clear();
    opt.materials = &group;
    mesh.draw(*rig.render, 1, Matrix4(), opt);
    ASSERT_TRUE(rig.render->end());
    EXPECT_EQ(rig.draws().size(), 1u);
    EXPECT_FALSE(mesh.materials_bound());
}

// ---- sorting ----

// The triangles of the sorted buffer, by their first index.
std::vector<u32> sorted_firsts(const VisualTriMesh::InstanceData& instance, u32 element = 0) {
    std::vector<u32> out;
    IndexBufferDX9* ib = instance.elements[element].sorted_ib;
    const u16* indices = reinterpret_cast<const u16*>(ib->saved_copy());
    for (u32 i = 0; indices && i + 2 < ib->saved_size() / 2; i += 3)
        out.push_back(indices[i]);
    return out;
}

// Single triangles whose first vertex is the index given, each a triangle at (x, 0, z) pointing up.
MeshSpec triangles(const std::vector<std::pair<f32, f32>>& at) {
    MeshSpec spec;
    ElementSpec e;
    e.tris = u32(at.size());
    for (const auto& [x, z] : at) {
        const u16 base = u16(spec.vertices.size());
        spec.vertices.push_back({x, 0.5f, z});
        spec.vertices.push_back({x + 0.5f, -0.5f, z});
        spec.vertices.push_back({x - 0.5f, -0.5f, z});
        for (u16 k = 0; k < 3; ++k)
            e.indices.push_back(u16(base + k));
    }
    spec.elements.push_back(e);
    return spec;
}

TEST(VisualTriMeshSort, TrianglesGoFarthestFirstWithSaturatedKeysAndGroupsSortOnlyTheirRanges) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* what;
        std::vector<std::pair<f32, f32>> at; // (x, z) per triangle, the camera at (0, 0, -10)
        std::vector<std::pair<u16, u16>> groups;
        std::vector<u32> order; // first indices, farthest first
    };
    const Case cases[] = {
        {"depths", {{0, 1}, {0, 5}, {0, 3}, {0, -2}}, {}, {3, 6, 0, 9}},
        // 3000 units away the key passes 2^32 and saturates; it still sorts first.
        {"saturated", {{0, 1}, {0, 3000}, {0, 2}}, {}, {3, 6, 0}},
        // Triangles 1 and 2 are a group; 0 and 3 keep their places though 3 is the farthest.
        {"group", {{0, 1}, {0, 2}, {0, 4}, {0, 9}}, {{1, 2}}, {0, 6, 3, 9}},
    };
    for (const Case& c : cases) {
        MeshSpec spec = triangles(c.at);
        spec.elements[0].sort_groups = c.groups;
        LoadedMesh loaded(mesh_test::vmgr({unlit("Alpha", "per_poly_sort = true")}), mesh_test::vmsh(spec));
        ASSERT_TRUE(loaded.ready);
        ASSERT_TRUE(loaded.mesh.needs_sorting());
        VisualTriMesh::InstanceData* instance = loaded.mesh.create_instance_data(*rig.render);
        ASSERT_NE(instance, nullptr);
        Opt opt;
        opt.instance = instance;
        rig.draw(loaded, 1, Matrix4(), opt);
        EXPECT_EQ(sorted_firsts(*instance), c.order) << c.what;
        const std::vector<Draw> draws = rig.draws();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].indices, serial(instance->elements[0].sorted_ib)) << c.what;
        VisualTriMesh::destroy_instance_data(instance);
    }
}

TEST(VisualTriMeshSort, TheOrderIsKeptUntilTheViewTurnsPastAboutFourteenDegrees) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    // Two triangles 3 units either side of the object's origin, the camera 10 units away on a circle about it:
    // at +5 degrees (towards +X) the one at -X is farther; at -5 and -15 degrees the one at +X.
    LoadedMesh loaded(mesh_test::vmgr({unlit("Alpha", "per_poly_sort = true")}),
                      mesh_test::vmsh(triangles({{-3, 0}, {3, 0}})));
    ASSERT_TRUE(loaded.ready);
    VisualTriMesh::InstanceData* instance = loaded.mesh.create_instance_data(*rig.render);
    ASSERT_NE(instance, nullptr);
    const Matrix4 world = visual_test::translation(0.0f, 0.0f, 10.0f);
    struct Step {
        f32 degrees;
        std::vector<u32> order;
    };
    // -5 is 10 degrees from the last sort (kept); -15 is 20 degrees from it (sorted again).
    const Step steps[] = {{5, {0, 3}}, {-5, {0, 3}}, {-15, {3, 0}}};
    for (const Step& s : steps) {
        const f32 a = s.degrees * 3.14159265f / 180.0f;
        rig.camera.set_position(Vector3(10.0f * std::sin(a), 0.0f, 10.0f - 10.0f * std::cos(a)));
        Opt opt;
        opt.instance = instance;
        rig.draw(loaded, 1, world, opt);
        rig.draws();
        EXPECT_EQ(sorted_firsts(*instance), s.order) << s.degrees << " degrees";
    }
    VisualTriMesh::destroy_instance_data(instance);
}

TEST(VisualTriMeshSort, AnElementWithoutIndicesIsReportedAndSkipped) {
    DrawRig rig;
    ASSERT_TRUE(rig.ready);
    MeshSpec spec = triangles({{0, 1}, {0, 5}});
    ElementSpec loose;
    loose.tris = 2;
    spec.elements.insert(spec.elements.begin(), loose);
    LoadedMesh loaded(mesh_test::vmgr({unlit("Alpha", "per_poly_sort = true")}), mesh_test::vmsh(spec));
    ASSERT_TRUE(loaded.ready);
    VisualTriMesh::InstanceData* instance = loaded.mesh.create_instance_data(*rig.render);
    ASSERT_NE(instance, nullptr);
    test::AssertRecorder asserts;
    Opt opt;
    opt.instance = instance;
    rig.draw(loaded, 1, Matrix4(), opt);
    EXPECT_TRUE(asserts.fired("notimpl"));
    EXPECT_EQ(sorted_firsts(*instance, 1), (std::vector<u32>{3, 0}));
    EXPECT_EQ(rig.draws().size(), 2u);
    VisualTriMesh::destroy_instance_data(instance);
}

} // namespace trimesh_draw_test
