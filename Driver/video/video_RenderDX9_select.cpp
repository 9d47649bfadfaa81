// What the render device draws with: matrices, factories, the selection of the declaration and shaders,
// shader constants, vertex streams and indices, texture stages, render targets and depth-stencil.
#include "Driver/video/video_RenderDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_BuffersDX9.h"
#include "Driver/video/video_Direct3D9.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <new>

namespace {

constexpr const char* Channel = "RenderDX9";

// The object a selection names: the default for the default marker, the object itself otherwise.
template <class T> T* chosen(T* object, T* default_object) {
    return object == RenderDX9::default_marker<T>() ? default_object : object;
}

// The object a handle names, null when it names nothing.
template <class T, class Base, class Ref> T* resolved(Ref ref) {
    return static_cast<T*>(static_cast<Base*>(Handle::get(ref.handle)));
}

} // namespace

// ---- matrices ----

const Matrix4* RenderDX9::world_matrix() const {
    return &_world;
}
const Matrix4* RenderDX9::view_matrix() const {
    return &_view;
}
const Matrix4* RenderDX9::proj_matrix() const {
    return &_proj;
}
void RenderDX9::set_world_matrix(const Matrix4& matrix) {
    _world = matrix;
}
void RenderDX9::set_view_matrix(const Matrix4& matrix) {
    _view = matrix;
}
void RenderDX9::set_proj_matrix(const Matrix4& matrix) {
    _proj = matrix;
}

// ---- factories ----

VertexDeclDX9* RenderDX9::create_vertex_decl(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) VertexDeclDX9(name, _d3d_device);
}

VertexProgDX9* RenderDX9::create_vertex_prog(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) VertexProgDX9(name, _d3d_device);
}

FragmentShaderDX9* RenderDX9::create_fragment_shader(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) FragmentShaderDX9(name, _d3d_device);
}

VertexBufferDX9* RenderDX9::create_vertex_buffer(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) VertexBufferDX9(name, _d3d_device);
}

IndexBufferDX9* RenderDX9::create_index_buffer(const char* name) {
    if (!ASSERT(_d3d_device))
        return nullptr;
    return new (std::nothrow) IndexBufferDX9(name, _d3d_device);
}

// ---- the declaration and shaders ----

bool RenderDX9::set_vertex_decl(VertexDecl_ref decl) {
    _cur_vdecl = resolved<VertexDeclDX9, VertexDecl>(decl);
    return true;
}

bool RenderDX9::set_vertex_decl(VertexDeclDX9* decl) {
    _cur_vdecl = chosen(decl, _default_vdecl);
    return true;
}

bool RenderDX9::set_vertex_prog(VertexProg_ref prog) {
    _cur_vprog = resolved<VertexProgDX9, VertexProg>(prog);
    return true;
}

bool RenderDX9::set_vertex_prog(VertexProgDX9* prog) {
    _cur_vprog = chosen(prog, _default_vprog);
    return true;
}

bool RenderDX9::set_fragment_shader(FragmentShaderDX9* shader, i32) {
    return set_fragment_shader(shader);
}

bool RenderDX9::set_fragment_shader(FragmentShader_ref shader, i32) {
    return set_fragment_shader(shader);
}

bool RenderDX9::set_fragment_shader(FragmentShader_ref shader) {
    _cur_fshader = resolved<FragmentShaderDX9, FragmentShader>(shader);
    return true;
}

bool RenderDX9::set_fragment_shader(FragmentShaderDX9* shader) {
    _cur_fshader = chosen(shader, _default_fshader);
    return true;
}

// ---- constants ----

bool RenderDX9::set_vs_const_f(u32 start, const f32* data, u32 count) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->SetVertexShaderConstantF(start, data, count);
    if (FAILED(hr)) {
        Log::error(Channel, "failed to set float VS-const:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool RenderDX9::set_ps_const_f(u32 start, const f32* data, u32 count) {
    if (!ASSERT(_d3d_device))
        return false;
    const HRESULT hr = _d3d_device->SetPixelShaderConstantF(start, data, count);
    if (FAILED(hr)) {
        Log::error(Channel, "failed to set float PS-const:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

// ---- streams and indices ----

bool RenderDX9::set_stream_source(u32 stream, VertexBufferDX9* buffer, u32 offset, u32 stride) {
    if (stream >= MaxStreams) {
        Log::error(Channel, "can't use more thatn %u streams, ignoring set_stream_source\n", MaxStreams);
        return true;
    }
    _streams[stream] = {0, buffer, stride, offset};
    return true;
}

bool RenderDX9::set_stream_source(u32 stream, VertexBufferDX9* buffer, u32 stride) {
    return set_stream_source(stream, buffer, 0, stride);
}

bool RenderDX9::set_index_buffer(IndexBufferDX9* buffer) {
    _index_buffer = buffer;
    return true;
}

void RenderDX9::apply_streams() {
    for (u32 i = 0; i < MaxStreams; ++i) {
        StreamRecord& stream = _streams[i];
        if (stream.applied)
            continue;
        if (stream.buffer) {
            stream.buffer->set(i, stream.stride, stream.offset);
        } else {
            const HRESULT hr = _d3d_device->SetStreamSource(i, nullptr, 0, 0);
            if (FAILED(hr))
                Log::error(Channel, "failed to set stream-source:\n%s\n", Direct3D9::error_text(hr));
        }
        stream.applied = 1;
    }
}

// ---- textures ----

bool RenderDX9::set_texture(u32 stage, Texture_ref texture) {
    return set_texture(stage, static_cast<Texture*>(Handle::get(texture.handle)));
}

bool RenderDX9::set_texture(u32 stage, Texture* texture) {
    if (!ASSERT(stage < (sizeof(_cur_tex) / sizeof(_cur_tex[0]))))
        return false;
    TextureStage& record = _cur_tex[stage];
    if (record.texture != texture) {
        record.texture = texture;
        record.applied = 0;
    }
    return true;
}

bool RenderDX9::apply_textures() {
    if (!ASSERT(_d3d_device))
        return false;
    apply_texture_stages();
    flush_stage_states();
    return true;
}

// The stages whose texture changed bind it, with its own sampler settings fed into the state cache.
void RenderDX9::apply_texture_stages() {
    for (u32 stage = 0; stage < MaxStages; ++stage) {
        TextureStage& record = _cur_tex[stage];
        if (record.applied)
            continue;
        if (!record.texture || record.texture == unset_texture()) {
            const HRESULT hr = _d3d_device->SetTexture(stage, nullptr);
            if (FAILED(hr))
                Log::error(Channel, "SetTexture failed:\n%s\n", Direct3D9::error_text(hr));
        } else {
            TextureDX9* texture = static_cast<TextureDX9*>(record.texture);
            texture->bind(stage);
            ++_frame_stats[frameTextureBinds];
            set_address(stage, texture->address_u(), texture->address_v());
            set_filter(stage, texture->min_filter(), texture->mag_filter());
            set_mip_filter(stage, texture->mip_filter());
        }
        record.applied = 1;
    }
}

// ---- render targets and depth-stencil ----

TextureDX9* RenderDX9::render_target() {
    if (_back_buffer)
        return _render_target;
    if (!ASSERT(_d3d_device))
        return _render_target;
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr = _d3d_device->GetRenderTarget(0, &surface);
    if (FAILED(hr) || !surface) {
        Log::error(Channel, "failed to get render-target:\n%s\n", Direct3D9::error_text(hr));
        return _render_target;
    }
    TextureDX9* wrapper = new (std::nothrow) TextureDX9(surface, this);
    if (!wrapper) {
        surface->Release();
        Log::error(Channel, "out of memory for the render-target wrapper\n");
        return _render_target;
    }
    _back_buffer = _render_target = wrapper;
    return wrapper;
}

bool RenderDX9::set_render_target_texture(TextureDX9* texture) {
    if (!texture) {
        Log::error(Channel, "set_render_target: no texture\n");
        return false;
    }
    _render_target = texture;
    return texture->bind_as_render_target();
}

bool RenderDX9::set_render_target(Texture_ref texture) {
    Texture* named = static_cast<Texture*>(Handle::get(texture.handle));
    if (!named) {
        Log::error(Channel, "set_render_target: handle 0x%08X names no texture\n", texture.handle.value());
        return false;
    }
    return set_render_target_texture(static_cast<TextureDX9*>(named));
}

bool RenderDX9::set_render_target(TextureDX9* texture) {
    return set_render_target_texture(texture);
}

bool RenderDX9::set_render_target_face(TextureDX9* cube, u32 face) {
    if (!cube) {
        Log::error(Channel, "set_render_target_face: no texture\n");
        return false;
    }
    _render_target = cube;
    return cube->bind_face_as_render_target(face);
}

TextureDX9* RenderDX9::depth_stencil() {
    if (_depth_stencil)
        return _depth_stencil;
    if (!ASSERT(_d3d_device))
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    const HRESULT hr = _d3d_device->GetDepthStencilSurface(&surface);
    if (FAILED(hr) || !surface) {
        Log::error(Channel, "failed to get depth-stencil surface:\n%s\n", Direct3D9::error_text(hr));
        return nullptr;
    }
    // One wrapper per surface: the one made before serves again while the device keeps that surface.
    if (_own_depth_stencil && _own_depth_stencil->surface() == surface) {
        surface->Release();
        _depth_stencil = _own_depth_stencil;
        return _depth_stencil;
    }
    TextureDX9* wrapper = new (std::nothrow) TextureDX9(surface, this);
    if (!wrapper) {
        surface->Release();
        Log::error(Channel, "out of memory for the depth-stencil wrapper\n");
        return nullptr;
    }
    delete _own_depth_stencil;
    _own_depth_stencil = _depth_stencil = wrapper;
    return wrapper;
}

bool RenderDX9::set_depth_stencil(TextureDX9* texture) {
    if (!ASSERT(_d3d_device))
        return false;
    _depth_stencil = texture;
    if (texture)
        return texture->bind_as_depth_stencil();
    const HRESULT hr = _d3d_device->SetDepthStencilSurface(nullptr);
    if (FAILED(hr)) {
        Log::error(Channel, "SetDepthStencilSurface failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}
