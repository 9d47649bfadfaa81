// VisualWorld3D: the engine module that owns the 3D scenes and draws them ("VisualWorld3D"; it has no
// configuration keys). It keeps the ordered list of scenes, the lights, the ambient colour and the fog,
// the environment, detail and irradiance textures, the camera the game draws with and a light camera,
// and runs one render pass at a time: per pass it uploads the camera and light constants, culls every
// scene into the process-wide render list, sorts the list and draws it. Once per frame it advances the
// scenes. The scene (v_Scene.h) and the render list (v_RenderList.h) are declared here and defined in
// their own headers.
//
// Shader constants the world writes, one register each:
//   vertex c20            ambient colour
//   vertex c24 + i        (position, 1) of the light of slot i (i = 0..3)
//   vertex c32 + i        (direction, 1), only for a distant light in slot i
//   vertex c40 + i        (r, g, b, 1) of the light of slot i; zero for an empty slot
//   vertex c48 + i        (range, 1 / range, near, 1 / (range - near)); a divisor at or below 1e-6 gives 0
//   vertex c33, c34, c35  fog colour 1, fog colour 2, fog parameters (min, max, 1, 5)
//   the pipeline's camera-direction and camera-position variables: (direction, 1), (position, 1)
//   pixel c8, c9          pass parameters (Opaque and Transparent passes)
//   pixel c10, c11        (sun direction, 0) and (sun r, g, b, 1); (0, 0, 1, 0) and (1, 1, 1, 1) without a sun
//   pixel c12             (camera direction, 0)
//   pixel c21             irradiance parameters (1, 1, 1, scale)
// Texture stages: 2 environment map, 6 detail map, 7 irradiance, or at the start of the Opaque and
// Transparent passes the pass texture (none), clamped on U and V and unbound again after Opaque.
//
// The sun light is the light that initialisation creates; every look-up of the sun goes by its id.
//
// Messages go to the channel "VisualWorld3D". Main thread only; the render list and the light-sorting
// arrays are process-wide scratch storage, so render is not re-entrant.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/DynArray.h"
#include "Core/ct/Handle.h"
#include "Core/math/Matrix4.h"
#include "Driver/video/video_Types.h"
#include "Engine/Camera/cam_Camera.h"

class RenderDX9;
class TextureDX9;

class VisualWorld3D : public Module {
public:
    static constexpr const char* Channel = "VisualWorld3D";

    // The pass kinds (VisualizationType).
    enum PassKind : u32 {
        passOpaque = 0,
        passTransparent = 1,
        passDebug = 2,
        passGlow = 3,
        passRenderDepth = 4, // drawn from the light camera
        passShadowMap = 5
    };
    // The render pass kind that draws debug views: scenes draw it directly, without visibility tests.
    static constexpr u32 PassDebug = passDebug;

    enum LightType : i32 { lightDistant = 1, lightPoint = 2 };

    struct Light {
        u32 id;   // unique in the process; the first light ever created has id 1
        i32 type; // LightType
        Vector3 position;
        Vector3 direction; // unit length once set through set_light_dir
        f32 color[4];      // alpha is kept, never uploaded
        f32 range;         // 0 to 100000
        f32 near;          // 1 to 1000; also the light camera's near plane
    };

    static constexpr u32 SlotCount = 4;
    static constexpr u32 MaxSceneName = 27;
    // The stage the irradiance texture and the pass texture use.
    static constexpr u32 IrradianceStage = 7;

    class Scene;
    struct RenderEntry;
    class RenderList;

    // The one render list of the process, reused by every pass; it lives until the process ends.
    static RenderList& render_list();

    // The one instance, created on the first call.
    static VisualWorld3D* Instance();
    // Destroys the scenes still listed.
    ~VisualWorld3D() override;
    VisualWorld3D(const VisualWorld3D&) = delete;
    VisualWorld3D& operator=(const VisualWorld3D&) = delete;

    const char* name() const override { return "VisualWorld3D"; }

    // ---- scenes ----
    // A new scene with its spatial tree enabled, appended to the drawing order. The name is cut to 27
    // characters; null or "" becomes "scene#%02u" with the number of scenes before the call. Null when no
    // memory could be had.
    Scene* add_scene(const char* name);
    // Destroys a listed scene and takes it out of the order; anything else changes nothing.
    void remove_scene(Scene* scene);
    // (null, b): b, listed and not first, swaps places with the first scene. (a, null): a, listed and not
    // last, swaps places with the last. (a, b): when both are listed and b stands before a, they swap.
    void reorder_scene(Scene* a, Scene* b);
    const Array<Scene*>& scenes() const { return _scenes; }

    // ---- environment and irradiance ----
    void set_environment(Texture_ref spherical, Texture_ref cubemap);
    // Each sets its texture on its stage, or warns when it has none.
    void select_spherical_environment(RenderDX9& device);
    void select_cubic_environment(RenderDX9& device);
    void select_detail_map(RenderDX9& device);
    // The irradiance texture on stage 7 (unchecked) and the irradiance parameters into pixel c21.
    void bind_irradiance(RenderDX9& device);
    void set_irradiance(Texture_ref texture);
    void set_irradiance_scale(f32 scale);
    // The texture "def-irradiance" of the video system with scale 0.25.
    void reset_irradiance();

    // ---- normalization cube map ----
    // Builds the cube texture ":norm-cubemap" (X8R8G8B8, edge_sz texels a side, the given mip levels, level 0
    // filled): the texel in direction d holds d / |d| as red, green and blue trunc((component + 1) x 127).
    // A map already built is destroyed first. An edge of 1 or less fails the assertion "edge_sz > 1" and is
    // refused. Without a render device, true only when a map exists. A failure leaves no map, logged once.
    bool create_normalization_cubemap(u32 edge_sz, i32 levels);
    // Unloads and deletes the map, when there is one.
    void destroy_normalization_cubemap();
    TextureDX9* normalization_cubemap() const { return _norm_cubemap; }

    // ---- lights, ambient and fog ----
    // Keeps only the sun light.
    void reset_lights();
    // Appends a light of the type at the origin, direction (0, -1, 1), white, range 10000, near 1; its id.
    u32 add_light(i32 type);
    // The setters find the light by id; an unknown id is an error and false.
    bool set_light_position(u32 id, const Vector3& position);
    // Stores the direction normalised; one shorter than 1e-6 is an error and false, the old one kept.
    bool set_light_dir(u32 id, const Vector3& direction);
    bool set_light_color(u32 id, f32 r, f32 g, f32 b, f32 a);
    // Range clamped to 0..100000 and near to 1..1000 (values within 0.001 of a bound stay as given).
    bool set_light_range(u32 id, f32 range, f32 near);
    // The light of the id, or null.
    const Light* find_light(u32 id) const;
    const DynArray<Light>& lights() const { return _light; }
    // The id of the sun light (the one initialisation created); 0 before the first initialisation.
    u32 sun_light_id() const { return _sun_id; }
    const Light* sun_light() const { return find_light(_sun_id); }
    // Per shader slot, the index into lights() of the light it showed in the last setup_lights, -1 none.
    const Array<i32>& light_slots() const { return _light_slots; }

    // The first three values of the ambient colour (the fourth stays 1), also into "VP__AMBIENT".
    void set_ambient(const Vector3& rgb);
    const f32* ambient() const { return _ambient; }
    void set_fog_colors(f32 r1, f32 g1, f32 b1, f32 r2, f32 g2, f32 b2);
    void set_fog_range(f32 min_distance, f32 max_distance);
    const f32* fog_params() const { return _fog_params; }

    // ---- cameras ----
    // The camera of the passes, set by the game before drawing; the saved slot is the callers' own.
    void set_camera(cam::Camera* camera) { _camera = camera; }
    cam::Camera* camera() const { return _camera; }
    void set_saved_camera(cam::Camera* camera) { _saved_camera = camera; }
    cam::Camera* saved_camera() const { return _saved_camera; }
    cam::Camera& light_camera() { return _light_camera; }
    // The light camera aimed from the first light, and its view or projection matrix.
    Matrix4 light_view_matrix();
    Matrix4 light_proj_matrix();
    // The camera's direction and position into the pipeline's camera variables; a null camera, or a
    // variable the registry lacks, uploads nothing.
    void setup_camera(cam::Camera* camera);
    // The current camera's matrices (rebuilt by the camera when stale) and position; the identity and the
    // origin without a camera.
    static const Matrix4& camera_projection();
    static const Matrix4& camera_view();
    static const Vector3& camera_position();

    // ---- drawing ----
    // Draws every scene for one pass.
    void render(u32 pass);
    // The light, ambient and fog registers; false, uploading nothing, without a camera.
    bool setup_lights(RenderDX9& device);

    // The statistics counters' indices (-1 before the first initialisation).
    i32 stat_renderable() const { return _stat_renderable; }
    i32 stat_alpha_renderable() const { return _stat_alpha_renderable; }
    Handle pipeline() const { return _pipeline; }

protected:
    // Registers the pipelines' pools, then the pools of the drawn resources from one list ("MeshSkeleton",
    // "StaticMesh2", "MultiMesh2", "StaticScene2"), loads "BaseRP" with its pipeline and configuration,
    // resets the irradiance and the environment, fills the light slots and creates the sun light, registers
    // the statistics counters and builds the normalization cube map (edge 256, one level). True when every
    // pool registered.
    bool do_initialize(DataTree::Node* node) override;
    // Unregisters the pools of the drawn resources in the reverse of their list (the pipelines' stay),
    // destroys the normalization cube map and unloads "BaseRP". True.
    bool do_uninitialize() override;
    void configure(DataTree::Node*) override {}
    // dt in milliseconds: every scene advances by dt x 0.001 seconds.
    void do_update(f32 dt) override;

private:
    VisualWorld3D();

    Light* light(u32 id);
    // Aims the light camera from the first light (when there is one).
    void aim_light_camera();
    // The scene's index in the order, or -1.
    i32 index_of(const Scene* scene) const;

    Handle _pipeline;
    cam::Camera* _camera = nullptr;
    cam::Camera* _saved_camera = nullptr;
    cam::Camera _light_camera;
    Texture_ref _env_spherical{};
    Texture_ref _env_cubemap{};
    Texture_ref _detail_map{};
    Texture_ref _irradiance{};
    f32 _irradiance_params[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    Texture_ref _stage7_texture{};
    Array<Scene*> _scenes;
    f32 _ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    DynArray<Light> _light;
    Array<i32> _light_slots;
    f32 _pass_params_a[4] = {0.25f, 0.25f, 0.25f, 0.5f};
    f32 _pass_params_b[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    f32 _fog_color1[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    f32 _fog_color2[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    f32 _fog_params[4] = {100.0f, 200.0f, 1.0f, 5.0f};
    i32 _stat_renderable = -1;
    i32 _stat_alpha_renderable = -1;
    u32 _sun_id = 0;
    TextureDX9* _norm_cubemap = nullptr;
};
