// Static meshes drawn by the visual world through BaseRP on the OpenGL backend, against the pictures that
// tests/reference/d3d9_lit_raster.py works out from the lighting, sway and colour rules: a sphere lit by the
// ambient colour, the sun with its highlight, a point light, the irradiance and the fog in each blending; reeds
// bent by the wind after scripted advance steps; two nodes sharing one data, one of them colour-corrected.
#include "Engine/Visual/v_StaticMesh.h"

#include "Engine/Visual/v_Scene.h"
#include "tools/mesh_converter.h"

#include "MeshTestSupport.h"
#include "VisualGLSupport.h"

namespace staticmesh_gl_test {

using mesh_test::Bytes;

// The fixture folder of make_staticmesh_scenes.py: the models and their textures.
const std::string& scenes() {
    static const std::string dir = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_STATICMESH_SCENE_SCRIPT + "' '" +
                                    TARVOS_STATICMESH_SCENE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_STATICMESH_SCENE_DIR);
    }();
    return dir;
}

// A mesh record's source: the model, its one material and the bounding sphere (centre y, radius; the box is
// the sphere's).
struct MeshSource {
    const char* name;
    const char* model;
    std::string material;
    f32 centre_y, radius;
};

// The "StaticMesh2" payload laid out field by field: the bounds, the group of the material, no proxy and the
// model's mesh block from the mesh tool.
Bytes payload(const MeshSource& source) {
    Bytes ignored_group, vmsh;
    std::string error;
    EXPECT_TRUE(tp25::convert_mesh(scenes() + "/" + source.model + ".gltf", ignored_group, vmsh, error)) << error;
    mesh_test::Writer w;
    w.u32_(0);
    const f32 r = source.radius, y = source.centre_y;
    for (f32 v : {0.0f, y, 0.0f, r, -r, y - r, -r, r, y + r, r, 10000.0f})
        w.f32_(v);
    const Bytes group = mesh_test::vmgr({source.material});
    w.bytes.insert(w.bytes.end(), group.begin(), group.end());
    w.u32_(0);
    w.bytes.insert(w.bytes.end(), vmsh.begin(), vmsh.end());
    return w.bytes;
}

// Four numbers as a material description writes a colour.
std::string colour_text(const f32* c) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += (i ? " " : "") + visual_gl::json_number(c[i]);
    return out;
}

// A lit material of the blending with the texture and the colour; specular level 0.8, diffuse 1, specular 0.6
// and exponent 12.
std::string lit(const std::string& blending, const char* texture, const std::string& colour) {
    return "material { class = \"base\" lighting = \"PerVertex\" blending = \"" + blending +
           "\" reflection = \"None\" morphing = \"None\" bump = \"None\" detail = \"None\" diffuse_alpha = "
           "\"Opacity\" specular = \"1 1 1\" specular_level = 0.8 color = \"" +
           colour + "\" texture { slot = 0 name = \"" + texture +
           "\" } variable { name = \"VP__DIFFUSE_SPECULAR\" kind = \"VP\" value = \"1 0.6 12 0\" } }";
}

// The world on the OpenGL backend with the fixtures' textures and the meshes loaded, and one scene to draw.
struct Pictures {
    visual_gl::WorldRig rig;
    VisualWorld3D::Scene* scene = nullptr;
    bool loaded = false;

    Pictures(u32 size, const std::vector<MeshSource>& meshes) : rig(size, size) {
        const f32 *ambient = rig.world->ambient(), *fog = rig.world->fog_params();
        _ambient = Vector3(ambient[0], ambient[1], ambient[2]);
        _fog_range[0] = fog[0];
        _fog_range[1] = fog[1];
        if (!rig.ready())
            return;
        tp25::Package package;
        for (const MeshSource& m : meshes)
            package.add(VisualStaticMesh::ClassName, m.name, VisualStaticMesh::Version, payload(m));
        loaded =
            mesh_test::load_textures("StaticMeshTex",
                                     {{"tex/white", scenes() + "/white.dds"}, {"tex/plasma", scenes() + "/plasma.dds"}},
                                     rig.packages) &&
            visual_test::load_package("StaticMeshPictures", package, rig.packages);
        scene = rig.world->add_scene("pictures");
    }
    // The world keeps its ambient colour and fog across initialisations: the ones found, and the fog colours
    // the world starts with, are put back.
    ~Pictures() {
        if (scene)
            rig.world->remove_scene(scene);
        rig.world->set_ambient(_ambient);
        rig.world->set_fog_range(_fog_range[0], _fog_range[1]);
        rig.world->set_fog_colors(1.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f);
    }
    bool ready() { return rig.ready() && loaded && scene; }

    // The game's frame: the Opaque pass, then the Transparent one.
    test::Image frame() {
        return rig.frame(0xFF202030u, [&](RenderDX9&) {
            rig.world->render(VisualWorld3D::passOpaque);
            rig.world->render(VisualWorld3D::passTransparent);
        });
    }

private:
    Vector3 _ambient;
    f32 _fog_range[2] = {};
};

Matrix4 placed(const Vector3& at, f32 degrees) {
    Matrix4 out;
    Matrix4::multiply(&out, visual_test::translation(at.x, at.y, at.z),
                      visual_test::rotation_y(degrees * 3.14159265358979f / 180.0f));
    return out;
}

std::string draw_json(const char* model, const char* texture, const Vector3& at, f32 degrees, const std::string& more) {
    return std::string("{\"gltf\": \"") + scenes() + "/" + model + ".gltf\", \"texture\": \"" + scenes() + "/" +
           texture + ".png\", \"translate\": " + visual_gl::json_numbers({at.x, at.y, at.z}) +
           ", \"rotate_y\": " + visual_gl::json_number(degrees) + more + "}";
}

std::string case_json(const std::string& name, u32 size, const std::string& camera, const std::string& draws) {
    const std::string frame = std::to_string(size);
    return "{\"name\": \"" + name + "\", \"width\": " + frame + ", \"height\": " + frame +
           ", \"clear\": [32, 32, 48], \"camera\": " + camera + ", \"draws\": [" + draws + "]}";
}

// The lights, fog and irradiance of the lit pictures, set in the world and as the rasteriser's "lit" object.
struct Lighting {
    Vector3 ambient{0.1f, 0.1f, 0.15f};
    Vector3 sun_dir{0.5f, -0.6f, 0.6f};
    Vector3 sun_colour{0.9f, 0.9f, 0.8f};
    Vector3 point_at{1.5f, 0.5f, -1.5f};
    Vector3 point_colour{0.8f, 0.3f, 0.1f};
    f32 range = 4.0f, near = 1.0f, fog_min = 3.0f, fog_max = 9.0f;
    Vector3 fog{0.3f, 0.4f, 0.5f};

    void apply(VisualWorld3D& world) const {
        world.set_ambient(ambient);
        const u32 sun = world.sun_light_id();
        EXPECT_TRUE(world.set_light_dir(sun, sun_dir));
        EXPECT_TRUE(world.set_light_color(sun, sun_colour.x, sun_colour.y, sun_colour.z, 1.0f));
        const u32 point = world.add_light(VisualWorld3D::lightPoint);
        EXPECT_TRUE(world.set_light_position(point, point_at));
        EXPECT_TRUE(world.set_light_color(point, point_colour.x, point_colour.y, point_colour.z, 1.0f));
        EXPECT_TRUE(world.set_light_range(point, range, near));
        world.set_fog_colors(fog.x, fog.y, fog.z, 0.0f, 0.0f, 0.0f);
        world.set_fog_range(fog_min, fog_max);
    }
    // The irradiance is the base package's "def-irradiance", 0x60 grey, at the world's default scale 0.25.
    std::string json() const {
        using visual_gl::json_number;
        using visual_gl::json_numbers;
        return ", \"lit\": {\"ambient\": " + json_numbers({ambient.x, ambient.y, ambient.z}) +
               ", \"points\": [{\"position\": " + json_numbers({point_at.x, point_at.y, point_at.z}) +
               ", \"colour\": " + json_numbers({point_colour.x, point_colour.y, point_colour.z}) +
               ", \"range\": " + json_number(range) + ", \"near\": " + json_number(near) +
               "}], \"sun\": {\"direction\": " + json_numbers({sun_dir.x, sun_dir.y, sun_dir.z}) +
               ", \"colour\": " + json_numbers({sun_colour.x, sun_colour.y, sun_colour.z}) +
               "}, \"diffuse_specular\": [1, 0.6, 12], \"specular\": [1, 1, 1], \"specular_level\": 0.8, "
               "\"irradiance\": " +
               json_number(96.0 / 255.0) +
               ", \"irradiance_scale\": 0.25, \"fog\": {\"colour\": " + json_numbers({fog.x, fog.y, fog.z}) +
               ", \"min\": " + json_number(fog_min) + ", \"max\": " + json_number(fog_max) + "}}";
    }
};

// The rasteriser's edge pixels may fall the other way under GL's sub-pixel rounding: 0.2 % of them may differ.
constexpr double Outliers = 0.002;

const Vector3 Eye(0.0f, 1.0f, -4.0f), Target(0.0f, 0.0f, 0.0f);

TEST(StaticMeshPictures, ASphereIsLitByAmbientSunPointLightIrradianceAndFogInEachBlending) {
    struct Case {
        const char* name;
        const char* blending;
        const char* blend; // the rasteriser's name
        f32 colour[4];
    };
    const Case cases[] = {{"lit-opaque", "Opaque", "opaque", {1.0f, 0.9f, 0.8f, 1.0f}},
                          {"lit-alpha", "Alpha", "alpha", {1.0f, 0.9f, 0.8f, 0.6f}},
                          {"lit-additive", "Additive", "additive", {0.6f, 0.7f, 0.9f, 1.0f}}};
    const Lighting lighting;
    const std::string camera = visual_gl::WorldRig::camera_json(Eye, Target, 50.0f, 1.0f, 50.0f);
    std::vector<std::string> json;
    std::vector<MeshSource> meshes;
    for (const Case& c : cases) {
        const f32* k = c.colour;
        json.push_back(case_json(c.name, 128, camera,
                                 draw_json("sphere", "white", Vector3(0.0f, 0.0f, 2.0f), 30.0f,
                                           ", \"colour\": " + visual_gl::json_numbers({k[0], k[1], k[2], k[3]}) +
                                               ", \"blend\": \"" + c.blend + "\"" + lighting.json())));
        meshes.push_back({c.name, "sphere", lit(c.blending, "tex/white", colour_text(k)), 0.0f, 1.0f});
    }
    ASSERT_TRUE(visual_gl::rasterise(json, "d3d9_lit_raster.py"));

    Pictures pictures(128, meshes);
    ASSERT_TRUE(pictures.ready());
    pictures.rig.aim(Eye, Target, 50.0f, 1.0f, 50.0f);
    lighting.apply(*pictures.rig.world);
    for (const Case& c : cases) {
        VisualStaticMesh node;
        ASSERT_TRUE(node.set_mesh(c.name));
        node.set_local_xform(placed(Vector3(0.0f, 0.0f, 2.0f), 30.0f));
        pictures.scene->insert(&node);
        const test::Image frame = pictures.frame();
        pictures.scene->remove(&node);
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".ppm", c.name, 2, Outliers))
            << pictures.rig.problems();
    }
}

// A node's sway state as the rasteriser's "sway" object.
std::string sway_json(const VisualStaticMesh::SwayState& s) {
    using visual_gl::json_number;
    using visual_gl::json_numbers;
    return ", \"sway\": {\"gust_time\": " + json_number(s.gust_time) +
           ", \"gust_duration\": " + json_number(s.gust_duration) +
           ", \"from_dir\": " + json_numbers({s.from_dir.x, s.from_dir.y, s.from_dir.z}) +
           ", \"to_dir\": " + json_numbers({s.to_dir.x, s.to_dir.y, s.to_dir.z}) +
           ", \"phase_time\": " + json_number(s.phase_time) + ", \"period\": " + json_number(s.period) +
           ", \"amplitude\": " + json_number(s.amplitude) + ", \"inv_height\": " + json_number(s.inv_height) +
           ", \"min_height\": " + json_number(s.min_height) + "}";
}

TEST(StaticMeshPictures, ReedsBendWithTheWindAfterScriptedAdvanceSteps) {
    // Reeds 3 high (sphere centre y 1.5, radius 1.5), one unlit and one lit, swaying with a period of 2 s and
    // 25 degrees, unbent below a fifth of their height, in gusts of at least 6 s: the pictures fall inside the
    // first gust, where the wind turns from (1, 0, 0) toward the gust's direction.
    const Vector3 eye(0.0f, 1.5f, -5.0f), target(0.0f, 1.5f, 0.0f);
    const Vector3 at[2] = {{-1.3f, 0.0f, 0.0f}, {1.3f, 0.0f, 0.0f}};
    const char* const names[2] = {"reed-unlit", "reed-lit"};
    Pictures pictures(
        128, {{names[0], "reed", mesh_test::unlit("Opaque", "texture { slot = 0 name = \"tex/plasma\" }"), 1.5f, 1.5f},
              {names[1], "reed", lit("Opaque", "tex/plasma", "1 1 1 1"), 1.5f, 1.5f}});
    ASSERT_TRUE(pictures.ready());
    pictures.rig.aim(eye, target, 70.0f, 1.0f, 50.0f);
    const Lighting lighting;
    lighting.apply(*pictures.rig.world);
    VisualStaticMesh reeds[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(reeds[i].set_mesh(names[i]));
        reeds[i].set_local_xform(placed(at[i], 0.0f));
        reeds[i].enable_sway(true);
        reeds[i].set_sway_params(2.0f, 25.0f, 0.2f);
        reeds[i].set_sway_interval(6.0f);
        pictures.scene->insert(&reeds[i]);
    }
    struct Step {
        const char* name;
        std::vector<f32> steps;
        f32 phase; // the sum of all steps so far
    };
    const Step steps[] = {{"sway-early", {0.25f, 0.5f, 0.35f}, 1.1f}, {"sway-late", {0.4f, 0.3f}, 1.8f}};
    std::vector<std::string> json;
    std::vector<test::Image> frames;
    const std::string camera = visual_gl::WorldRig::camera_json(eye, target, 70.0f, 1.0f, 50.0f);
    for (const Step& s : steps) {
        for (f32 dt : s.steps)
            for (VisualStaticMesh& reed : reeds)
                reed.advance(dt);
        std::string draws;
        for (int i = 0; i < 2; ++i) {
            const VisualStaticMesh::SwayState* sway = reeds[i].sway();
            ASSERT_NE(sway, nullptr);
            // What the scripted steps fix, whatever the sequences gave.
            EXPECT_NEAR(sway->phase_time, s.phase, 1e-5f);
            EXPECT_NEAR(sway->inv_height, 1.0f / 3.0f, 1e-6f);
            EXPECT_NEAR(sway->min_height, 0.6f, 1e-6f);
            EXPECT_NEAR(sway->amplitude, 25.0f * 3.14159265f / 180.0f, 1e-5f);
            EXPECT_EQ(sway->from_dir, Vector3(1.0f, 0.0f, 0.0f));
            EXPECT_GE(sway->gust_duration, 6.0f);
            draws += std::string(i ? ", " : "") +
                     draw_json("reed", "plasma", at[i], 0.0f, sway_json(*sway) + (i ? lighting.json() : ""));
        }
        json.push_back(case_json(s.name, 128, camera, draws));
        frames.push_back(pictures.frame());
    }
    ASSERT_TRUE(visual_gl::rasterise(json, "d3d9_lit_raster.py"));
    for (size_t k = 0; k < frames.size(); ++k)
        EXPECT_TRUE(test::matches_png(frames[k], std::string(steps[k].name) + ".ppm", steps[k].name, 2, Outliers))
            << pictures.rig.problems();
    for (VisualStaticMesh& reed : reeds)
        pictures.scene->remove(&reed);
}

TEST(StaticMeshPictures, AColourCorrectedNodeAndAnUntouchedOneShareTheirDataInEitherDrawOrder) {
    // The nearer node draws first: the corrected one in one picture, the untouched one in the other.
    const Vector3 eye(0.0f, 0.5f, -4.5f), target(0.0f, 0.0f, 2.0f);
    const f32 hue = -60.0f, saturation = 0.5f, value = 1.25f;
    Pictures pictures(128, {{"hsv-sphere", "sphere", lit("Opaque", "tex/plasma", "1 1 1 1"), 0.0f, 1.0f}});
    ASSERT_TRUE(pictures.ready());
    pictures.rig.aim(eye, target, 60.0f, 1.0f, 50.0f);
    const Lighting lighting;
    lighting.apply(*pictures.rig.world);
    VisualStaticMesh plain, corrected;
    ASSERT_TRUE(plain.set_mesh("hsv-sphere"));
    ASSERT_TRUE(corrected.set_mesh("hsv-sphere"));
    corrected.set_hsv(hue, saturation, value);
    pictures.scene->insert(&plain);
    pictures.scene->insert(&corrected);
    struct Case {
        const char* name;
        Vector3 plain_at, corrected_at;
    };
    const Case cases[] = {{"hsv-corrected-first", {-1.2f, 0.0f, 2.6f}, {1.2f, 0.0f, 1.4f}},
                          {"hsv-plain-first", {-1.2f, 0.0f, 1.4f}, {1.2f, 0.0f, 2.6f}}};
    const std::string camera = visual_gl::WorldRig::camera_json(eye, target, 60.0f, 1.0f, 50.0f);
    std::vector<std::string> json;
    for (const Case& c : cases)
        json.push_back(case_json(
            c.name, 128, camera,
            draw_json("sphere", "plasma", c.plain_at, 0.0f, lighting.json()) + ", " +
                draw_json("sphere", "plasma", c.corrected_at, 0.0f,
                          ", \"hsv\": " + visual_gl::json_numbers({hue, saturation, value}) + lighting.json())));
    ASSERT_TRUE(visual_gl::rasterise(json, "d3d9_lit_raster.py"));
    for (const Case& c : cases) {
        plain.set_local_xform(placed(c.plain_at, 0.0f));
        corrected.set_local_xform(placed(c.corrected_at, 0.0f));
        EXPECT_TRUE(test::matches_png(pictures.frame(), std::string(c.name) + ".ppm", c.name, 2, Outliers))
            << pictures.rig.problems();
    }
    pictures.scene->remove(&plain);
    pictures.scene->remove(&corrected);
}

} // namespace staticmesh_gl_test
