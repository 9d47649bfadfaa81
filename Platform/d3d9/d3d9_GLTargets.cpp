// The OpenGL backend's render targets and depth stencils: their GL objects, the framebuffer they are
// bound to, viewport, scissor, clears and read-back.
#include "Platform/d3d9/d3d9_GLBackend.h"

#include "Core/base/Log.h"

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

// How a colour format is kept and read: D3D's byte order is the GL format and type given.
struct ColourFormat {
    D3DFORMAT format;
    GLenum internal;
    GLenum read_format;
    GLenum read_type;
    u32 bytes;
};

constexpr ColourFormat s_colour_formats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
    {D3DFMT_X1R5G5B5, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2},
};

const ColourFormat* colour_format(D3DFORMAT format) {
    for (const ColourFormat& entry : s_colour_formats)
        if (entry.format == format)
            return &entry;
    return nullptr;
}

bool depth_format(D3DFORMAT format, GLenum& internal, GLenum& attachment) {
    switch (format) {
    case D3DFMT_D16:
        internal = GL_DEPTH_COMPONENT16;
        attachment = GL_DEPTH_ATTACHMENT;
        return true;
    case D3DFMT_D24X8:
        internal = GL_DEPTH_COMPONENT24;
        attachment = GL_DEPTH_ATTACHMENT;
        return true;
    case D3DFMT_D24S8:
        internal = GL_DEPTH24_STENCIL8;
        attachment = GL_DEPTH_STENCIL_ATTACHMENT;
        return true;
    default:
        return false;
    }
}

RECT intersect(const RECT& a, const RECT& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
            a.bottom < b.bottom ? a.bottom : b.bottom};
}

} // namespace

// ---- surfaces ----

HRESULT GLBackend::create_object(Object& object) {
    if (!make_current())
        return D3D_OK;
    switch (object.kind()) {
    case objectVertexBuffer: {
        VertexBuffer& buffer = static_cast<VertexBuffer&>(object);
        return make_buffer(object, buffer.length(), buffer.bytes(), buffer.usage() & D3DUSAGE_DYNAMIC);
    }
    case objectIndexBuffer: {
        IndexBuffer& buffer = static_cast<IndexBuffer&>(object);
        return make_buffer(object, buffer.length(), buffer.bytes(), buffer.usage() & D3DUSAGE_DYNAMIC);
    }
    case objectTexture:
    case objectCubeTexture:
        return make_texture(object);
    case objectVertexDeclaration:
        return make_declaration(static_cast<VertexDeclaration&>(object));
    case objectVertexShader: {
        VertexShader& shader = static_cast<VertexShader&>(object);
        return make_shader(object, shaderStageVertex, shader.code(), shader.token_count());
    }
    case objectPixelShader: {
        PixelShader& shader = static_cast<PixelShader&>(object);
        return make_shader(object, shaderStagePixel, shader.code(), shader.token_count());
    }
    default:
        break;
    }
    if (object.kind() != objectSurface || object.container())
        return D3D_OK;
    Surface& surface = static_cast<Surface&>(object);
    if (!surface.is_render_target() && !surface.is_depth_stencil())
        return D3D_OK;
    return make_surface(surface);
}

void GLBackend::destroy_object(Object& object) {
    if (!object.backend_data)
        return;
    switch (object.kind()) {
    case objectSurface:
        drop_surface(static_cast<Surface&>(object));
        break;
    case objectTexture:
    case objectCubeTexture:
        drop_texture(object);
        break;
    case objectVertexBuffer:
    case objectIndexBuffer:
        drop_buffer(object);
        break;
    case objectVertexDeclaration:
        if (_declaration == &object)
            _declaration = nullptr;
        delete static_cast<GLDeclaration*>(object.backend_data);
        object.backend_data = nullptr;
        break;
    case objectVertexShader:
    case objectPixelShader:
        drop_shader(object);
        break;
    default:
        break;
    }
}

HRESULT GLBackend::make_surface(Surface& surface) {
    GLSurface* made = new GLSurface;
    const GLsizei w = GLsizei(surface.width()), h = GLsizei(surface.height());
    // Made while bound as the draw and read framebuffer; the device's own is bound again afterwards.
    _gl.GenFramebuffers(1, &made->read_fbo);
    _gl.BindFramebuffer(GL_FRAMEBUFFER, made->read_fbo);
    if (surface.is_render_target()) {
        const ColourFormat* format = colour_format(surface.format());
        if (!format) {
            Log::error(Channel, "OpenGL backend: render targets of format %u are not made yet\n", surface.format());
            _gl.BindFramebuffer(GL_FRAMEBUFFER, _draw_fbo);
            _gl.DeleteFramebuffers(1, &made->read_fbo);
            delete made;
            return D3DERR_NOTAVAILABLE;
        }
        made->format = format->internal;
        made->attachment = GL_COLOR_ATTACHMENT0;
        _gl.GenTextures(1, &made->texture);
        _gl.BindTexture(GL_TEXTURE_2D, made->texture);
        _gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(format->internal), w, h, 0, format->read_format, format->read_type,
                       nullptr);
        _gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        _gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _gl.BindTexture(GL_TEXTURE_2D, 0);
        _gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->texture, 0);
    } else {
        GLenum internal = 0, attachment = 0;
        if (!depth_format(surface.format(), internal, attachment)) {
            Log::error(Channel, "OpenGL backend: depth stencils of format %u are not made\n", surface.format());
            _gl.BindFramebuffer(GL_FRAMEBUFFER, _draw_fbo);
            _gl.DeleteFramebuffers(1, &made->read_fbo);
            delete made;
            return D3DERR_NOTAVAILABLE;
        }
        made->format = internal;
        made->attachment = attachment;
        _gl.GenRenderbuffers(1, &made->renderbuffer);
        _gl.BindRenderbuffer(GL_RENDERBUFFER, made->renderbuffer);
        _gl.RenderbufferStorage(GL_RENDERBUFFER, internal, w, h);
        _gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        _gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, made->renderbuffer);
        _gl.ReadBuffer(GL_NONE);
        _gl.DrawBuffer(GL_NONE);
    }
    const GLenum status = _gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    _gl.BindFramebuffer(GL_FRAMEBUFFER, _draw_fbo);
    surface.backend_data = made;
    if (_gl.check("a surface's creation") || status != GL_FRAMEBUFFER_COMPLETE) {
        Log::error(Channel, "OpenGL backend: a %ux%u surface of format %u is not usable (framebuffer status 0x%04X)\n",
                   surface.width(), surface.height(), surface.format(), status);
        drop_surface(surface);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (surface.implicit() && surface.is_render_target())
        _back_buffer = &surface;
    return D3D_OK;
}

void GLBackend::drop_surface(Surface& surface) {
    GLSurface* gl = static_cast<GLSurface*>(surface.backend_data);
    surface.backend_data = nullptr;
    if (&surface == _back_buffer)
        _back_buffer = nullptr;
    const bool current = make_current();
    if (&surface == _render_target) {
        _render_target = nullptr;
        if (current)
            attach_colour(nullptr);
    }
    if (&surface == _depth_stencil) {
        _depth_stencil = nullptr;
        if (current)
            attach_depth(nullptr);
    }
    if (current) {
        _gl.DeleteFramebuffers(1, &gl->read_fbo);
        if (gl->texture)
            _gl.DeleteTextures(1, &gl->texture);
        if (gl->renderbuffer)
            _gl.DeleteRenderbuffers(1, &gl->renderbuffer);
        _gl.check("a surface's end");
    }
    delete gl;
}

// ---- bindings ----

void GLBackend::attach_colour(Surface* surface) {
    const GLSurface* gl = surface ? static_cast<const GLSurface*>(surface->backend_data) : nullptr;
    _gl.FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl ? gl->texture : 0, 0);
}

void GLBackend::attach_depth(Surface* surface) {
    const GLSurface* gl = surface ? static_cast<const GLSurface*>(surface->backend_data) : nullptr;
    _gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (gl)
        _gl.FramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, gl->attachment, GL_RENDERBUFFER, gl->renderbuffer);
}

void GLBackend::set_render_target(u32, Surface* surface) {
    _render_target = surface;
    if (!make_current())
        return;
    if (surface && !surface->backend_data)
        not_rendered(notTextureTargets, "render-target textures are");
    attach_colour(surface);
    _gl.check("SetRenderTarget");
}

void GLBackend::set_depth_stencil(Surface* surface) {
    _depth_stencil = surface;
    if (!make_current())
        return;
    attach_depth(surface);
    _gl.check("SetDepthStencilSurface");
}

void GLBackend::set_viewport(const D3DVIEWPORT9& viewport) {
    _viewport = viewport;
    ++_viewport_generation;
    if (!make_current())
        return;
    _gl.Viewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
    _gl.DepthRange(viewport.MinZ, viewport.MaxZ);
    _gl.check("SetViewport");
}

void GLBackend::set_scissor(const RECT& rect) {
    _scissor = rect;
    if (!make_current())
        return;
    apply_scissor_state();
    _gl.check("SetScissorRect");
}

void GLBackend::set_render_state(u32 state, DWORD value) {
    _render[state] = value;
    if (!make_current())
        return;
    switch (state) {
    case D3DRS_SCISSORTESTENABLE:
        apply_scissor_state();
        break;
    case D3DRS_COLORWRITEENABLE:
    case D3DRS_ZWRITEENABLE:
    case D3DRS_STENCILWRITEMASK:
        apply_write_masks();
        break;
    case D3DRS_CULLMODE:
    case D3DRS_FILLMODE:
    case D3DRS_ALPHABLENDENABLE:
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
        apply_raster_state(state);
        break;
    default:
        return;
    }
    _gl.check("SetRenderState");
}

void GLBackend::apply_scissor_state() {
    if (_render[D3DRS_SCISSORTESTENABLE])
        _gl.Enable(GL_SCISSOR_TEST);
    else
        _gl.Disable(GL_SCISSOR_TEST);
    _gl.Scissor(_scissor.left, _scissor.top, _scissor.right - _scissor.left, _scissor.bottom - _scissor.top);
}

void GLBackend::apply_write_masks() {
    const DWORD colour = _render[D3DRS_COLORWRITEENABLE];
    _gl.ColorMask(colour & 1 ? GL_TRUE : GL_FALSE, colour & 2 ? GL_TRUE : GL_FALSE, colour & 4 ? GL_TRUE : GL_FALSE,
                  colour & 8 ? GL_TRUE : GL_FALSE);
    _gl.DepthMask(_render[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    _gl.StencilMask(_render[D3DRS_STENCILWRITEMASK]);
}

// ---- clears ----

void GLBackend::clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    if (!make_current())
        return;
    GLbitfield mask = 0;
    if ((flags & D3DCLEAR_TARGET) && _render_target && _render_target->backend_data)
        mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) && _depth_stencil)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && _depth_stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return;
    RECT area = {LONG(_viewport.X), LONG(_viewport.Y), LONG(_viewport.X + _viewport.Width),
                 LONG(_viewport.Y + _viewport.Height)};
    if (_render[D3DRS_SCISSORTESTENABLE])
        area = intersect(area, _scissor);
    _gl.ClearColor(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                   float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    _gl.ClearDepth(z);
    _gl.ClearStencil(GLint(stencil & 0xFF));
    _gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    _gl.DepthMask(GL_TRUE);
    _gl.StencilMask(0xFF);
    _gl.Enable(GL_SCISSOR_TEST);
    for (DWORD i = 0; i < (count ? count : 1); ++i) {
        const RECT part = count ? intersect({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}, area) : area;
        if (part.right <= part.left || part.bottom <= part.top)
            continue;
        _gl.Scissor(part.left, part.top, part.right - part.left, part.bottom - part.top);
        _gl.Clear(mask);
    }
    apply_scissor_state();
    apply_write_masks();
    _gl.check("Clear");
}

// ---- read-back ----

HRESULT GLBackend::read_render_target(Surface& render_target, Surface& dest) {
    const GLSurface* gl = static_cast<const GLSurface*>(render_target.backend_data);
    const ColourFormat* format = colour_format(render_target.format());
    if (!gl || !format || !dest.bytes()) {
        not_rendered(notTextureTargets, "render-target textures are");
        return D3D_OK;
    }
    if (!make_current())
        return D3DERR_INVALIDCALL;
    _gl.BindFramebuffer(GL_READ_FRAMEBUFFER, gl->read_fbo);
    _gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    _gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(dest.pitch() / format->bytes));
    _gl.ReadPixels(0, 0, GLsizei(render_target.width()), GLsizei(render_target.height()), format->read_format,
                   format->read_type, dest.bytes());
    _gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    _gl.BindFramebuffer(GL_READ_FRAMEBUFFER, _draw_fbo);
    return _gl.check("GetRenderTargetData") ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

bool GLBackend::read_depth(IDirect3DSurface9* surface, float* out, u32 count) {
    Surface* depth = static_cast<Surface*>(surface);
    const GLSurface* gl =
        depth && depth->is_depth_stencil() ? static_cast<const GLSurface*>(depth->backend_data) : nullptr;
    if (!gl || !out || u64(count) != u64(depth->width()) * depth->height() || !make_current()) {
        Log::warning(Channel, "read_depth: no depth stencil of this device, or %u values for another size\n", count);
        return false;
    }
    _gl.BindFramebuffer(GL_READ_FRAMEBUFFER, gl->read_fbo);
    _gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    _gl.ReadPixels(0, 0, GLsizei(depth->width()), GLsizei(depth->height()), GL_DEPTH_COMPONENT, GL_FLOAT, out);
    _gl.BindFramebuffer(GL_READ_FRAMEBUFFER, _draw_fbo);
    return _gl.check("read_depth") == 0;
}

} // namespace d3d9
