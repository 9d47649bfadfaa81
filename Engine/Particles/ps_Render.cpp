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

namespace {

constexpr u32 TriangleList = 4;     // D3DPT_TRIANGLELIST
constexpr u32 BlendOne = 2;         // D3DBLEND_ONE
constexpr u32 BlendSrcAlpha = 5;    // D3DBLEND_SRCALPHA
constexpr u32 BlendInvSrcAlpha = 6; // D3DBLEND_INVSRCALPHA
constexpr u32 CullNone = 1;         // D3DCULL_NONE
constexpr u32 CullCounterClockwise = 3;
constexpr u32 CompareLessEqual = 4; // D3DCMP_LESSEQUAL
constexpr u32 ParticleBytes = ps_Render::VerticesPerParticle * sizeof(ps_Render::Vertex);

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

// A colour channel for packing: at or below -0.001 it is 0, at or above 1.001 it is 1, then times 255 and
// truncated.
u32 channel_byte(f32 v) {
    if (!(v > -0.001f))
        return 0;
    if (v >= 1.001f)
        return 255;
    const i32 b = i32(v * 255.0f);
    return b < 0 ? 0u : (b > 255 ? 255u : u32(b));
}

// The frame's number: negative and NaN frames count as 0, frames past the range of u32 saturate.
u32 frame_number(f32 frame) {
    if (!(frame > 0.0f))
        return 0;
    return frame >= 4294967295.0f ? 0xFFFFFFFFu : u32(frame);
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

    const Vector3& right = axes.right;
    const Vector3& up = axes.up;
    const ps_Particle* particles = container.particles();
    const u32 count = particles ? container.alive_count() : 0;
    const u8* end = reinterpret_cast<const u8*>(_buffer) + BufferBytes;
    for (u32 i = 0; i < count; ++i) {
        const ps_Particle& p = particles[i];
        f32 c[4][2];
        if (params.velocity) {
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
            c[0][0] = e * sy - h * sx, c[0][1] = h * sy + e * sx;
            c[1][0] = h * sx + e * sy, c[1][1] = h * sy - e * sx;
            c[2][0] = h * sx - e * sy, c[2][1] = -h * sy - e * sx;
            c[3][0] = -e * sy - h * sx, c[3][1] = -h * sy + e * sx;
            if (_frame.flag)
                for (auto& corner : c) {
                    const f32 u = corner[0];
                    corner[0] = corner[1];
                    corner[1] = -u;
                }
        } else {
            const f32 x = p.size.x, y = p.size.y;
            const f32 angle = p.rotation * p.rotation_sign;
            if (angle == 0.0f) {
                const f32 sx = x * p.scale.x, sy = y * p.scale.y;
                c[0][0] = -sx, c[0][1] = sy;
                c[1][0] = sx, c[1][1] = sy;
                c[2][0] = sx, c[2][1] = -sy;
                c[3][0] = -sx, c[3][1] = -sy;
            } else {
                const f32 cs = std::cos(angle), sn = std::sin(angle);
                const f32 corners[4][2] = {{-x, y}, {x, y}, {x, -y}, {-x, -y}};
                for (u32 k = 0; k < 4; ++k) {
                    const f32 u = corners[k][0], v = corners[k][1];
                    c[k][0] = (u * cs - v * sn) * p.scale.x;
                    c[k][1] = (u * sn + v * cs) * p.scale.y;
                }
            }
        }

        const u32 color = channel_byte(base[3] * p.color[3]) << 24 | channel_byte(base[0] * p.color[0]) << 16 |
                          channel_byte(base[1] * p.color[1]) << 8 | channel_byte(base[2] * p.color[2]);
        f32 left = _frame.left, top = _frame.top, cell_right = _frame.right, cell_bottom = _frame.bottom;
        if (params.animated) {
            const u32 cell = u32(frame_number(p.frame) % cells);
            left = _frame.left + f32(cell % cols) * du;
            top = _frame.top + f32(cell / cols) * dv;
            cell_right = left + du;
            cell_bottom = top + dv;
        }
        const f32 uv[4][2] = {{left, top}, {cell_right, top}, {cell_right, cell_bottom}, {left, cell_bottom}};

        const Vector3 centre = p.position + offset;
        Vertex corner[4];
        for (u32 k = 0; k < 4; ++k) {
            const f32 u = c[k][0], v = c[k][1];
            corner[k] = {centre.x - u * right.x - v * up.x,
                         centre.y - u * right.y - v * up.y,
                         centre.z - u * right.z - v * up.z,
                         uv[k][0],
                         uv[k][1],
                         color};
        }
        _write[0] = corner[0];
        _write[1] = corner[1];
        _write[2] = corner[2];
        _write[3] = corner[0];
        _write[4] = corner[2];
        _write[5] = corner[3];
        _write += VerticesPerParticle;
        ++_batch_count;
        if (u32(end - reinterpret_cast<const u8*>(_write)) < ParticleBytes)
            flush(render);
    }
    flush(render);

    render->set_cull_mode(CullCounterClockwise);
    render->set_z_enable(true);
    render->set_z_write(true);
    render->set_z_func(CompareLessEqual);
    render->set_alpha_blend(false);
}

void ps_Render::flush(RenderDX9* render) {
    if (_batch_count == 0)
        return;
    ASSERT(_batch_count <= BatchVCount);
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
