#include "Engine/Visual/v_StaticScene.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_StaticMesh.h"

#include <cmath>
#include <new>

namespace {

using Data = VisualStaticScene::Data;
constexpr const char* DataChannel = Data::Channel;

OwnedPool<Data> s_pool;

// Empties the array and frees its storage.
template <class T> void free_storage(Array<T>& table) {
    table = Array<T>(table.allocator());
}

Vector3 read_vector(InStream& s) {
    Vector3 v;
    v.x = s.read_float();
    v.y = s.read_float();
    v.z = s.read_float();
    return v;
}

// False, with the reason logged, when fewer than bytes remain before the named fixed fields.
bool fixed_fields(InStream& s, const char* name, u32 bytes, const char* what) {
    if (s.remaining() >= bytes)
        return true;
    Log::error(DataChannel, "\"%s\" is truncated before its %s\n", name, what);
    return false;
}

// Reads a counted table: the count checked against the bytes left, the old storage freed, room for count
// records made and each record read by read_one. False, with the reason logged, when any step fails.
template <class T, class Reader>
bool read_table(InStream& s, const char* name, const char* what, u32 record_bytes, Array<T>& table, Reader read_one) {
    u32 count = 0;
    if (!s.read_record_count(DataChannel, name, what, record_bytes, count))
        return false;
    free_storage(table);
    if (count != 0 && !table.resize(count)) {
        Log::error(DataChannel, "\"%s\": no memory for %u %s\n", name, count, what);
        return false;
    }
    for (T& record : table)
        read_one(s, record);
    return true;
}

void read_color_correction(InStream& s, VisualStaticScene::ColorCorrection& c) {
    c.unused = s.read_uint16();
    c.hue = s.read_int16();
    c.saturation = s.read_uint16();
    c.value = s.read_uint16();
}

void read_object(InStream& s, VisualStaticScene::Object& o) {
    o.mesh_index = s.read_uint32();
    o.mesh_name = nullptr;
    s.skip(4);
    o.position = read_vector(s);
    o.angles = read_vector(s);
    o.scale = read_vector(s);
    for (u8& axis : o.rotation_order)
        axis = s.read_uint8();
    s.skip(1);
    o.flags = s.read_uint32();
    o.priority = s.read_float();
    o.max_vis_distance = s.read_float();
    o.sway_min_height = s.read_float();
    o.sway_amplitude = s.read_float();
    o.sway_period = s.read_float();
    o.sway_interval = s.read_float();
    o.color_correction = s.read_uint16();
    s.skip(6);
}

void read_billboard(InStream& s, VisualStaticScene::Billboard& b) {
    b.position = read_vector(s);
    b.pivot = s.read_float();
    b.width = s.read_float();
    b.height = s.read_float();
    b.extent_z = s.read_float();
    b.rotation = s.read_float();
    s.skip(4);
    b.texture_index = s.read_uint32();
    b.texture_name = nullptr;
    for (u8& c : b.color)
        c = s.read_uint8();
    b.blending = s.read_uint8();
    b.overbright = s.read_uint8();
    s.skip(2);
    for (f32* uv : {b.uv1, b.uv2}) {
        uv[0] = s.read_float();
        uv[1] = s.read_float();
    }
    b.waving_period = s.read_float();
    b.waving_magnitude = s.read_float();
    b.flags = s.read_uint32();
    b.priority = s.read_float();
}

void read_light(InStream& s, VisualStaticScene::Light& l) {
    l.type = s.read_uint32();
    for (f32& c : l.color)
        c = s.read_float();
    l.range = s.read_float();
    l.position = read_vector(s);
    l.direction = read_vector(s);
}

void read_light_point(InStream& s, VisualStaticScene::LightPoint& p) {
    p.position = read_vector(s);
    for (u8& b : p.bytes)
        b = s.read_uint8();
}

// The priority as a whole number, truncated toward zero and saturated (NaN gives 0).
i32 whole_priority(f32 priority) {
    if (!(priority == priority))
        return 0;
    if (priority >= 2147483647.0f)
        return 2147483647;
    if (priority <= -2147483648.0f)
        return i32(-2147483647 - 1);
    return i32(priority);
}

const char* yes_no(bool on, const char* no) {
    return on ? "YES" : no;
}

const char* blending_name(u8 blending) {
    switch (blending) {
    case 1:
        return "Opaque";
    case 2:
        return "Alpha";
    case 4:
        return "Additive";
    default:
        return "<unknown>";
    }
}

const char* overbright_name(u8 overbright) {
    switch (overbright) {
    case 1:
        return "x1";
    case 2:
        return "x2";
    case 4:
        return "x4";
    default:
        return "<unknown>";
    }
}

// The rotation by angle about axis 0 X, 1 Y, 2 Z; the identity for any other axis.
Matrix4 axis_rotation(u8 axis, f32 angle) {
    const f32 c = std::cos(angle), s = std::sin(angle);
    switch (axis) {
    case 0:
        return Matrix4(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
    case 1:
        return Matrix4(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
    case 2:
        return Matrix4(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    default:
        return Matrix4();
    }
}

// a x b (b applies first).
Matrix4 product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) {
            f32 sum = 0.0f;
            for (u32 k = 0; k < 4; ++k)
                sum += a.m[4 * r + k] * b.m[4 * k + c];
            out.m[4 * r + c] = sum;
        }
    return out;
}

void widen(AABB& box, const AABB& other) {
    box.min_pt = Vector3(std::fmin(box.min_pt.x, other.min_pt.x), std::fmin(box.min_pt.y, other.min_pt.y),
                         std::fmin(box.min_pt.z, other.min_pt.z));
    box.max_pt = Vector3(std::fmax(box.max_pt.x, other.max_pt.x), std::fmax(box.max_pt.y, other.max_pt.y),
                         std::fmax(box.max_pt.z, other.max_pt.z));
}

} // namespace

// ---- data ----

Data::Data(const char* name) : VersionedResource(name, DataChannel, VisualStaticScene::Version) {
    Handle::create(_handle, this, VisualStaticScene::HandleType);
}

Data::~Data() {
    free_tables();
    names.clear();
    if (!_handle.is_null())
        Handle::release(_handle);
}

void Data::free_tables() {
    free_storage(color_corrections);
    free_storage(objects);
    free_storage(billboards);
    free_storage(lights);
    free_storage(light_points);
}

bool Data::do_unload() {
    free_storage(objects);
    names.clear();
    return true;
}

bool Data::load_payload(InStream& s, const ResourceHeader&) {
    const char* n = name().text();
    if (!names.read(s))
        return false;
    if (!fixed_fields(s, n, 8, "flags and cull radius"))
        return false;
    flags = s.read_uint32();
    cull_radius = s.read_float();
    if (!read_table(s, n, "colour corrections", VisualStaticScene::ColorCorrectionBytes, color_corrections,
                    read_color_correction) ||
        !read_table(s, n, "objects", VisualStaticScene::ObjectBytes, objects, read_object) ||
        !read_table(s, n, "billboards", VisualStaticScene::BillboardBytes, billboards, read_billboard))
        return false;
    if (!fixed_fields(s, n, 12, "ambient colour"))
        return false;
    ambient = read_vector(s);
    if (!read_table(s, n, "lights", VisualStaticScene::LightBytes, lights, read_light))
        return false;
    if (!fixed_fields(s, n, 32, "fog"))
        return false;
    fog_color1 = read_vector(s);
    fog_color2 = read_vector(s);
    fog_min_distance = s.read_float();
    fog_max_distance = s.read_float();
    if (!read_table(s, n, "light points", VisualStaticScene::LightPointBytes, light_points, read_light_point))
        return false;
    for (VisualStaticScene::Object& o : objects)
        o.mesh_name = o.mesh_index < names.count() ? names.name(o.mesh_index) : nullptr;
    for (VisualStaticScene::Billboard& b : billboards)
        b.texture_name = b.texture_index < names.count() ? names.name(b.texture_index) : nullptr;
    return true;
}

void Data::dump(u32) {
    Log::write("  [VisualStaticScene] \"%s\":\n", name().text());
    Log::write("    %u objects:\n", objects.count());
    for (u32 i = 0; i < objects.count(); ++i) {
        const VisualStaticScene::Object& o = objects[i];
        Log::write("      [%u]  \"%s\"\n", i, o.mesh_name ? o.mesh_name : "");
        Log::write("      position        : {%f, %f, %f}\n", f64(o.position.x), f64(o.position.y), f64(o.position.z));
        Log::write("      rotation        : {%f, %f, %f}\n", f64(o.angles.x), f64(o.angles.y), f64(o.angles.z));
        Log::write("      scale           : {%f, %f, %f}\n", f64(o.scale.x), f64(o.scale.y), f64(o.scale.z));
        Log::write("      priority        : %i\n", whole_priority(o.priority));
        Log::write("      max.vis-dist    : %f\n", f64(o.max_vis_distance));
        Log::write("      shadow-caster   : %s\n", yes_no(o.flags & VisualStaticScene::objShadowCaster, "no"));
        Log::write("      shadow-receiver : %s\n", yes_no(o.flags & VisualStaticScene::objShadowReceiver, "no"));
        Log::write("      quasi-trans     : %s\n", yes_no(o.flags & VisualStaticScene::objQuasiTrans, "no"));
        Log::write("      sway\n");
        Log::write("        enabled       : %s\n", yes_no(o.flags & VisualStaticScene::objSway, "no"));
        Log::write("        min.height    : %.3f\n", f64(o.sway_min_height));
    }
    Log::write("    %u billboards:\n", billboards.count());
    for (u32 i = 0; i < billboards.count(); ++i) {
        const VisualStaticScene::Billboard& b = billboards[i];
        Log::write("      [%u]\n", i);
        Log::write("      position     : {%f, %f, %f}\n", f64(b.position.x), f64(b.position.y), f64(b.position.z));
        Log::write("      extents      : {%f, %f}\n", f64(b.width), f64(b.height));
        Log::write("      pivot        : %f\n", f64(b.pivot));
        Log::write("      lit          : %s\n", yes_no(b.flags & VisualStaticScene::bbLit, "NO"));
        Log::write("      blending     : %s\n", blending_name(b.blending));
        Log::write("      overbright   : %s\n", overbright_name(b.overbright));
        Log::write("      waving\n");
        Log::write("        enabled    : %s\n", yes_no(b.flags & VisualStaticScene::bbWaving, "NO"));
        Log::write("        period     : %.1f\n", f64(b.waving_period));
        Log::write("        magnitude  : %.1f\n", f64(b.waving_magnitude));
        Log::write("      texture      : \"%s\" {%.2f,%.2f}-{%.2f,%.2f}\n", b.texture_name ? b.texture_name : "",
                   f64(b.uv1[0]), f64(b.uv1[1]), f64(b.uv2[0]), f64(b.uv2[1]));
    }
    Log::write("    %u lights:\n", lights.count());
    for (u32 i = 0; i < lights.count(); ++i) {
        const VisualStaticScene::Light& l = lights[i];
        Log::write("      [%u]\n", i);
        Log::write("      type         : %s\n", l.type == VisualWorld3D::lightDistant ? "Distant" : "Point");
        Log::write("      color        : {%.2f, %.2f, %.2f, %.2f}\n", f64(l.color[0]), f64(l.color[1]), f64(l.color[2]),
                   f64(l.color[3]));
        Log::write("      position     : {%f, %f, %f}\n", f64(l.position.x), f64(l.position.y), f64(l.position.z));
        Log::write("      direction    : {%f, %f, %f}\n", f64(l.direction.x), f64(l.direction.y), f64(l.direction.z));
        Log::write("      range        : %.3f\n", f64(l.range));
    }
    Log::write("    fog:\n");
    Log::write("      min.distance     : %.1f\n", f64(fog_min_distance));
    Log::write("      max.distance     : %.1f\n", f64(fog_max_distance));
    Log::write("      color1           : { %.2f %.2f %.2f }\n", f64(fog_color1.x), f64(fog_color1.y),
               f64(fog_color1.z));
    Log::write("      color2           : { %.2f %.2f %.2f }\n", f64(fog_color2.x), f64(fog_color2.y),
               f64(fog_color2.z));
    char size[StringUtil::NumberTextSize];
    StringUtil::format_thousands(size, i64(light_points.count()) * VisualStaticScene::LightPointBytes, '\'');
    Log::write("    %u light-points (data-size= %s) :\n", light_points.count(), size);
    for (u32 i = 0; i < light_points.count(); ++i) {
        const VisualStaticScene::LightPoint& p = light_points[i];
        Log::write("      [%05u]  { %.3f  %.3f  %.3f }   %02X %02X %02X %02X\n", i, f64(p.position.x),
                   f64(p.position.y), f64(p.position.z), p.bytes[0], p.bytes[1], p.bytes[2], p.bytes[3]);
    }
}

// ---- scene ----

VisualStaticScene::VisualStaticScene() = default;

VisualStaticScene::~VisualStaticScene() {
    unload();
    free_storage(_meshes);
    free_storage(_billboards);
}

VisualStaticScene::Data* VisualStaticScene::data() const {
    return static_cast<Data*>(Handle::get(_data));
}

Matrix4 VisualStaticScene::object_xform(const Object& o) {
    const f32 angles[3] = {o.angles.x, o.angles.y, o.angles.z};
    Matrix4 m(o.scale.x, 0, 0, 0, 0, o.scale.y, 0, 0, 0, 0, o.scale.z, 0, 0, 0, 0, 1);
    for (u8 axis : o.rotation_order)
        m = product(axis_rotation(axis, axis < 3 ? angles[axis] : 0.0f), m);
    m.m[3] = o.position.x;
    m.m[7] = o.position.y;
    m.m[11] = o.position.z;
    return m;
}

bool VisualStaticScene::is_rigid(const Matrix4& m) {
    f32 lengths[3];
    for (u32 c = 0; c < 3; ++c)
        lengths[c] = std::sqrt(m.m[c] * m.m[c] + m.m[4 + c] * m.m[4 + c] + m.m[8 + c] * m.m[8 + c]);
    const bool uniform = std::fabs(lengths[0] - lengths[1]) < 1e-6f && std::fabs(lengths[1] - lengths[2]) < 1e-6f &&
                         std::fabs(lengths[0] - lengths[2]) < 1e-6f;
    return uniform && std::fabs(m.m[12]) < 1e-6f && std::fabs(m.m[13]) < 1e-6f && std::fabs(m.m[14]) < 1e-6f;
}

void VisualStaticScene::hang(Node3D* node) {
    if (_root)
        _root->adopt_child(node);
    if (_scene)
        _scene->insert(node);
}

bool VisualStaticScene::build(const char* name) {
    unload();
    static const ShortName key(ClassName);
    Resource* found = s_pool ? ResourceCache::Instance()->find(key, HString(name ? name : "")) : nullptr;
    _data = found ? static_cast<Data*>(found)->handle() : Handle();
    const Data* d = data();
    if (!d)
        return false;
    VisualWorld3D* world = VisualWorld3D::Instance();
    _scene = world->add_scene(nullptr);
    _root = new (std::nothrow) Null();
    if (!_scene || !_root) {
        unload();
        return false;
    }
    build_objects(*d);
    build_billboards(*d);
    _scene->rebuild_tree();
    _scene->set_cull_param(d->cull_radius);
    compute_bounds();
    return true;
}

void VisualStaticScene::build_objects(const Data& d) {
    for (u32 i = 0; i < d.objects.count(); ++i) {
        const Object& o = d.objects[i];
        VisualStaticMesh* mesh = new (std::nothrow) VisualStaticMesh();
        if (!mesh || !mesh->set_mesh(o.mesh_name)) {
            Log::error(Channel, "failed to construct mesh \"%s\" (scene \"%s\")\n", o.mesh_name ? o.mesh_name : "",
                       d.name().text());
            delete mesh;
            continue;
        }
        const Matrix4 m = object_xform(o);
        mesh->set_local_xform(m);
        mesh->set_rigid(is_rigid(m));
        mesh->set_sort_order(whole_priority(o.priority));
        mesh->set_vis_distance(o.max_vis_distance);
        mesh->set_scene_index(i32(i));
        if (o.flags & objSway) {
            mesh->enable_sway(true);
            mesh->set_sway_params(o.sway_period, o.sway_amplitude, o.sway_min_height);
            mesh->set_sway_interval(o.sway_interval);
        }
        mesh->set_shadow_caster((o.flags & objShadowCaster) != 0);
        mesh->set_shadow_receiver((o.flags & objShadowReceiver) != 0);
        mesh->set_quasi_trans((o.flags & objQuasiTrans) != 0);
        if (o.color_correction != NoColorCorrection &&
            ASSERT_TEXT(o.color_correction < d.color_corrections.count(), "mi")) {
            const ColorCorrection& c = d.color_corrections[o.color_correction];
            mesh->set_hsv(f32(c.hue), f32(c.saturation) / 8192.0f, f32(c.value) / 8192.0f);
        }
        if (_meshes.push_back(mesh) == Array<VisualStaticMesh*>::npos) {
            delete mesh;
            continue;
        }
        hang(mesh);
    }
}

void VisualStaticScene::build_billboards(const Data& d) {
    const bool upright = (d.flags & staticSceneUpright) != 0;
    const bool lit = (d.flags & staticSceneLit) != 0;
    for (const Billboard& b : d.billboards) {
        DynamicBillboard* bb = new (std::nothrow) DynamicBillboard();
        if (!bb)
            continue;
        const Texture_ref texture =
            b.texture_name ? VideoSystem::Instance()->get_texture(b.texture_name) : Texture_ref{};
        bb->set_image_uv(texture, Vector2(b.uv1[0], b.uv1[1]), Vector2(b.uv2[0], b.uv2[1]),
                         (b.flags & bbRotatedUV) != 0);
        Matrix4 m;
        m.m[3] = b.position.x;
        m.m[7] = b.position.y;
        m.m[11] = b.position.z;
        bb->set_local_xform(m);
        bb->set_size(b.width, b.height);
        bb->set_anchor(b.pivot);
        bb->set_extent_z(b.extent_z);
        bb->set_rotation(b.rotation);
        if (upright || (b.flags & bbUpright))
            bb->set_upright(true);
        bb->lock_heading((b.flags & bbHeadingLocked) != 0);
        bb->set_pbs((b.flags & bbLit) != 0);
        if (lit)
            bb->set_pbs(true);
        bb->set_blending(b.blending);
        const f32 rgba[4] = {f32(b.color[0]) / 255.0f, f32(b.color[1]) / 255.0f, f32(b.color[2]) / 255.0f,
                             f32(b.color[3]) / 255.0f};
        bb->set_color(rgba, b.overbright);
        bb->set_sort_order(whole_priority(b.priority));
        if (b.flags & bbWaving) {
            bb->enable_sway(true);
            bb->set_sway_period(b.waving_period);
            bb->set_sway_amplitude(b.waving_magnitude);
        }
        if (_billboards.push_back(bb) == Array<DynamicBillboard*>::npos) {
            delete bb;
            continue;
        }
        hang(bb);
    }
}

void VisualStaticScene::compute_bounds() {
    for (u32 i = 0; i < _meshes.count(); ++i) {
        const AABB& box = _meshes[i]->update_bounding_box();
        if (i == 0)
            _mesh_bbox = box;
        else
            widen(_mesh_bbox, box);
    }
    _bbox = _mesh_bbox;
    for (DynamicBillboard* bb : _billboards)
        widen(_bbox, bb->update_bounding_box());
    const Vector3 diagonal = _bbox.max_pt - _bbox.min_pt;
    const f32 radius = 0.5f * std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
    _bsphere = BoundingSphere(_bbox.center(), radius);
}

void VisualStaticScene::unload() {
    if (_scene) {
        VisualWorld3D::Instance()->remove_scene(_scene);
        _scene = nullptr;
    }
    for (VisualStaticMesh* mesh : _meshes)
        delete mesh;
    for (DynamicBillboard* bb : _billboards)
        delete bb;
    _meshes.clear();
    _billboards.clear();
    delete _root;
    _root = nullptr;
}

void VisualStaticScene::bring_to_front(bool keep) {
    if (_scene && !keep)
        VisualWorld3D::Instance()->reorder_scene(_scene, nullptr);
}

void VisualStaticScene::apply_environment(VisualWorld3D& world) {
    const Data* d = data();
    if (!d)
        return;
    world.reset_lights();
    world.set_ambient(d->ambient);
    for (const Light& l : d->lights) {
        if (l.type == u32(VisualWorld3D::lightPoint)) {
            const u32 id = world.add_light(VisualWorld3D::lightPoint);
            world.set_light_position(id, l.position);
            world.set_light_color(id, l.color[0], l.color[1], l.color[2], l.color[3]);
            world.set_light_range(id, l.range, 1.0f);
        } else if (l.type == u32(VisualWorld3D::lightDistant)) {
            // The sun is the light initialisation made; it changes in place.
            const u32 sun = world.sun_light_id();
            world.set_light_dir(sun, l.direction);
            world.set_light_color(sun, l.color[0], l.color[1], l.color[2], l.color[3]);
        }
    }
    if (d->fog_min_distance > 0.0f) {
        world.set_fog_colors(d->fog_color1.x, d->fog_color1.y, d->fog_color1.z, d->fog_color2.x, d->fog_color2.y,
                             d->fog_color2.z);
        world.set_fog_range(d->fog_min_distance, d->fog_max_distance);
    }
}

// ---- pool ----

void VisualStaticScene::register_pool() {
    s_pool.register_pool(ClassName);
}

void VisualStaticScene::unregister_pool() {
    s_pool.unregister_pool();
}

bool VisualStaticScene::is_pool_registered() {
    return s_pool.registered();
}
