// Meshes drawn through BaseRP on the OpenGL backend, against pictures made independently of the engine: an
// analytic coverage under an orthographic camera, and the reference rasteriser's pictures of the same glTF files
// and camera settings (tests/reference/d3d9_mesh_raster.py), a textured cube plain and colour-corrected and
// transparent layers drawn with their instance sort.
#include "Engine/Visual/v_TriMesh.h"

#include "tools/mesh_converter.h"

#include "MeshTestSupport.h"
#include "VisualGLSupport.h"

namespace trimesh_gl_test {

using mesh_test::Bytes;
using Opt = VisualTriMesh::DrawOptions;

// The fixture folder of make_mesh_scenes.py: the models and their textures.
const std::string& scenes() {
    static const std::string dir = [] {
        const std::string command =
            std::string("/usr/bin/python3 '") + TARVOS_MESH_SCENE_SCRIPT + "' '" + TARVOS_MESH_SCENE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_MESH_SCENE_DIR);
    }();
    return dir;
}

// The converted mesh of a model with a group of one material, the textures "tex/white" and "tex/plasma"
// loaded first so that the material finds its texture (once per rig: the package stays until the rig goes).
struct SceneMesh {
    std::unique_ptr<mesh_test::LoadedMesh> loaded;

    SceneMesh(visual_gl::WorldRig& rig, const std::string& model, const std::string& material) {
        const bool textures =
            rig.cache->is_package_loaded("MeshTex") ||
            mesh_test::load_textures("MeshTex",
                                     {{"tex/white", scenes() + "/white.dds"}, {"tex/plasma", scenes() + "/plasma.dds"}},
                                     rig.packages);
        EXPECT_TRUE(textures);
        Bytes ignored_group, vmsh;
        std::string error;
        EXPECT_TRUE(tp25::convert_mesh(scenes() + "/" + model + ".gltf", ignored_group, vmsh, error)) << error;
        loaded = std::make_unique<mesh_test::LoadedMesh>(mesh_test::vmgr({material}), vmsh);
    }
    bool ready() const { return loaded && loaded->ready; }
    VisualTriMesh& mesh() { return loaded->mesh; }
};

using visual_gl::placement;
using visual_gl::placement_json;

// The rasteriser's case of one draw of a model with the plasma texture on a size x size frame cleared to the
// tests' background; draw holds the draw's further members.
std::string scene_case(const char* name, u32 size, const std::string& camera, const char* model,
                       const std::string& draw) {
    const std::string frame = std::to_string(size);
    return std::string("{\"name\": \"") + name + "\", \"width\": " + frame + ", \"height\": " + frame +
           ", \"clear\": [32, 32, 48], \"camera\": " + camera + ", \"draws\": [{\"gltf\": \"" + scenes() + "/" + model +
           ".gltf\", \"texture\": \"" + scenes() + "/plasma.png\", " + draw + "}]}";
}

TEST(MeshPictures, AQuadUnderAnOrthographicCameraCoversItsPixelCentres) {
    visual_gl::WorldRig rig(64, 64);
    ASSERT_TRUE(rig.ready());
    // The camera looks along +Z at a square from -15.5 to 15.5: one unit a pixel, the square's edges half-way
    // between pixel centres 16 and 17, and 47 and 48. D3D's pixel centres sit at whole coordinates, so exactly
    // pixels 17 to 47 are covered in both directions (a half-pixel slip would give 16 to 46).
    rig.camera.set_position(Vector3(0.0f, 0.0f, -10.0f));
    rig.camera.set_ortho(64.0f, 64.0f);
    rig.camera.set_clip_distances(1.0f, 100.0f);
    SceneMesh plate(rig, "plate", mesh_test::unlit("Opaque", "texture { slot = 0 name = \"tex/white\" }"));
    ASSERT_TRUE(plate.ready());
    const test::Image frame =
        rig.frame(0xFF000000u, [&](RenderDX9& render) { plate.mesh().draw(render, 0, Matrix4(), Opt()); });
    test::Image expected(64, 64);
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x) {
            const u8 v = x >= 17 && x <= 47 && y >= 17 && y <= 47 ? 255 : 0;
            u8* p = expected.at(x, y);
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    ASSERT_TRUE(test::write_png("plate-expected.png", expected));
    EXPECT_TRUE(test::matches_png(frame, "plate-expected.png", "plate")) << rig.problems();
}

// The rasteriser's edge pixels may fall the other way under GL's sub-pixel rounding: 0.1 % of them may differ.
constexpr double Outliers = 0.001;

TEST(MeshPictures, ATexturedCubeInPerspectiveMatchesTheReferenceRasteriser) {
    const Vector3 eye(3.0f, 2.5f, -4.0f), target(0.0f, 0.0f, 0.0f);
    struct Case {
        const char* name;
        std::string material; // after the texture
        const char* matrix;   // the colour matrix, row by row, or null
        f32 draw_colour[4];
    };
    // The colour matrix's entries are multiples of 1/8192, which the material record keeps exactly.
    const Case cases[] = {
        {"cube", "color = \"1 0.9 0.8 1\"", nullptr, {0.9f, 1.0f, 1.0f, 1.0f}},
        {"cube-corrected",
         "color = \"1 0.9 0.8 1\" color_correction = true color_matrix = \"0.25 0.5 0.125 0.75 "
         "0.25 0 0.125 0.375 0.5\"",
         "0.25, 0.5, 0.125, 0.75, 0.25, 0, 0.125, 0.375, 0.5",
         {1.0f, 1.0f, 0.9f, 1.0f}},
    };
    const Vector3 at(0.25f, 0.0f, 0.5f);
    const f32 turn = 20.0f, size = 1.25f;
    std::vector<std::string> json;
    for (const Case& c : cases) {
        const f32* d = c.draw_colour;
        json.push_back(
            scene_case(c.name, 128, visual_gl::WorldRig::camera_json(eye, target, 50.0f, 1.0f, 50.0f), "cube",
                       placement_json(at, turn, size) + ", \"colour\": [1, 0.9, 0.8, 1], " +
                           "\"draw_colour\": " + visual_gl::json_numbers({d[0], d[1], d[2], d[3]}) +
                           (c.matrix ? std::string(", \"color_matrix\": [") + c.matrix + "]" : std::string())));
    }
    ASSERT_TRUE(visual_gl::rasterise(json));

    visual_gl::WorldRig rig(128, 128);
    ASSERT_TRUE(rig.ready());
    rig.aim(eye, target, 50.0f, 1.0f, 50.0f);
    for (const Case& c : cases) {
        SceneMesh cube(rig, "cube",
                       mesh_test::unlit("Opaque", "texture { slot = 0 name = \"tex/plasma\" } " + c.material));
        ASSERT_TRUE(cube.ready());
        Opt opt;
        std::memcpy(opt.colour, c.draw_colour, sizeof(opt.colour));
        opt.flags = Opt::flagRigid;
        const test::Image frame = rig.frame(
            0xFF202030u, [&](RenderDX9& render) { cube.mesh().draw(render, 0, placement(at, turn, size), opt); });
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers)) << rig.problems();
    }
}

TEST(MeshPictures, TransparentLayersDrawFarthestFirstThroughTheirInstanceSort) {
    const Vector3 eye(0.5f, 0.8f, -5.0f), target(0.0f, 0.0f, 1.0f);
    struct Case {
        const char* name;
        const char* blending;
        const char* blend; // the rasteriser's name
    };
    const Case cases[] = {{"layers-alpha", "Alpha", "alpha"}, {"layers-additive", "Additive", "additive"}};
    // The layers are stored nearest first; the materials sort per polygon and keep depth writes on, so drawn
    // unsorted the nearer layers would hide the farther ones.
    std::vector<std::string> json;
    for (const Case& c : cases)
        json.push_back(
            scene_case(c.name, 96, visual_gl::WorldRig::camera_json(eye, target, 60.0f, 1.0f, 50.0f), "layers",
                       std::string("\"colour\": [1, 1, 1, 0.6], \"blend\": \"") + c.blend + "\", \"sort\": true"));
    ASSERT_TRUE(visual_gl::rasterise(json));

    visual_gl::WorldRig rig(96, 96);
    ASSERT_TRUE(rig.ready());
    rig.aim(eye, target, 60.0f, 1.0f, 50.0f);
    for (const Case& c : cases) {
        SceneMesh layers(rig, "layers",
                         mesh_test::unlit(c.blending, "texture { slot = 0 name = \"tex/plasma\" } color = "
                                                      "\"1 1 1 0.6\" per_poly_sort = true"));
        ASSERT_TRUE(layers.ready());
        ASSERT_TRUE(layers.mesh().needs_sorting());
        VisualTriMesh::InstanceData* instance = layers.mesh().create_instance_data(*rig.render);
        ASSERT_NE(instance, nullptr);
        Opt opt;
        opt.instance = instance;
        const test::Image frame =
            rig.frame(0xFF202030u, [&](RenderDX9& render) { layers.mesh().draw(render, 1, Matrix4(), opt); });
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers)) << rig.problems();
        VisualTriMesh::destroy_instance_data(instance);
    }
}

} // namespace trimesh_gl_test
