#include "Engine/Particles/ps_Render.h"

#include "Core/base/Debug.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_Enum.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_Container.h"

#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr u32 TriangleList = 4;     // D3DPT_TRIANGLELIST
constexpr u32 BlendOne = 2;         // D3DBLEND_ONE
constexpr u32 BlendSrcAlpha = 5;    // D3DBLEND_SRCALPHA
constexpr u32 BlendInvSrcAlpha = 6; // D3DBLEND_INVSRCALPHA
constexpr u32 CullNone = 1;         // D3DCULL_NONE
constexpr u32 CullCounterClockwise = 3;
constexpr u32 CompareLessEqual = 4; // D3DCMP_LESSEQUAL

// Kept beside the singleton.
ps_Render* s_instance = nullptr;
cam::Camera* s_camera = nullptr;
f32 s_ground_y = 0.0f;

struct Axes {
    Vector3 right, up;
};

// The axis normalised, or as it is when its length is not above 1e-6.
Vector3 normalized(const Vector3& v) {
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 1e-6f ? Vector3(v.x / length, v.y / length, v.z / length) : v;
}

f32 dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The packed ARGB of base x colour per channel: at or below -0.001 a channel is 0, at or above 1.001 it is 1, then
// times 255 and truncated. Clamping to [0, 1] first gives the same bytes: a product between -0.001 and 0 truncates to
// 0 as well, one between 1 and 1.001 to 255; NaN counts as 0.
inline u32 pack_color(const f32 base[4], const f32 color[4]) {
#if defined(__SSE2__)
    __m128 v = _mm_mul_ps(_mm_loadu_ps(base), _mm_loadu_ps(color));
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f)); // max gives 0 for NaN
    v = _mm_mul_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2)), _mm_set1_ps(255.0f));
    const __m128i bytes = _mm_cvttps_epi32(v); // b, g, r, a
    const __m128i words = _mm_packs_epi32(bytes, bytes);
    return u32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
    u32 out = 0;
    static constexpr u32 Shift[4] = {16, 8, 0, 24};
    for (u32 i = 0; i < 4; ++i) {
        f32 v = base[i] * color[i];
        v = v > 0.0f ? v : 0.0f;
        v = v < 1.0f ? v : 1.0f;
        out |= u32(v * 255.0f) << Shift[i];
    }
    return out;
#endif
}

// The frame's number: negative and NaN frames count as 0, frames past the range of u32 saturate.
u32 frame_number(f32 frame) {
    if (!(frame > 0.0f))
        return 0;
    return frame >= 4294967295.0f ? 0xFFFFFFFFu : u32(frame);
}

// What every quad of one batch shares, in locals of the writer.
struct QuadContext {
    Vector3 right, up, offset;
    f32 base[4];
    ps_Render::Frame frame;
    u32 cols;
    u64 cells;
    f32 du, dv;
};

// Writes the six vertices of each of the n particles to out (corners c0, c1, c2, c0, c2, c3).
template <bool Velocity, bool Animated>
void write_quads(const QuadContext& q, const ps_Particle* particles, u32 n, ps_Render::Vertex* out) {
    const Vector3 right = q.right, up = q.up, offset = q.offset;
    const f32* base = q.base;
    const ps_Render::Frame frame = q.frame;
    for (u32 i = 0; i < n; ++i, out += ps_Render::VerticesPerParticle) {
        const ps_Particle& p = particles[i];
        // Corners c0 and c1 (u, v) in the quad's plane; every rule here is linear in the corner, so c2 = -c0 and
        // c3 = -c1.
        f32 u0, v0, u1, v1;
        if constexpr (Velocity) {
            Vector3 d = p.velocity;
            const f32 length_sq = dot(d, d);
            if (length_sq > 1e-6f) {
                const f32 k = 1.0f / std::sqrt(length_sq);
                d = Vector3(d.x * k, d.y * k, d.z * k);
            } else {
                d = Vector3(0.0f, 1.0f, 0.0f);
            }
            const f32 e = dot(right, d), h = dot(up, d);
            const f32 sx = p.size.x * p.scale.x, sy = p.size.y * p.scale.y;
            u0 = e * sy - h * sx, v0 = h * sy + e * sx;
            u1 = h * sx + e * sy, v1 = h * sy - e * sx;
            if (frame.flag) {
                // (u, v) becomes (v, -u).
                f32 t = u0;
                u0 = v0, v0 = -t;
                t = u1, u1 = v1, v1 = -t;
            }
        } else {
            const f32 x = p.size.x, y = p.size.y;
            const f32 angle = p.rotation * p.rotation_sign;
            if (angle == 0.0f) {
                const f32 sx = x * p.scale.x, sy = y * p.scale.y;
                u0 = -sx, v0 = sy, u1 = sx, v1 = sy;
            } else {
                // The corners (-x, y) and (x, y) turned, then scaled.
                const f32 cs = std::cos(angle), sn = std::sin(angle);
                const f32 xc = x * cs, xs = x * sn, yc = y * cs, ys = y * sn;
                u0 = (-xc - ys) * p.scale.x, v0 = (-xs + yc) * p.scale.y;
                u1 = (xc - ys) * p.scale.x, v1 = (xs + yc) * p.scale.y;
            }
        }

        const u32 color = pack_color(base, p.color);
        f32 l = frame.left, t = frame.top, r = frame.right, b = frame.bottom;
        if constexpr (Animated) {
            const u32 cell = u32(frame_number(p.frame) % q.cells);
            l = frame.left + f32(cell % q.cols) * q.du;
            t = frame.top + f32(cell / q.cols) * q.dv;
            r = l + q.du;
            b = t + q.dv;
        }

        // World corners: centre - u right - v up, that is centre - a, centre - b, centre + a, centre + b.
        const Vector3 c = p.position + offset;
        const f32 ax = u0 * right.x + v0 * up.x, ay = u0 * right.y + v0 * up.y, az = u0 * right.z + v0 * up.z;
        const f32 bx = u1 * right.x + v1 * up.x, by = u1 * right.y + v1 * up.y, bz = u1 * right.z + v1 * up.z;
        const f32 x0 = c.x - ax, y0 = c.y - ay, z0 = c.z - az;
        const f32 x1 = c.x - bx, y1 = c.y - by, z1 = c.z - bz;
        const f32 x2 = c.x + ax, y2 = c.y + ay, z2 = c.z + az;
        const f32 x3 = c.x + bx, y3 = c.y + by, z3 = c.z + bz;
        const ps_Render::Vertex q0{x0, y0, z0, l, t, color}, q1{x1, y1, z1, r, t, color};
        const ps_Render::Vertex q2{x2, y2, z2, r, b, color}, q3{x3, y3, z3, l, b, color};
        out[0] = q0;
        out[1] = q1;
        out[2] = q2;
        out[3] = q0;
        out[4] = q2;
        out[5] = q3;
    }
}

} // namespace

// ---- the singleton and its process-wide values ----

bool ps_Render::create_instance() {
    if (!s_instance) {
        void* memory = MemoryManager::alloc(sizeof(ps_Render));
        ps_Render* render = memory ? new (memory) ps_Render() : nullptr;
        if (!render || !render->create_buffer()) {
            if (render) {
                render->~ps_Render();
                MemoryManager::free(render);
            }
            return false;
        }
        s_instance = render;
    }
    register_enums();
    return true;
}

void ps_Render::destroy_instance() {
    if (!s_instance)
        return;
    s_instance->~ps_Render();
    MemoryManager::free(s_instance);
    s_instance = nullptr;
}

ps_Render* ps_Render::instance() {
    return s_instance;
}

ps_Render::~ps_Render() {
    if (_buffer)
        MemoryManager::std_allocator()->free(_buffer);
}

bool ps_Render::create_buffer() {
    _buffer = static_cast<Vertex*>(MemoryManager::std_allocator()->alloc(BufferBytes));
    _write = _buffer;
    return _buffer != nullptr;
}

void ps_Render::register_enums() {
    if (Enum::is_registered(OrientationEnum))
        return;
    Enum::register_type(OrientationEnum);
    Enum::register_item(OrientationEnum, 1, "Camera");
    Enum::register_item(OrientationEnum, 4, "Velocity");
    Enum::register_item(OrientationEnum, 2, "Horizontal");
    Enum::register_item(OrientationEnum, 3, "Vertical");
}

void ps_Render::set_camera(cam::Camera* camera) {
    s_camera = camera;
    if (s_instance)
        s_instance->_cam = camera;
}

cam::Camera* ps_Render::camera() {
    return s_camera;
}

Vector3 ps_Render::camera_position() {
    return s_instance && s_instance->_cam ? s_instance->_cam->position() : Vector3();
}

void ps_Render::set_ground_y(f32 height) {
    s_ground_y = height;
}

f32 ps_Render::ground_y() {
    return s_ground_y;
}

// ---- per system ----

void ps_Render::set_texture(const TextureImage::Frame& frame, u32 blending) {
    _frame.texture = frame.texture;
    _frame.left = frame.ua;
    _frame.top = frame.va;
    _frame.right = frame.ub;
    _frame.bottom = frame.vb;
    _frame.flag = frame.rotated;
    _blending = blending;
}

void ps_Render::set_system_position(const Vector3& p) {
    _system_position[0] = p.x;
    _system_position[1] = p.y;
    _system_position[2] = p.z;
    _system_position[3] = 1.0f;
}

void ps_Render::fetch_resources() {
    VideoSystem* video = VideoSystem::Instance();
    if (!Handle::get(_decl.handle))
        _decl = video->get_vertex_decl("VDecl/PTC");
    if (!Handle::get(_program.handle))
        _program = video->get_vertex_prog("VProg/particle.default");
    static constexpr const char* Shaders[3] = {"FShader/alphablend.x1", "FShader/alphablend.x2",
                                               "FShader/alphablend.x4"};
    for (u32 i = 0; i < 3; ++i)
        if (!Handle::get(_shaders[i].handle))
            _shaders[i] = video->get_fragment_shader(Shaders[i]);
    _resources_loaded = true;
}

void ps_Render::render_batch(const ps_Container& container, const ps_RenderParams& params, RenderDX9* render) {
    const bool has_camera = ASSERT(_cam);
    if (!ASSERT(render) || !has_camera)
        return;
    if (!_resources_loaded)
        fetch_resources();

    const u32 cols = params.col_count ? params.col_count : 1;
    const u32 rows = params.row_count ? params.row_count : 1;
    const f32 du = (_frame.right - _frame.left) / f32(cols);
    const f32 dv = (_frame.bottom - _frame.top) / f32(rows);
    const u64 cells = u64(cols) * rows;

    Vector3 offset = _cam->direction() * -params.particle_offset;
    if (params.host_space)
        offset = offset + params.system_position;

    Axes axes;
    if (params.horizontal) {
        axes = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};
    } else if (params.vertical) {
        axes = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)};
    } else {
        axes = {normalized(_cam->side()), normalized(_cam->up())};
    }
    _view_projection = _cam->view_matrix();
    _view_projection *= _cam->projection_matrix();

    switch (params.overbright) {
    case 1:
        _current_shader = _shaders[0], _current_factor = 1;
        break;
    case 2:
        _current_shader = _shaders[1], _current_factor = 2;
        break;
    case 4:
        _current_shader = _shaders[2], _current_factor = 4;
        break;
    default:
        break;
    }

    render->set_z_enable(!params.disable_depth_test);
    render->set_cull_mode(CullNone);

    f32 base[4] = {1.0f, 1.0f, 1.0f, params.opacity};
    if (_blending == BlendingAdditive)
        base[0] = base[1] = base[2] = params.opacity;
    if (params.illuminated) {
        base[0] *= params.illumination.x;
        base[1] *= params.illumination.y;
        base[2] *= params.illumination.z;
    }

    QuadContext q;
    q.right = axes.right;
    q.up = axes.up;
    q.offset = offset;
    for (u32 i = 0; i < 4; ++i)
        q.base[i] = base[i];
    q.frame = _frame;
    q.cols = cols;
    q.cells = cells;
    q.du = du;
    q.dv = dv;
    const ps_Particle* particles = container.particles();
    const u32 count = particles ? container.alive_count() : 0;
    // The buffer is drawn whenever it has no room for another particle's six vertices (after 170), and at the end.
    for (u32 first = 0; first < count; first += ParticlesPerDraw) {
        const u32 n = count - first < ParticlesPerDraw ? count - first : ParticlesPerDraw;
        const ps_Particle* from = particles + first;
        if (params.velocity)
            params.animated ? write_quads<true, true>(q, from, n, _buffer)
                            : write_quads<true, false>(q, from, n, _buffer);
        else
            params.animated ? write_quads<false, true>(q, from, n, _buffer)
                            : write_quads<false, false>(q, from, n, _buffer);
        _write = _buffer + n * VerticesPerParticle;
        _batch_count = n;
        flush(render);
    }

    render->set_cull_mode(CullCounterClockwise);
    render->set_z_enable(true);
    render->set_z_write(true);
    render->set_z_func(CompareLessEqual);
    render->set_alpha_blend(false);
}

void ps_Render::flush(RenderDX9* render) {
    if (_batch_count == 0)
        return;
    ASSERT_TEXT(_batch_count <= BatchVCount, "_particle_count <= BatchVCount");
    if (render) {
        render->set_z_write(false);
        if (_blending == BlendingOpaque) {
            render->set_alpha_blend(false);
        } else if (_blending == BlendingAlpha) {
            render->set_alpha_blend(true);
            render->set_blend_func(BlendSrcAlpha, BlendInvSrcAlpha);
        } else if (_blending == BlendingAdditive) {
            render->set_alpha_blend(true);
            render->set_blend_func(BlendOne, BlendOne);
        }
        render->set_texture(0, _frame.texture);
        render->set_vertex_decl(_decl);
        // Lit systems draw with the plain program as well.
        render->set_vertex_prog(_lighting && Handle::get(_lit_program.handle) ? _lit_program : _program);
        render->set_fragment_shader(_current_shader);
        render->set_vs_const_f(12, _view_projection.m, 4);
        render->set_vs_const_f(66, _system_position, 1);
        render->primitive_up(TriangleList, _batch_count * 2, _buffer, sizeof(Vertex));
    }
    _batch_count = 0;
    _write = _buffer;
}
