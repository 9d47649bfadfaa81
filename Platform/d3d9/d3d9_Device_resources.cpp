// The creation calls: their checks, the objects' storage and their first reference.
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_Formats.h"

namespace d3d9 {

namespace {

constexpr u32 MaxBufferBytes = 256u << 20; // the largest vertex or index buffer
constexpr u32 MaxShaderTokens = 65536;     // how far a shader's end token is looked for

constexpr DWORD TextureUsages = D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_AUTOGENMIPMAP;
constexpr DWORD BufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                               D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS | D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES;

HRESULT check_pool(CallRecord& call, D3DPOOL pool, DWORD usage) {
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return call.refuse("pool %u is outside the subset", pool);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return call.refuse("D3DUSAGE_DYNAMIC in the managed pool");
    return D3D_OK;
}

HRESULT check_buffer(CallRecord& call, UINT length, DWORD usage, D3DPOOL pool, HANDLE* shared) {
    if (shared)
        return call.refuse("shared handles are outside the subset");
    if (length == 0 || length > MaxBufferBytes)
        return call.refuse("a %u-byte buffer (1 to %u bytes)", length, MaxBufferBytes);
    if (usage & ~BufferUsages)
        return call.refuse("usage 0x%08X outside the subset for buffers", usage);
    return check_pool(call, pool, usage);
}

// The tokens of a shader up to and with its end token, or 0 when its version is not the kind's or no end
// token comes within MaxShaderTokens. Comments are skipped whole.
u32 shader_length(const DWORD* function, DWORD kind) {
    const DWORD version = function[0];
    if ((version & 0xFFFF0000u) != kind || ((version >> 8) & 0xFF) < 1 || ((version >> 8) & 0xFF) > 3)
        return 0;
    u32 at = 1;
    while (at < MaxShaderTokens) {
        const DWORD token = function[at];
        if (token == 0x0000FFFFu)
            return at + 1;
        if ((token & 0xFFFF) == 0xFFFE)
            at += 1 + ((token >> 16) & 0x7FFF);
        else
            ++at;
    }
    return 0;
}

} // namespace

template <class T> HRESULT Device::admit(CallRecord& call, T* object, bool allocated) {
    if (!allocated) {
        delete object;
        return call.finish(E_OUTOFMEMORY);
    }
    link(*object);
    const HRESULT made = _backend->create_object(*object);
    if (FAILED(made)) {
        unlink(*object);
        delete object;
        return call.finish(made);
    }
    call.object(object);
    return call.finish(D3D_OK);
}

HRESULT Device::check_texture(CallRecord& call, u32 width, u32 height, u32& levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, bool cube) {
    if (width == 0 || height == 0)
        return call.refuse("a size of %ux%u", width, height);
    if (width > _caps.MaxTextureWidth || height > _caps.MaxTextureHeight)
        return call.refuse("%ux%u over the largest %ux%u", width, height, _caps.MaxTextureWidth,
                           _caps.MaxTextureHeight);
    const FormatInfo* info = format_info(format);
    if (!info || !info->texture)
        return call.refuse("format %u is outside the subset for textures", format);
    if (info->block_size > 1 && (width % info->block_size || height % info->block_size))
        return call.refuse("a %s texture of %ux%u: the sizes must be multiples of 4", info->name, width, height);
    if (usage & ~TextureUsages)
        return call.refuse("usage 0x%08X outside the subset for textures", usage);
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT)
        return call.refuse("D3DUSAGE_RENDERTARGET outside the default pool");
    if ((usage & D3DUSAGE_RENDERTARGET) && !info->render_target)
        return call.refuse("%s cannot be a render target", info->name);
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && pool == D3DPOOL_SYSTEMMEM)
        return call.refuse("D3DUSAGE_AUTOGENMIPMAP in the system-memory pool");
    if (cube && pool == D3DPOOL_SYSTEMMEM && (usage & D3DUSAGE_RENDERTARGET))
        return call.refuse("a system-memory cube render target");
    const HRESULT pooled = check_pool(call, pool, usage);
    if (FAILED(pooled))
        return pooled;
    const u32 full = full_level_count(width, height);
    if (levels > full)
        return call.refuse("%u levels, a %ux%u texture has at most %u", levels, width, height, full);
    if (usage & D3DUSAGE_AUTOGENMIPMAP) {
        if (levels > 1)
            return call.refuse("%u levels with D3DUSAGE_AUTOGENMIPMAP (0 or 1)", levels);
        levels = 1; // the level callers reach; the others are the backend's
    } else if (levels == 0) {
        levels = full;
    }
    return D3D_OK;
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* shared) {
    CallRecord call(_backend, methodCreateTexture);
    call.u(width).u(height).u(levels).hex(usage).u(format).u(pool);
    if (texture)
        *texture = nullptr;
    if (call.injected())
        return call.result();
    if (!texture)
        return call.refuse("no out pointer");
    if (shared)
        return call.refuse("shared handles are outside the subset");
    u32 count = levels;
    const HRESULT checked = check_texture(call, width, height, count, usage, format, pool, false);
    if (FAILED(checked))
        return checked;
    Texture* made = new Texture(this);
    const bool allocated = made->surfaces().make(this, made, format, width, height, count, 1, usage, pool);
    const HRESULT result = admit(call, made, allocated);
    if (SUCCEEDED(result))
        *texture = made;
    return result;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture, HANDLE* shared) {
    CallRecord call(_backend, methodCreateCubeTexture);
    call.u(edge).u(levels).hex(usage).u(format).u(pool);
    if (texture)
        *texture = nullptr;
    if (call.injected())
        return call.result();
    if (!texture)
        return call.refuse("no out pointer");
    if (shared)
        return call.refuse("shared handles are outside the subset");
    u32 count = levels;
    const HRESULT checked = check_texture(call, edge, edge, count, usage, format, pool, true);
    if (FAILED(checked))
        return checked;
    CubeTexture* made = new CubeTexture(this);
    const bool allocated = made->surfaces().make(this, made, format, edge, edge, count, 6, usage, pool);
    const HRESULT result = admit(call, made, allocated);
    if (SUCCEEDED(result))
        *texture = made;
    return result;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                                   HANDLE* shared) {
    CallRecord call(_backend, methodCreateVertexBuffer);
    call.u(length).hex(usage).hex(fvf).u(pool);
    if (buffer)
        *buffer = nullptr;
    if (call.injected())
        return call.result();
    if (!buffer)
        return call.refuse("no out pointer");
    const HRESULT checked = check_buffer(call, length, usage, pool, shared);
    if (FAILED(checked))
        return checked;
    VertexBuffer* made = new VertexBuffer(this, length, usage, fvf, pool);
    const HRESULT result = admit(call, made, made->allocate());
    if (SUCCEEDED(result))
        *buffer = made;
    return result;
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    CallRecord call(_backend, methodCreateIndexBuffer);
    call.u(length).hex(usage).u(format).u(pool);
    if (buffer)
        *buffer = nullptr;
    if (call.injected())
        return call.result();
    if (!buffer)
        return call.refuse("no out pointer");
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)
        return call.refuse("index format %u is neither INDEX16 nor INDEX32", format);
    const HRESULT checked = check_buffer(call, length, usage, pool, shared);
    if (FAILED(checked))
        return checked;
    IndexBuffer* made = new IndexBuffer(this, length, usage, format, pool);
    const HRESULT result = admit(call, made, made->allocate());
    if (SUCCEEDED(result))
        *buffer = made;
    return result;
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                          DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) {
    CallRecord call(_backend, methodCreateDepthStencilSurface);
    call.u(width).u(height).u(format).u(multisample).u(quality).u(discard);
    if (surface)
        *surface = nullptr;
    if (call.injected())
        return call.result();
    if (!surface)
        return call.refuse("no out pointer");
    if (shared)
        return call.refuse("shared handles are outside the subset");
    if (width == 0 || height == 0 || width > _caps.MaxTextureWidth || height > _caps.MaxTextureHeight)
        return call.refuse("a size of %ux%u (1x1 to %ux%u)", width, height, _caps.MaxTextureWidth,
                           _caps.MaxTextureHeight);
    const FormatInfo* info = format_info(format);
    if (!info || !info->depth)
        return call.refuse("format %u is not a depth format of the subset", format);
    if (multisample != D3DMULTISAMPLE_NONE)
        return call.refuse("multisampling (type %u) is outside the subset", multisample);
    Surface* made = new Surface(this, nullptr, format, width, height, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, 0, 0);
    const HRESULT result = admit(call, made, made->allocate());
    if (SUCCEEDED(result))
        *surface = made;
    return result;
}

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    CallRecord call(_backend, methodCreateVertexDeclaration);
    call.pointer(elements);
    if (declaration)
        *declaration = nullptr;
    if (call.injected())
        return call.result();
    if (!elements || !declaration)
        return call.refuse("no elements or no out pointer");
    u32 count = 0;
    while (count <= MAXD3DDECLLENGTH && elements[count].Stream != 0xFF)
        ++count;
    if (count > MAXD3DDECLLENGTH)
        return call.refuse("no D3DDECL_END within %u elements", MAXD3DDECLLENGTH + 1);
    if (elements[count].Type != D3DDECLTYPE_UNUSED)
        return call.refuse("the end element has type %u, not D3DDECLTYPE_UNUSED", elements[count].Type);
    for (u32 i = 0; i < count; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream >= StreamCount || declaration_type_size(e.Type) == 0 ||
            e.Method > D3DDECLMETHOD_LOOKUPPRESAMPLED || e.Usage > D3DDECLUSAGE_SAMPLE || e.Offset % 4)
            return call.refuse("element %u (stream %u, offset %u, type %u, method %u, usage %u) is not valid", i,
                               e.Stream, e.Offset, e.Type, e.Method, e.Usage);
    }
    VertexDeclaration* made = new VertexDeclaration(this);
    const HRESULT result = admit(call, made, made->assign(elements, count + 1));
    if (SUCCEEDED(result))
        *declaration = made;
    return result;
}

// Both kinds of shader: the code must be of its kind (version token), version 1 to 3, ending within
// MaxShaderTokens tokens.
template <class Interface>
HRESULT Device::create_shader(Method method, ObjectKind kind, const char* what, u32 version_kind, const DWORD* function,
                              Interface** shader) {
    CallRecord call(_backend, method);
    call.pointer(function);
    if (shader)
        *shader = nullptr;
    if (call.injected())
        return call.result();
    if (!function || !shader)
        return call.refuse("no code or no out pointer");
    const u32 tokens = shader_length(function, version_kind);
    if (tokens == 0)
        return call.refuse("not %s shader code of version 1 to 3 ending within %u tokens", what, MaxShaderTokens);
    Shader<Interface>* made = new Shader<Interface>(kind, this);
    const HRESULT result = admit(call, made, made->assign(function, tokens));
    if (SUCCEEDED(result))
        *shader = made;
    return result;
}

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    return create_shader(methodCreateVertexShader, objectVertexShader, "vertex", 0xFFFE0000u, function, shader);
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    return create_shader(methodCreatePixelShader, objectPixelShader, "pixel", 0xFFFF0000u, function, shader);
}

} // namespace d3d9
