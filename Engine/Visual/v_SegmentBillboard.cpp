#include "Engine/Visual/v_SegmentBillboard.h"

#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/v_World3D.h"

#include <cmath>

namespace {

constexpr u32 OpaqueBit = 1u << VisualWorld3D::passOpaque;
constexpr u32 TransparentBit = 1u << VisualWorld3D::passTransparent;
// The register of the first view-projection row that "VProg/billboard.segment" reads.
constexpr u32 ViewProjectionRegister = 12;

strip::Shaders& shaders() {
    static strip::Shaders s("VProg/billboard.segment", "FShader/alphablend.");
    return s;
}

} // namespace

void SegmentBillboard::forget_resources() {
    shaders().forget();
}

SegmentBillboard::SegmentBillboard() {
    // Opaque only among the first four pass kinds; RenderDepth, ShadowMap and the rest keep the default.
    set_pass_mask((pass_mask() & ~0xFu) | OpaqueBit);
}

SegmentBillboard::~SegmentBillboard() = default;

const HString& SegmentBillboard::class_name() const {
    static const HString name("SegmentBillboard");
    return name;
}

bool SegmentBillboard::set_image(const char* name, f32 fps) {
    _image.construct(name);
    const u32 frames = _image.frame_count();
    if (fps > Mathf::Epsilon && frames > 1) {
        const f64 ms = std::trunc(f64(frames) * 1000.0 / f64(fps));
        _frame_animation.start(0.0f, f32(frames - 1), animationLoop, ms >= 4294967295.0 ? 0xFFFFFFFFu : u32(ms), 0);
        _frame_animation.restart();
    }
    return true;
}

void SegmentBillboard::set_color(const f32 rgba[4], i32 overbright) {
    for (u32 i = 0; i < 4; ++i)
        _color[i] = rgba[i];
    _overbright = overbright;
    pack_color();
}

void SegmentBillboard::set_opacity(f32 opacity) {
    _opacity = Mathf::clamp(opacity, 0.0f, 1.0f);
    pack_color();
}

void SegmentBillboard::pack_color() {
    _packed_color =
        strip::pack_argb(_color[0] * _opacity, _color[1] * _opacity, _color[2] * _opacity, _color[3] * _opacity);
}

void SegmentBillboard::set_blending(i32 blending) {
    _blending = blending;
    if (blending == BlendingOpaque)
        set_pass_mask((pass_mask() | OpaqueBit) & ~TransparentBit);
    else if (blending == BlendingAlpha || blending == BlendingAdditive)
        set_pass_mask((pass_mask() & ~OpaqueBit) | TransparentBit);
}

void SegmentBillboard::set_segment(const Vector3& start, const Vector3& end, f32 width) {
    ASSERT(width > Mathf::Epsilon);
    _start = start;
    _end = end;
    _width = width;
}

void SegmentBillboard::place(const Matrix4& transform) {
    const f32 length = (_end - _start).length();
    const Vector3 axis = Vector3(transform.m[2], transform.m[6], transform.m[10]).safe_normalized();
    _start = Vector3(transform.m[3], transform.m[7], transform.m[11]);
    _end = _start + axis * length;
    const f32 width = _width;
    ASSERT(width > Mathf::Epsilon);
}

u32 SegmentBillboard::current_frame() const {
    return strip::truncate_to_u32(_frame_animation.current());
}

bool SegmentBillboard::build_vertices(Vertex (&out)[6], Texture_ref* texture) {
    const Matrix4& world = world_xform();
    const Vector3 s = world.transform_point(_start);
    const Vector3 e = world.transform_point(_end);
    const Vector3 d = e - s;
    const f64 length = std::sqrt(f64(d.x) * d.x + f64(d.y) * d.y + f64(d.z) * d.z);
    if (!(length >= 1e-6))
        return false;
    const TextureImage::Frame& frame = _image.frame(current_frame());
    if (texture)
        *texture = frame.texture;
    const Vector3& eye = VisualWorld3D::camera_position();
    const Vector3 view_s = (s - eye).safe_normalized();
    const Vector3 view_e = (e - eye).safe_normalized();
    const f32 h = _width * 0.5f;
    const Vector3 side_s = view_s.cross(d).safe_normalized() * h;
    const Vector3 side_e = view_e.cross(d).safe_normalized() * h;
    const Vector3 a = s + side_s, b = e + side_e, c = e - side_e, dd = s - side_s;
    // Texture coordinates of A, B, C and D: u runs from start to end unless the frame is stored turned.
    f32 uv[4][2] = {{frame.ua, frame.va}, {frame.ub, frame.va}, {frame.ub, frame.vb}, {frame.ua, frame.vb}};
    if (frame.rotated) {
        const f32 turned[4][2] = {
            {frame.ub, frame.va}, {frame.ub, frame.vb}, {frame.ua, frame.vb}, {frame.ua, frame.va}};
        for (u32 i = 0; i < 4; ++i) {
            uv[i][0] = turned[i][0];
            uv[i][1] = turned[i][1];
        }
    }
    const Vector3* corners[4] = {&a, &b, &c, &dd};
    static constexpr u32 Order[6] = {0, 1, 2, 0, 2, 3};
    for (u32 i = 0; i < 6; ++i) {
        const u32 k = Order[i];
        strip::set_vertex(out[i], *corners[k], uv[k][0], uv[k][1], _packed_color);
    }
    return true;
}

void SegmentBillboard::draw(RenderDX9& device, u32) {
    Vertex vertices[6];
    Texture_ref texture;
    if (!build_vertices(vertices, &texture))
        return;
    Matrix4 view_projection = VisualWorld3D::camera_view();
    view_projection *= VisualWorld3D::camera_projection();
    strip::Shaders& res = shaders();
    res.look_up();

    if (_blending == BlendingOpaque) {
        device.set_alpha_blend(false);
    } else if (_blending == BlendingAlpha) {
        device.set_alpha_blend(true);
        device.set_blend_func(strip::BlendSrcAlpha, strip::BlendInvSrcAlpha);
        device.set_z_write(false);
    } else if (_blending == BlendingAdditive) {
        device.set_alpha_blend(true);
        device.set_blend_func(strip::BlendOne, strip::BlendOne);
        device.set_z_write(false);
    }
    res.select(device, _overbright);
    device.set_texture(0, texture);
    device.set_vs_const_f(ViewProjectionRegister, view_projection.m, 4);
    device.primitive_up(strip::TriangleList, 2, vertices, sizeof(Vertex));

    if (_blending != BlendingOpaque) {
        device.set_alpha_blend(false);
        device.set_z_write(true);
    }
}

void SegmentBillboard::bounding_sphere(BoundingSphere& out) {
    const Matrix4& world = world_xform();
    const Vector3 s = world.transform_point(_start);
    const Vector3 e = world.transform_point(_end);
    const f32 length = (e - s).length();
    out.center = e;
    out.radius = length > 0.0001f ? length : 0.0001f;
    out.radius_sq = out.radius * out.radius;
}
