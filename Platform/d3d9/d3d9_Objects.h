// The objects a device makes, as its core keeps them: reference counts, the device's own binding
// references, storage for every surface and buffer, lock state and the shared checks of the lock calls.
// For the device core and its backends only; callers see the interfaces of d3d9_Interfaces.h.
//
// Counts: refs() is the interface count the platform documents (Release returns it). device_refs() is
// the part of it that the device's own bindings hold. A surface of a texture has no count of its own: it
// uses its texture's. The back buffer and the automatic depth stencil belong to the device: their count
// is what callers hold, and 0 does not end them. An object whose device went ("orphaned", reported as a
// leak) keeps its storage until its last Release and refuses every other call.
#pragma once

#include "Platform/d3d9/d3d9_Control.h"

#include "Core/ct/Array.h"

#include <cstring>

namespace d3d9 {

class Device;
class CallRecord;

enum ObjectKind : u32 {
    objectSurface = 0,
    objectTexture,
    objectCubeTexture,
    objectVertexBuffer,
    objectIndexBuffer,
    objectVertexDeclaration,
    objectVertexShader,
    objectPixelShader,
    objectStateBlock,
    objectKindCount
};

const char* object_kind_name(ObjectKind kind); // "IDirect3DTexture9", ...
const char* pool_name(D3DPOOL pool);           // "default pool", ...
// The bytes of a declaration type (D3DDECLTYPE_FLOAT3: 12); 0 for D3DDECLTYPE_UNUSED and undocumented types.
u32 declaration_type_size(u32 type);
// Logs "<call>: <rule>\n" as a warning on channel "Direct3D9" and returns D3DERR_INVALIDCALL, for calls
// without a call record.
HRESULT refuse_call(const char* call, const char* format, ...) TV_PRINTF_FORMAT(2, 3);

// Bytes from the standard allocator, zeroed unless the owner zeroes them itself when first needed.
class Storage {
public:
    Storage() = default;
    ~Storage() { release(); }
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    bool allocate(u32 size, bool zeroed = true);
    void release();
    u8* bytes() const { return _bytes; }
    u32 size() const { return _size; }

private:
    u8* _bytes = nullptr;
    u32 _size = 0;
};

class Object {
public:
    Object(ObjectKind kind, Device* device, Object* container = nullptr);
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    ObjectKind kind() const { return _kind; }
    u32 serial() const { return _serial; }
    Device* device() const { return _device; }
    Object* container() const { return _container; }
    // The object whose count this one uses: the container, or itself.
    Object& owner() { return _container ? *_container : *this; }
    const Object& owner() const { return _container ? *_container : *this; }
    u32 refs() const { return owner()._refs; }
    u32 device_refs() const { return owner()._device_refs; }
    bool implicit() const { return owner()._implicit; }
    // Makes it the device's own: the count starts at 0 and reaching 0 does not end it.
    void set_implicit() {
        _implicit = true;
        _refs = 0;
    }
    virtual D3DPOOL pool() const { return D3DPOOL_MANAGED; }
    // "IDirect3DTexture9 #4 (64x64 A8R8G8B8, level 0 of 7, default pool)" for logs.
    virtual void describe(char* buffer, u32 size) const;

    u32 add_ref();
    u32 release();
    void add_device_ref();
    void release_device_ref();

    // Ends the device's claim: the object keeps its storage until its last Release and refuses the rest.
    virtual void orphan() { _device = nullptr; }

    void* backend_data = nullptr; // the backend's own handle, null until it made one
    Object* next = nullptr;       // the device's list of objects
    Object* previous = nullptr;

protected:
    ObjectKind _kind;
    u32 _serial = 0;
    Device* _device;
    Object* _container;
    u32 _refs = 1;
    u32 _device_refs = 0;
    bool _implicit = false;
};

// The IUnknown part of every interface, and GetDevice.
template <class Interface> class Implements : public Interface, public Object {
public:
    using Object::Object;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return add_ref(); }
    ULONG Release() override { return release(); }
    HRESULT GetDevice(IDirect3DDevice9** out) override;

protected:
    // The interface pointer for an identifier, or null.
    virtual void* find_interface(REFIID iid) = 0;
};

struct LockState {
    bool locked = false;
    DWORD flags = 0;
    u32 offset = 0; // the bytes handed out
    u32 size = 0;
};

class Surface final : public Implements<IDirect3DSurface9> {
public:
    Surface(Device* device, Object* container, D3DFORMAT format, u32 width, u32 height, DWORD usage, D3DPOOL pool,
            u32 face, u32 level);

    bool allocate() { return _storage.allocate(_pitch * _rows); }
    D3DFORMAT format() const { return _format; }
    u32 width() const { return _width; }
    u32 height() const { return _height; }
    DWORD usage() const { return _usage; }
    D3DPOOL pool() const override { return _pool; }
    u32 face() const { return _face; }
    u32 level() const { return _level; }
    // Bytes from one row of pixels (or of 4x4 blocks) to the next, and the number of such rows.
    u32 pitch() const { return _pitch; }
    u32 rows() const { return _rows; }
    u8* bytes() const { return _storage.bytes(); }
    u32 size() const { return _storage.size(); }
    bool locked() const { return _lock.locked; }
    DWORD lock_flags() const { return _lock.flags; }
    bool is_render_target() const { return (_usage & D3DUSAGE_RENDERTARGET) != 0; }
    bool is_depth_stencil() const { return (_usage & D3DUSAGE_DEPTHSTENCIL) != 0; }
    void describe(char* buffer, u32 size) const override;

    // The checks and effect of a lock and unlock of this surface, for its own calls and its texture's.
    HRESULT lock(CallRecord& call, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT unlock(CallRecord& call);

    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }

private:
    void* find_interface(REFIID iid) override;

    D3DFORMAT _format;
    u32 _width;
    u32 _height;
    DWORD _usage;
    D3DPOOL _pool;
    u32 _face;
    u32 _level;
    u32 _pitch = 0;
    u32 _rows = 0;
    Storage _storage;
    mutable bool _fresh = false; // not yet zeroed
    LockState _lock;
};

// The levels (and faces) of a texture.
class SurfaceSet {
public:
    ~SurfaceSet();
    bool make(Device* device, Object* owner, D3DFORMAT format, u32 width, u32 height, u32 levels, u32 faces,
              DWORD usage, D3DPOOL pool);
    Surface* at(u32 face, u32 level) const;
    u32 levels() const { return _levels; }
    u32 faces() const { return _faces; }
    void orphan();

    D3DFORMAT format = D3DFMT_UNKNOWN;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_MANAGED;
    D3DTEXTUREFILTERTYPE autogen_filter = D3DTEXF_LINEAR;

private:
    Array<Surface*> _surfaces;
    u32 _levels = 0;
    u32 _faces = 0;
};

class Texture final : public Implements<IDirect3DTexture9> {
public:
    Texture(Device* device) : Implements(objectTexture, device) {}
    SurfaceSet& surfaces() { return _set; }
    const SurfaceSet& surfaces() const { return _set; }
    D3DPOOL pool() const override { return _set.pool; }
    void describe(char* buffer, u32 size) const override;
    void orphan() override;

    DWORD GetLevelCount() override { return _set.levels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return _set.autogen_filter; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }

private:
    void* find_interface(REFIID iid) override;

    SurfaceSet _set;
};

class CubeTexture final : public Implements<IDirect3DCubeTexture9> {
public:
    CubeTexture(Device* device) : Implements(objectCubeTexture, device) {}
    SurfaceSet& surfaces() { return _set; }
    const SurfaceSet& surfaces() const { return _set; }
    D3DPOOL pool() const override { return _set.pool; }
    void describe(char* buffer, u32 size) const override;
    void orphan() override;

    DWORD GetLevelCount() override { return _set.levels(); }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE filter) override;
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return _set.autogen_filter; }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    void PreLoad() override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }

private:
    void* find_interface(REFIID iid) override;

    SurfaceSet _set;
};

// The texture object behind a base-texture pointer of this stand-in, and its surfaces.
Object* texture_object(IDirect3DBaseTexture9* texture);
const SurfaceSet* texture_surfaces(const Object* texture);

// Vertex and index buffers: bytes, usage, pool and the lock of a byte range.
template <class Interface> class Buffer : public Implements<Interface> {
public:
    Buffer(ObjectKind kind, Device* device, u32 length, DWORD usage, D3DPOOL pool)
        : Implements<Interface>(kind, device), _length(length), _usage(usage), _pool(pool) {}

    // A new buffer reads as zeros, but they are written only when its bytes are first used, unless that use
    // is a lock of the whole buffer for writing: what it hands out is the caller's to fill, as with any
    // device, so the bytes that loads lock and fill whole are written once.
    bool allocate() {
        _fresh = _length != 0;
        return _storage.allocate(_length, false);
    }
    u32 length() const { return _length; }
    DWORD usage() const { return _usage; }
    D3DPOOL pool() const override { return _pool; }
    u8* bytes() const {
        if (_fresh && _storage.bytes()) {
            std::memset(_storage.bytes(), 0, _length);
            _fresh = false;
        }
        return _storage.bytes();
    }
    bool locked() const { return _lock.locked; }
    DWORD lock_flags() const { return _lock.flags; }
    void describe(char* buffer, u32 size) const override;

    void PreLoad() override;

protected:
    // The checks and effect of the buffer's lock and unlock.
    HRESULT lock(Method method, UINT offset, UINT size, void** data, DWORD flags);
    HRESULT unlock(Method method);

    u32 _length;
    DWORD _usage;
    D3DPOOL _pool;
    Storage _storage;
    mutable bool _fresh = false; // not yet zeroed
    LockState _lock;
};

class VertexBuffer final : public Buffer<IDirect3DVertexBuffer9> {
public:
    VertexBuffer(Device* device, u32 length, DWORD usage, DWORD fvf, D3DPOOL pool)
        : Buffer(objectVertexBuffer, device, length, usage, pool), _fvf(fvf) {}

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }

private:
    void* find_interface(REFIID iid) override;

    DWORD _fvf;
};

class IndexBuffer final : public Buffer<IDirect3DIndexBuffer9> {
public:
    IndexBuffer(Device* device, u32 length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : Buffer(objectIndexBuffer, device, length, usage, pool), _format(format) {}

    D3DFORMAT format() const { return _format; }
    u32 index_size() const { return _format == D3DFMT_INDEX32 ? 4 : 2; }

    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }

private:
    void* find_interface(REFIID iid) override;

    D3DFORMAT _format;
};

class VertexDeclaration final : public Implements<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device) : Implements(objectVertexDeclaration, device) {}

    // Copies the elements up to and with the end element; false when memory runs out.
    bool assign(const D3DVERTEXELEMENT9* elements, u32 count_with_end);
    const D3DVERTEXELEMENT9* elements() const { return _elements.data(); }
    u32 element_count() const { return _elements.count() ? _elements.count() - 1 : 0; }
    // Bit s set when an element reads stream s; the bytes of a vertex it reads from stream s.
    u32 streams() const { return _streams; }
    u32 extent(u32 stream) const { return stream < 16 ? _extent[stream] : 0; }

    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;

private:
    void* find_interface(REFIID) override { return nullptr; }

    Array<D3DVERTEXELEMENT9> _elements;
    u32 _streams = 0;
    u32 _extent[16] = {};
};

template <class Interface> class Shader final : public Implements<Interface> {
public:
    Shader(ObjectKind kind, Device* device) : Implements<Interface>(kind, device) {}

    bool assign(const DWORD* tokens, u32 count) { return _code.append(count, tokens) != Array<DWORD>::npos; }
    const DWORD* code() const { return _code.data(); }
    u32 token_count() const { return _code.count(); }
    DWORD version() const { return _code.count() ? _code[0] : 0; }

    HRESULT GetFunction(void* data, UINT* size) override;

private:
    void* find_interface(REFIID) override { return nullptr; }

    Array<DWORD> _code;
};
using VertexShader = Shader<IDirect3DVertexShader9>;
using PixelShader = Shader<IDirect3DPixelShader9>;

class StateBlock;

} // namespace d3d9
