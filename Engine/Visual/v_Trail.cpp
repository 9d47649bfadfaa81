#include "Engine/Visual/v_Trail.h"

#include "Core/base/Log.h"
#include "Core/math/Plane.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"

namespace {

constexpr const char* Channel = "VisualTrail";
constexpr u32 CullNone = 1; // D3DCULL_NONE
constexpr u32 CullCounterClockwise = 3;
// The room a trail takes when it starts without any.
constexpr u32 StartRoom = 8;

strip::Shaders& shaders() {
    static strip::Shaders s("VProg/trail", "FShader/trail-");
    return s;
}

// The hash of the pipeline's view-projection variable.
u32 view_projection_hash() {
    static const u32 hash = StringUtil::hash("VP__VIEWPROJECTION");
    return hash;
}

// The engine's tolerant clamp, with NaN taken as the lower bound.
f32 clamp(f32 v, f32 lo, f32 hi) {
    return v == v ? Mathf::clamp(v, lo, hi) : lo;
}

} // namespace

void VisualTrail::forget_resources() {
    shaders().forget();
}

VisualTrail::VisualTrail() = default;

VisualTrail::~VisualTrail() {
    if (_vb) {
        _vb->unload();
        delete _vb;
    }
}

const HString& VisualTrail::class_name() const {
    static const HString name("VisualTrail");
    return name;
}

// ---- settings ----

bool VisualTrail::make_room(u32 n) {
    _points.clear();
    if (!_points.resize(n))
        return false;
    _points.clear();
    _room = n;
    return true;
}

void VisualTrail::set_duration(f32 seconds, u32 point_count) {
    _duration = clamp(seconds, 0.1f, 10.0f);
    u32 count = point_count;
    if (count == 0) {
        const f32 per_frame = _duration / 0.016666668f;
        count = strip::truncate_to_u32(per_frame);
    }
    _interval = _duration / f32(count);
    _fade_time = 0.15f * _duration;
    const u64 room = u64(count) + 1;
    if (room * SegmentBytes > 0xFFFFFFFFull || !make_room(u32(room))) {
        Log::error(Channel, "no room for %u points, keeping %u\n", count, StartRoom);
        make_room(StartRoom);
    }
    _length = 0.0f;
}

void VisualTrail::set_fade_time(f32 seconds) {
    _fade_time = clamp(seconds, 0.1f, 10.0f);
}

void VisualTrail::set_width(f32 width) {
    _width = clamp(width, 0.001f, 1000.0f);
}

void VisualTrail::set_color(const f32 rgba[4]) {
    for (u32 i = 0; i < 3; ++i)
        _color[i] = clamp(rgba[i], 0.0f, 1.0f);
}

// ---- emitting and updating ----

void VisualTrail::empty_points() {
    _points.clear();
    _length = 0.0f;
}

void VisualTrail::set_emitting(bool on) {
    if (!on) {
        _fading = true;
        _fade_left = _fade_time;
        return;
    }
    empty_points();
    _next_point = 0.0f;
    _fading = false;
    _fade = 1.0f;
    set_enabled(true);
    sample();
    update(0.0f);
}

void VisualTrail::sample() {
    if (_room == 0 && !make_room(StartRoom))
        return;
    if (_points.count() >= _room && !_points.empty()) {
        _length -= _points[0].segment_length;
        _points.erase(_points.begin());
    }
    const Matrix4& world = world_xform();
    TrailPoint p;
    p.position = world_position();
    p.axis = Vector3(world.m[1], world.m[5], world.m[9]);
    p.age = 0.0f;
    p.segment_length = _points.empty() ? 0.0f : (p.position - _points.last()->position).length();
    if (_points.push_back(p) == Array<TrailPoint>::npos)
        return;
    _length += p.segment_length;
}

void VisualTrail::update(f32 dt) {
    const f32 a = 0.001f * dt;
    if (_fading) {
        _fade_left -= a;
        if (_fade_left < Mathf::Epsilon) {
            _fade = 1.0f;
            set_enabled(false);
            empty_points();
            _triangle_count = 0;
            _fading = false;
            return;
        }
        _fade = _fade_left / _fade_time;
    } else {
        _next_point -= a;
        if (_next_point < Mathf::Epsilon) {
            sample();
            _next_point += _interval;
        }
    }
    for (TrailPoint& p : _points)
        p.age += a;
    build_geometry();
}

// ---- geometry ----

VertexBufferDX9* VisualTrail::buffer_for_room() {
    const u32 room_bytes = _room > 1 ? (_room - 1) * SegmentBytes : 0;
    const u32 bytes = room_bytes > MinBufferBytes ? room_bytes : MinBufferBytes;
    if (_vb && _vb_bytes >= bytes)
        return _vb;
    if (!_vb) {
        RenderDX9* render = VideoSystem::Instance()->render();
        _vb = render ? render->create_vertex_buffer("trail:vb") : nullptr;
    }
    if (!ASSERT(_vb))
        return nullptr;
    _vb_bytes = _vb->create(bytes, usageDynamic) ? bytes : 0;
    return _vb_bytes ? _vb : nullptr;
}

void VisualTrail::build_geometry() {
    _triangle_count = 0;
    const u32 count = _points.count();
    if (count < 2)
        return;
    VertexBufferDX9* vb = buffer_for_room();
    // The list never outgrows its room, nor the room the buffer: the check keeps a lock inside the buffer all the
    // same.
    if (!vb || (count - 1) * SegmentBytes > _vb_bytes)
        return;
    auto* out = static_cast<Vertex*>(vb->lock(0, (count - 1) * SegmentBytes));
    if (!out)
        return;

    f32 ua = 0.0f, va = 0.0f, ub = 0.0f, vb_ = 0.0f;
    if (_image.frame_count() > 0) {
        const TextureImage::Frame& frame = _image.frame(0);
        if (ASSERT_MSG(!frame.rotated, "bla!")) {
            ua = frame.ua;
            va = frame.va;
            ub = frame.ub;
            vb_ = frame.vb;
        }
    }

    const TrailPoint* pts = _points.data();
    const Vector3 ext = (pts[count - 1].position - pts[count - 2].position).safe_normalized() * _head_extension;
    const f32 ext_length = ext.length();
    const Vector3 head = pts[count - 1].position + ext;
    const f32 total = _length + ext_length;

    const f32* view = VisualWorld3D::camera_view().m;
    Vector3 side(view[4], view[5], view[6]);
    const Vector3 forward(view[8], view[9], view[10]);
    Vector3 prev = pts[0].position;
    Vector3 prev_plus, prev_minus;
    f32 u_prev = ub;
    bool first = true;
    for (u32 i = 1; i < count; ++i) {
        if (pts[i].segment_length < 0.0001f)
            continue;
        const bool newest = i == count - 1;
        Vector3 cur = newest ? head : pts[i].position;
        const f32 seg = newest ? pts[i].segment_length + ext_length : pts[i].segment_length;
        if (_billboard_trail) {
            cur = Plane(pts[i - 1].position, forward).project(cur.x, cur.y, cur.z);
            const Vector3 d = cur - prev;
            side = d.cross(side).cross(d).safe_normalized();
        } else {
            side = pts[i].axis;
        }
        u32 colors[2];
        for (u32 k = 0; k < 2; ++k) {
            const TrailPoint& p = pts[i - 1 + k];
            const f32 alpha = clamp(_fade * (1.0f - p.age / _duration), 0.0f, 1.0f);
            if (_blend_mode == BlendingAdditive)
                colors[k] = strip::pack_argb(_color[0] * alpha, _color[1] * alpha, _color[2] * alpha, 1.0f);
            else
                colors[k] = strip::pack_argb(_color[0], _color[1], _color[2], alpha);
        }
        if (first) {
            prev_plus = prev + side * _width;
            prev_minus = prev - side * _width;
            first = false;
        }
        const Vector3 cur_plus = cur + side * _width;
        const Vector3 cur_minus = cur - side * _width;
        const f32 u_cur = seg / total * (ua - ub) + u_prev;
        Vertex* q = out + _triangle_count * 3;
        strip::set_vertex(q[0], prev_plus, u_prev, va, colors[0]);
        strip::set_vertex(q[1], cur_minus, u_cur, vb_, colors[1]);
        strip::set_vertex(q[2], prev_minus, u_prev, vb_, colors[0]);
        strip::set_vertex(q[3], prev_plus, u_prev, va, colors[0]);
        strip::set_vertex(q[4], cur_plus, u_cur, va, colors[1]);
        strip::set_vertex(q[5], cur_minus, u_cur, vb_, colors[1]);
        _triangle_count += 2;
        prev = cur;
        prev_plus = cur_plus;
        prev_minus = cur_minus;
        u_prev = u_cur;
    }
    vb->unlock();
}

// ---- drawing ----

void VisualTrail::draw(RenderDX9& device, u32 pass) {
    if (pass != VisualWorld3D::passTransparent)
        return;
    strip::Shaders& res = shaders();
    res.look_up();
    if (_triangle_count == 0 || !_vb)
        return;
    Matrix4 view_projection = VisualWorld3D::camera_view();
    view_projection *= VisualWorld3D::camera_projection();
    RenderPipeline::set_static_4x4f(view_projection_hash(), view_projection.m);
    RenderPipeline::upload_static_vars(device);

    res.select(device, _overbright);
    if (_image.frame_count() > 0)
        device.set_texture(0, _image.frame(0).texture);
    else
        device.set_texture(0, device.override_texture());

    device.set_alpha_blend(true);
    if (_blend_mode == BlendingAlpha)
        device.set_blend_func(strip::BlendSrcAlpha, strip::BlendInvSrcAlpha);
    else if (_blend_mode == BlendingAdditive)
        device.set_blend_func(strip::BlendOne, strip::BlendOne);
    device.set_z_enable(true);
    device.set_z_write(false);
    device.set_cull_mode(CullNone);

    device.set_stream_source(0, _vb, 0, sizeof(Vertex));
    device.primitive(strip::TriangleList, _triangle_count, 0);

    device.set_cull_mode(CullCounterClockwise);
    device.set_alpha_blend(false);
    device.set_z_enable(true);
    device.set_z_write(true);
}

void VisualTrail::bounding_sphere(BoundingSphere& out) {
    const u32 count = _points.count();
    if (count >= 2) {
        const Vector3& a = _points[0].position;
        const Vector3& b = _points[count - 1].position;
        out.center = (a + b) * 0.5f;
        out.radius = (b - a).length() * 0.5f;
    } else {
        out.center = world_position();
        out.radius = 10.0f;
    }
    out.radius_sq = out.radius * out.radius;
}
