// The OpenGL backend's render targets and depth stencils: their GL objects, the framebuffer of each pair
// of them, viewport, scissor, clears, copies between surfaces and read-back.
#include "Platform/d3d9/d3d9_GLBackend.h"
#include "Platform/d3d9/d3d9_Formats.h"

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
    _cache.bind_framebuffer(GL_FRAMEBUFFER, made->read_fbo);
    if (surface.is_render_target()) {
        const ColourFormat* format = colour_format(surface.format());
        if (!format) {
            Log::error(Channel, "OpenGL backend: render targets of format %u are not made yet\n", surface.format());
            _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
            _gl.DeleteFramebuffers(1, &made->read_fbo);
            _cache.framebuffer_deleted(made->read_fbo);
            delete made;
            return D3DERR_NOTAVAILABLE;
        }
        made->format = format->internal;
        made->attachment = GL_COLOR_ATTACHMENT0;
        _gl.GenTextures(1, &made->texture);
        _cache.bind_texture(GL_TEXTURE_2D, made->texture);
        _gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(format->internal), w, h, 0, format->read_format, format->read_type,
                       nullptr);
        _gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        _gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _cache.bind_texture(GL_TEXTURE_2D, 0);
        _gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, made->texture, 0);
    } else {
        GLenum internal = 0, attachment = 0;
        if (!depth_format(surface.format(), internal, attachment)) {
            Log::error(Channel, "OpenGL backend: depth stencils of format %u are not made\n", surface.format());
            _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
            _gl.DeleteFramebuffers(1, &made->read_fbo);
            _cache.framebuffer_deleted(made->read_fbo);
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
    _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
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
    drop_target_pairs(surface);
    if (make_current()) {
        _gl.DeleteFramebuffers(1, &gl->read_fbo);
        _cache.framebuffer_deleted(gl->read_fbo);
        if (gl->texture) {
            _gl.DeleteTextures(1, &gl->texture);
            _cache.texture_deleted(gl->texture);
        }
        if (gl->renderbuffer)
            _gl.DeleteRenderbuffers(1, &gl->renderbuffer);
        _gl.check("a surface's end");
    }
    delete gl;
}

// ---- bindings ----

bool GLBackend::colour_attachment(const Surface& surface, GLuint& texture, GLenum& target, GLint& level) const {
    if (const GLSurface* own = static_cast<const GLSurface*>(surface.backend_data)) {
        texture = own->texture;
        target = GL_TEXTURE_2D;
        level = 0;
        return own->texture != 0;
    }
    const Object* owner = surface.container();
    const GLTexture* gl = owner ? static_cast<const GLTexture*>(owner->backend_data) : nullptr;
    if (!gl || gl->compressed)
        return false;
    texture = gl->texture;
    target = gl->target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + surface.face() : GL_TEXTURE_2D;
    level = GLint(surface.level());
    return true;
}

const GLTargetPair* GLBackend::target_pair(const Surface* colour, const Surface* depth) {
    for (const GLTargetPair& pair : _target_pairs)
        if (pair.colour == colour && pair.depth == depth)
            return pair.complete ? &pair : nullptr;
    GLTargetPair made;
    made.colour = colour;
    made.colour_owner = colour ? &colour->owner() : nullptr;
    made.depth = depth;
    GLuint texture = 0;
    GLenum target = 0;
    GLint level = 0;
    const bool has_colour = colour && colour_attachment(*colour, texture, target, level);
    const GLSurface* gl_depth = depth ? static_cast<const GLSurface*>(depth->backend_data) : nullptr;
    _gl.GenFramebuffers(1, &made.fbo);
    _cache.bind_framebuffer(GL_FRAMEBUFFER, made.fbo);
    if (has_colour)
        _gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, level);
    if (gl_depth)
        _gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, gl_depth->attachment, GL_RENDERBUFFER, gl_depth->renderbuffer);
    _gl.DrawBuffer(has_colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    _gl.ReadBuffer(has_colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
    const GLenum status = _gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
    made.complete = status == GL_FRAMEBUFFER_COMPLETE && (has_colour || !colour);
    if (!made.complete) {
        char text[128] = "none";
        if (colour)
            colour->describe(text, sizeof(text));
        Log::error(Channel,
                   "OpenGL backend: the render target %s with depth stencil #%u gives no usable framebuffer "
                   "(status 0x%04X); nothing is drawn into it\n",
                   text, depth ? depth->serial() : 0, status);
    }
    if (_target_pairs.push_back(made) == Array<GLTargetPair>::npos) {
        _gl.DeleteFramebuffers(1, &made.fbo);
        _cache.framebuffer_deleted(made.fbo);
        return nullptr;
    }
    return made.complete ? &_target_pairs[_target_pairs.count() - 1] : nullptr;
}

bool GLBackend::apply_targets() {
    if (!_targets_stale)
        return _targets_complete;
    _targets_stale = false;
    const Surface* colour = _state->render_target;
    const GLTargetPair* pair = colour ? target_pair(colour, _state->depth_stencil) : nullptr;
    _targets_complete = pair != nullptr;
    _draw_fbo = pair ? pair->fbo : 0;
    _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
    return _targets_complete;
}

void GLBackend::drop_target_pairs(const Object& gone) {
    const bool current = make_current();
    for (u32 i = 0; i < _target_pairs.count();) {
        GLTargetPair& pair = _target_pairs[i];
        if (pair.colour_owner != &gone && pair.colour != &gone && pair.depth != &gone) {
            ++i;
            continue;
        }
        if (pair.fbo == _draw_fbo) {
            _draw_fbo = 0;
            _targets_stale = true;
            if (current)
                _cache.bind_framebuffer(GL_FRAMEBUFFER, 0);
        }
        if (current) {
            _gl.DeleteFramebuffers(1, &pair.fbo);
            _cache.framebuffer_deleted(pair.fbo);
        }
        _target_pairs.erase(&pair);
    }
}

void GLBackend::drop_all_target_pairs() {
    _cache.bind_framebuffer(GL_FRAMEBUFFER, 0);
    for (GLTargetPair& pair : _target_pairs) {
        _gl.DeleteFramebuffers(1, &pair.fbo);
        _cache.framebuffer_deleted(pair.fbo);
    }
    _target_pairs.clear();
    _draw_fbo = 0;
    _targets_stale = true;
}

void GLBackend::apply_viewport() {
    const D3DVIEWPORT9& viewport = _state->viewport;
    ++_viewport_generation;
    _cache.viewport(GLint(viewport.X), GLint(viewport.Y), GLsizei(viewport.Width), GLsizei(viewport.Height));
    _cache.depth_range(viewport.MinZ, viewport.MaxZ);
}

void GLBackend::apply_scissor_state() {
    if (_state->render[D3DRS_SCISSORTESTENABLE])
        _cache.enable(GL_SCISSOR_TEST, true);
    else
        _cache.enable(GL_SCISSOR_TEST, false);
    const RECT& scissor = _state->scissor;
    _cache.scissor(scissor.left, scissor.top, scissor.right - scissor.left, scissor.bottom - scissor.top);
}

void GLBackend::apply_write_masks() {
    const DWORD colour = _state->render[D3DRS_COLORWRITEENABLE];
    _cache.colour_mask(colour & 1 ? GL_TRUE : GL_FALSE, colour & 2 ? GL_TRUE : GL_FALSE,
                       colour & 4 ? GL_TRUE : GL_FALSE, colour & 8 ? GL_TRUE : GL_FALSE);
    _cache.depth_mask(_state->render[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    _cache.stencil_mask(_state->render[D3DRS_STENCILWRITEMASK]);
}

// ---- clears ----

void GLBackend::clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
                      const StateChanges& changes) {
    _pending.merge(changes);
    if (!make_current())
        return;
    apply_state();
    if (!apply_targets())
        return;
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET)
        mask |= GL_COLOR_BUFFER_BIT;
    if ((flags & D3DCLEAR_ZBUFFER) && _state->depth_stencil)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & D3DCLEAR_STENCIL) && _state->depth_stencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    if (!mask)
        return;
    const D3DVIEWPORT9& viewport = _state->viewport;
    RECT area = {LONG(viewport.X), LONG(viewport.Y), LONG(viewport.X + viewport.Width),
                 LONG(viewport.Y + viewport.Height)};
    if (_state->render[D3DRS_SCISSORTESTENABLE])
        area = intersect(area, _state->scissor);
    _cache.clear_colour(float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                        float(color & 0xFF) / 255.0f, float(color >> 24) / 255.0f);
    _cache.clear_depth(z);
    _cache.clear_stencil(GLint(stencil & 0xFF));
    _cache.colour_mask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    _cache.depth_mask(GL_TRUE);
    _cache.stencil_mask(0xFF);
    _cache.enable(GL_SCISSOR_TEST, true);
    for (DWORD i = 0; i < (count ? count : 1); ++i) {
        const RECT part = count ? intersect({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2}, area) : area;
        if (part.right <= part.left || part.bottom <= part.top)
            continue;
        _cache.scissor(part.left, part.top, part.right - part.left, part.bottom - part.top);
        _gl.Clear(mask);
    }
    apply_scissor_state();
    apply_write_masks();
    if (mask & GL_COLOR_BUFFER_BIT)
        level_written(*_state->render_target);
    _gl.check("Clear");
}

// ---- copies and read-back ----

GLuint GLBackend::colour_fbo(const Surface& surface) {
    if (const GLSurface* own = static_cast<const GLSurface*>(surface.backend_data))
        return own->texture ? own->read_fbo : 0;
    const GLTargetPair* pair = target_pair(&surface, nullptr);
    return pair ? pair->fbo : 0;
}

void GLBackend::level_written(const Surface& surface) {
    const Object* owner = surface.container();
    GLTexture* gl = owner ? static_cast<GLTexture*>(owner->backend_data) : nullptr;
    if (gl && surface.level() == 0 && (texture_surfaces(owner)->usage & D3DUSAGE_AUTOGENMIPMAP)) {
        gl->mip_stale = true;
        _mips_stale = true;
    }
}

HRESULT GLBackend::stretch_rect(Surface& source, const RECT& from, Surface& dest, const RECT& to,
                                D3DTEXTUREFILTERTYPE filter) {
    if (!make_current())
        return D3DERR_INVALIDCALL;
    const bool depth = source.is_depth_stencil();
    GLuint read = 0, draw = 0;
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth) {
        const GLSurface* a = static_cast<const GLSurface*>(source.backend_data);
        const GLSurface* b = static_cast<const GLSurface*>(dest.backend_data);
        read = a ? a->read_fbo : 0;
        draw = b ? b->read_fbo : 0;
        mask = a && a->attachment == GL_DEPTH_STENCIL_ATTACHMENT ? GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT
                                                                 : GL_DEPTH_BUFFER_BIT;
    } else {
        read = colour_fbo(source);
        draw = colour_fbo(dest);
    }
    if (!read || !draw) {
        Log::error(Channel, "OpenGL backend: StretchRect from #%u to #%u: a surface GL cannot copy\n", source.serial(),
                   dest.serial());
        _gl.check("StretchRect");
        return D3DERR_INVALIDCALL;
    }
    // Copies ignore the scissor rectangle and the write masks, as D3D's do.
    _cache.enable(GL_SCISSOR_TEST, false);
    _cache.colour_mask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    _cache.depth_mask(GL_TRUE);
    _cache.stencil_mask(0xFF);
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, read);
    _cache.bind_framebuffer(GL_DRAW_FRAMEBUFFER, draw);
    // Both keep D3D's top row in row 0: the rectangles pass as they are.
    _gl.BlitFramebuffer(from.left, from.top, from.right, from.bottom, to.left, to.top, to.right, to.bottom, mask,
                        !depth && filter == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    _cache.bind_framebuffer(GL_FRAMEBUFFER, _draw_fbo);
    apply_scissor_state();
    apply_write_masks();
    level_written(dest);
    return _gl.check("StretchRect") ? D3DERR_DRIVERINTERNALERROR : D3D_OK;
}

HRESULT GLBackend::read_render_target(Surface& render_target, Surface& dest) {
    if (!dest.bytes() || !make_current())
        return D3DERR_INVALIDCALL;
    // The GL format and type that give the surface's bytes in D3D's order.
    GLenum format = 0, type = 0;
    if (render_target.backend_data) {
        const ColourFormat* own = colour_format(render_target.format());
        format = own ? own->read_format : 0;
        type = own ? own->read_type : 0;
    } else if (const Object* owner = render_target.container(); owner && owner->backend_data) {
        const GLTexture* gl = static_cast<const GLTexture*>(owner->backend_data);
        format = gl->format;
        type = gl->type;
    }
    const FormatInfo* info = format_info(render_target.format());
    const GLuint fbo = format && info ? colour_fbo(render_target) : 0;
    if (!fbo) {
        Log::error(Channel, "OpenGL backend: GetRenderTargetData of #%u: a target GL cannot read\n",
                   render_target.serial());
        _gl.check("GetRenderTargetData");
        return D3DERR_INVALIDCALL;
    }
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, fbo);
    _cache.pixel_store(GL_PACK_ALIGNMENT, 1);
    _cache.pixel_store(GL_PACK_ROW_LENGTH, GLint(dest.pitch() / info->block_bytes));
    _gl.ReadPixels(0, 0, GLsizei(render_target.width()), GLsizei(render_target.height()), format, type, dest.bytes());
    _cache.pixel_store(GL_PACK_ROW_LENGTH, 0);
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, _draw_fbo);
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
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, gl->read_fbo);
    _cache.pixel_store(GL_PACK_ALIGNMENT, 4);
    _gl.ReadPixels(0, 0, GLsizei(depth->width()), GLsizei(depth->height()), GL_DEPTH_COMPONENT, GL_FLOAT, out);
    _cache.bind_framebuffer(GL_READ_FRAMEBUFFER, _draw_fbo);
    return _gl.check("read_depth") == 0;
}

} // namespace d3d9
