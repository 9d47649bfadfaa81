// Render targets, scenes, clears, copies between surfaces and draws.
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_Formats.h"

#include "Core/io/io_Stream.h"

#include <emmintrin.h>

namespace d3d9 {

namespace {

template <class T> bool rebind_surface(T*& slot, T* surface) {
    if (slot == surface)
        return false;
    if (surface)
        surface->add_device_ref();
    if (T* old = slot) {
        slot = nullptr;
        old->release_device_ref();
    }
    slot = surface;
    return true;
}

// The vertices a primitive count of that type uses; 0 for an undocumented type.
u64 vertices_of(D3DPRIMITIVETYPE type, u64 count) {
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return 2 * count;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    }
    return 0;
}

bool rect_inside(const RECT& r, const Surface& s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && u32(r.right) <= s.width() &&
           u32(r.bottom) <= s.height();
}

RECT whole(const Surface& s) {
    return {0, 0, LONG(s.width()), LONG(s.height())};
}

// The smallest and largest of index_count indices from first on (16-bit indices eight at a time).
void index_bounds(const u8* bytes, bool wide, u32 first, u32 index_count, u32& lowest, u32& highest) {
    u32 lo = 0xFFFFFFFFu, hi = 0, i = 0;
    if (wide) {
        for (; i < index_count; ++i) {
            const u32 v = streambytes::load_le32(bytes + 4 * (u64(first) + i));
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    } else {
        const u8* p = bytes + 2 * u64(first);
        if (index_count >= 8) {
            // Unsigned 16-bit order through the signed minimum and maximum: the top bit flipped.
            const __m128i flip = _mm_set1_epi16(i16(0x8000));
            __m128i vlo = _mm_set1_epi16(0x7FFF), vhi = _mm_set1_epi16(i16(0x8000));
            for (; i + 8 <= index_count; i += 8) {
                const __m128i v =
                    _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * u64(i))), flip);
                vlo = _mm_min_epi16(vlo, v);
                vhi = _mm_max_epi16(vhi, v);
            }
            alignas(16) i16 los[8], his[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(los), vlo);
            _mm_store_si128(reinterpret_cast<__m128i*>(his), vhi);
            for (u32 k = 0; k < 8; ++k) {
                const u32 l = u32(u16(los[k]) ^ 0x8000u), h = u32(u16(his[k]) ^ 0x8000u);
                lo = l < lo ? l : lo;
                hi = h > hi ? h : hi;
            }
        }
        for (; i < index_count; ++i) {
            const u32 v = streambytes::load_le16(p + 2 * u64(i));
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    lowest = lo;
    highest = hi;
}

// The first index outside [min, min + count), or -1 when all are inside. The bounds of the indices decide
// whether any is outside; only then are they searched for the first.
i64 index_outside(const void* indices, bool wide, u32 first, u32 index_count, u32 min, u32 count, u32& value) {
    const u8* bytes = static_cast<const u8*>(indices);
    if (index_count == 0)
        return -1;
    u32 lowest = 0, highest = 0;
    index_bounds(bytes, wide, first, index_count, lowest, highest);
    if (lowest >= min && u64(highest) < u64(min) + count)
        return -1;
    for (u32 i = 0; i < index_count; ++i) {
        const u32 index = wide ? streambytes::load_le32(bytes + 4 * u64(first + i))
                               : streambytes::load_le16(bytes + 2 * u64(first + i));
        if (index < min || u64(index) >= u64(min) + count) {
            value = index;
            return i64(first) + i;
        }
    }
    return -1;
}

} // namespace

void Device::target_bounds(D3DVIEWPORT9& viewport, RECT& scissor) const {
    const u32 width = _state.render_target ? _state.render_target->width() : 0;
    const u32 height = _state.render_target ? _state.render_target->height() : 0;
    viewport = {0, 0, width, height, 0.0f, 1.0f};
    scissor = {0, 0, LONG(width), LONG(height)};
}

void Device::put_render_target(u32, Surface* surface) {
    if (!rebind_surface(_state.render_target, surface))
        return;
    _changed.parts |= changeRenderTarget;
    if (!surface)
        return;
    D3DVIEWPORT9 viewport;
    RECT scissor;
    target_bounds(viewport, scissor);
    put_viewport(viewport);
    put_scissor(scissor);
}

void Device::put_depth_stencil(Surface* surface) {
    if (rebind_surface(_state.depth_stencil, surface))
        _changed.parts |= changeDepthStencil;
}

// ---- render targets ----

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    Surface* object = static_cast<Surface*>(surface);
    CallRecord call(_backend, methodSetRenderTarget);
    call.u(index).object(object);
    if (call.injected())
        return call.result();
    if (index != 0)
        return call.refuse("render target %u past the last (0)", index);
    if (!object)
        return call.refuse("render target 0 cannot be null");
    if (!owns(object))
        return call.refuse("the surface belongs to another device");
    if (!object->is_render_target())
        return call.refuse("the surface was made without D3DUSAGE_RENDERTARGET");
    put_render_target(index, object);
    return call.finish(D3D_OK);
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    CallRecord call(_backend, methodGetRenderTarget);
    call.u(index);
    if (call.injected()) {
        if (surface)
            *surface = nullptr;
        return call.result();
    }
    if (!surface)
        return call.refuse("no out pointer");
    *surface = nullptr;
    if (index != 0)
        return call.refuse("render target %u past the last (0)", index);
    if (!_state.render_target)
        return call.finish(D3DERR_NOTFOUND);
    _state.render_target->add_ref();
    *surface = _state.render_target;
    return call.finish(D3D_OK);
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    Surface* object = static_cast<Surface*>(surface);
    CallRecord call(_backend, methodSetDepthStencilSurface);
    call.object(object);
    if (call.injected())
        return call.result();
    if (object && !owns(object))
        return call.refuse("the surface belongs to another device");
    if (object && !object->is_depth_stencil())
        return call.refuse("the surface was made without D3DUSAGE_DEPTHSTENCIL");
    put_depth_stencil(object);
    return call.finish(D3D_OK);
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    CallRecord call(_backend, methodGetDepthStencilSurface);
    if (call.injected()) {
        if (surface)
            *surface = nullptr;
        return call.result();
    }
    if (!surface)
        return call.refuse("no out pointer");
    *surface = nullptr;
    if (!_state.depth_stencil)
        return call.finish(D3DERR_NOTFOUND);
    _state.depth_stencil->add_ref();
    *surface = _state.depth_stencil;
    return call.finish(D3D_OK);
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                            const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) {
    Surface* from = static_cast<Surface*>(source);
    Surface* to = static_cast<Surface*>(dest);
    CallRecord call(_backend, methodStretchRect);
    call.object(from).pointer(source_rect).object(to).pointer(dest_rect).u(filter);
    if (call.injected())
        return call.result();
    if (!owns(from) || !owns(to))
        return call.refuse("both surfaces must be of this device");
    if (from == to)
        return call.refuse("source and destination are one surface");
    if (from->pool() != D3DPOOL_DEFAULT || to->pool() != D3DPOOL_DEFAULT)
        return call.refuse("both surfaces must be in the default pool");
    const bool depth = from->is_depth_stencil() || to->is_depth_stencil();
    if (depth ? !(from->is_depth_stencil() && to->is_depth_stencil() && from->format() == to->format())
              : !to->is_render_target())
        return call.refuse("the destination is no render target (or the depth formats differ)");
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR)
        return call.refuse("filter %u is not NONE, POINT or LINEAR", filter);
    const RECT from_rect = source_rect ? *source_rect : whole(*from);
    const RECT to_rect = dest_rect ? *dest_rect : whole(*to);
    if (!rect_inside(from_rect, *from) || !rect_inside(to_rect, *to))
        return call.refuse("a rectangle outside its surface");
    if (_lost)
        return call.finish(D3D_OK);
    return call.finish(_backend->stretch_rect(*from, from_rect, *to, to_rect, filter));
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) {
    Surface* from = static_cast<Surface*>(render_target);
    Surface* to = static_cast<Surface*>(dest);
    CallRecord call(_backend, methodGetRenderTargetData);
    call.object(from).object(to);
    if (call.injected())
        return call.result();
    if (!owns(from) || !owns(to))
        return call.refuse("both surfaces must be of this device");
    if (!from->is_render_target())
        return call.refuse("the source is no render target");
    if (to->pool() != D3DPOOL_SYSTEMMEM)
        return call.refuse("the destination is not in the system-memory pool");
    if (from->format() != to->format() || from->width() != to->width() || from->height() != to->height())
        return call.refuse("the surfaces differ in size or format");
    if (_lost)
        return call.finish(D3D_OK);
    return call.finish(_backend->read_render_target(*from, *to));
}

// ---- scenes and clears ----

HRESULT Device::BeginScene() {
    CallRecord call(_backend, methodBeginScene);
    if (call.injected())
        return call.result();
    if (_in_scene)
        return call.refuse("BeginScene inside a scene");
    _in_scene = true;
    if (!_lost)
        _backend->begin_scene();
    return call.finish(D3D_OK);
}

HRESULT Device::EndScene() {
    CallRecord call(_backend, methodEndScene);
    if (call.injected())
        return call.result();
    if (!_in_scene)
        return call.refuse("EndScene outside a scene");
    _in_scene = false;
    if (!_lost)
        _backend->end_scene();
    return call.finish(D3D_OK);
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    CallRecord call(_backend, methodClear);
    call.u(count).pointer(rects).hex(flags).hex(color).f(z).u(stencil);
    if (call.injected())
        return call.result();
    const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (flags == 0 || (flags & ~known))
        return call.refuse("flags 0x%08X are not a set of D3DCLEAR flags", flags);
    if (count && !rects)
        return call.refuse("%u rectangles without a rectangle list", count);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !_state.depth_stencil)
        return call.refuse("a depth or stencil clear without a depth-stencil surface");
    if (flags & D3DCLEAR_STENCIL) {
        const FormatInfo* info = format_info(_state.depth_stencil->format());
        if (!info || !info->stencil)
            return call.refuse("a stencil clear of a depth-stencil surface without stencil");
    }
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f))
        return call.refuse("depth %g outside 0..1", double(z));
    if (!_lost) {
        _backend->clear(count, rects, flags, color, z, stencil, take_changes());
        changes_read();
    }
    return call.finish(D3D_OK);
}

// ---- draws ----

HRESULT Device::check_draw(CallRecord& call, D3DPRIMITIVETYPE type, u32 primitive_count, u32& vertex_count) {
    if (!_in_scene)
        return call.refuse("a draw outside BeginScene/EndScene");
    const u64 vertices = vertices_of(type, primitive_count);
    if (vertices == 0 && primitive_count)
        return call.refuse("primitive type %u is not documented", type);
    if (primitive_count == 0)
        return call.refuse("a primitive count of 0");
    if (primitive_count > _caps.MaxPrimitiveCount)
        return call.refuse("%u primitives, at most %u", primitive_count, _caps.MaxPrimitiveCount);
    if (!_state.declaration)
        return call.refuse("no vertex declaration");
    if (vertices > 0xFFFFFFFFull)
        return call.refuse("%u primitives need more than 2^32 vertices", primitive_count);
    vertex_count = u32(vertices);
    return D3D_OK;
}

HRESULT Device::check_streams(CallRecord& call, u64 first_vertex, u64 vertex_count) {
    const VertexDeclaration& declaration = *_state.declaration;
    for (u32 stream = 0; stream < StreamCount; ++stream) {
        if (!(declaration.streams() & (1u << stream)))
            continue;
        const StreamSource& source = _state.streams[stream];
        if (!source.buffer)
            return call.refuse("stream %u, which the declaration reads, has no vertex buffer", stream);
        // Up to 2^33 vertices of a 2^32-byte stride: the product needs more than 64 bits.
        const unsigned __int128 end = (unsigned __int128)(first_vertex + vertex_count - 1) * source.stride +
                                      source.offset + declaration.extent(stream);
        if (end > source.buffer->length())
            return call.refuse("vertices %llu..%llu of stream %u reach byte %llu of a %u-byte vertex buffer",
                               static_cast<unsigned long long>(first_vertex),
                               static_cast<unsigned long long>(first_vertex + vertex_count - 1), stream,
                               static_cast<unsigned long long>(end > ~0ull ? ~0ull : u64(end)),
                               source.buffer->length());
    }
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
    CallRecord call(_backend, methodDrawPrimitive);
    call.u(type).u(start_vertex).u(primitive_count);
    if (call.injected())
        return call.result();
    u32 vertex_count = 0;
    HRESULT checked = check_draw(call, type, primitive_count, vertex_count);
    if (SUCCEEDED(checked))
        checked = check_streams(call, start_vertex, vertex_count);
    if (FAILED(checked))
        return checked;
    HRESULT drawn = D3D_OK;
    if (!_lost) {
        DrawCall draw = {};
        draw.type = type;
        draw.primitive_count = primitive_count;
        draw.start_vertex = start_vertex;
        draw.vertex_count = vertex_count;
        drawn = _backend->draw(draw, take_changes());
        changes_read();
    }
    return call.finish(drawn);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base_vertex, UINT min_index, UINT vertex_count,
                                     UINT start_index, UINT primitive_count) {
    CallRecord call(_backend, methodDrawIndexedPrimitive);
    call.u(type).i(base_vertex).u(min_index).u(vertex_count).u(start_index).u(primitive_count);
    if (call.injected())
        return call.result();
    u32 index_count = 0;
    const HRESULT checked = check_draw(call, type, primitive_count, index_count);
    if (FAILED(checked))
        return checked;
    const IndexBuffer* indices = _state.indices;
    if (!indices)
        return call.refuse("no index buffer");
    if ((u64(start_index) + index_count) * indices->index_size() > indices->length())
        return call.refuse("indices %u..%llu past the end of the %u-byte index buffer", start_index,
                           static_cast<unsigned long long>(u64(start_index) + index_count - 1), indices->length());
    if (vertex_count == 0)
        return call.refuse("a vertex count of 0");
    if (i64(base_vertex) + i64(min_index) < 0)
        return call.refuse("base vertex %d and minimum index %u reach below vertex 0", base_vertex, min_index);
    u32 value = 0;
    const i64 outside = index_outside(indices->bytes(), indices->index_size() == 4, start_index, index_count, min_index,
                                      vertex_count, value);
    if (outside >= 0)
        return call.refuse("index %u (at %lld) outside %u..%llu", value, static_cast<long long>(outside), min_index,
                           static_cast<unsigned long long>(u64(min_index) + vertex_count - 1));
    const HRESULT streams = check_streams(call, u64(i64(base_vertex) + min_index), vertex_count);
    if (FAILED(streams))
        return streams;
    HRESULT drawn = D3D_OK;
    if (!_lost) {
        DrawCall draw = {};
        draw.type = type;
        draw.primitive_count = primitive_count;
        draw.indexed = true;
        draw.base_vertex = base_vertex;
        draw.min_index = min_index;
        draw.vertex_count = vertex_count;
        draw.start_index = start_index;
        draw.index_count = index_count;
        draw.index_format = indices->format();
        drawn = _backend->draw(draw, take_changes());
        changes_read();
    }
    return call.finish(drawn);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) {
    CallRecord call(_backend, methodDrawPrimitiveUP);
    call.u(type).u(primitive_count).pointer(vertices).u(stride);
    if (call.injected())
        return call.result();
    u32 vertex_count = 0;
    const HRESULT checked = check_draw(call, type, primitive_count, vertex_count);
    if (FAILED(checked))
        return checked;
    if (!vertices || stride == 0)
        return call.refuse("no vertices or a stride of 0");
    const VertexDeclaration& declaration = *_state.declaration;
    if (declaration.streams() & ~1u)
        return call.refuse("the declaration reads streams other than 0");
    if (declaration.extent(0) > stride)
        return call.refuse("the declaration reads %u bytes of a %u-byte vertex", declaration.extent(0), stride);
    const u64 bytes = u64(vertex_count) * stride;
    if (bytes > 0xFFFFFFFFull)
        return call.refuse("%u vertices of %u bytes exceed 2^32 bytes", vertex_count, stride);
    HRESULT drawn = D3D_OK;
    if (!_lost) {
        DrawCall draw = {};
        draw.type = type;
        draw.primitive_count = primitive_count;
        draw.user_memory = true;
        draw.vertex_count = vertex_count;
        draw.vertices = vertices;
        draw.vertex_bytes = u32(bytes);
        draw.stride = stride;
        drawn = _backend->draw(draw, take_changes());
        changes_read();
    }
    put_stream(0, nullptr, 0, 0);
    return call.finish(drawn);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT primitive_count,
                                       const void* indices, D3DFORMAT index_format, const void* vertices, UINT stride) {
    CallRecord call(_backend, methodDrawIndexedPrimitiveUP);
    call.u(type).u(min_index).u(vertex_count).u(primitive_count).pointer(indices).u(index_format).pointer(vertices);
    call.u(stride);
    if (call.injected())
        return call.result();
    u32 index_count = 0;
    const HRESULT checked = check_draw(call, type, primitive_count, index_count);
    if (FAILED(checked))
        return checked;
    if (!indices || !vertices || stride == 0)
        return call.refuse("no indices, no vertices or a stride of 0");
    if (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32)
        return call.refuse("index format %u is neither INDEX16 nor INDEX32", index_format);
    if (vertex_count == 0)
        return call.refuse("a vertex count of 0");
    const VertexDeclaration& declaration = *_state.declaration;
    if (declaration.streams() & ~1u)
        return call.refuse("the declaration reads streams other than 0");
    if (declaration.extent(0) > stride)
        return call.refuse("the declaration reads %u bytes of a %u-byte vertex", declaration.extent(0), stride);
    const u64 bytes = (u64(min_index) + vertex_count) * stride;
    if (bytes > 0xFFFFFFFFull)
        return call.refuse("vertices up to %llu of %u bytes exceed 2^32 bytes",
                           static_cast<unsigned long long>(u64(min_index) + vertex_count), stride);
    u32 value = 0;
    const i64 outside =
        index_outside(indices, index_format == D3DFMT_INDEX32, 0, index_count, min_index, vertex_count, value);
    if (outside >= 0)
        return call.refuse("index %u (at %lld) outside %u..%llu", value, static_cast<long long>(outside), min_index,
                           static_cast<unsigned long long>(u64(min_index) + vertex_count - 1));
    HRESULT drawn = D3D_OK;
    if (!_lost) {
        DrawCall draw = {};
        draw.type = type;
        draw.primitive_count = primitive_count;
        draw.indexed = true;
        draw.user_memory = true;
        draw.min_index = min_index;
        draw.vertex_count = vertex_count;
        draw.index_count = index_count;
        draw.vertices = vertices;
        draw.vertex_bytes = u32(bytes);
        draw.stride = stride;
        draw.indices = indices;
        draw.index_format = index_format;
        drawn = _backend->draw(draw, take_changes());
        changes_read();
    }
    put_stream(0, nullptr, 0, 0);
    put_indices(nullptr);
    return call.finish(drawn);
}

} // namespace d3d9
