// Multi-mesh nodes drawn through BaseRP on the OpenGL backend against the reference rasteriser's pictures of the
// same glTF models posed by glTF's own rules (tests/reference/d3d9_posed_raster.py, lit by d3d9_lit_raster.py's
// rules): an arm of three rigid parts and the same arm as one skinned mesh whose vertices each follow one bone give
// one picture, and a figure whose vertices blend up to four bones matches linear blend skinning, unlit and lit. The
// models and their descriptions come from make_multimesh_scenes.py; the package tool's writers turn them into records
// as the build does.
#include "Engine/Visual/v_MultiMesh.h"

#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_Scene.h"
#include "tools/multimesh_writer.h"
#include "tools/skeleton_writer.h"

#include "MeshTestSupport.h"
#include "VisualGLSupport.h"

#include <cmath>
#include <cstring>

namespace multimesh_gl_test {

using Bytes = std::vector<u8>;

// The fixture folder of make_multimesh_scenes.py.
const std::string& scenes() {
    static const std::string dir = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_MULTIMESH_SCENE_SCRIPT + "' '" +
                                    TARVOS_MULTIMESH_SCENE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_MULTIMESH_SCENE_DIR);
    }();
    return dir;
}

// The packages of the pictures: "mm/<model>" of each description, "skel/<model>" of each skinned model's skin and
// the texture "tex/plasma".
bool load_scenes(visual_gl::WorldRig& rig) {
    tp25::Package package;
    for (const char* model : {"arm-rigid", "arm-skinned", "figure"}) {
        const std::string base = scenes() + "/" + model;
        Bytes payload;
        std::string error;
        if (!tp25::multimesh_payload_from_file(base + "-mm.tc", payload, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        package.add("MultiMesh2", std::string("mm/") + model, VisualMultiMesh::Version, payload);
        if (std::string(model) == "arm-rigid")
            continue;
        Bytes skeleton;
        if (!tp25::convert_skeleton(base + ".gltf", skeleton, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        package.add("MeshSkeleton", std::string("skel/") + model, MeshSkeleton::Version, skeleton);
    }
    return mesh_test::load_textures("MMTex", {{"tex/plasma", scenes() + "/plasma.dds"}}, rig.packages) &&
           visual_test::load_package("MMScenes", package, rig.packages);
}

// A pose: turns about +Z (+X towards +Y) of named joints, each replacing the joint's rotation.
struct Turn {
    const char* joint;
    f32 degrees;
};
using Pose = std::vector<Turn>;

Matrix4 turn_z(f32 degrees) {
    const f32 a = degrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
    return Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

std::string pose_json(const Pose& pose) {
    std::string out = "\"pose\": {";
    for (size_t i = 0; i < pose.size(); ++i)
        out += (i ? ", \"" : "\"") + std::string(pose[i].joint) + "\": " + visual_gl::json_number(pose[i].degrees);
    return out + "}";
}

// The rasteriser's case of one posed model with the texture (the plasma unless named), on a size x size frame.
std::string posed_case(const std::string& name, u32 size, const std::string& camera, const std::string& model,
                       const std::string& placement, const Pose& pose, const char* texture = "plasma") {
    const std::string frame = std::to_string(size);
    return "{\"name\": \"" + name + "\", \"width\": " + frame + ", \"height\": " + frame +
           ", \"clear\": [32, 32, 48], \"camera\": " + camera + ", \"draws\": [{\"gltf\": \"" + scenes() + "/" + model +
           ".gltf\", \"texture\": \"" + scenes() + "/" + texture + ".png\", " + placement + ", " + pose_json(pose) +
           "}]}";
}

// A rigid node's parts turn about their pivots, which is where the model's nodes turn.
void pose_parts(VisualMultiMesh& node, const Pose& pose) {
    for (const Turn& t : pose) {
        const i32 part = node.find_part(t.joint);
        ASSERT_GE(part, 0) << t.joint;
        node.set_part_local_xform(u32(part), turn_z(t.degrees));
    }
}

// A skeleton's bones keep their bind places and take the turns.
void pose_bones(MeshSkeleton& skeleton, const Pose& pose) {
    ASSERT_NE(skeleton.data(), nullptr);
    for (const Turn& t : pose) {
        const i32 bone = skeleton.data()->find_bone(t.joint);
        ASSERT_GE(bone, 0) << t.joint;
        Matrix4 local;
        Matrix4::multiply(&local, skeleton.data()->bones[u32(bone)].bind, turn_z(t.degrees));
        skeleton.set_part_local_xform(u32(bone), local);
    }
}

// A node built from "mm/<model>" showing the description's skin of that name ("unlit" or "lit").
void build_with_skin(VisualMultiMesh& node, const std::string& model, const char* skin) {
    ASSERT_TRUE(node.build(("mm/" + model).c_str()));
    u32 index = 0;
    while (index < node.skin_count() && std::strcmp(node.skin_name(index), skin) != 0)
        ++index;
    ASSERT_LT(index, node.skin_count()) << skin;
    node.select_skin(index);
}

// The world's lights for the lit figure: an ambient colour, the sun and a warm point light beside the figure, with
// the fog beyond it; and the same as the rasteriser's "lit" object, with the base package's "def-irradiance" (0x60
// grey) at the world's default scale 0.25 and the lit skin's material values.
void light_the_world(VisualWorld3D& world) {
    world.set_ambient(Vector3(0.1f, 0.1f, 0.15f));
    EXPECT_TRUE(world.set_light_dir(world.sun_light_id(), Vector3(0.5f, -0.6f, 0.6f)));
    EXPECT_TRUE(world.set_light_color(world.sun_light_id(), 0.9f, 0.9f, 0.8f, 1.0f));
    const u32 point = world.add_light(VisualWorld3D::lightPoint);
    EXPECT_TRUE(world.set_light_position(point, Vector3(1.0f, 1.0f, -1.5f)));
    EXPECT_TRUE(world.set_light_color(point, 0.8f, 0.3f, 0.1f, 1.0f));
    EXPECT_TRUE(world.set_light_range(point, 4.0f, 1.0f));
    world.set_fog_colors(0.3f, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f);
    world.set_fog_range(20.0f, 30.0f);
}
const char* const LitJson =
    "\"lit\": {\"ambient\": [0.1, 0.1, 0.15], \"points\": [{\"position\": [1, 1, -1.5], \"colour\": [0.8, 0.3, 0.1], "
    "\"range\": 4, \"near\": 1}], \"sun\": {\"direction\": [0.5, -0.6, 0.6], \"colour\": [0.9, 0.9, 0.8]}, "
    "\"diffuse_specular\": [1, 0.6, 12], \"specular\": [1, 1, 1], \"specular_level\": 0.8, \"irradiance\": "
    "0.376470588, \"irradiance_scale\": 0.25, \"fog\": {\"colour\": [0.3, 0.4, 0.5], \"min\": 20, \"max\": 30}}";

// The figure's own material as the converter writes it: its tan colour, no texture of its own (so the base
// package's white), lit per vertex with VP__DIFFUSE_SPECULAR 1 1 1 0 and no specular level.
const char* const DefaultLitJson =
    "\"colour\": [0.8, 0.7, 0.5, 1], \"lit\": {\"ambient\": [0.1, 0.1, 0.15], \"points\": [{\"position\": [1, 1, "
    "-1.5], "
    "\"colour\": [0.8, 0.3, 0.1], \"range\": 4, \"near\": 1}], \"sun\": {\"direction\": [0.5, -0.6, 0.6], \"colour\": "
    "[0.9, 0.9, 0.8]}, \"diffuse_specular\": [1, 1, 0], \"specular\": [1, 1, 1], \"specular_level\": 0, "
    "\"irradiance\": 0.376470588, \"irradiance_scale\": 0.25, \"fog\": {\"colour\": [0.3, 0.4, 0.5], \"min\": 20, "
    "\"max\": 30}}";

// The rasteriser's edge pixels may fall the other way under GL's sub-pixel rounding: 0.1 % of them may differ.
constexpr double Outliers = 0.001;

TEST(MultiMeshPictures, ThreeRigidPartsAndOneBoneSkinningDrawTheSameArm) {
    const Vector3 eye(1.3f, 0.6f, -4.0f), target(1.3f, 0.6f, 0.0f), at(0.1f, -0.1f, 0.2f);
    const f32 turn = 20.0f;
    const Pose pose = {{"upper", 20.0f}, {"lower", 35.0f}, {"hand", -50.0f}};
    const std::string camera = visual_gl::WorldRig::camera_json(eye, target, 50.0f, 1.0f, 50.0f);
    const std::string placed = visual_gl::placement_json(at, turn, 1.0f);
    ASSERT_TRUE(visual_gl::rasterise({posed_case("arm-rigid", 96, camera, "arm-rigid", placed, pose),
                                      posed_case("arm-skinned", 96, camera, "arm-skinned", placed, pose)},
                                     "d3d9_posed_raster.py"));

    visual_gl::WorldRig rig(96, 96);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(load_scenes(rig));
    rig.aim(eye, target, 50.0f, 1.0f, 50.0f);
    VisualMultiMesh rigid, skinned;
    build_with_skin(rigid, "arm-rigid", "unlit");
    build_with_skin(skinned, "arm-skinned", "unlit");
    ASSERT_FALSE(rigid.data()->skinned());
    ASSERT_TRUE(skinned.data()->skinned());
    pose_parts(rigid, pose);
    MeshSkeleton skeleton;
    ASSERT_TRUE(skeleton.construct("skel/arm-skinned"));
    pose_bones(skeleton, pose);
    skinned.set_skeleton(&skeleton);
    EXPECT_TRUE(skinned.sync_skeleton());
    for (VisualMultiMesh* node : {&rigid, &skinned})
        node->set_local_xform(visual_gl::placement(at, turn, 1.0f));

    const test::Image rigid_frame = rig.frame(0xFF202030u, [&](RenderDX9& render) { rigid.draw(render, 0); });
    const test::Image skinned_frame = rig.frame(0xFF202030u, [&](RenderDX9& render) { skinned.draw(render, 0); });
    EXPECT_TRUE(test::matches_png(rigid_frame, "arm-rigid.ppm", "arm-rigid", 2, Outliers)) << rig.problems();
    EXPECT_TRUE(test::matches_png(skinned_frame, "arm-skinned.ppm", "arm-skinned", 2, Outliers)) << rig.problems();
    ASSERT_TRUE(test::write_png("arm-rigid-frame.png", rigid_frame));
    EXPECT_TRUE(test::matches_png(skinned_frame, "arm-rigid-frame.png", "arm-skinned-against-rigid", 2, Outliers));
}

// The figure drawn as the game draws it, in a scene of the world's Opaque pass; lit, its normals turn with the bones;
// with its own material, tan and without a texture, it shows that colour under the lights.
TEST(MultiMeshPictures, BlendedWeightsMatchLinearBlendSkinningUnlitAndLit) {
    const Vector3 eye(0.0f, 1.6f, -5.5f), target(0.0f, 1.6f, 0.0f), at(-0.2f, 0.0f, 0.3f);
    const Pose bent = {{"hip", 15.0f}, {"spine", -30.0f}, {"chest", 40.0f}, {"head", -25.0f}};
    struct Case {
        const char* name;
        Pose pose;
        f32 turn; // the node about +Y
        const char* skin;
    };
    const Case cases[] = {
        {"figure-bind", {}, 0.0f, "unlit"},
        {"figure-bent", bent, -25.0f, "unlit"},
        {"figure-lit-bind", {}, -25.0f, "lit"},
        {"figure-lit-bent", bent, -25.0f, "lit"},
        {"figure-lit-default", bent, -25.0f, "default"},
    };
    const std::string camera = visual_gl::WorldRig::camera_json(eye, target, 50.0f, 1.0f, 50.0f);
    std::vector<std::string> json;
    for (const Case& c : cases) {
        std::string placed = visual_gl::placement_json(at, c.turn, 1.0f);
        const bool own = std::strcmp(c.skin, "default") == 0;
        if (std::strcmp(c.skin, "lit") == 0)
            placed += std::string(", ") + LitJson;
        else if (own)
            placed += std::string(", ") + DefaultLitJson;
        json.push_back(posed_case(c.name, 96, camera, "figure", placed, c.pose, own ? "white" : "plasma"));
    }
    ASSERT_TRUE(visual_gl::rasterise(json, "d3d9_posed_raster.py"));

    visual_gl::WorldRig rig(96, 96);
    ASSERT_TRUE(rig.ready());
    ASSERT_TRUE(load_scenes(rig));
    rig.aim(eye, target, 50.0f, 1.0f, 50.0f);
    light_the_world(*rig.world);
    VisualWorld3D::Scene* scene = rig.world->add_scene("figures");
    ASSERT_NE(scene, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisualMultiMesh node;
        build_with_skin(node, "figure", c.skin);
        // The node's own skeleton, posed through the bones as animation poses it.
        MeshSkeleton& skeleton = const_cast<MeshSkeleton&>(*node.skeleton());
        pose_bones(skeleton, c.pose);
        EXPECT_TRUE(node.sync_skeleton());
        node.set_local_xform(visual_gl::placement(at, c.turn, 1.0f));
        scene->insert(&node);
        const test::Image frame =
            rig.frame(0xFF202030u, [&](RenderDX9&) { rig.world->render(VisualWorld3D::passOpaque); });
        scene->remove(&node);
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers)) << rig.problems();
    }
    rig.world->remove_scene(scene);
}

} // namespace multimesh_gl_test
