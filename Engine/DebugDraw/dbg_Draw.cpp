#include "Engine/DebugDraw/dbg_Draw.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Curve.h"
#include "Core/math/Math.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

extern const u8 dd_package[];
extern const u32 dd_package_size;

namespace DbgDraw {
namespace {

constexpr const char* PackageName = "DD";
constexpr const char* Channel = "DbgDraw";

struct VertexPC {
    f32 x, y, z;
    u32 colour;
};
struct VertexPTC {
    f32 x, y, z, u, v;
    u32 colour;
};
static_assert(sizeof(VertexPC) == 16 && sizeof(VertexPTC) == 24, "the vertex formats have no padding");

struct Batch {
    const char* name;
    bool triangles;
    u32 stride;
    u32 initial_size;
    bool small_font = false;
    VertexBufferDX9* buffers[2] = {nullptr, nullptr};
    u32 current = 0;
    u32 size = 0;
    u8* _cur_v = nullptr;
    u8* end = nullptr;
    u32 count = 0;
    bool growth_pending = false;
    u32 growth_delay : 3 = 0;

    void delete_buffers() {
        for (VertexBufferDX9*& buffer : buffers) {
            delete buffer;
            buffer = nullptr;
        }
    }
};

struct State {
    bool _inited = false;
    bool small_font = false;
    Batch batches[batchCount] = {
        {"line1.3D", false, sizeof(VertexPC), 262144},  {"tri.2D", true, sizeof(VertexPC), 16384},
        {"line.2D", false, sizeof(VertexPC), 16384},    {"text.normal", true, sizeof(VertexPTC), 98304},
        {"text.small", true, sizeof(VertexPTC), 98304},
    };
    bool resolved = false;
    VertexDecl_ref decl[2];
    VertexProg_ref prog[2];
    FragmentShader_ref shader[2];
    Texture_ref font_normal, font_small;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        for (Batch& batch : batches)
            batch.delete_buffers();
    }
};

State g_state;
State* const dd = &g_state;

// The 12 edges of the cube with corners (+-1, +-1, +-1): the bottom square, the top one, the four uprights.
const Vector3 BoxEdges[24] = {
    {-1, -1, -1}, {1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, -1, 1}, {-1, -1, -1},
    {-1, 1, -1},  {1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {1, 1, 1},  {-1, 1, 1},  {-1, 1, 1},  {-1, 1, -1},
    {-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {1, 1, -1}, {1, -1, 1}, {1, 1, 1},   {-1, -1, 1}, {-1, 1, 1},
};

constexpr u32 SpherePoints = 1800;

// The unit sphere's 15 x 15 grid cells, four segments each, built on the first call.
const Vector3* sphere_table() {
    static Vector3 table[SpherePoints];
    static bool built = false;
    if (!built) {
        const f32 delta = 0.392699f;
        auto point = [](f32 a, f32 b) {
            return Vector3(Mathf::sin(b) * Mathf::cos(a), Mathf::cos(b), Mathf::sin(b) * Mathf::sin(a));
        };
        u32 n = 0;
        for (u32 e = 0; e < 15; ++e) {
            for (u32 i = 0; i < 15; ++i) {
                const f32 a = f32(e + 1) * delta, b = f32(i) * delta;
                const Vector3 p00 = point(a, b), p01 = point(a, b + delta);
                const Vector3 p11 = point(a + delta, b + delta), p10 = point(a + delta, b);
                const Vector3 cell[8] = {p00, p01, p01, p11, p11, p10, p10, p00};
                for (const Vector3& p : cell)
                    table[n++] = p;
            }
        }
        built = true;
    }
    return table;
}

// The first three rows of m applied to (p, 1).
Vector3 place(const Matrix4& m, const Vector3& p) {
    return {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3], m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
            m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

// Room for n vertices of the batch, or null when the primitive is dropped.
void* reserve(Batch& batch, u32 n) {
    ASSERT_MSG(dd->_inited, "dd->_inited");
    VertexBufferDX9* buffer = batch.buffers[batch.current];
    if (!buffer || batch.growth_pending)
        return nullptr;
    if (!batch._cur_v) {
        if (u8* locked = static_cast<u8*>(buffer->lock(0, batch.size))) {
            batch._cur_v = locked;
            batch.end = locked + batch.size;
        }
    }
    const uintptr_t bytes = uintptr_t(n) * batch.stride;
    if (batch._cur_v && uintptr_t(batch.end - batch._cur_v) > bytes) {
        void* out = batch._cur_v;
        batch._cur_v += bytes;
        batch.count += n;
        return out;
    }
    if (!batch.growth_pending) {
        batch.growth_pending = true;
        batch.growth_delay = 2;
    }
    return nullptr;
}

VertexPC* reserve_pc(BatchId id, u32 n) {
    return static_cast<VertexPC*>(reserve(dd->batches[id], n));
}

void create_initial_buffers(RenderDX9* device) {
    static const BatchId order[] = {batchLine3D, batchTextNormal, batchTextSmall, batchTri2D, batchLine2D};
    for (BatchId id : order) {
        Batch& batch = dd->batches[id];
        for (VertexBufferDX9*& slot : batch.buffers) {
            if (slot || !device)
                continue;
            slot = device->create_vertex_buffer("dd-pc");
            if (slot && !slot->create(batch.initial_size, usageDynamic)) {
                delete slot;
                slot = nullptr;
            }
        }
        batch.size = batch.initial_size;
        batch._cur_v = batch.end = nullptr;
        batch.count = 0;
        batch.small_font = id == batchTextSmall;
    }
}

void grow(RenderDX9* device, Batch& batch) {
    if (batch.growth_delay != 0) {
        batch.growth_delay = batch.growth_delay - 1;
        return;
    }
    // Doubling has no bound of its own; past what a 32-bit size holds it fails like a refused creation.
    const u64 size = u64(batch.size) * 2;
    VertexBufferDX9* made[2] = {nullptr, nullptr};
    bool ok = device != nullptr && size <= 0xFFFFFFFFu;
    for (u32 i = 0; i < 2 && ok; ++i) {
        char name[27];
        snprintf(name, sizeof(name), "%s-vb[%u]", batch.name, i);
        made[i] = device->create_vertex_buffer(name);
        ok = made[i] && made[i]->create(u32(size), usageDynamic);
    }
    char thousands[32];
    StringUtil::format_thousands(thousands, i64(size), '\'');
    if (ok) {
        batch.delete_buffers();
        batch.buffers[0] = made[0];
        batch.buffers[1] = made[1];
        batch.size = u32(size);
        Log::note(Channel, "\"%s\" VB grown to %s\n", batch.name, thousands);
    } else {
        delete made[0];
        delete made[1];
        Log::note(Channel, "FAILED to grow \"%s\" VB to %s\n", batch.name, thousands);
    }
    batch.growth_pending = false;
}

void set_up(RenderDX9* device, const Batch& batch, u32 set, bool world, const Matrix4& view,
            const Matrix4& projection) {
    ASSERT_MSG(dd->_inited, "dd->_inited");
    // Looked up once; again only when the video system that made them has gone (the handles name nothing).
    if (!dd->resolved || !Handle::get(dd->decl[0].handle)) {
        VideoSystem* video = VideoSystem::Instance();
        static const char* const names[2] = {"DD'pc", "DD'ptc"};
        for (u32 i = 0; i < 2; ++i) {
            dd->decl[i] = video->get_vertex_decl(names[i]);
            dd->prog[i] = video->get_vertex_prog(names[i]);
            dd->shader[i] = video->get_fragment_shader(names[i]);
        }
        dd->font_normal = video->get_texture("DD'font-normal");
        dd->font_small = video->get_texture("DD'font-small");
        dd->resolved = true;
    }
    device->set_vertex_decl(dd->decl[set]);
    device->set_vertex_prog(dd->prog[set]);
    device->set_fragment_shader(dd->shader[set]);
    if (world) {
        Matrix4 pv;
        Matrix4::multiply(&pv, projection, view);
        const Matrix4 identity;
        device->set_z_write(true);
        device->set_vs_const_f(4, identity.m, 4);
        device->set_vs_const_f(12, pv.m, 4);
        return;
    }
    u32 width = 0, height = 0;
    Core::Instance()->window_size(1, width, height);
    const f32 w = f32(width), h = f32(height);
    ASSERT_MSG(Mathf::abs(w) > 1e-6f, "Mathf::abs(w)> 1e-6f");
    ASSERT_MSG(Mathf::abs(h) > 1e-6f, "Mathf::abs(h)> 1e-6f");
    const Matrix4 scale(2.0f / w, 0, 0, 0, 0, 2.0f / h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const Matrix4 translation(1, 0, 0, -w * 0.5f, 0, 1, 0, h * 0.5f, 0, 0, 1, 0, 0, 0, 0, 1);
    Matrix4 screen;
    Matrix4::multiply(&screen, scale, translation);
    device->set_vs_const_f(12, screen.m, 4);
    device->set_z_write(false);
    device->set_z_func(D3DCMP_ALWAYS);
    device->set_cull_mode(D3DCULL_NONE);
    device->set_alpha_blend(true);
    device->set_blend_func(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    device->set_texture(0, batch.small_font ? dd->font_small : dd->font_normal);
}

void restore_states(RenderDX9* device) {
    device->set_z_enable(true);
    device->set_z_write(true);
    device->set_z_func(D3DCMP_LESSEQUAL);
    device->set_cull_mode(D3DCULL_CCW);
    device->set_alpha_blend(false);
}

void write_rect_outline(int x0, int y0, int x1, int y1, u32 colour) {
    VertexPC* v = reserve_pc(batchLine2D, 8);
    if (!v)
        return;
    const f32 l = f32(x0), r = f32(x1), t = -f32(y0), b = -f32(y1);
    const VertexPC corners[8] = {{l, t, 0, colour}, {r, t, 0, colour}, {r, t, 0, colour}, {r, b, 0, colour},
                                 {r, b, 0, colour}, {l, b, 0, colour}, {l, b, 0, colour}, {l, t, 0, colour}};
    memcpy(v, corners, sizeof(corners));
}

// The squared length through the math library's checked square root; v divided by it when above 1e-6.
Vector3 unit_if_long(const Vector3& v) {
    const f32 length = Mathf::sqrt(v.length_sq());
    return length > 1e-6f ? Vector3(v.x / length, v.y / length, v.z / length) : v;
}

} // namespace

void initialize(RenderDX9* device) {
    if (dd->_inited)
        return;
    ResourceCache* cache = ResourceCache::Instance();
    if (!cache->is_initialized())
        cache->initialize();
    if (!cache->is_package_loaded(PackageName)) {
        InMemStream stream(dd_package, dd_package_size);
        cache->load_builtin_package(stream, PackageName);
    }
    create_initial_buffers(device);
    dd->_inited = true;
}

void uninitialize() {
    if (!dd->_inited)
        return;
    for (Batch& batch : dd->batches) {
        batch.delete_buffers();
        batch.size = 0;
        batch._cur_v = batch.end = nullptr;
        batch.count = 0;
    }
    dd->_inited = false;
}

void render(RenderDX9* device, const Matrix4& view, const Matrix4& projection) {
    if (!dd->_inited)
        initialize(device);
    if (!device)
        return;
    static const BatchId order[] = {batchLine3D, batchTri2D, batchLine2D, batchTextNormal, batchTextSmall};
    for (BatchId id : order) {
        Batch& batch = dd->batches[id];
        VertexBufferDX9* buffer = batch.buffers[batch.current];
        if (!buffer)
            continue;
        if (batch._cur_v) {
            buffer->unlock();
            batch._cur_v = batch.end = nullptr;
        }
        if (batch.count != 0) {
            const bool text = id == batchTextNormal || id == batchTextSmall;
            set_up(device, batch, text ? 1 : 0, id == batchLine3D, view, projection);
            device->set_stream_source(0, buffer, batch.stride);
            if (batch.triangles)
                device->primitive(D3DPT_TRIANGLELIST, batch.count / 3, 0);
            else
                device->primitive(D3DPT_LINELIST, batch.count / 2, 0);
            restore_states(device);
        }
        batch.count = 0;
        if (batch.growth_pending)
            grow(device, batch);
        batch.current ^= 1u;
        if (id == batchLine3D) {
            // What the 2D batches and the rest of the frame rely on, whatever the world batch did.
            device->set_cull_mode(D3DCULL_CCW);
            device->set_blend_func(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            device->set_alpha_blend(false);
            device->set_z_enable(true);
        }
    }
}

void select_normal_font() {
    dd->small_font = false;
}
void select_small_font() {
    dd->small_font = true;
}

void line(const Vector3& from, const Vector3& to, u32 colour) {
    if (VertexPC* v = reserve_pc(batchLine3D, 2)) {
        v[0] = {from.x, from.y, from.z, colour};
        v[1] = {to.x, to.y, to.z, colour};
    }
}

void arrow(const Vector3& from, const Vector3& to, u32 colour) {
    VertexPC* v = reserve_pc(batchLine3D, 10);
    if (!v)
        return;
    const Vector3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const f32 length = Mathf::sqrt(d.length_sq());
    f32 h = 0.1f * length;
    if (h - 0.1f <= -0.001f)
        h = 0.1f;
    else if (h - 1.0f >= 0.001f)
        h = 1.0f;
    const f32 w = 0.3f * h;
    const Vector3 e = length > 1e-6f ? Vector3(d.x / length, d.y / length, d.z / length) : d;
    const Vector3 side(d.z, 2.0f * d.y, d.x);
    const Vector3 a = unit_if_long(side);
    const Vector3 b = unit_if_long(side.cross(d));
    const Vector3 c(to.x - h * e.x, to.y - h * e.y, to.z - h * e.z);
    const Vector3 wa(w * a.x, w * a.y, w * a.z), wb(w * b.x, w * b.y, w * b.z);
    const Vector3 base[4] = {{c.x - wa.x - wb.x, c.y - wa.y - wb.y, c.z - wa.z - wb.z},
                             {c.x - wa.x + wb.x, c.y - wa.y + wb.y, c.z - wa.z + wb.z},
                             {c.x + wa.x + wb.x, c.y + wa.y + wb.y, c.z + wa.z + wb.z},
                             {c.x + wa.x - wb.x, c.y + wa.y - wb.y, c.z + wa.z - wb.z}};
    v[0] = {from.x, from.y, from.z, colour};
    v[1] = {to.x, to.y, to.z, colour};
    for (u32 i = 0; i < 4; ++i) {
        v[2 + 2 * i] = {to.x, to.y, to.z, colour};
        v[3 + 2 * i] = {base[i].x, base[i].y, base[i].z, 0u};
    }
}

void box(const Vector3& half_extents, const Matrix4& transform, u32 colour) {
    if (half_extents.x < 1e-6f || half_extents.y < 1e-6f || half_extents.z < 1e-6f)
        return;
    VertexPC* v = reserve_pc(batchLine3D, 24);
    if (!v)
        return;
    for (u32 i = 0; i < 24; ++i) {
        const Vector3& c = BoxEdges[i];
        const Vector3 p = place(transform, {half_extents.x * c.x, half_extents.y * c.y, half_extents.z * c.z});
        v[i] = {p.x, p.y, p.z, colour};
    }
}

void sphere(const Matrix4& transform, f32 radius, u32 colour) {
    VertexPC* v = reserve_pc(batchLine3D, SpherePoints);
    if (!v)
        return;
    const Vector3* table = sphere_table();
    for (u32 i = 0; i < SpherePoints; ++i) {
        const Vector3 p = place(transform, {radius * table[i].x, radius * table[i].y, radius * table[i].z});
        v[i] = {p.x, p.y, p.z, colour};
    }
}

void curve(const Curve& curve, u32 colour, f32 step) {
    const f32 length = curve.length();
    // A step that is not positive would never reach the end: it would fill the batch every frame.
    if (length < 1e-6f || length - step <= 0.0f || !(step > 0.0f))
        return;
    f32 s = 0.0f;
    do {
        const Vector3 p0 = curve.point_at(s, 0, nullptr, nullptr, nullptr);
        s += step;
        const Vector3 p1 = curve.point_at(s, 0, nullptr, nullptr, nullptr);
        VertexPC* v = reserve_pc(batchLine3D, 2);
        if (!v)
            return;
        v[0] = {p0.x, p0.y, p0.z, colour};
        v[1] = {p1.x, p1.y, p1.z, colour};
    } while (length - step > s);
}

void line_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    if (VertexPC* v = reserve_pc(batchLine2D, 2)) {
        v[0] = {f32(int(x0)), -f32(int(y0)), 0, colour};
        v[1] = {f32(int(x1)), -f32(int(y1)), 0, colour};
    }
}

void rect_2d(int x0, int y0, int x1, int y1, u32 colour) {
    write_rect_outline(x0, y0, x1, y1, colour);
}

void rect_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) {
    write_rect_outline(int(x0), int(y0), int(x1), int(y1), colour);
}

void fill_rect_2d(int x0, int y0, int x1, int y1, u32 colour) {
    VertexPC* v = reserve_pc(batchTri2D, 6);
    if (!v)
        return;
    const f32 l = f32(x0), r = f32(x1), t = -f32(y0), b = -f32(y1);
    const VertexPC corners[6] = {{l, b, 0.5f, colour}, {l, t, 0.5f, colour}, {r, b, 0.5f, colour},
                                 {l, t, 0.5f, colour}, {r, t, 0.5f, colour}, {r, b, 0.5f, colour}};
    memcpy(v, corners, sizeof(corners));
}

int text(int x, int y, u32 colour, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    const int reported = StringUtil::vformat(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (reported <= 0)
        return 0;
    const u32 length = u32(strlen(buffer));
    if (length == 0)
        return 0;
    const bool small = dd->small_font;
    const f32 width = small ? 5.0f : 7.0f, height = small ? 11.0f : 13.0f;
    VertexPTC* v = static_cast<VertexPTC*>(reserve(dd->batches[small ? batchTextSmall : batchTextNormal], 6 * length));
    if (!v)
        return 0;
    const f32 du = width / 128.0f, dv = height / 128.0f;
    const f32 top = 0.5f - f32(y), bottom = top - height;
    f32 left = f32(x) + 0.5f;
    for (u32 i = 0; i < length; ++i, left += width, v += 6) {
        const int code = static_cast<signed char>(buffer[i]);
        f32 u0 = 1.0f - du, v0 = 1.0f - dv;
        if (code >= 33 && code <= 126) {
            const int glyph = code - 33;
            u0 = f32(glyph % 12) * width / 128.0f;
            v0 = f32(glyph / 12) * height / 128.0f;
        }
        const f32 u1 = u0 + du, v1 = v0 + dv, right = left + width;
        v[0] = {left, bottom, 0, u0, v1, colour};
        v[1] = {left, top, 0, u0, v0, colour};
        v[2] = {right, bottom, 0, u1, v1, colour};
        v[3] = {left, top, 0, u0, v0, colour};
        v[4] = {right, top, 0, u1, v0, colour};
        v[5] = {right, bottom, 0, u1, v1, colour};
    }
    return reported;
}

BatchView batch_view(BatchId id) {
    const Batch& batch = dd->batches[id < batchCount ? id : batchLine3D];
    return {batch.name,        {batch.buffers[0], batch.buffers[1]},
            batch.current,     batch.size,
            batch.count,       batch.growth_pending,
            batch.growth_delay};
}

bool is_initialized() {
    return dd->_inited;
}
bool small_font_selected() {
    return dd->small_font;
}

} // namespace DbgDraw
