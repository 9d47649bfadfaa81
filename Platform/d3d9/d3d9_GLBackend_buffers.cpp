// The OpenGL backend's vertex and index buffers, vertex declarations and the ring buffers of user-memory
// draws.
#include "Platform/d3d9/d3d9_GLBackend.h"

#include "Core/base/Log.h"

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";
constexpr u32 RingStart = 1u << 20; // a ring's first size; it doubles when a draw needs more
constexpr u32 RingAlignment = 16;

// How GL reads a declaration type; false for UDEC3 and DEC3N, which GL 3.3 cannot read as D3D does.
bool element_format(u32 type, GLElement& out) {
    switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
        out.size = GLint(type - D3DDECLTYPE_FLOAT1 + 1), out.type = GL_FLOAT, out.normalized = GL_FALSE;
        return true;
    case D3DDECLTYPE_D3DCOLOR:
        out.size = GL_BGRA, out.type = GL_UNSIGNED_BYTE, out.normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_UBYTE4:
        out.size = 4, out.type = GL_UNSIGNED_BYTE, out.normalized = GL_FALSE;
        return true;
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT4:
        out.size = type == D3DDECLTYPE_SHORT2 ? 2 : 4, out.type = GL_SHORT, out.normalized = GL_FALSE;
        return true;
    case D3DDECLTYPE_UBYTE4N:
        out.size = 4, out.type = GL_UNSIGNED_BYTE, out.normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_SHORT4N:
        out.size = type == D3DDECLTYPE_SHORT2N ? 2 : 4, out.type = GL_SHORT, out.normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_USHORT2N:
    case D3DDECLTYPE_USHORT4N:
        out.size = type == D3DDECLTYPE_USHORT2N ? 2 : 4, out.type = GL_UNSIGNED_SHORT, out.normalized = GL_TRUE;
        return true;
    case D3DDECLTYPE_FLOAT16_2:
    case D3DDECLTYPE_FLOAT16_4:
        out.size = type == D3DDECLTYPE_FLOAT16_2 ? 2 : 4, out.type = GL_HALF_FLOAT, out.normalized = GL_FALSE;
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- buffers ----

HRESULT GLBackend::make_buffer(Object& object, u32 length, const u8* bytes, bool dynamic) {
    GLBuffer* made = new GLBuffer;
    _gl.GenBuffers(1, &made->buffer);
    _cache.bind_buffer(GL_ARRAY_BUFFER, made->buffer);
    _gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), bytes, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    _cache.bind_buffer(GL_ARRAY_BUFFER, 0);
    object.backend_data = made;
    if (_gl.check("a buffer's creation")) {
        Log::error(Channel, "OpenGL backend: no GL buffer of %u bytes\n", length);
        drop_buffer(object);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

void GLBackend::drop_buffer(Object& object) {
    GLBuffer* gl = static_cast<GLBuffer*>(object.backend_data);
    object.backend_data = nullptr;
    if (make_current()) {
        _gl.DeleteBuffers(1, &gl->buffer);
        _cache.buffer_deleted(gl->buffer);
        _gl.check("a buffer's end");
    }
    delete gl;
}

void GLBackend::unlock(Object& object, const LockRange& range) {
    if (range.read_only || range.size == 0)
        return;
    if (object.kind() == objectSurface && static_cast<Surface&>(object).container()) {
        if (make_current()) {
            Surface& surface = static_cast<Surface&>(object);
            const u32 pitch = surface.pitch() ? surface.pitch() : 1;
            upload_level(surface, range.offset / pitch, (range.offset + range.size + pitch - 1) / pitch);
            check_often("UnlockRect");
        }
        return;
    }
    if ((object.kind() != objectVertexBuffer && object.kind() != objectIndexBuffer) || !object.backend_data ||
        !make_current())
        return;
    const GLBuffer* gl = static_cast<const GLBuffer*>(object.backend_data);
    const u8* bytes = object.kind() == objectVertexBuffer ? static_cast<VertexBuffer&>(object).bytes()
                                                          : static_cast<IndexBuffer&>(object).bytes();
    _cache.bind_buffer(GL_ARRAY_BUFFER, gl->buffer);
    _gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(range.offset), GLsizeiptr(range.size), bytes + range.offset);
    check_often("Unlock");
}

// ---- declarations ----

HRESULT GLBackend::make_declaration(VertexDeclaration& declaration) {
    if (declaration.element_count() > GLDeclaration::MaxElements)
        return D3DERR_INVALIDCALL;
    GLDeclaration* made = new GLDeclaration;
    for (u32 i = 0; i < declaration.element_count(); ++i) {
        const D3DVERTEXELEMENT9& e = declaration.elements()[i];
        GLElement& element = made->elements[i];
        if (!element_format(e.Type, element)) {
            Log::warning(Channel,
                         "CreateVertexDeclaration: element %u has type %u (UDEC3 or DEC3N), which this "
                         "device does not read\n",
                         i, e.Type);
            delete made;
            return D3DERR_INVALIDCALL;
        }
        element.stream = e.Stream;
        element.offset = e.Offset;
        element.usage = e.Usage;
        element.usage_index = e.UsageIndex;
    }
    made->count = declaration.element_count();
    declaration.backend_data = made;
    return D3D_OK;
}

// ---- rings ----

bool GLBackend::ring_write(GLRing& ring, const void* bytes, u32 size, u32& offset) {
    if (!ring.buffer) {
        _gl.GenBuffers(1, &ring.buffer);
        ring.size = 0;
    }
    _cache.bind_buffer(ring.target, ring.buffer);
    u32 start = (ring.used + RingAlignment - 1) & ~(RingAlignment - 1);
    if (ring.size == 0 || start > ring.size || size > ring.size - start) {
        // A fresh store: the draws in flight keep the old one.
        u32 wanted = ring.size ? ring.size : RingStart;
        while (wanted < size && wanted < (1u << 31))
            wanted *= 2;
        if (wanted < size)
            return false;
        ring.size = wanted;
        _gl.BufferData(ring.target, GLsizeiptr(ring.size), nullptr, GL_STREAM_DRAW);
        start = 0;
    }
    _gl.BufferSubData(ring.target, GLintptr(start), GLsizeiptr(size), bytes);
    ring.used = start + size;
    offset = start;
    return true;
}

void GLBackend::drop_rings() {
    for (GLRing* ring : {&_vertex_ring, &_index_ring}) {
        if (ring->buffer) {
            _gl.DeleteBuffers(1, &ring->buffer);
            _cache.buffer_deleted(ring->buffer);
        }
        ring->buffer = 0;
        ring->size = ring->used = 0;
    }
}

} // namespace d3d9
