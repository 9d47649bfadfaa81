#include "Engine/Visual/v_World3D.h"

#include "Core/app/FrameStats.h"
#include "Core/base/Log.h"
#include "Core/base/Registration.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_Texture.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_Material.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Engine/Visual/v_StaticScene.h"
#include "Engine/Visual/v_RenderList.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_Scene.h"

#include <new>

namespace {

constexpr const char* Channel = VisualWorld3D::Channel;

// The pools of the drawn resources, registered in this order and unregistered in reverse.
const Registration Registrations[] = {
    {&MeshSkeleton::register_pool, &MeshSkeleton::unregister_pool},
    {&VisualStaticMesh::register_pool, &VisualStaticMesh::unregister_pool},
    {&VisualMultiMesh::register_pool, &VisualMultiMesh::unregister_pool},
    {&VisualStaticScene::register_pool, &VisualStaticScene::unregister_pool},
};
constexpr const char* BasePackage = "BaseRP";
constexpr u32 AddressClamp = 3;

// The process-wide light ids: the first light ever created has id 1.
u32 s_last_light_id = 0;

// The light type each shader slot can show, filled at initialisation.
Array<i32>& slot_types() {
    static Array<i32> types;
    return types;
}

// The light-sorting scratch arrays, reused by every pass.
struct LightSort {
    Array<u32> order;
    Array<f32> dist_sq;
    Array<u8> taken;
};
LightSort& light_sort() {
    static LightSort sort;
    return sort;
}

const char* texture_name(Texture_ref ref) {
    const Texture* texture = static_cast<Texture*>(Handle::get(ref.handle));
    return texture ? texture->name().text() : "<none>";
}

// 1 / divisor, or 0 for a divisor at or below 1e-6.
f32 safe_inverse(f32 divisor) {
    return divisor > Mathf::Epsilon ? 1.0f / divisor : 0.0f;
}

// The texture on the stage, or the warning when it does not resolve.
void select_texture(RenderDX9& device, u32 stage, Texture_ref texture, const char* warning) {
    if (Handle::get(texture.handle))
        device.set_texture(stage, texture);
    else
        Log::warning(Channel, "%s", warning);
}

} // namespace

VisualWorld3D* VisualWorld3D::Instance() {
    static VisualWorld3D* instance = new VisualWorld3D();
    return instance;
}

VisualWorld3D::VisualWorld3D() {
    _light_camera.set_fov(120.0f);
}

VisualWorld3D::~VisualWorld3D() {
    for (Scene* scene : _scenes)
        delete scene;
    _scenes.clear();
}

// ---- module ----

bool VisualWorld3D::do_initialize(DataTree::Node*) {
    // The pools of the drawn resources follow the pipelines' as their classes arrive.
    const bool pools = RenderPipeline::initialize();
    VisualMaterial::reset_clock();
    register_all(Registrations);

    ResourceCache::Instance()->load_package(BasePackage);
    _pipeline = RenderPipeline2::handle_by_name("RP/base");
    RenderPipeline::apply_config("RPcfg/base");

    reset_irradiance();
    _env_spherical = Texture_ref{};
    _env_cubemap = Texture_ref{};

    Array<i32>& types = slot_types();
    types.clear();
    const i32 kinds[SlotCount] = {lightDistant, lightPoint, lightPoint, lightPoint};
    types.append(SlotCount, kinds);

    _light.clear();
    _sun_id = add_light(lightDistant);
    set_light_position(_sun_id, Vector3(0.0f, 0.0f, 1000.0f));
    set_light_dir(_sun_id, Vector3(0.0f, -1.0f, 1.0f));

    _light_slots.clear();
    const i32 slots[SlotCount] = {0, -1, -1, -1};
    _light_slots.append(types.count() < SlotCount ? types.count() : SlotCount, slots);

    // Counters live for the process: a second initialisation keeps the first one's.
    if (_stat_renderable < 0)
        _stat_renderable = FrameStats::register_counter("vis.world3d'renderable", "renderable", -1);
    if (_stat_alpha_renderable < 0)
        _stat_alpha_renderable = FrameStats::register_counter("vis.world3d'alpha-renderable", "alpha-renderable", -1);
    create_normalization_cubemap(256, 1);
    return pools;
}

bool VisualWorld3D::do_uninitialize() {
    unregister_all(Registrations);
    destroy_normalization_cubemap();
    _env_spherical = Texture_ref{};
    _env_cubemap = Texture_ref{};
    VisualMaterial::release_allocator();
    ResourceCache::Instance()->unload_package(BasePackage);
    return true;
}

void VisualWorld3D::do_update(f32 dt) {
    VisualMaterial::advance_clock(dt);
    const f32 seconds = dt * 0.001f;
    DynamicBillboard::advance_time(seconds);
    for (u32 i = 0; i < _scenes.count(); ++i)
        _scenes[i]->update(seconds);
}

// ---- scenes ----

VisualWorld3D::Scene* VisualWorld3D::add_scene(const char* name) {
    char numbered[16];
    if (!name || !*name) {
        StringUtil::format(numbered, sizeof(numbered), "scene#%02u", _scenes.count());
        name = numbered;
    }
    Scene* scene = new (std::nothrow) Scene(name, true);
    if (!scene || _scenes.push_back(scene) == Array<Scene*>::npos) {
        Log::error(Channel, "out of memory, scene \"%s\" not added\n", name);
        delete scene;
        return nullptr;
    }
    return scene;
}

i32 VisualWorld3D::index_of(const Scene* scene) const {
    for (u32 i = 0; scene && i < _scenes.count(); ++i)
        if (_scenes[i] == scene)
            return i32(i);
    return -1;
}

void VisualWorld3D::remove_scene(Scene* scene) {
    const i32 at = index_of(scene);
    if (at < 0)
        return;
    _scenes.erase(&_scenes[u32(at)]);
    delete scene;
}

void VisualWorld3D::reorder_scene(Scene* a, Scene* b) {
    const i32 ia = index_of(a), ib = index_of(b);
    u32 from = 0, to = 0;
    if (!a && ib > 0) {
        from = u32(ib);
        to = 0;
    } else if (!b && ia >= 0 && u32(ia) + 1 < _scenes.count()) {
        from = u32(ia);
        to = _scenes.count() - 1;
    } else if (a && b && ia >= 0 && ib >= 0 && ib < ia) {
        from = u32(ia);
        to = u32(ib);
    } else {
        return;
    }
    Scene* kept = _scenes[from];
    _scenes[from] = _scenes[to];
    _scenes[to] = kept;
}

// ---- environment and irradiance ----

void VisualWorld3D::set_environment(Texture_ref spherical, Texture_ref cubemap) {
    _env_spherical = spherical;
    _env_cubemap = cubemap;
    // The names are looked up only for a log that shows debug lines.
    if (Log::level() >= 5)
        Log::debug(Channel, "environment set :\n  spherical = %s\n  cubemap   = %s\n", texture_name(spherical),
                   texture_name(cubemap));
}

void VisualWorld3D::select_spherical_environment(RenderDX9& device) {
    select_texture(device, 2, _env_spherical, "no env-texture set, ignoring select_spherical_environment\n");
}

void VisualWorld3D::select_cubic_environment(RenderDX9& device) {
    select_texture(device, 2, _env_cubemap, "no env-cubemap set, ignoring select_cubic_environment\n");
}

void VisualWorld3D::select_detail_map(RenderDX9& device) {
    select_texture(device, 6, _detail_map, "no detail-map set, ignoring select_detail_map\n");
}

void VisualWorld3D::bind_irradiance(RenderDX9& device) {
    device.set_texture(IrradianceStage, _irradiance);
    device.set_ps_const_f(21, _irradiance_params, 1);
}

void VisualWorld3D::set_irradiance(Texture_ref texture) {
    _irradiance = texture;
    Log::debug(Channel, "irradiance = %s\n", texture_name(texture));
}

void VisualWorld3D::set_irradiance_scale(f32 scale) {
    _irradiance_params[3] = scale;
    Log::debug(Channel, "irradiance scale set to %.3f\n", scale);
}

void VisualWorld3D::reset_irradiance() {
    _irradiance = VideoSystem::Instance()->get_texture("def-irradiance");
    _irradiance_params[3] = 0.25f;
    if (Handle::get(_irradiance.handle))
        Log::debug(Channel, "irradiance = %s\n", texture_name(_irradiance));
}

// ---- lights, ambient and fog ----

void VisualWorld3D::reset_lights() {
    if (_light.count() > 1)
        _light.erase(&_light[1], _light.count() - 1);
}

u32 VisualWorld3D::add_light(i32 type) {
    Light light;
    light.id = ++s_last_light_id;
    light.type = type;
    light.position = Vector3();
    light.direction = Vector3(0.0f, -1.0f, 1.0f);
    light.color[0] = light.color[1] = light.color[2] = light.color[3] = 1.0f;
    light.range = 10000.0f;
    light.near = 1.0f;
    if (_light.push_back(light) == DynArray<Light>::npos) {
        Log::error(Channel, "out of memory, light %u not added\n", light.id);
        return 0;
    }
    return light.id;
}

VisualWorld3D::Light* VisualWorld3D::light(u32 id) {
    for (Light& l : _light)
        if (l.id == id)
            return &l;
    return nullptr;
}

const VisualWorld3D::Light* VisualWorld3D::find_light(u32 id) const {
    return const_cast<VisualWorld3D*>(this)->light(id);
}

bool VisualWorld3D::set_light_position(u32 id, const Vector3& position) {
    Light* l = light(id);
    if (!l) {
        Log::error(Channel, "invalid light ID (%u), ignoring move-to\n", id);
        return false;
    }
    l->position = position;
    return true;
}

bool VisualWorld3D::set_light_dir(u32 id, const Vector3& direction) {
    Light* l = light(id);
    if (!l) {
        Log::error(Channel, "invalid light ID (%u), ignoring set-dir for light\n", id);
        return false;
    }
    const f32 length = direction.length();
    if (!(length >= Mathf::Epsilon)) {
        Log::error(Channel, "invalid dir {%f,%f,%f}, ignoring set-dir for light %u\n", direction.x, direction.y,
                   direction.z, id);
        return false;
    }
    l->direction = direction / length;
    return true;
}

bool VisualWorld3D::set_light_color(u32 id, f32 r, f32 g, f32 b, f32 a) {
    Light* l = light(id);
    if (!l) {
        Log::error(Channel, "invalid light ID (%u), ignoring set-color\n", id);
        return false;
    }
    l->color[0] = r;
    l->color[1] = g;
    l->color[2] = b;
    l->color[3] = a;
    return true;
}

bool VisualWorld3D::set_light_range(u32 id, f32 range, f32 near) {
    Light* l = light(id);
    if (!l) {
        Log::error(Channel, "invalid light ID (%u), ignoring set-range\n", id);
        return false;
    }
    if (range <= -0.001f)
        range = 0.0f;
    else if (range - 100000.0f >= 0.001f)
        range = 100000.0f;
    if (near - 1.0f <= -0.001f)
        near = 1.0f;
    else if (near - 1000.0f >= 0.001f)
        near = 1000.0f;
    l->range = range;
    l->near = near;
    return true;
}

void VisualWorld3D::set_ambient(const Vector3& rgb) {
    _ambient[0] = rgb.x;
    _ambient[1] = rgb.y;
    _ambient[2] = rgb.z;
    _ambient[3] = 1.0f;
    // The name is made once: the world sets its ambient colour every frame.
    static const HString name("VP__AMBIENT");
    RenderPipeline::set_static_4f(name, _ambient[0], _ambient[1], _ambient[2], _ambient[3]);
}

void VisualWorld3D::set_fog_colors(f32 r1, f32 g1, f32 b1, f32 r2, f32 g2, f32 b2) {
    const f32 one[4] = {r1, g1, b1, 1.0f}, two[4] = {r2, g2, b2, 1.0f};
    for (u32 i = 0; i < 4; ++i) {
        _fog_color1[i] = one[i];
        _fog_color2[i] = two[i];
    }
}

void VisualWorld3D::set_fog_range(f32 min_distance, f32 max_distance) {
    _fog_params[0] = min_distance;
    _fog_params[1] = max_distance;
}

// ---- cameras ----

void VisualWorld3D::aim_light_camera() {
    if (_light.empty())
        return;
    const Light& l0 = _light[0];
    Vector3 forward, right, up;
    Vector3::make_basis(l0.direction, &forward, &right, &up);
    _light_camera.set_axes(forward, up, right, l0.position);
    _light_camera.set_horz_fov(89.9f, _pass_params_b[1] / _pass_params_b[0]);
    _light_camera.set_clip_distances(l0.near, l0.range);
}

Matrix4 VisualWorld3D::light_view_matrix() {
    aim_light_camera();
    return _light_camera.view_matrix();
}

Matrix4 VisualWorld3D::light_proj_matrix() {
    aim_light_camera();
    return _light_camera.projection_matrix();
}

void VisualWorld3D::setup_camera(cam::Camera* camera) {
    RenderDX9* device = VideoSystem::Instance()->render();
    if (!camera || !device)
        return;
    const Vector3& d = camera->direction();
    const Vector3& p = camera->position();
    const f32 direction[4] = {d.x, d.y, d.z, 1.0f}, position[4] = {p.x, p.y, p.z, 1.0f};
    const int direction_reg = RenderPipeline::variable_register("VP__CAMERA_DIRECTION");
    const int position_reg = RenderPipeline::variable_register("VP__CAMERA_POSITION");
    if (direction_reg >= 0)
        device->set_vs_const_f(u32(direction_reg), direction, 1);
    if (position_reg >= 0)
        device->set_vs_const_f(u32(position_reg), position, 1);
}

const Matrix4& VisualWorld3D::camera_projection() {
    static const Matrix4 identity;
    cam::Camera* camera = Instance()->_camera;
    return camera ? camera->projection_matrix() : identity;
}

const Matrix4& VisualWorld3D::camera_view() {
    static const Matrix4 identity;
    cam::Camera* camera = Instance()->_camera;
    return camera ? camera->view_matrix() : identity;
}

const Vector3& VisualWorld3D::camera_position() {
    static const Vector3 origin;
    cam::Camera* camera = Instance()->_camera;
    return camera ? camera->position() : origin;
}

// ---- drawing ----

bool VisualWorld3D::setup_lights(RenderDX9& device) {
    if (!_camera)
        return false;
    if (!ASSERT(_light.count() > 0))
        return false;

    // The lights by distance from the camera, nearest first; equal distances keep list order.
    LightSort& sort = light_sort();
    const u32 n = _light.count();
    if (!sort.order.resize(n) || !sort.dist_sq.resize(n) || !sort.taken.resize(n))
        return false;
    const Vector3& eye = _camera->position();
    for (u32 i = 0; i < n; ++i) {
        const f32 d = (_light[i].position - eye).length_sq();
        u32 j = i;
        for (; j > 0 && sort.dist_sq[j - 1] > d; --j) {
            sort.order[j] = sort.order[j - 1];
            sort.dist_sq[j] = sort.dist_sq[j - 1];
        }
        sort.order[j] = i;
        sort.dist_sq[j] = d;
        sort.taken[i] = 0;
    }

    // Each slot shows the nearest light of its type not shown yet.
    const Array<i32>& types = slot_types();
    if (!_light_slots.resize(types.count()))
        return false;
    for (u32 s = 0; s < types.count(); ++s) {
        _light_slots[s] = -1;
        for (u32 k = 0; k < n; ++k) {
            const u32 i = sort.order[k];
            if (!sort.taken[i] && _light[i].type == types[s]) {
                sort.taken[i] = 1;
                _light_slots[s] = i32(i);
                break;
            }
        }
    }

    device.set_vs_const_f(20, _ambient, 1);
    for (u32 s = 0; s < _light_slots.count(); ++s) {
        if (_light_slots[s] < 0) {
            const f32 zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            device.set_vs_const_f(40 + s, zero, 1);
            continue;
        }
        const Light& l = _light[u32(_light_slots[s])];
        const f32 position[4] = {l.position.x, l.position.y, l.position.z, 1.0f};
        device.set_vs_const_f(24 + s, position, 1);
        if (l.type == lightDistant) {
            const f32 direction[4] = {l.direction.x, l.direction.y, l.direction.z, 1.0f};
            device.set_vs_const_f(32 + s, direction, 1);
        }
        const f32 color[4] = {l.color[0], l.color[1], l.color[2], 1.0f};
        device.set_vs_const_f(40 + s, color, 1);
        const f32 range[4] = {l.range, safe_inverse(l.range), l.near, safe_inverse(l.range - l.near)};
        device.set_vs_const_f(48 + s, range, 1);
    }
    device.set_vs_const_f(33, _fog_color1, 1);
    device.set_vs_const_f(34, _fog_color2, 1);
    device.set_vs_const_f(35, _fog_params, 1);

    const Light* sun = sun_light();
    const f32 sun_dir[4] = {sun ? sun->direction.x : 0.0f, sun ? sun->direction.y : 0.0f, sun ? sun->direction.z : 1.0f,
                            0.0f};
    const f32 sun_color[4] = {sun ? sun->color[0] : 1.0f, sun ? sun->color[1] : 1.0f, sun ? sun->color[2] : 1.0f, 1.0f};
    const Vector3& view = _camera->direction();
    const f32 camera_dir[4] = {view.x, view.y, view.z, 0.0f};
    device.set_ps_const_f(10, sun_dir, 1);
    device.set_ps_const_f(11, sun_color, 1);
    device.set_ps_const_f(12, camera_dir, 1);
    return true;
}

void VisualWorld3D::render(u32 pass) {
    RenderDX9* device = VideoSystem::Instance()->render();
    if (!device)
        return;
    RenderPipeline::upload_static_vars(*device);
    aim_light_camera();
    cam::Camera* c = pass == passRenderDepth ? &_light_camera : _camera;
    setup_camera(c);
    setup_lights(*device);
    if (!c)
        return;

    if (pass == passOpaque || pass == passTransparent) {
        device->set_texture(IrradianceStage, _stage7_texture);
        device->set_address(IrradianceStage, AddressClamp, AddressClamp);
        device->set_ps_const_f(8, _pass_params_a, 1);
        device->set_ps_const_f(9, _pass_params_b, 1);
    }

    RenderList& list = render_list();
    if (pass == passDebug) {
        for (u32 i = 0; i < _scenes.count(); ++i)
            _scenes[i]->draw_direct(*device, c->frustum(), pass, false);
    } else {
        list.clear();
        for (u32 i = 0; i < _scenes.count(); ++i)
            _scenes[i]->cull_tree(c->view_matrix(), c->frustum(), pass, list);
        const bool transparent = pass == passTransparent;
        list.sort(transparent ? RenderList::sortByOrder : RenderList::sortNearFirst);
        list.submit(*device, pass);
        FrameStats::add(u32(_stat_renderable), list.count(), 0);
        if (transparent)
            FrameStats::add(u32(_stat_alpha_renderable), list.count(), 0);
    }

    if (pass == passOpaque) {
        device->set_texture(IrradianceStage, Texture_ref{});
        device->apply_textures();
    }
}
