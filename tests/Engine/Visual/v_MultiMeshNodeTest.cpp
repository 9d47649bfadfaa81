// The multi-mesh scene node on the null backend: building from the pool, binding parts to skeleton bones by
// name, the full transforms of parts with pivots and parents, skins and their private copies, the bounds, and
// what the draws send the device (which meshes, programs, colours, part transforms and bone palettes).
// The records are laid out by make_multimesh_fixtures.py (node_*.mm2), the skeletons written by the skeleton
// writer from bones given here; the expected transforms are worked out by hand from the pivots and binds.
#include "Engine/Visual/v_MultiMesh.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_MaterialGroup.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Platform/d3d9/d3d9_Objects.h"
#include "tools/package_builder.h"
#include "tools/skeleton_writer.h"

#include "VisualGLSupport.h"
#include "VisualTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace multimesh_node_test {

using Bytes = std::vector<u8>;
using visual_test::translation;

constexpr f32 Tolerance = 1e-5f;

Bytes fixture_payload(const std::string& name) {
    static const bool written = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_MULTIMESH_FIXTURE_SCRIPT + "' '" +
                                    TARVOS_MULTIMESH_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }();
    (void)written;
    std::ifstream in(std::string(TARVOS_MULTIMESH_FIXTURE_DIR) + "/" + name + ".mm2", std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.size() > ResourceHeader::Size ? Bytes(text.begin() + ResourceHeader::Size, text.end()) : Bytes();
}

Matrix4 rotation_z(f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    return Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

Matrix4 scale(f32 x, f32 y, f32 z) {
    return Matrix4(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
}

Matrix4 mul(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix4::multiply(&out, a, b);
    return out;
}

std::array<f32, 16> rows(const Matrix4& m) {
    std::array<f32, 16> out;
    std::copy(m.m, m.m + 16, out.begin());
    return out;
}

void expect_near(const Matrix4& actual, const Matrix4& expected, const std::string& what) {
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], Tolerance) << what << " element " << i;
}

void expect_point(const Vector3& actual, const Vector3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, Tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, Tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, Tolerance) << what;
}

// A bone of the writer's source at a model-space bind translation; bind is local to the parent.
tp25::SkeletonSource::Bone bone(u32 name, i32 parent, const Matrix4& local, const Matrix4& model) {
    tp25::SkeletonSource::Bone b;
    b.name = name;
    b.label = name;
    b.parent = parent;
    b.bind = rows(local);
    Matrix4 inverse;
    model.inverse(&inverse);
    b.inv_bind = rows(inverse);
    return b;
}

Bytes skeleton(const tp25::SkeletonSource& source) {
    Bytes payload;
    tp25::skeleton_payload(source, payload);
    return payload;
}

// The visual world on the null backend with a package "nodes" of the node records and three skeletons:
//   skel/legs   hip, leg, foot: three bones, so the main mesh's bone indices 0 to 2 fit
//   skel/chain  root at (0, 0, 1); mid under it at (0, 0, 3); a second mid under root at (0, 1, 1)
//   skel/short  hip alone
class Rig : public visual_test::NullWorldRig {
public:
    Rig() {
        tp25::Package package;
        for (const char* name : {"rigid", "skinned", "bound", "257", "257_skinned", "draw_rigid", "draw_one_skin",
                                 "draw_skinned", "draw_bound"})
            package.add("MultiMesh2", std::string("mm/") + name, VisualMultiMesh::Version,
                        fixture_payload(std::string("node_") + name));
        tp25::SkeletonSource legs;
        legs.names = {"hip", "leg", "foot"};
        for (u32 i = 0; i < 3; ++i)
            legs.bones.push_back(bone(i, i32(i) - 1, Matrix4(), Matrix4()));
        package.add("MeshSkeleton", "skel/legs", MeshSkeleton::Version, skeleton(legs));
        tp25::SkeletonSource chain;
        chain.names = {"root", "mid"};
        chain.bones.push_back(bone(0, -1, translation(0, 0, 1), translation(0, 0, 1)));
        chain.bones.push_back(bone(1, 0, translation(0, 0, 2), translation(0, 0, 3)));
        chain.bones.push_back(bone(1, 0, translation(0, 1, 0), translation(0, 1, 1)));
        package.add("MeshSkeleton", "skel/chain", MeshSkeleton::Version, skeleton(chain));
        tp25::SkeletonSource short_one;
        short_one.names = {"hip"};
        short_one.bones.push_back(bone(0, -1, Matrix4(), Matrix4()));
        package.add("MeshSkeleton", "skel/short", MeshSkeleton::Version, skeleton(short_one));
        ready = world_up() && VisualMultiMesh::is_pool_registered() && load("nodes", package);
        camera.set_position(Vector3(0.0f, 0.0f, -10.0f));
    }

    bool ready = false;
};

TEST(VisualMultiMeshNode, BuildBindsTheDataOrRefusesIt) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* name;
        bool built;
        u32 parts;
        const char* error; // on the node's channel, or null for none
    };
    const Case cases[] = {
        {"mm/none", false, 0, nullptr},
        {"mm/257", false, 0, "\"mm/257\" has 257 rigid parts, more than the 256 a draw can place\n"},
        {"mm/257_skinned", true, 257, nullptr},
        {"mm/rigid", true, 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LogSession log;
        test::AssertRecorder asserts;
        VisualMultiMesh node;
        EXPECT_EQ(node.build(c.name), c.built);
        EXPECT_EQ(node.part_count(), c.parts);
        EXPECT_EQ(node.data() != nullptr, c.built);
        EXPECT_EQ(node.skeleton() != nullptr, c.built);
        const std::vector<std::string> errors = visual_test::logged(log, "error", VisualMultiMesh::Channel);
        if (c.error)
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(errors.empty());
        if (c.built)
            EXPECT_STREQ(node.part_name(c.parts), "<non-existing part>");
        else
            EXPECT_EQ(node.part_name(0), nullptr);
    }
}

TEST(VisualMultiMeshNode, MissingSkeletonLeavesEveryPartUnboundAndTheTransformsIdentity) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::LogSession log;
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/rigid"));
    EXPECT_EQ(visual_test::logged(log, "error", VisualMultiMesh::SkeletonChannel),
              std::vector<std::string>{"FAILED to construct skeleton from \"skel/none\"\n"});
    ASSERT_NE(node.skeleton(), nullptr);
    EXPECT_EQ(node.skeleton()->part_count(), 0u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(node.bone_of_part(i), -1);
        expect_near(node.do_part_xform(i), Matrix4(), "part " + std::to_string(i));
        expect_near(node.part_default_xform(i), Matrix4(), "default");
    }
    expect_point(node.part_offset(1), Vector3(1, 0, 0), "pivot");
    EXPECT_EQ(node.part_parent(2), 1);
    EXPECT_STREQ(node.part_label(0), "base");
}

// Turns of 90 degrees about z on one part: where the part's own pivot and the next part's pivot go.
TEST(VisualMultiMeshNode, PartsTurnAboutTheirPivotsAndChildrenFollowTheirParents) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    const f32 quarter = 1.5707963f;
    struct Case {
        u32 turned;
        Vector3 arm_pivot, hand_pivot, hand_tip; // (1, 0, 0), (2, 0, 0) and (3, 0, 0) under the part's transform
    };
    const Case cases[] = {
        {0, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}}, // base turns about the origin: everything swings up
        {1, {1, 0, 0}, {1, 1, 0}, {1, 2, 0}}, // arm turns about (1, 0, 0): its pivot stays, the hand swings
        {2, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, // hand turns about (2, 0, 0)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turned);
        VisualMultiMesh node;
        ASSERT_TRUE(node.build("mm/rigid"));
        EXPECT_TRUE(node.is_pose_current());
        node.set_part_local_xform(c.turned, rotation_z(quarter));
        EXPECT_FALSE(node.is_pose_current());
        expect_point(node.do_part_xform(1).transform_point({1, 0, 0}), c.arm_pivot, "arm pivot");
        EXPECT_TRUE(node.is_pose_current());
        expect_point(node.do_part_xform(2).transform_point({2, 0, 0}), c.hand_pivot, "hand pivot");
        expect_point(node.do_part_xform(2).transform_point({3, 0, 0}), c.hand_tip, "hand tip");
        EXPECT_EQ(rows(node.part_local_xform(c.turned)), rows(rotation_z(quarter)));
    }
    // All three at once, through the array form; a write beyond the parts changes nothing.
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/rigid"));
    const Matrix4 turns[3] = {rotation_z(quarter), rotation_z(quarter), rotation_z(quarter)};
    node.set_part_local_xforms(turns, 3);
    node.set_part_local_xform(3, translation(5, 5, 5));
    // The hand's tip (3, 0, 0): about (2, 0, 0) to (2, 1, 0), about (1, 0, 0) to (0, 1, 0), about the origin to
    // (-1, 0, 0).
    expect_point(node.do_part_xform(2).transform_point({3, 0, 0}), Vector3(-1, 0, 0), "three turns");
}

TEST(VisualMultiMeshNode, PartsBindToTheLaterBoneOfANameAndFollowTheSkeleton) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::AssertRecorder asserts;
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/bound"));
    EXPECT_EQ(node.bone_of_part(0), 0);
    EXPECT_EQ(node.bone_of_part(1), 2) << "two bones named mid: the later binds";
    EXPECT_EQ(node.bone_of_part(2), -1);
    expect_near(node.part_default_xform(1), translation(0, 1, 0), "the bone's bind");
    // Pose the second mid: a quarter turn about z at its bind place.
    MeshSkeleton* skeleton = const_cast<MeshSkeleton*>(node.skeleton());
    skeleton->set_part_local_xform(2, mul(translation(0, 1, 0), rotation_z(1.5707963f)));
    const Matrix4 bone = mul(translation(0, 1, 1), rotation_z(1.5707963f));
    expect_near(node.do_part_xform(1), bone, "do_part_xform: the bone's own transform");
    expect_near(node.part_local_xform(1), mul(translation(0, 1, 0), rotation_z(1.5707963f)), "local from bone");
    // The draw's transform: bone x inverse bind, which turns bind-pose geometry about the bone's origin.
    const Matrix4 skinning = node.full_part_xform(1);
    expect_point(skinning.transform_point({0, 1, 1}), Vector3(0, 1, 1), "the bone's origin stays");
    expect_point(skinning.transform_point({1, 1, 1}), Vector3(0, 2, 1), "a point beside it turns");
    // The unbound part under it follows the skinning matrix, its own local turn about its pivot (0, 1, 0) first.
    node.set_part_local_xform(2, rotation_z(1.5707963f));
    expect_point(node.do_part_xform(2).transform_point({1, 1, 0}), skinning.transform_point({0, 2, 0}), "free");
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(VisualMultiMeshNode, FollowedSkeletonsBindOnlyTheBonesTheyHave) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    test::AssertRecorder asserts;
    test::LogSession log;
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/bound"));
    MeshSkeleton shorter;
    ASSERT_TRUE(shorter.construct("skel/short"));
    EXPECT_TRUE(node.set_skeleton(&shorter));
    EXPECT_EQ(node.skeleton(), &shorter);
    EXPECT_EQ(node.bone_of_part(0), 0);
    EXPECT_EQ(node.bone_of_part(1), -1) << "bone 2 is past a skeleton of one bone";
    expect_near(node.full_part_xform(1), Matrix4(), "unbound");
    EXPECT_TRUE(node.set_skeleton(nullptr));
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(node.bone_of_part(i), -1);
    expect_near(node.do_part_xform(0), Matrix4(), "no skeleton: unbound");
    EXPECT_FALSE(node.sync_skeleton());
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].expression, "_skeleton");
    EXPECT_TRUE(visual_test::logged(log, "error", VisualMultiMesh::BindingChannel).empty());
}

TEST(VisualMultiMeshNode, SkinnedDataValidatesItsBonesAgainstTheSkeleton) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualMultiMesh node;
    {
        test::AssertRecorder asserts;
        ASSERT_TRUE(node.build("mm/skinned"));
        EXPECT_EQ(asserts.count(), 0u);
        EXPECT_TRUE(node.sync_skeleton());
    }
    test::LogSession log;
    test::AssertRecorder asserts;
    MeshSkeleton shorter;
    ASSERT_TRUE(shorter.construct("skel/short"));
    EXPECT_TRUE(node.set_skeleton(&shorter));
    EXPECT_EQ(visual_test::logged(log, "error", VisualMultiMesh::BindingChannel),
              std::vector<std::string>{"invalid skeleton-binding in mesh built from \"mm/skinned\"\n"});
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].expression, "_validate_skeleton_binding()");
    log.clear();
    EXPECT_TRUE(node.set_skeleton(nullptr));
    EXPECT_TRUE(visual_test::logged(log, "error", VisualMultiMesh::BindingChannel).empty()) << "nothing validated";
}

TEST(VisualMultiMeshNode, SkinsSelectAndRecolourPrivateCopies) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/rigid"));
    EXPECT_EQ(node.skin_count(), 2u);
    EXPECT_STREQ(node.skin_name(1), "red");
    EXPECT_EQ(node.skin_name(2), nullptr);
    {
        test::LogSession log;
        node.select_skin(3);
        EXPECT_EQ(visual_test::logged(log, "warning", VisualMultiMesh::Channel),
                  std::vector<std::string>{"invalid skin-index (3>=2), ignoring skin selection"});
        EXPECT_EQ(node.skin_index(), 0u);
    }
    EXPECT_EQ(node.skin_materials(0), nullptr);
    node.set_hsv(90.0f, 0.5f, 1.5f);
    const VisualMaterialGroup* copy0 = node.skin_materials(0);
    const VisualMaterialGroup* copy1 = node.skin_materials(1);
    ASSERT_NE(copy0, nullptr);
    ASSERT_NE(copy1, nullptr);
    EXPECT_NE(copy0, node.data()->skin(0).materials);
    expect_point(node.hsv(), Vector3(90.0f, 0.5f, 1.5f), "hsv kept");
    // Only the selected skin changed; skin 1 keeps the data's colours.
    const VisualMaterial& data1 = (*node.data()->skin(1).materials)[0];
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c) {
            EXPECT_EQ((*copy1)[0].color_matrix_row(r)[c], data1.color_matrix_row(r)[c]);
            EXPECT_EQ((*node.data()->skin(0).materials)[0].color_matrix_row(r)[c], data1.color_matrix_row(r)[c]);
        }
    bool changed = false;
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 3; ++c)
            changed = changed || (*copy0)[0].color_matrix_row(r)[c] != data1.color_matrix_row(r)[c];
    EXPECT_TRUE(changed);
    node.select_skin(1);
    EXPECT_EQ(node.skin_index(), 1u);
    node.set_color(1, 0, 0, 1);
    EXPECT_EQ(node.skin_materials(1), copy1) << "copies are made once";
    // A rebuild onto data of one skin keeps the index; the recolouring finds no entry for it.
    ASSERT_TRUE(node.build("mm/bound"));
    EXPECT_EQ(node.skin_index(), 1u);
    test::AssertRecorder asserts;
    node.set_color(0, 1, 0, 1);
    EXPECT_NE(node.skin_materials(0), nullptr);
    EXPECT_EQ(node.skin_materials(1), nullptr);
    EXPECT_EQ(asserts.count(), 0u);
    // Without data: the assertion, nothing made.
    VisualMultiMesh empty;
    empty.set_color(1, 1, 1, 1);
    EXPECT_EQ(empty.skin_materials(0), nullptr);
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].expression, "_data");
}

TEST(VisualMultiMeshNode, ARecolouredNodeThatGoesLeavesThePartsOnTheSharedMaterials) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualMultiMesh plain;
    ASSERT_TRUE(plain.build("mm/rigid"));
    const VisualMultiMesh::Data* data = plain.data();
    ASSERT_NE(data, nullptr);
    const VisualTriMesh* mesh = data->part(0).mesh;
    ASSERT_NE(mesh, nullptr);
    const VisualMaterialGroup& shared = *data->skin(0).materials;
    const u32 index = mesh->element(0).material_index;
    for (const bool rebuild : {false, true}) {
        SCOPED_TRACE(rebuild ? "rebuilt" : "destroyed");
        {
            VisualMultiMesh tinted;
            ASSERT_TRUE(tinted.build("mm/rigid"));
            tinted.set_hsv(90.0f, 0.5f, 1.5f);
            tinted.draw(*rig.render, 0);
            ASSERT_EQ(mesh->element(0).material, &(*tinted.skin_materials(0))[index]);
            if (rebuild) {
                ASSERT_TRUE(tinted.build("mm/bound"));
            }
        }
        EXPECT_EQ(mesh->element(0).material, &shared[index]);
        plain.draw(*rig.render, 0);
    }
}

// A node that colours its skin after another node of the data has gone (a dying character after one that died) takes
// the copies the gone one gave back, with the skins' own colours again: colouring allocates nothing, and only the
// colour the new node sets differs from the data's.
TEST(VisualMultiMeshNode, ANodeColouredAfterOneThatWentTakesItsCopiesWithTheSkinsOwnColours) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    {
        VisualMultiMesh gone;
        ASSERT_TRUE(gone.build("mm/rigid"));
        gone.set_hsv(90.0f, 0.5f, 1.5f);
        gone.set_color(1, 0, 0, 0.5f);
        gone.select_skin(1);
        gone.set_color(0, 1, 0, 0.25f);
    }
    VisualMultiMesh next;
    ASSERT_TRUE(next.build("mm/rigid"));
    const i64 before = test::allocation_calls();
    next.set_color(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(test::allocation_calls() - before, 0);
    for (u32 s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        const VisualMaterialGroup* copy = next.skin_materials(s);
        const VisualMaterialGroup* own = next.data()->skin(s).materials;
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, own);
        ASSERT_EQ(copy->count(), own->count());
        for (u32 m = 0; m < copy->count(); ++m) {
            const VisualMaterial& c = (*copy)[m];
            const VisualMaterial& o = (*own)[m];
            for (u32 i = 0; i < 4; ++i)
                EXPECT_EQ(c.tex_factor()[i], s == 0 ? 0.5f : o.tex_factor()[i]) << m << " " << i;
            for (u32 r = 0; r < 3; ++r)
                for (u32 i = 0; i < 4; ++i)
                    EXPECT_EQ(c.color_matrix_row(r)[i], o.color_matrix_row(r)[i]) << m << " " << r << " " << i;
            EXPECT_EQ(c.flags(), s == 0 ? o.flags() | VisualMaterial::flagColorOverridden : o.flags()) << m;
        }
    }
}

TEST(VisualMultiMeshNode, BoundsScaleTheSphereByTheFirstAxisAndKeepTheBoxSizes) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    // The data's sphere: centre (1, 2, 3), radius 2; its box (0, 0, 0)-(2, 4, 6), centre (1, 2, 3), half (1, 2, 3).
    struct Case {
        const char* what;
        Matrix4 world;
        Vector3 centre;
        f32 radius;
        Vector3 box_centre;
    };
    const Case cases[] = {
        {"identity", Matrix4(), {1, 2, 3}, 2.0f, {1, 2, 3}},
        {"x scaled by 2", scale(2, 1, 1), {2, 2, 3}, 4.0f, {2, 2, 3}},
        {"y scaled by 2", scale(1, 2, 1), {1, 4, 3}, 2.0f, {1, 4, 3}},
        {"quarter turn about z", rotation_z(1.5707963f), {-2, 1, 3}, 2.0f, {-2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisualMultiMesh node;
        ASSERT_TRUE(node.build("mm/rigid"));
        node.set_local_xform(c.world);
        BoundingSphere sphere;
        node.bounding_sphere(sphere);
        expect_point(sphere.center, c.centre, "centre");
        EXPECT_NEAR(sphere.radius, c.radius, Tolerance);
        EXPECT_NEAR(sphere.radius_sq, c.radius * c.radius, 1e-4f);
        AABB box;
        node.bounding_box(box);
        expect_point(box.min_pt, c.box_centre - Vector3(1, 2, 3), "box min");
        expect_point(box.max_pt, c.box_centre + Vector3(1, 2, 3), "box max");
    }
    // Without data the outputs stay.
    VisualMultiMesh empty;
    BoundingSphere sphere;
    sphere.radius = 7.0f;
    empty.bounding_sphere(sphere);
    EXPECT_EQ(sphere.radius, 7.0f);
}

// ---- drawing: what the device receives, read from the null backend's call log and the pipeline's statics ----

u32 serial_of(const VisualTriMesh* mesh) {
    IndexBufferDX9* ib = mesh && mesh->element_count() ? mesh->element(0).index_buffer : nullptr;
    return ib && ib->d3d_buffer() ? static_cast<d3d9::IndexBuffer*>(ib->d3d_buffer())->serial() : 0;
}

// Draws the node in one scene and names the part meshes that drew, in order, by the index buffer bound at each draw:
// "<part>" for a part's mesh, "p<part>" for its proxy mesh, separated by spaces. The call log is cleared.
std::string draw(Rig& rig, VisualMultiMesh& node, u32 pass) {
    rig.null->clear_calls();
    EXPECT_TRUE(rig.render->begin());
    node.draw(*rig.render, pass);
    EXPECT_TRUE(rig.render->end());
    const VisualMultiMesh::Data* data = node.data();
    std::string out;
    unsigned bound = 0;
    for (u32 i = 0; i < rig.null->call_count(); ++i) {
        const char* text = rig.null->call_text(i);
        unsigned serial = 0;
        if (std::sscanf(text, "SetIndices(#%u)", &serial) == 1)
            bound = serial;
        if (std::strncmp(text, "DrawIndexedPrimitive(", 21) != 0 && std::strncmp(text, "DrawPrimitive(", 14) != 0)
            continue;
        std::string which = "?";
        for (u32 p = 0; data && p < data->part_count(); ++p) {
            if (serial_of(data->part(p).mesh) == bound)
                which = std::to_string(p);
            if (serial_of(data->part(p).proxy_mesh) == bound)
                which = "p" + std::to_string(p);
        }
        out += (out.empty() ? "" : " ") + which;
    }
    rig.null->clear_calls();
    return out;
}

// The transform the last draw placed its mesh with (the pipeline's VP__WORLD).
Matrix4 drawn_world() {
    const RenderPipeline::StaticMatrix* m = RenderPipeline::static_matrix(StringUtil::hash("VP__WORLD"));
    EXPECT_NE(m, nullptr);
    Matrix4 out;
    if (m)
        std::copy(m->values, m->values + 16, out.m);
    return out;
}

std::vector<f32> colour(f32 r, f32 g, f32 b, f32 a) {
    return {r, g, b, a};
}

// Which meshes a draw picks, through which program and with which material colour (fragment c0).
TEST(VisualMultiMeshDraw, DrawsTakeTheRigidOrTheSkinnedPathPartByPart) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* what;
        const char* record; // null: a node without data
        u32 pass;
        bool drop_skeleton; // set_skeleton (null) after the build
        const char* drawn;
        const char* program;     // bound after the draw, when something drew
        std::vector<f32> colour; // fragment c0 after the draw, when something drew
    };
    const Case cases[] = {
        {"rigid", "mm/draw_rigid", 0, false, "0 1 2", "VProg/base.unlit", colour(1, 0.5f, 0.25f, 1)},
        {"rigid, no skeleton", "mm/draw_rigid", 0, true, "0 1 2", "VProg/base.unlit", colour(1, 0.5f, 0.25f, 1)},
        {"rigid, proxy pass", "mm/draw_rigid", 7, false, "p1", "VProg/base.unlit", colour(0, 1, 0, 1)},
        {"skinned", "mm/draw_skinned", 0, false, "0 1", "VProg/base.skinned", colour(1, 1, 1, 1)},
        {"skinned, proxy pass without proxies", "mm/draw_skinned", 7, false, "", nullptr, {}},
        {"skinned, no skeleton", "mm/draw_skinned", 0, true, "", nullptr, {}},
        {"no data", nullptr, 0, false, "", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AssertRecorder asserts;
        VisualMultiMesh node;
        if (c.record) {
            ASSERT_TRUE(node.build(c.record));
        }
        if (c.drop_skeleton)
            node.set_skeleton(nullptr);
        EXPECT_EQ(draw(rig, node, c.pass), c.drawn);
        if (c.program) {
            EXPECT_TRUE(rig.vertex_program_is(c.program));
            EXPECT_EQ(rig.ps(0), c.colour);
        }
        EXPECT_EQ(asserts.count(), 0u) << (asserts.count() ? asserts.failures()[0].expression : "");
    }
}

// The parts land where their full transforms put them, after the node's world transform (a translation by (1, 2, 3)).
// The last part to draw is the one whose transform the pipeline keeps.
TEST(VisualMultiMeshDraw, RigidPartsDrawWithTheWorldTimesTheirFullTransforms) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    const Matrix4 world = translation(1, 2, 3);
    const f32 quarter = 1.5707963f;
    {
        // The arm turns a quarter about its pivot (1, 0, 0): the hand's pivot (2, 0, 0) swings to (1, 1, 0).
        VisualMultiMesh node;
        ASSERT_TRUE(node.build("mm/draw_rigid"));
        node.set_local_xform(world);
        node.set_part_local_xform(1, rotation_z(quarter));
        EXPECT_EQ(draw(rig, node, 0), "0 1 2");
        expect_point(drawn_world().transform_point({2, 0, 0}), Vector3(2, 3, 3), "hand pivot");
        EXPECT_TRUE(node.is_pose_current()) << "a rigid draw brings the pose up to date";
        // The proxy pass draws the arm alone, with the same transform.
        EXPECT_EQ(draw(rig, node, 7), "p1");
        expect_point(drawn_world().transform_point({1, 0, 0}), Vector3(2, 2, 3), "arm pivot stays");
        expect_point(drawn_world().transform_point({2, 0, 0}), Vector3(2, 3, 3), "arm tip");
    }
    // A bound part draws with its bone times the bone's inverse bind, although do_part_xform gives the bone's own
    // transform: mid follows the second "mid" (bind (0, 1, 1)), posed a quarter turn about z at its bind place.
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/draw_bound"));
    node.set_local_xform(world);
    MeshSkeleton* skeleton = const_cast<MeshSkeleton*>(node.skeleton());
    skeleton->set_part_local_xform(2, mul(translation(0, 1, 0), rotation_z(quarter)));
    expect_point(node.do_part_xform(1).transform_point({0, 0, 0}), Vector3(0, 1, 1), "the bone's origin");
    EXPECT_EQ(draw(rig, node, 7), "p1");
    // Bind-pose geometry turns about the bone's origin (0, 1, 1): that point stays, (1, 1, 1) goes to (0, 2, 1).
    expect_point(drawn_world().transform_point({0, 1, 1}), Vector3(1, 3, 4), "bone origin");
    expect_point(drawn_world().transform_point({1, 1, 1}), Vector3(1, 4, 4), "beside it");
    // free, under mid, moves by its own local (0, 0, 1) first (about its pivot, which a translation leaves alone).
    node.set_part_local_xform(2, translation(0, 0, 1));
    EXPECT_EQ(draw(rig, node, 0), "0 1 2");
    expect_point(drawn_world().transform_point({1, 1, 0}), Vector3(1, 4, 4), "free");
}

// The palette of part "leg" (bones 1 and 2 in c67 and c71 on), each entry the bone's transform times its inverse
// bind (the identity in skel/legs).
TEST(VisualMultiMeshDraw, SkinnedDrawsSendThePaletteSyncPreparedThenTheSkeletonsPose) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/draw_skinned"));
    const Matrix4 world = translation(1, 2, 3);
    node.set_local_xform(world);
    MeshSkeleton* own = const_cast<MeshSkeleton*>(node.skeleton());
    const auto palette_y = [&](u32 entry) { return rig.vs(VisualTriMesh::PaletteRegister + 4 * entry + 1)[3]; };
    own->set_part_local_xform(1, translation(0, 2, 0));
    EXPECT_TRUE(node.sync_skeleton());
    own->set_part_local_xform(1, translation(0, 3, 0));
    // The first draw uses the palette sync_skeleton prepared; the next one recomputes it from the pose.
    EXPECT_EQ(draw(rig, node, 0), "0 1");
    EXPECT_EQ(palette_y(0), 2.0f);
    EXPECT_EQ(palette_y(1), 2.0f) << "foot follows leg";
    expect_near(drawn_world(), world, "every part draws with the node's world");
    EXPECT_EQ(draw(rig, node, 0), "0 1");
    EXPECT_EQ(palette_y(0), 3.0f);
    EXPECT_EQ(palette_y(1), 3.0f);
    // A followed skeleton gives its own pose.
    MeshSkeleton other;
    ASSERT_TRUE(other.construct("skel/legs"));
    other.set_part_local_xform(2, translation(0, -1, 0));
    node.set_skeleton(&other);
    EXPECT_EQ(draw(rig, node, 0), "0 1");
    EXPECT_EQ(palette_y(0), 0.0f);
    EXPECT_EQ(palette_y(1), -1.0f);
}

TEST(VisualMultiMeshDraw, ColoursFollowTheSelectedSkinAndItsPrivateCopy) {
    Rig rig;
    ASSERT_TRUE(rig.ready);
    VisualMultiMesh node;
    ASSERT_TRUE(node.build("mm/draw_rigid"));
    node.set_color(1, 0, 0, 1);
    EXPECT_EQ(draw(rig, node, 0), "0 1 2");
    EXPECT_EQ(rig.ps(0), colour(1, 0, 0, 1));
    node.select_skin(1);
    EXPECT_EQ(draw(rig, node, 0), "0 1 2");
    EXPECT_EQ(rig.ps(0), colour(0.25f, 0.5f, 1, 1)) << "skin 1 with the data's colours";
    node.select_skin(0);
    draw(rig, node, 0);
    EXPECT_EQ(rig.ps(0), colour(1, 0, 0, 1)) << "skin 0 keeps its copy";
    // The data's own materials are untouched.
    VisualMultiMesh other;
    ASSERT_TRUE(other.build("mm/draw_rigid"));
    draw(rig, other, 0);
    EXPECT_EQ(rig.ps(0), colour(1, 0.5f, 0.25f, 1));
    // Skin 1 selected, then data of one skin: the index has no skin and no copy, so the parts draw with the
    // materials they were bound to at load, and a recolouring changes only the copy of skin 0.
    test::AssertRecorder asserts;
    node.select_skin(1);
    ASSERT_TRUE(node.build("mm/draw_one_skin"));
    EXPECT_EQ(node.skin_index(), 1u);
    node.set_color(0, 0, 1, 1);
    EXPECT_EQ(draw(rig, node, 0), "0 1 2");
    EXPECT_EQ(rig.ps(0), colour(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(asserts.count(), 0u);
}

// The program's "BaseRP": the skinned class pairs every variant one to one with the "RP/base" variant of the same key,
// sharing its fragment shader, and draws from the skinned vertex layout with a palette-blending program: one for the
// twins of each base program (unlit, lit), and another for each.
TEST(VisualMultiMeshNode, TheBasePackageHasASkinnedTwinOfEveryBaseVariant) {
    video_test::NullVideoSession session;
    ResourceCache* cache = ResourceCache::Instance();
    cache->initialize();
    RenderPipeline::initialize();
    ASSERT_TRUE(VideoSystem::Instance()->initialize(nullptr));
    std::ifstream in(TARVOS_BASE_RP_PACKAGE, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty());
    InMemStream stream(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
    ASSERT_TRUE(cache->load_builtin_package(stream, "BaseRP"));
    const RenderPipeline2* base = RenderPipeline2::find_class("base");
    const RenderPipeline2* skinned = RenderPipeline2::find_class("skinned");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(skinned, nullptr);
    EXPECT_EQ(RenderPipeline2::handle_by_name("RP/skinned"), skinned->handle());
    ASSERT_GT(skinned->variant_count(), 0u);
    EXPECT_EQ(skinned->variant_count(), base->variant_count());
    std::vector<const RenderPipeline2::Variant*> twins;
    for (u32 i = 0; i < skinned->variant_count(); ++i) {
        SCOPED_TRACE(i);
        const RenderPipeline2::Variant& v = skinned->variant(i);
        const RenderPipeline2::Variant* twin = nullptr;
        for (u32 j = 0; j < base->variant_count() && !twin; ++j)
            if (std::equal(std::begin(v.key), std::end(v.key), std::begin(base->variant(j).key)))
                twin = &base->variant(j);
        ASSERT_NE(twin, nullptr);
        EXPECT_EQ(std::find(twins.begin(), twins.end(), twin), twins.end()) << "a second twin of one base variant";
        for (u32 j = 0; j < twins.size(); ++j)
            EXPECT_EQ(twins[j]->vertex_prog.handle == twin->vertex_prog.handle,
                      skinned->variant(j).vertex_prog.handle == v.vertex_prog.handle)
                << "variants " << j << " and " << i;
        twins.push_back(twin);
        EXPECT_EQ(v.fragment_shader.handle, twin->fragment_shader.handle);
        EXPECT_NE(v.vertex_prog.handle, twin->vertex_prog.handle);
        EXPECT_NE(v.vertex_decl.handle, twin->vertex_decl.handle);
        EXPECT_NE(Handle::get(v.vertex_prog.handle), nullptr);
        EXPECT_NE(Handle::get(v.vertex_decl.handle), nullptr);
    }
    cache->unload_all_packages();
    RenderPipeline::uninitialize();
    VideoSystem::Instance()->uninitialize();
    cache->uninitialize();
}

// The same package on the OpenGL backend: the palette-blending program (relative addressing) is translated and
// loads without an error.
TEST(VisualMultiMeshNode, TheSkinnedProgramLoadsOnTheOpenGLBackend) {
    visual_gl::WorldRig rig(16, 16);
    ASSERT_TRUE(rig.ready());
    EXPECT_EQ(rig.problems().find("error|"), std::string::npos) << rig.problems();
    const RenderPipeline2* skinned = RenderPipeline2::find_class("skinned");
    ASSERT_NE(skinned, nullptr);
    for (u32 i = 0; i < skinned->variant_count(); ++i) {
        EXPECT_NE(Handle::get(skinned->variant(i).vertex_prog.handle), nullptr) << i;
        EXPECT_NE(Handle::get(skinned->variant(i).vertex_decl.handle), nullptr) << i;
    }
}

} // namespace multimesh_node_test
