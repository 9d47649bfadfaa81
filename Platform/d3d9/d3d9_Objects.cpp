#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_Formats.h"

#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

constexpr const char* s_kind_names[] = {
    "IDirect3DSurface9",      "IDirect3DTexture9",     "IDirect3DCubeTexture9",
    "IDirect3DVertexBuffer9", "IDirect3DIndexBuffer9", "IDirect3DVertexDeclaration9",
    "IDirect3DVertexShader9", "IDirect3DPixelShader9", "IDirect3DStateBlock9",
};
static_assert(sizeof(s_kind_names) / sizeof(s_kind_names[0]) == objectKindCount, "a name for every object kind");

HRESULT refuse_orphan(const char* call) {
    return refuse_call(call, "the object's device is gone");
}

const char* format_name(D3DFORMAT format) {
    const FormatInfo* info = format_info(format);
    return info ? info->name : "?";
}

} // namespace

const char* object_kind_name(ObjectKind kind) {
    return kind < objectKindCount ? s_kind_names[kind] : "?";
}

const char* pool_name(D3DPOOL pool) {
    switch (pool) {
    case D3DPOOL_DEFAULT:
        return "default pool";
    case D3DPOOL_MANAGED:
        return "managed pool";
    case D3DPOOL_SYSTEMMEM:
        return "system-memory pool";
    case D3DPOOL_SCRATCH:
        return "scratch pool";
    }
    return "?";
}

u32 declaration_type_size(u32 type) {
    static constexpr u8 sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof(sizes) ? sizes[type] : 0;
}

HRESULT refuse_call(const char* call, const char* format, ...) {
    char rule[512];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(rule, sizeof(rule), format, args);
    va_end(args);
    Log::warning(Channel, "%s: %s\n", call, rule);
    return D3DERR_INVALIDCALL;
}

// ---- storage and counts ----

bool Storage::allocate(u32 size, bool zeroed) {
    release();
    if (size == 0)
        return true;
    _bytes = static_cast<u8*>(MemoryManager::std_allocator()->alloc(size));
    if (!_bytes)
        return false;
    if (zeroed)
        memset(_bytes, 0, size);
    _size = size;
    return true;
}

void Storage::release() {
    if (_bytes)
        MemoryManager::std_allocator()->free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

Object::Object(ObjectKind kind, Device* device, Object* container)
    : _kind(kind), _serial(device ? device->next_serial() : 0), _device(device), _container(container) {}

void Object::describe(char* buffer, u32 size) const {
    StringUtil::format(buffer, size, "%s #%u", object_kind_name(_kind), _serial);
}

u32 Object::add_ref() {
    return ++owner()._refs;
}

u32 Object::release() {
    Object& own = owner();
    if (own._refs == 0) {
        Log::warning(Channel, "Release of %s #%u, which holds no reference\n", object_kind_name(own._kind),
                     own._serial);
        return 0;
    }
    if (--own._refs)
        return own._refs;
    if (own._implicit && own._device)
        return 0;
    if (own._device)
        own._device->destroy(own);
    else
        delete &own;
    return 0;
}

void Object::add_device_ref() {
    Object& own = owner();
    if (own._implicit)
        return;
    ++own._device_refs;
    ++own._refs;
}

void Object::release_device_ref() {
    Object& own = owner();
    if (own._implicit)
        return;
    if (own._device_refs)
        --own._device_refs;
    own.release();
}

template <class Interface> HRESULT Implements<Interface>::QueryInterface(REFIID iid, void** out) {
    if (!out)
        return refuse_call("QueryInterface", "no out pointer");
    void* found = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : find_interface(iid);
    *out = found;
    if (!found)
        return E_NOINTERFACE;
    add_ref();
    return S_OK;
}

template <class Interface> HRESULT Implements<Interface>::GetDevice(IDirect3DDevice9** out) {
    if (!out)
        return refuse_call("GetDevice", "no out pointer");
    *out = nullptr;
    Device* device = owner().device();
    if (!device)
        return refuse_orphan("GetDevice");
    device->AddRef();
    *out = device;
    return D3D_OK;
}

template class Implements<IDirect3DSurface9>;
template class Implements<IDirect3DTexture9>;
template class Implements<IDirect3DCubeTexture9>;
template class Implements<IDirect3DVertexBuffer9>;
template class Implements<IDirect3DIndexBuffer9>;
template class Implements<IDirect3DVertexDeclaration9>;
template class Implements<IDirect3DVertexShader9>;
template class Implements<IDirect3DPixelShader9>;
template class Implements<IDirect3DStateBlock9>;

namespace {

void preload(Object& object, Method method) {
    Device* device = object.owner().device();
    if (!device) {
        refuse_orphan(method_name(method));
        return;
    }
    CallRecord call(device->backend(), method);
    call.object(&object);
}

} // namespace

// ---- surfaces ----

Surface::Surface(Device* device, Object* container, D3DFORMAT format, u32 width, u32 height, DWORD usage, D3DPOOL pool,
                 u32 face, u32 level)
    : Implements(objectSurface, device, container), _format(format), _width(width), _height(height), _usage(usage),
      _pool(pool), _face(face), _level(level) {
    if (!level_layout(format, width, height, _pitch, _rows))
        _pitch = _rows = 0;
}

void Surface::describe(char* buffer, u32 size) const {
    if (_container) {
        char owner_text[160];
        _container->describe(owner_text, sizeof(owner_text));
        StringUtil::format(buffer, size, "face %u level %u of %s", _face, _level, owner_text);
        return;
    }
    StringUtil::format(buffer, size, "%s #%u (%ux%u %s, %s)", object_kind_name(_kind), _serial, _width, _height,
                       format_name(_format), pool_name(_pool));
}

void* Surface::find_interface(REFIID iid) {
    if (iid == IID_IDirect3DSurface9 || iid == IID_IDirect3DResource9)
        return static_cast<IDirect3DSurface9*>(this);
    return nullptr;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc)
        return refuse_call("Surface9::GetDesc", "no description to fill");
    *desc = {_format, D3DRTYPE_SURFACE, _usage, _pool, D3DMULTISAMPLE_NONE, 0, _width, _height};
    return D3D_OK;
}

HRESULT Surface::lock(CallRecord& call, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!locked)
        return call.refuse("no D3DLOCKED_RECT to fill");
    if (_pool == D3DPOOL_DEFAULT && !(_usage & D3DUSAGE_DYNAMIC))
        return call.refuse("LockRect of a default-pool surface without D3DUSAGE_DYNAMIC");
    if (_lock.locked)
        return call.refuse("the surface is locked already");
    const FormatInfo* info = format_info(_format);
    if (!info || !bytes())
        return call.refuse("the surface has no storage");
    u32 offset = 0;
    u32 first_row = 0, end_row = _rows;
    if (rect) {
        const u32 block = info->block_size;
        const bool inside = rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
                            u32(rect->right) <= _width && u32(rect->bottom) <= _height;
        const bool aligned = rect->left % block == 0 && rect->top % block == 0 &&
                             (rect->right % block == 0 || u32(rect->right) == _width) &&
                             (rect->bottom % block == 0 || u32(rect->bottom) == _height);
        if (!inside || !aligned)
            return call.refuse("lock rectangle (%d,%d)-(%d,%d) outside the %ux%u surface or off its %ux%u blocks",
                               rect->left, rect->top, rect->right, rect->bottom, _width, _height, block, block);
        offset = u32(rect->top) / block * _pitch + u32(rect->left) / block * info->block_bytes;
        first_row = u32(rect->top) / block;
        end_row = (u32(rect->bottom) + block - 1) / block;
    }
    _lock = {true, flags, first_row * _pitch, (end_row - first_row) * _pitch};
    _device->backend()->lock(*this, flags);
    locked->pBits = bytes() + offset;
    locked->Pitch = INT(_pitch);
    return call.finish(D3D_OK);
}

HRESULT Surface::unlock(CallRecord& call) {
    if (!_lock.locked)
        return call.refuse("the surface is not locked");
    const bool read_only = (_lock.flags & D3DLOCK_READONLY) != 0;
    _device->backend()->unlock(*this, {_lock.offset, read_only ? 0 : _lock.size, read_only});
    _lock = {};
    return call.finish(D3D_OK);
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!_device)
        return refuse_orphan("Surface9::LockRect");
    CallRecord call(_device->backend(), methodSurfaceLockRect);
    call.object(this).pointer(rect).hex(flags);
    if (call.injected()) {
        if (locked)
            *locked = {0, nullptr};
        return call.result();
    }
    return lock(call, locked, rect, flags);
}

HRESULT Surface::UnlockRect() {
    if (!_device)
        return refuse_orphan("Surface9::UnlockRect");
    CallRecord call(_device->backend(), methodSurfaceUnlockRect);
    call.object(this);
    if (call.injected())
        return call.result();
    return unlock(call);
}

void Surface::PreLoad() {
    preload(*this, methodPreLoad);
}

// ---- textures ----

SurfaceSet::~SurfaceSet() {
    for (Surface* surface : _surfaces)
        delete surface;
}

bool SurfaceSet::make(Device* device, Object* owner, D3DFORMAT surface_format, u32 width, u32 height, u32 levels,
                      u32 faces, DWORD surface_usage, D3DPOOL surface_pool) {
    format = surface_format;
    usage = surface_usage;
    pool = surface_pool;
    _levels = levels;
    _faces = faces;
    if (!_surfaces.resize(levels * faces))
        return false;
    for (Surface*& surface : _surfaces)
        surface = nullptr;
    for (u32 face = 0; face < faces; ++face)
        for (u32 level = 0; level < levels; ++level) {
            const u32 w = width >> level ? width >> level : 1;
            const u32 h = height >> level ? height >> level : 1;
            Surface* surface = new Surface(device, owner, format, w, h, usage, pool, face, level);
            _surfaces[face * levels + level] = surface;
            if (!surface->allocate())
                return false;
        }
    return true;
}

Surface* SurfaceSet::at(u32 face, u32 level) const {
    if (face >= _faces || level >= _levels)
        return nullptr;
    return _surfaces[face * _levels + level];
}

void SurfaceSet::orphan() {
    for (Surface* surface : _surfaces)
        if (surface)
            surface->orphan();
}

namespace {

void describe_texture(const Object& texture, const SurfaceSet& set, char* buffer, u32 size) {
    const Surface* top = set.at(0, 0);
    StringUtil::format(buffer, size, "%s #%u (%ux%u %s, %u level%s, %s)", object_kind_name(texture.kind()),
                       texture.serial(), top ? top->width() : 0, top ? top->height() : 0, format_name(set.format),
                       set.levels(), set.levels() == 1 ? "" : "s", pool_name(set.pool));
}

HRESULT level_desc(const SurfaceSet& set, const char* call, UINT level, D3DSURFACE_DESC* desc) {
    const Surface* surface = set.at(0, level);
    if (!surface)
        return refuse_call(call, "level %u past the last (%u)", level, set.levels() - 1);
    if (!desc)
        return refuse_call(call, "no description to fill");
    *desc = {set.format, D3DRTYPE_SURFACE, set.usage,        set.pool, D3DMULTISAMPLE_NONE,
             0,          surface->width(), surface->height()};
    return D3D_OK;
}

HRESULT set_autogen_filter(Object& texture, SurfaceSet& set, D3DTEXTUREFILTERTYPE filter) {
    if (!texture.device())
        return refuse_orphan("BaseTexture9::SetAutoGenFilterType");
    CallRecord call(texture.device()->backend(), methodSetAutoGenFilterType);
    call.object(&texture).u(filter);
    if (call.injected())
        return call.result();
    if (!(set.usage & D3DUSAGE_AUTOGENMIPMAP))
        return call.refuse("the texture was made without D3DUSAGE_AUTOGENMIPMAP");
    if (filter == D3DTEXF_NONE || filter > D3DTEXF_GAUSSIANQUAD)
        return call.refuse("%u is not a mip-map generation filter", filter);
    set.autogen_filter = filter;
    return call.finish(D3D_OK);
}

HRESULT get_surface(Object& texture, const SurfaceSet& set, CallRecord& call, u32 face, u32 level,
                    IDirect3DSurface9** out) {
    if (!out)
        return call.refuse("no out pointer");
    *out = nullptr;
    Surface* surface = set.at(face, level);
    if (!surface)
        return call.refuse("face %u level %u outside the %u face(s) of %u level(s)", face, level, set.faces(),
                           set.levels());
    texture.add_ref();
    *out = surface;
    return call.finish(D3D_OK);
}

} // namespace

void Texture::describe(char* buffer, u32 size) const {
    describe_texture(*this, _set, buffer, size);
}

void Texture::orphan() {
    Object::orphan();
    _set.orphan();
}

void* Texture::find_interface(REFIID iid) {
    if (iid == IID_IDirect3DTexture9 || iid == IID_IDirect3DBaseTexture9 || iid == IID_IDirect3DResource9)
        return static_cast<IDirect3DTexture9*>(this);
    return nullptr;
}

HRESULT Texture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
    return set_autogen_filter(*this, _set, filter);
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return level_desc(_set, "Texture9::GetLevelDesc", level, desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    if (!_device)
        return refuse_orphan("Texture9::GetSurfaceLevel");
    CallRecord call(_device->backend(), methodTextureGetSurfaceLevel);
    call.object(this).u(level);
    if (call.injected()) {
        if (surface)
            *surface = nullptr;
        return call.result();
    }
    return get_surface(*this, _set, call, 0, level, surface);
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (!_device)
        return refuse_orphan("Texture9::LockRect");
    CallRecord call(_device->backend(), methodTextureLockRect);
    call.object(this).u(level).pointer(rect).hex(flags);
    if (call.injected()) {
        if (locked)
            *locked = {0, nullptr};
        return call.result();
    }
    Surface* surface = _set.at(0, level);
    if (!surface)
        return call.refuse("level %u past the last (%u)", level, _set.levels() - 1);
    return surface->lock(call, locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
    if (!_device)
        return refuse_orphan("Texture9::UnlockRect");
    CallRecord call(_device->backend(), methodTextureUnlockRect);
    call.object(this).u(level);
    if (call.injected())
        return call.result();
    Surface* surface = _set.at(0, level);
    if (!surface)
        return call.refuse("level %u past the last (%u)", level, _set.levels() - 1);
    return surface->unlock(call);
}

void Texture::PreLoad() {
    preload(*this, methodPreLoad);
}

void CubeTexture::describe(char* buffer, u32 size) const {
    describe_texture(*this, _set, buffer, size);
}

void CubeTexture::orphan() {
    Object::orphan();
    _set.orphan();
}

void* CubeTexture::find_interface(REFIID iid) {
    if (iid == IID_IDirect3DCubeTexture9 || iid == IID_IDirect3DBaseTexture9 || iid == IID_IDirect3DResource9)
        return static_cast<IDirect3DCubeTexture9*>(this);
    return nullptr;
}

HRESULT CubeTexture::SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) {
    return set_autogen_filter(*this, _set, filter);
}

HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return level_desc(_set, "CubeTexture9::GetLevelDesc", level, desc);
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
    if (!_device)
        return refuse_orphan("CubeTexture9::GetCubeMapSurface");
    CallRecord call(_device->backend(), methodCubeGetCubeMapSurface);
    call.object(this).u(face).u(level);
    if (call.injected()) {
        if (surface)
            *surface = nullptr;
        return call.result();
    }
    return get_surface(*this, _set, call, face, level, surface);
}

HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
    if (!_device)
        return refuse_orphan("CubeTexture9::LockRect");
    CallRecord call(_device->backend(), methodCubeLockRect);
    call.object(this).u(face).u(level).pointer(rect).hex(flags);
    if (call.injected()) {
        if (locked)
            *locked = {0, nullptr};
        return call.result();
    }
    Surface* surface = _set.at(face, level);
    if (!surface)
        return call.refuse("face %u level %u outside the 6 faces of %u level(s)", face, level, _set.levels());
    return surface->lock(call, locked, rect, flags);
}

HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    if (!_device)
        return refuse_orphan("CubeTexture9::UnlockRect");
    CallRecord call(_device->backend(), methodCubeUnlockRect);
    call.object(this).u(face).u(level);
    if (call.injected())
        return call.result();
    Surface* surface = _set.at(face, level);
    if (!surface)
        return call.refuse("face %u level %u outside the 6 faces of %u level(s)", face, level, _set.levels());
    return surface->unlock(call);
}

void CubeTexture::PreLoad() {
    preload(*this, methodPreLoad);
}

Object* texture_object(IDirect3DBaseTexture9* texture) {
    if (!texture)
        return nullptr;
    switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
        return static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
    case D3DRTYPE_CUBETEXTURE:
        return static_cast<CubeTexture*>(static_cast<IDirect3DCubeTexture9*>(texture));
    default:
        return nullptr;
    }
}

const SurfaceSet* texture_surfaces(const Object* texture) {
    if (!texture)
        return nullptr;
    if (texture->kind() == objectTexture)
        return &static_cast<const Texture*>(texture)->surfaces();
    if (texture->kind() == objectCubeTexture)
        return &static_cast<const CubeTexture*>(texture)->surfaces();
    return nullptr;
}

// ---- buffers ----

template <class Interface> void Buffer<Interface>::describe(char* buffer, u32 size) const {
    StringUtil::format(buffer, size, "%s #%u (%u bytes, %s)", object_kind_name(this->_kind), this->_serial, _length,
                       pool_name(_pool));
}

template <class Interface> void Buffer<Interface>::PreLoad() {
    preload(*this, methodPreLoad);
}

template <class Interface>
HRESULT Buffer<Interface>::lock(Method method, UINT offset, UINT size, void** data, DWORD flags) {
    if (!this->_device)
        return refuse_orphan(method_name(method));
    CallRecord call(this->_device->backend(), method);
    call.object(this).u(offset).u(size).hex(flags);
    if (call.injected()) {
        if (data)
            *data = nullptr;
        return call.result();
    }
    if (!data)
        return call.refuse("no out pointer for the data");
    *data = nullptr;
    if (_lock.locked)
        return call.refuse("the buffer is locked already");
    const u64 count = size ? u64(size) : (offset <= _length ? u64(_length - offset) : 0);
    if (u64(offset) + count > _length || (size == 0 && offset > _length))
        return call.refuse("lock range %u+%llu past the end of the %u-byte buffer", offset,
                           static_cast<unsigned long long>(count), _length);
    // The whole buffer locked for writing: its bytes are the caller's to fill, so a new one is not zeroed first.
    if (offset == 0 && count == _length && !(flags & D3DLOCK_READONLY))
        _fresh = false;
    _lock = {true, flags, offset, u32(count)};
    this->_device->backend()->lock(*this, flags);
    *data = bytes() + offset;
    return call.finish(D3D_OK);
}

template <class Interface> HRESULT Buffer<Interface>::unlock(Method method) {
    if (!this->_device)
        return refuse_orphan(method_name(method));
    CallRecord call(this->_device->backend(), method);
    call.object(this);
    if (call.injected())
        return call.result();
    if (!_lock.locked)
        return call.refuse("the buffer is not locked");
    const bool read_only = (_lock.flags & D3DLOCK_READONLY) != 0;
    this->_device->backend()->unlock(*this, {_lock.offset, read_only ? 0 : _lock.size, read_only});
    _lock = {};
    return call.finish(D3D_OK);
}

template class Buffer<IDirect3DVertexBuffer9>;
template class Buffer<IDirect3DIndexBuffer9>;

HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return lock(methodVertexBufferLock, offset, size, data, flags);
}

HRESULT VertexBuffer::Unlock() {
    return unlock(methodVertexBufferUnlock);
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc)
        return refuse_call("VertexBuffer9::GetDesc", "no description to fill");
    *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, _usage, _pool, _length, _fvf};
    return D3D_OK;
}

void* VertexBuffer::find_interface(REFIID iid) {
    if (iid == IID_IDirect3DVertexBuffer9 || iid == IID_IDirect3DResource9)
        return static_cast<IDirect3DVertexBuffer9*>(this);
    return nullptr;
}

HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    return lock(methodIndexBufferLock, offset, size, data, flags);
}

HRESULT IndexBuffer::Unlock() {
    return unlock(methodIndexBufferUnlock);
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc)
        return refuse_call("IndexBuffer9::GetDesc", "no description to fill");
    *desc = {_format, D3DRTYPE_INDEXBUFFER, _usage, _pool, _length};
    return D3D_OK;
}

void* IndexBuffer::find_interface(REFIID iid) {
    if (iid == IID_IDirect3DIndexBuffer9 || iid == IID_IDirect3DResource9)
        return static_cast<IDirect3DIndexBuffer9*>(this);
    return nullptr;
}

// ---- declarations and shaders ----

bool VertexDeclaration::assign(const D3DVERTEXELEMENT9* elements, u32 count_with_end) {
    if (_elements.append(count_with_end, elements) == Array<D3DVERTEXELEMENT9>::npos)
        return false;
    for (u32 i = 0; i + 1 < count_with_end; ++i) {
        const D3DVERTEXELEMENT9& element = elements[i];
        if (element.Stream >= 16)
            continue;
        _streams |= 1u << element.Stream;
        const u32 end = u32(element.Offset) + declaration_type_size(element.Type);
        if (end > _extent[element.Stream])
            _extent[element.Stream] = end;
    }
    return true;
}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) {
    if (!count)
        return refuse_call("VertexDeclaration9::GetDeclaration", "no count to fill");
    *count = _elements.count();
    if (elements)
        memcpy(elements, _elements.data(), _elements.count() * sizeof(D3DVERTEXELEMENT9));
    return D3D_OK;
}

template <class Interface> HRESULT Shader<Interface>::GetFunction(void* data, UINT* size) {
    if (!size)
        return refuse_call("GetFunction", "no size to fill");
    const u32 bytes = _code.count() * u32(sizeof(DWORD));
    if (data) {
        if (*size < bytes)
            return refuse_call("GetFunction", "%u bytes given for %u bytes of code", *size, bytes);
        memcpy(data, _code.data(), bytes);
    }
    *size = bytes;
    return D3D_OK;
}

template class Shader<IDirect3DVertexShader9>;
template class Shader<IDirect3DPixelShader9>;

} // namespace d3d9
