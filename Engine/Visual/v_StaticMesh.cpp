#include "Engine/Visual/v_StaticMesh.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/math/Quaternion.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Visual/v_Material.h"
#include "Engine/Visual/v_RenderPipeline.h"

#include <new>

namespace {

using Data = VisualStaticMesh::Data;
constexpr const char* Channel = Data::Channel;
constexpr f32 TwoPi = 6.2831853f;
// The fixed fields from the skipped word to the visibility distance.
constexpr u32 BoundsBytes = 4 + 4 * 4 + 6 * 4 + 4;

OwnedPool<Data> s_pool;

// 1 / value, or 0 when value is at or below 1e-6.
f32 safe_inverse(f32 value) {
    return value > Mathf::Epsilon ? 1.0f / value : 0.0f;
}

// The additive sequences of the sway: three words, each step doubles a sum and sets bit 0 when any of its
// bits 28 to 30 is set.
struct SwaySequence {
    u32 a = 0xABCDABCD;
    u32 b = 0xDEADBEAF;
    u32 c = 0xBEBEBEBE;

    static u32 next(u32 s) { return (s & 0x70000000u) != 0 ? (2u * s) | 1u : 2u * s; }
    static f32 fraction(u32 v) { return f32(v % 10000u) / 10000.0f; }
};

SwaySequence s_creation;
SwaySequence s_gust;

f32 creation_step() {
    SwaySequence& q = s_creation;
    const f32 r = SwaySequence::fraction(q.b);
    const u32 c = SwaySequence::next(q.a + q.b + q.c);
    q.a = q.b;
    q.b = q.c;
    q.c = c;
    return r;
}

void gust_step(f32& x, f32& z, f32& r) {
    SwaySequence& q = s_gust;
    const u32 a = SwaySequence::next(q.a + q.b + q.c);
    x = 2.0f * SwaySequence::fraction(q.b) - 1.0f;
    const u32 b = SwaySequence::next(q.b + q.c + a);
    z = 2.0f * SwaySequence::fraction(q.c) - 1.0f;
    const u32 c = SwaySequence::next(q.c + a + b);
    q.a = a;
    q.b = b;
    q.c = c;
    r = SwaySequence::fraction(a);
}

const HString& sway_param_name() {
    static const HString name("VP__SWAY_PARAM");
    return name;
}

const HString& sway_direction_name() {
    static const HString name("VP__SWAY_DIRECTION");
    return name;
}

Vector3 read_vector(InStream& s) {
    Vector3 v;
    v.x = s.read_float();
    v.y = s.read_float();
    v.z = s.read_float();
    return v;
}

} // namespace

// ---- data ----

Data::Data(const char* name) : VersionedResource(name, Channel, VisualStaticMesh::Version) {
    Handle::create(_handle, this, VisualStaticMesh::HandleType);
}

Data::~Data() {
    mesh.unload();
    proxy_mesh.unload();
    if (!_handle.is_null())
        Handle::release(_handle);
}

bool Data::load_payload(InStream& s, const ResourceHeader&) {
    if (s.remaining() < BoundsBytes) {
        Log::error(Channel, "\"%s\" refused: it ends inside its bounds\n", name().text());
        return false;
    }
    s.read_uint32();
    const Vector3 centre = read_vector(s);
    bsphere = BoundingSphere(centre, s.read_float());
    const Vector3 lo = read_vector(s);
    const Vector3 hi = read_vector(s);
    // An inverted box is reported and kept as stored.
    ASSERT_TEXT(hi.x - lo.x > -Mathf::Epsilon, "max_pt.x - min_pt.x > -Mathf::Epsilon");
    ASSERT_TEXT(hi.y - lo.y > -Mathf::Epsilon, "max_pt.y - min_pt.y > -Mathf::Epsilon");
    ASSERT_TEXT(hi.z - lo.z > -Mathf::Epsilon, "max_pt.z - min_pt.z > -Mathf::Epsilon");
    bbox = AABB(lo, hi);
    max_vis_distance = s.read_float();

    if (!material_group.load(s))
        return false;
    if (s.remaining() < 4) {
        Log::error(Channel, "\"%s\" refused: it ends before the has-proxy word\n", name().text());
        return false;
    }
    const bool proxy = s.read_uint32() != 0;
    if (proxy)
        proxy_material_group.load(s);
    const bool loaded = mesh.load(s);
    const bool bound = mesh.bind_materials(material_group);
    bool result = loaded && bound;
    if (proxy) {
        const bool proxy_loaded = proxy_mesh.load(s);
        if (proxy_loaded && proxy_mesh.bind_materials(proxy_material_group)) {
            has_proxy = true;
            result = true;
        }
    }
    if (!result && loaded && !bound) {
        const i32 e = mesh.element_past_group(material_group);
        Log::error(Channel, "\"%s\" refused: element %d names material %u, past its group of %u\n", name().text(), e,
                   mesh.element(u32(e)).material_index, material_group.count());
    }
    return result;
}

void Data::dump(u32) {
    Log::write("%s:\n", name().text());
    Log::write("  max.visibility distance = %.1f\n", f64(max_vis_distance));
    Log::write("  mesh:\n");
    mesh.dump(2);
    if (has_proxy) {
        Log::write("  proxy-mesh:\n");
        proxy_mesh.dump(2);
    }
}

// ---- node ----

VisualStaticMesh::VisualStaticMesh() = default;

VisualStaticMesh::~VisualStaticMesh() {
    unbind_materials();
    delete _materials;
    if (_instance) {
        VisualTriMesh::destroy_instance_data(_instance->data);
        delete _instance;
    }
    delete _sway;
}

void VisualStaticMesh::unbind_materials() {
    Data* d = data();
    if (!_materials || !d)
        return;
    d->mesh.release_materials(*_materials, d->material_group);
    d->proxy_mesh.release_materials(*_materials, d->proxy_material_group);
}

const HString& VisualStaticMesh::static_class_name() {
    static const HString name("VisualStaticMesh");
    return name;
}

bool VisualStaticMesh::set_mesh(const char* name) {
    if (!s_pool)
        return false;
    static const ShortName key(ClassName);
    // The look-up borrows the name: a mesh part is bound every time its owner is made.
    HString text;
    text.borrow(name ? name : "");
    Resource* found = ResourceCache::Instance()->find(key, text);
    if (!found)
        return false;
    Data* d = static_cast<Data*>(found);
    unbind_materials();
    _mesh = d->handle();
    set_vis_distance(d->max_vis_distance);
    return true;
}

VisualStaticMesh::Data* VisualStaticMesh::data() const {
    return static_cast<Data*>(Handle::get(_mesh));
}

void VisualStaticMesh::enable_sway(bool on) {
    if (!on) {
        delete _sway;
        _sway = nullptr;
        return;
    }
    if (!_sway) {
        _sway = new (std::nothrow) SwayState();
        if (!_sway) {
            Log::error("VisualStaticMesh", "out of memory for a sway state\n");
            return;
        }
        _sway->gust_time = 2.0f * creation_step();
    }
    if (const Data* d = data())
        _sway->inv_height = safe_inverse(d->height());
}

void VisualStaticMesh::set_sway_params(f32 period, f32 amplitude_deg, f32 min_height) {
    const Data* d = data();
    if (!_sway || !d)
        return;
    const f32 height = d->height();
    _sway->period = period;
    _sway->amplitude = amplitude_deg * Mathf::DegToRad;
    _sway->inv_height = safe_inverse(height);
    _sway->min_height = height * min_height;
}

void VisualStaticMesh::set_sway_interval(f32 seconds) {
    if (!_sway)
        return;
    _sway->gust_min = seconds;
    _sway->gust_spread = 0.25f * seconds;
}

void VisualStaticMesh::advance(f32 dt) {
    SwayState* w = _sway;
    if (!w)
        return;
    w->phase_time += dt;
    if (w->gust_time + dt > w->gust_duration) {
        w->gust_time = w->gust_time + dt - w->gust_duration;
        f32 x = 0.0f, z = 0.0f, r = 0.0f;
        gust_step(x, z, r);
        w->gust_duration = r * w->gust_spread + w->gust_min;
        w->from_dir = w->to_dir;
        w->to_dir = Vector3(x, 0.0f, z).safe_normalized();
    } else {
        w->gust_time += dt;
    }
}

void VisualStaticMesh::set_sway_vars() {
    const SwayState* w = _sway;
    if (!w) {
        RenderPipeline::set_static_4f(sway_param_name(), 0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const Vector3 up(0.0f, 1.0f, 0.0f);
    const Matrix4 r1 = Matrix4::from_direction(w->from_dir, up);
    const Matrix4 r2 = Matrix4::from_direction(w->to_dir, up);
    Quaternion q1, q2;
    Quaternion::from_matrix(&r1, &q1);
    Quaternion::from_matrix(&r2, &q2);
    // A gust of no length has ended.
    const f32 t = w->gust_duration > Mathf::Epsilon ? Mathf::clamp(w->gust_time / w->gust_duration, 0.0f, 1.0f) : 1.0f;
    const Quaternion q = Quaternion::slerp(q1, q2, t);
    Matrix4 m;
    Quaternion::to_matrix4(q.x, q.y, q.z, q.w, &m);
    // The forward axis of the blended rotation, flattened.
    const Vector3 d = Vector3(m(0, 2), 0.0f, m(2, 2)).safe_normalized();
    const f32 s = w->period > Mathf::Epsilon ? Mathf::sin(w->phase_time / w->period * TwoPi) * w->amplitude : 0.0f;
    RenderPipeline::set_static_4f(sway_direction_name(), d.x, 0.0f, d.z, 1.0f);
    RenderPipeline::set_static_4f(sway_param_name(), w->inv_height, 1.0f - Mathf::cos(s), Mathf::sin(s),
                                  w->min_height * w->inv_height);
}

void VisualStaticMesh::set_hsv(f32 hue, f32 saturation, f32 value) {
    if (!_materials) {
        const Data* d = data();
        if (!d)
            return;
        _materials = VisualMaterialGroup::create(d->material_group);
        if (!_materials)
            return;
    }
    for (u32 i = 0; i < _materials->count(); ++i)
        (*_materials)[i].set_hsv(hue, saturation, value);
    _hsv[0] = hue;
    _hsv[1] = saturation;
    _hsv[2] = value;
}

VisualTriMesh::InstanceData* VisualStaticMesh::instance_for(Data& d, RenderDX9& device) {
    if (!_instance && d.mesh.needs_sorting()) {
        // A failed creation is kept, so it is not tried again.
        _instance = new (std::nothrow) InstanceHolder();
        if (_instance)
            _instance->data = d.mesh.create_instance_data(device);
    }
    return _instance ? _instance->data : nullptr;
}

void VisualStaticMesh::draw(RenderDX9& device, u32 pass) {
    Data* d = data();
    if (!d)
        return;
    // Another node's override rebinds the shared mesh in place; a node without one restores the shared set
    // before anything reads the bound materials.
    if (!_materials)
        d->mesh.bind_materials(d->material_group);
    VisualTriMesh::DrawOptions opt;
    opt.instance = instance_for(*d, device);
    set_sway_vars();
    opt.materials = _materials;
    for (u32 i = 0; i < 4; ++i)
        opt.colour[i] = _color[i];
    opt.flags = u8((_rigid ? VisualTriMesh::DrawOptions::flagRigid : 0) |
                   (quasi_trans() ? VisualTriMesh::DrawOptions::flagSeeThrough : 0));
    opt.stage2_texture = _texture2;
    const Matrix4& world = world_xform();
    if (pass == ProxyPass) {
        if (d->has_proxy)
            d->proxy_mesh.draw(device, pass, world, opt);
        return;
    }
    d->mesh.draw(device, pass, world, opt);
}

void VisualStaticMesh::bounding_sphere(BoundingSphere& out) {
    const Data* d = data();
    if (!d)
        return;
    const Matrix4& w = world_xform();
    f32 scale = 0.0f;
    for (u32 c = 0; c < 3; ++c)
        scale = Mathf::max(scale, w.column(c).length());
    out = BoundingSphere(w.transform_point(d->bsphere.center), d->bsphere.radius * scale);
}

void VisualStaticMesh::bounding_box(AABB& out) {
    const Data* d = data();
    if (!d)
        return;
    out = d->bbox.transform(world_xform());
}

// ---- pool ----

void VisualStaticMesh::register_pool() {
    s_pool.register_pool(ClassName);
}

void VisualStaticMesh::unregister_pool() {
    s_pool.unregister_pool();
}

bool VisualStaticMesh::is_pool_registered() {
    return s_pool.registered();
}
