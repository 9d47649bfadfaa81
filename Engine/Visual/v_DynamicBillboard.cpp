#include "Engine/Visual/v_DynamicBillboard.h"

#include "Core/ct/Handle.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Visual/v_World3D.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr u32 TransparentPass = 1;
constexpr u32 TriangleList = 4;     // D3DPT_TRIANGLELIST
constexpr u32 BlendOne = 2;         // D3DBLEND_ONE
constexpr u32 BlendSrcAlpha = 5;    // D3DBLEND_SRCALPHA
constexpr u32 BlendInvSrcAlpha = 6; // D3DBLEND_INVSRCALPHA
constexpr u32 CullNone = 1;         // D3DCULL_NONE
constexpr u32 CullCounterClockwise = 3;

// The key every quad of the open batch shares.
struct BatchKey {
    Texture_ref texture;
    DynamicBillboard::QuadKey quad{1, 1, 0, false, false, false, false};
    Vector3 rotation_dir{0.0f, 1.0f, 0.0f};
    u32 sort_order = Node3D::DefaultSortOrder;
};

// The resources of the flush, looked up at the first flush, and again once the video system that resolved them has
// gone (its handles no longer resolve) or, when the declaration was not found, once another package has come or gone.
struct Resources {
    bool looked_up = false;
    u32 package_generation = 0;
    VertexDecl_ref decl;
    VertexProg_ref vprog[6];     // plain, lit, pbs; each followed by its heading-locked variant
    FragmentShader_ref alpha[3]; // x1, x2, x4
    FragmentShader_ref additive[3];
    FragmentShader_ref pbs;
};

// The batch's vertices, in one block of the default allocator kept from frame to frame. A quad within the
// capacity only moves the count (inline: every billboard appends one every frame); beyond it the block grows
// to a multiple of eight vertices.
class VertexBatch {
public:
    using Vertex = DynamicBillboard::Vertex;

    VertexBatch() = default;
    ~VertexBatch() {
        if (_data)
            MemoryManager::default_allocator()->free(_data);
    }
    VertexBatch(const VertexBatch&) = delete;
    VertexBatch& operator=(const VertexBatch&) = delete;

    bool empty() const { return _count == 0; }
    u32 count() const { return _count; }
    u32 capacity() const { return _capacity; }
    const Vertex* data() const { return _data; }
    void clear() { _count = 0; }
    // Storage for at least n vertices; false (nothing changed) without memory.
    bool reserve(u32 n) {
        if (n <= _capacity)
            return true;
        void* block = MemoryManager::default_allocator()->realloc(_data, n * u32(sizeof(Vertex)));
        if (!block)
            return false;
        _data = static_cast<Vertex*>(block);
        _capacity = n;
        return true;
    }
    // Room for six more vertices at the end, counted; null without memory.
    Vertex* append6() {
        const u32 used = _count;
        if (used + 6 > _capacity && !reserve((used + 6 + 7) / 8 * 8))
            return nullptr;
        _count = used + 6;
        return _data + used;
    }

private:
    Vertex* _data = nullptr;
    u32 _count = 0;
    u32 _capacity = 0;
};

// What a flush inside a run of billboards leaves on the device for the next flush of the run: the blending and
// depth-write states of a blended batch, the cull mode, and the vertex constants c4 to c10 (as uploaded), c18 and
// c22. Nothing else draws until the run ends (the render queue ends the batch when it moves to another class),
// so the next flush sends only what differs, and the closing flush restores the states.
struct LeftStates {
    bool blend = false;
    bool cull = false;
    bool vs_constants = false;
    f32 transform[28] = {};
};

struct Shared {
    VertexBatch batch;
    BatchKey key;
    Resources res;
    LeftStates left;
    u32 words[3] = {0xABCDABCDu, 0xDEADBEAFu, 0xBEBEBEBEu};
};

[[gnu::always_inline]] inline Shared& shared() {
    static Shared s;
    return s;
}

void look_up(Resources& res) {
    VideoSystem* video = VideoSystem::Instance();
    res.looked_up = true;
    res.package_generation = ResourceCache::Instance()->package_generation();
    res.decl = video->get_vertex_decl("VDecl/PNTC");
    static constexpr const char* Programs[6] = {"VProg/billboard",     "VProg/billboard_heading_locked",
                                                "VProg/lit-billboard", "VProg/lit-billboard_heading_locked",
                                                "VProg/pbs-billboard", "VProg/pbs-billboard_heading_locked"};
    for (u32 i = 0; i < 6; ++i)
        res.vprog[i] = video->get_vertex_prog(Programs[i]);
    static constexpr const char* Factors[3] = {"x1", "x2", "x4"};
    char name[64];
    for (u32 i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof(name), "FShader/alphablend.%s-fog", Factors[i]);
        res.alpha[i] = video->get_fragment_shader(name);
        std::snprintf(name, sizeof(name), "FShader/additive.%s-fog", Factors[i]);
        res.additive[i] = video->get_fragment_shader(name);
    }
    res.pbs = video->get_fragment_shader("FShader/pbs-alphablend.x1");
}

// A colour component for packing: at or below -0.001 it is 0, at or above 1.001 it is 1.
f32 clamp_component(f32 v) {
    if (v <= -0.001f)
        return 0.0f;
    if (v >= 1.001f)
        return 1.0f;
    return v;
}

u32 to_byte(f32 v) {
    const f32 scaled = v * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : u32(scaled);
}

// Truncation toward zero, saturated to the range of i32 (NaN gives 0).
i32 saturate_i32(f32 v) {
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647;
    if (v <= -2147483648.0f)
        return i32(-2147483647 - 1);
    return i32(v);
}

u32 sway_step(u32 t) {
    return (t << 1) | ((t & 0x70000000u) != 0 ? 1u : 0u);
}

void set4(f32* out, f32 x, f32 y, f32 z, f32 w) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

u32 overbright_index(i32 overbright) {
    return overbright == 1 ? 0u : overbright == 2 ? 1u : overbright == 4 ? 2u : 3u;
}

// The states a blended batch sets back to the defaults: no blending, depth writes.
void restore_blending(RenderDX9& render) {
    render.set_alpha_blend(false);
    render.set_z_write(true);
}

// Restores what the flushes of the run left set.
void restore_left(RenderDX9* render, LeftStates& left) {
    if (render && left.blend)
        restore_blending(*render);
    if (render && left.cull)
        render->set_cull_mode(CullCounterClockwise);
    left.blend = false;
    left.cull = false;
    left.vs_constants = false;
}

} // namespace

f32 DynamicBillboard::s_clock = 0.0f;
bool DynamicBillboard::s_pbs_enabled = false;
f32 DynamicBillboard::s_pbs_roughness = 1.0f;
f32 DynamicBillboard::s_pbs_threshold = 0.0f;

DynamicBillboard::DynamicBillboard() {
    set_sort_order(-100);
    u32* w = shared().words;
    u32 t = w[0] + w[1] + w[2];
    const u32 old_w1 = w[1];
    w[0] = sway_step(t);
    _sway_amplitude = f32(old_w1 % 10000u) / 10000.0f * 0.25f + 0.1f;
    t = w[1] + w[2] + w[0];
    const u32 old_w2 = w[2];
    w[1] = sway_step(t);
    _sway_inverse_period = 1.0f / (f32(old_w2 % 10000u) / 10000.0f * 2.0f + 2.0f);
    t = w[0] + w[1] + w[2];
    w[2] = sway_step(t);
    _sway_phase = f32(w[0] % 10000u) / 10000.0f * 2.0f;
}

DynamicBillboard::~DynamicBillboard() = default;

const HString& DynamicBillboard::class_name() const {
    static const HString name("DynamicBillboard");
    return name;
}

void DynamicBillboard::set_rotation(f32 radians) {
    _quad.rotation_degrees = saturate_i32(radians * 57.29579f);
    const f32 a = f32(_quad.rotation_degrees) * 0.01745329f;
    const Vector3 dir(-std::sin(a), std::cos(a), 0.0f);
    const f32 length = std::sqrt(dir.x * dir.x + dir.y * dir.y);
    if (length > 1e-6f)
        _rotation_dir = Vector3(dir.x / length, dir.y / length, 0.0f);
}

void DynamicBillboard::set_color(const f32 rgba[4], i32 overbright) {
    for (u32 i = 0; i < 4; ++i)
        _color[i] = rgba[i];
    _quad.overbright = overbright;
    pack_color();
}

void DynamicBillboard::set_opacity(f32 opacity) {
    _opacity = clamp_component(opacity);
    pack_color();
}

void DynamicBillboard::pack_color() {
    const f32 rgb_factor = _quad.blending == BlendingAdditive ? _opacity : 1.0f;
    const u32 r = to_byte(clamp_component(_color[0] * rgb_factor));
    const u32 g = to_byte(clamp_component(_color[1] * rgb_factor));
    const u32 b = to_byte(clamp_component(_color[2] * rgb_factor));
    const u32 a = to_byte(clamp_component(_color[3] * _opacity));
    _packed_color = a << 24 | r << 16 | g << 8 | b;
}

void DynamicBillboard::set_animation(i32 type, f32 fps) {
    const u32 frames = _image.frame_count();
    if (!(fps > 1e-6f) || frames < 2)
        return;
    const f64 duration = std::trunc(f64(frames) * 1000.0 / f64(fps));
    const u32 ms = duration >= 4294967295.0 ? 0xFFFFFFFFu : u32(duration);
    _animated = true;
    _frame_animation.start(0.0f, f32(frames - 1), u32(type), ms, 0);
}

void DynamicBillboard::set_sway_amplitude(f32 amplitude) {
    _sway_amplitude = amplitude < 0.01f ? 0.01f : amplitude > 1.0f ? 1.0f : amplitude;
    if (!(amplitude == amplitude))
        _sway_amplitude = 0.01f;
}

u32 DynamicBillboard::current_frame() const {
    const f32 v = _frame_animation.current();
    if (!(v > 0.0f))
        return 0;
    return v >= 4294967295.0f ? 0xFFFFFFFFu : u32(v);
}

void DynamicBillboard::draw(RenderDX9&, u32 pass) {
    if (pass != TransparentPass)
        return;
    u32 index = 0;
    if (_animated) {
        if (_frame_animation.type() == animationOnce && _frame_animation.elapsed() > _frame_animation.duration())
            return;
        index = current_frame();
    }
    Shared& s = shared();
    if (s.batch.empty() && s.batch.capacity() < BatchVertices)
        s.batch.reserve(BatchVertices);
    // The frame is copied out of the image when the index moves; an index past the frames is looked up (and
    // reported) at every draw.
    if (index != _frame_index || _frame_index == NoFrame) {
        const TextureImage::Frame& frame = _image.frame(index);
        _frame_texture = frame.texture;
        _frame_ua = frame.ua;
        _frame_va = frame.va;
        _frame_ub = frame.ub;
        _frame_vb = frame.vb;
        _frame_rotated = frame.rotated;
        _frame_index = index < _image.frame_count() ? index : NoFrame;
    }
    BatchKey& key = s.key;
    if (s.batch.count() >= BatchVertices || !(_frame_texture.handle == key.texture.handle) ||
        std::memcmp(&_quad, &key.quad, sizeof(QuadKey)) != 0 || sort_order() != key.sort_order) {
        flush(false);
        key.texture = _frame_texture;
        key.quad = _quad;
        key.rotation_dir = _rotation_dir;
        key.sort_order = sort_order();
    }
    const Vector3 centre = world_position();
    Vertex* quad = s.batch.append6();
    if (!quad)
        return;

    const f32 hw = _half_width;
    const f32 top = _top;
    const f32 bottom = _bottom;
    f32 sway = 0.0f;
    if (_sway_enabled) {
        const f64 angle = 2.0 * 3.141592 * (f64(s_clock) + f64(_sway_phase)) * f64(_sway_inverse_period);
        sway = f32(f64(_sway_amplitude) * f64(_width) * std::sin(angle));
    }
    const f32 top_x_shift = _top_sways ? sway : 0.0f;
    const f32 bottom_x_shift = _top_sways ? 0.0f : sway;
    // The corners left-top, right-top, right-bottom, left-bottom, with their texture coordinates.
    const bool turned = _frame_rotated;
    const f32 ua = _frame_ua, va = _frame_va, ub = _frame_ub, vb = _frame_vb;
    const u32 color = _packed_color;
    const Vertex corner[4] = {
        {centre.x, centre.y, centre.z, -hw - top_x_shift, top, _extent_z, ub, turned ? vb : va, color},
        {centre.x, centre.y, centre.z, hw - top_x_shift, top, _extent_z, turned ? ub : ua, va, color},
        {centre.x, centre.y, centre.z, hw - bottom_x_shift, bottom, _extent_z, ua, turned ? va : vb, color},
        {centre.x, centre.y, centre.z, -hw - bottom_x_shift, bottom, _extent_z, turned ? ua : ub, vb, color}};
    // The quad: left-top, right-top, right-bottom, left-top, right-bottom, left-bottom.
    quad[0] = corner[0];
    quad[1] = corner[1];
    quad[2] = corner[2];
    quad[3] = corner[0];
    quad[4] = corner[2];
    quad[5] = corner[3];
}

void DynamicBillboard::flush_batch() {
    flush(true);
}

void DynamicBillboard::flush(bool closing) {
    Shared& s = shared();
    if (s.batch.empty()) {
        if (closing && (s.left.blend || s.left.cull || s.left.vs_constants))
            restore_left(VideoSystem::Instance()->render(), s.left);
        return;
    }
    VideoSystem* video = VideoSystem::Instance();
    RenderDX9* render = video->render();
    if (!render) {
        s.batch.clear();
        s.key.texture = Texture_ref();
        restore_left(nullptr, s.left);
        return;
    }
    if (!s.res.looked_up ||
        (s.res.decl.handle.is_null() ? s.res.package_generation != ResourceCache::Instance()->package_generation()
                                     : !Handle::get(s.res.decl.handle)))
        look_up(s.res);
    const BatchKey& key = s.key;

    Matrix4 view_projection = VisualWorld3D::camera_view();
    view_projection *= VisualWorld3D::camera_projection();

    if (key.quad.blending == BlendingAlpha) {
        render->set_alpha_blend(true);
        render->set_blend_func(BlendSrcAlpha, BlendInvSrcAlpha);
        render->set_z_write(false);
    } else if (key.quad.blending == BlendingAdditive) {
        render->set_alpha_blend(true);
        render->set_blend_func(BlendOne, BlendOne);
        render->set_z_write(false);
    } else if (s.left.blend) {
        // An opaque batch after a blended one of the run.
        restore_blending(*render);
        s.left.blend = false;
    }
    render->set_cull_mode(CullNone);

    VisualWorld3D* world = VisualWorld3D::Instance();
    const cam::Camera* camera = world ? world->camera() : nullptr;
    const Vector3 r = camera ? camera->side() : Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 u = camera ? camera->up() : Vector3(0.0f, 1.0f, 0.0f);
    const Vector3 f = camera ? camera->direction() : Vector3(0.0f, 0.0f, 1.0f);
    Vector3 c8 = f, c9 = u, c10 = r;
    if (key.quad.upright) {
        // A right axis (nearly) along the vertical gives no heading; the world's x stands in for it.
        Vector3 flat = r;
        if (flat.x * flat.x + flat.z * flat.z <= 1e-6f)
            flat = Vector3(1.0f, 0.0f, 0.0f);
        const f32 k = 1.0f / std::sqrt(flat.x * flat.x + flat.z * flat.z);
        c8 = key.quad.heading_locked ? Vector3(0.0f, 0.0f, -1.0f) : Vector3(flat.z * k, 0.0f, -flat.x * k);
        c9 = Vector3(0.0f, 1.0f, 0.0f);
        c10 = Vector3(-flat.x * k, 0.0f, -flat.z * k);
    } else if (key.quad.heading_locked) {
        const Vector3& d = key.rotation_dir;
        c9 = d;
        Vector3 side(-d.y, d.x, 0.0f);
        const f32 length = std::sqrt(side.x * side.x + side.y * side.y);
        if (length > 1e-6f)
            side = Vector3(side.x / length, side.y / length, 0.0f);
        c10 = side;
        c8 = Vector3(0.0f, 0.0f, -1.0f);
    }

    const u32 family = key.quad.lit ? (s_pbs_enabled ? 4u : 2u) : 0u;
    render->set_vertex_decl(s.res.decl);
    render->set_vertex_prog(s.res.vprog[family + (key.quad.heading_locked ? 1u : 0u)]);

    f32 c[4];
    // The view-projection in c4 to c7 and the axes in c8, c9 and c10: one upload.
    f32 transform[28];
    std::memcpy(transform, view_projection.m, sizeof(view_projection.m));
    set4(transform + 16, c8.x, c8.y, c8.z, 1.0f);
    set4(transform + 20, c9.x, c9.y, c9.z, 1.0f);
    set4(transform + 24, c10.x, c10.y, c10.z, 1.0f);
    if (!s.left.vs_constants || std::memcmp(transform, s.left.transform, sizeof(transform)) != 0)
        render->set_vs_const_f(4, transform, 7);
    if (!s.left.vs_constants) {
        set4(c, 1.0f, 0.0f, 0.0f, 1.0f);
        render->set_vs_const_f(22, c, 1);
        set4(c, 0.0f, 0.0f, 0.0f, 1.0f);
        render->set_vs_const_f(18, c, 1);
    }

    if (s_pbs_enabled) {
        render->set_fragment_shader(s.res.pbs);
        set4(c, 1.0f, 1.0f, 1.0f, 1.0f);
        render->set_ps_const_f(0, c, 1);
        render->set_ps_const_f(2, c, 1);
        set4(c, s_pbs_roughness, 1.0f, 1.0f, 0.77f);
        render->set_ps_const_f(14, c, 1);
        set4(c, 0.0f, 0.0f, 0.0f, 1.0f);
        render->set_ps_const_f(13, c, 1);
        set4(c, 1.0f, 1.0f, 1.0f, s_pbs_threshold);
        render->set_ps_const_f(1, c, 1);
    } else if (const u32 i = overbright_index(key.quad.overbright); i < 3) {
        render->set_fragment_shader(key.quad.blending == BlendingAdditive ? s.res.additive[i] : s.res.alpha[i]);
    }

    render->set_texture(0, key.texture);
    render->primitive_up(TriangleList, s.batch.count() / 3, s.batch.data(), sizeof(Vertex));

    if (closing) {
        if (key.quad.blending != BlendingOpaque)
            restore_blending(*render);
        render->set_cull_mode(CullCounterClockwise);
        s.left.blend = false;
        s.left.cull = false;
        s.left.vs_constants = false;
    } else {
        s.left.blend = key.quad.blending != BlendingOpaque;
        s.left.cull = true;
        s.left.vs_constants = true;
        std::memcpy(s.left.transform, transform, sizeof(transform));
    }
    s.batch.clear();
    s.key.texture = Texture_ref();
}

void DynamicBillboard::bounding_sphere(BoundingSphere& out) {
    out.center = world_position();
    out.radius = (_width > _height ? _width : _height) * 0.707f;
    out.radius_sq = out.radius * out.radius;
}

u32 DynamicBillboard::batch_count() {
    return shared().batch.count();
}

const DynamicBillboard::Vertex* DynamicBillboard::batch_vertices() {
    return shared().batch.data();
}

void DynamicBillboard::reset_shared_state() {
    Shared& s = shared();
    s.batch.clear();
    s.key = BatchKey();
    s.res = Resources();
    s.left = LeftStates();
    s.words[0] = 0xABCDABCDu;
    s.words[1] = 0xDEADBEAFu;
    s.words[2] = 0xBEBEBEBEu;
    s_clock = 0.0f;
    s_pbs_enabled = false;
    s_pbs_roughness = 1.0f;
    s_pbs_threshold = 0.0f;
}
