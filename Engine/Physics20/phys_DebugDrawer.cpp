#include "Engine/Physics20/phys_DebugDrawer.h"

#include "Core/base/Debug.h"
#include "Core/math/Matrix4.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Physics20/phys_Units.h"

#include <cmath>
#include <cstring>

namespace {

constexpr u32 LineList = 2;
constexpr u32 CapLines = 24;
constexpr u32 SideLines = 8;
static_assert(2 * CapLines + SideLines == PhysDebugDrawer::CapsuleLines);

// The "DD/pc" shaders, fetched at the first flush; handles stay valid for the program's lifetime.
struct LineShaders {
    VertexDecl_ref decl;
    VertexProg_ref prog;
    FragmentShader_ref fs;
    bool fetched = false;
};
LineShaders s_shaders;

struct Tables {
    f32 sphere[PhysDebugDrawer::SphereLines * 6];
    f32 cap[CapLines * 6];
    f32 side[SideLines * 6];
};

void put(f32*& out, double x, double y, double z) {
    *out++ = f32(x);
    *out++ = f32(y);
    *out++ = f32(z);
}

// The sphere: 15 x 15 cells of s = 22.5 degrees, cell (i, j) over the angles A from (i + 1) s to (i + 2) s
// and B from j s to (j + 1) s, at P(A, B) = (cos A sin B, cos B, sin A sin B), its four edges in turn.
// The capsule: 8 meridians at azimuths of 45 degrees from the pole down to the equator in 30-degree
// segments, and one side line through each meridian's equator point.
Tables build_tables() {
    Tables t;
    const double s = 3.14159265358979323846 / 8.0;
    auto p = [](double a, double b, double out[3]) {
        out[0] = std::cos(a) * std::sin(b);
        out[1] = std::cos(b);
        out[2] = std::sin(a) * std::sin(b);
    };
    f32* out = t.sphere;
    for (int i = 0; i < 15; ++i)
        for (int j = 0; j < 15; ++j) {
            const double a1 = (i + 1) * s, a2 = (i + 2) * s, b1 = j * s, b2 = (j + 1) * s;
            double c[4][3];
            p(a1, b1, c[0]);
            p(a1, b2, c[1]);
            p(a2, b2, c[2]);
            p(a2, b1, c[3]);
            for (int e = 0; e < 4; ++e) {
                const double* from = c[e];
                const double* to = c[(e + 1) % 4];
                put(out, from[0], from[1], from[2]);
                put(out, to[0], to[1], to[2]);
            }
        }
    const double azimuth = 3.14159265358979323846 / 4.0, segment = 3.14159265358979323846 / 6.0;
    f32* cap = t.cap;
    f32* side = t.side;
    for (int k = 0; k < 8; ++k) {
        const double ca = std::cos(k * azimuth), sa = std::sin(k * azimuth);
        for (int n = 0; n < 3; ++n) {
            const double t0 = n * segment, t1 = (n + 1) * segment;
            put(cap, ca * std::sin(t0), std::cos(t0), sa * std::sin(t0));
            put(cap, ca * std::sin(t1), std::cos(t1), sa * std::sin(t1));
        }
        put(side, ca, -1.0, sa);
        put(side, ca, 1.0, sa);
    }
    return t;
}

const Tables& tables() {
    static const Tables t = build_tables();
    return t;
}

f32 channel(f32 c) {
    if (c <= -0.001f)
        return 0.0f;
    if (c >= 1.001f)
        return 1.0f;
    return c;
}

u32 colour_of(const btVector3& c) {
    // A channel kept just below 0 truncates to 0 like one just above it.
    auto byte = [](f32 v) { return u32(i32(channel(v) * 255.0f)); };
    return 0xFF000000u | byte(f32(c.x())) << 16 | byte(f32(c.y())) << 8 | byte(f32(c.z()));
}

// The model point turned so that its Y axis lies along the up axis: 90 degrees about Z for X, about X for Z.
btVector3 turned(const btVector3& p, int up_axis) {
    if (up_axis == 0)
        return btVector3(-p.y(), p.x(), p.z());
    if (up_axis == 2)
        return btVector3(p.x(), -p.z(), p.y());
    return p;
}

} // namespace

PhysDebugDrawer::~PhysDebugDrawer() {
    delete _vb;
}

const f32* PhysDebugDrawer::sphere_table() {
    return tables().sphere;
}

const f32* PhysDebugDrawer::capsule_cap_table() {
    return tables().cap;
}

const f32* PhysDebugDrawer::capsule_side_table() {
    return tables().side;
}

u8* PhysDebugDrawer::reserve(u32 bytes) {
    if (!_vb)
        return nullptr;
    if (!_cursor) {
        _cursor = static_cast<u8*>(_vb->lock(0, _capacity));
        if (!_cursor)
            return nullptr;
        _end = _cursor + _capacity;
    }
    // Compared as remaining bytes: the cursor never passes the end.
    return bytes < u32(_end - _cursor) ? _cursor : nullptr;
}

void PhysDebugDrawer::write(u8*& out, const Vector3& p, u32 colour) {
    const f32 v[3] = {p.x, p.y, p.z};
    memcpy(out, v, 12);
    memcpy(out + 12, &colour, 4);
    out += VertexSize;
}

void PhysDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& from_colour,
                               const btVector3& to_colour) {
    u8* out = reserve(LineSize);
    if (!out)
        return;
    write(out, phys::to_world_point(from), colour_of(from_colour));
    write(out, phys::to_world_point(to), colour_of(to_colour));
    _cursor = out;
    _vertex_count += 2;
}

void PhysDebugDrawer::drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) {
    drawLine(from, to, colour, colour);
}

void PhysDebugDrawer::drawSphere(btScalar radius, const btTransform& transform, const btVector3& colour) {
    u8* out = reserve(SphereLines * LineSize);
    if (!out)
        return;
    const btScalar size = phys::to_world_length(radius);
    const btMatrix3x3& basis = transform.getBasis();
    const Vector3 origin = phys::to_world_point(transform.getOrigin());
    const u32 c = colour_of(colour);
    const f32* table = sphere_table();
    for (u32 i = 0; i < 2 * SphereLines; ++i, table += 3)
        write(out, phys::to_world_unscaled(basis * (btVector3(table[0], table[1], table[2]) * size)) + origin, c);
    _cursor = out;
    _vertex_count += 2 * SphereLines;
}

void PhysDebugDrawer::drawCapsule(btScalar radius, btScalar half_height, int up_axis, const btTransform& transform,
                                  const btVector3& colour) {
    u8* out = reserve(CapsuleLines * LineSize);
    if (!out)
        return;
    const btScalar r = phys::to_world_length(radius), h = phys::to_world_length(half_height);
    const btMatrix3x3& basis = transform.getBasis();
    const Vector3 origin = phys::to_world_point(transform.getOrigin());
    const u32 c = colour_of(colour);
    auto place = [&](const btVector3& model) {
        write(out, phys::to_world_unscaled(basis * turned(model, up_axis)) + origin, c);
    };
    const f32* cap = capsule_cap_table();
    for (u32 i = 0; i < 2 * CapLines; ++i, cap += 3)
        place(btVector3(cap[0] * r, cap[1] * r + h, cap[2] * r));
    cap = capsule_cap_table();
    for (u32 i = 0; i < 2 * CapLines; ++i, cap += 3)
        place(btVector3(cap[0] * r, -cap[1] * r - h, cap[2] * r));
    const f32* side = capsule_side_table();
    for (u32 i = 0; i < 2 * SideLines; ++i, side += 3)
        place(btVector3(side[0] * r, side[1] * h, side[2] * r));
    _cursor = out;
    _vertex_count += 2 * CapsuleLines;
}

bool PhysDebugDrawer::create_buffer(RenderDX9& render) {
    if (_vb)
        return true;
    _vb = render.create_vertex_buffer("phys-dd");
    if (!ASSERT(_vb))
        return false;
    if (!_vb->create(Capacity, usageDynamic)) {
        delete _vb;
        _vb = nullptr;
        return false;
    }
    _capacity = Capacity;
    _cursor = nullptr;
    _end = nullptr;
    _vertex_count = 0;
    return true;
}

void PhysDebugDrawer::flush(const Matrix4& view_proj, RenderDX9& render) {
    if (!s_shaders.fetched) {
        VideoSystem* video = VideoSystem::Instance();
        s_shaders.fs = video->get_fragment_shader("DD/pc");
        s_shaders.decl = video->get_vertex_decl("DD/pc");
        s_shaders.prog = video->get_vertex_prog("DD/pc");
        s_shaders.fetched = true;
    }
    if (!_vb)
        return;
    if (_cursor)
        _vb->unlock();
    _cursor = nullptr;
    _end = nullptr;
    const u32 lines = _vertex_count / 2;
    _vertex_count = 0;
    // Direct3D draws no line list of 0 lines.
    if (!lines)
        return;
    render.set_vertex_decl(s_shaders.decl);
    render.set_vertex_prog(s_shaders.prog);
    render.set_fragment_shader(s_shaders.fs);
    const Matrix4 identity;
    render.set_vs_const_f(4, identity.m, 4);
    render.set_vs_const_f(12, view_proj.m, 4);
    render.set_stream_source(0, _vb, VertexSize);
    render.primitive(LineList, lines, 0);
}
