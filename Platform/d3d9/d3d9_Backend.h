// The interface between the device core and a backend. The core has checked every call before a backend
// sees it (objects of this device, indices in range, ranges inside their storage), keeps the state and
// the bytes of every resource, and tells the backend what changed; the backend renders it (or records
// it). The backend table in d3d9_Direct3D.cpp makes one backend per Direct3D object.
#pragma once

#include "Platform/d3d9/d3d9_States.h"

namespace d3d9 {

// One call as the caller made it, for call logs: arguments in order and the result.
enum ArgKind : u8 {
    argUint = 0, // decimal
    argInt,      // signed decimal
    argHex,      // 0x%08X: flags, colours, state values
    argFloat,    // %g
    argObject,   // "#serial" of an object of the device, "null" for 0
    argPointer,  // "ptr" or "null": caller memory
};

struct CallArg {
    ArgKind kind;
    u64 value;
};

constexpr u32 MaxCallArgs = 10;

struct Call {
    Method method = methodCount;
    u32 arg_count = 0;
    CallArg args[MaxCallArgs] = {};
    HRESULT result = D3D_OK;
    bool returns_count = false; // the result is a count (GetAdapterCount, GetAdapterModeCount)
};

// "SetRenderState(27, 0x00000001) = D3D_OK": decimal, hex, "#serial" arguments and the result's name (or
// 0x%08X). Returns the characters written; always terminated within size.
u32 format_call(const Call& call, char* buffer, u32 size);

// One adapter as a backend reports it.
struct AdapterInfo {
    D3DADAPTER_IDENTIFIER9 identifier;
    D3DCAPS9 caps;
    D3DDISPLAYMODE current;
    const D3DDISPLAYMODE* modes;
    u32 mode_count;
};

// A draw as the core checked it. Vertex-buffer draws read the bound streams; user-memory draws read
// vertex_bytes bytes at vertices and index_count indices at indices.
struct DrawCall {
    D3DPRIMITIVETYPE type;
    u32 primitive_count;
    bool indexed;
    bool user_memory;
    // vertex-buffer draws
    u32 start_vertex;
    INT base_vertex;
    u32 min_index;
    u32 vertex_count;
    u32 start_index;
    u32 index_count;
    // user-memory draws
    const void* vertices;
    u32 vertex_bytes;
    u32 stride;
    const void* indices;
    D3DFORMAT index_format;
};

// The bytes an unlock hands back: size bytes from offset of the object's storage were the caller's to
// write, unless read_only.
struct LockRange {
    u32 offset;
    u32 size;
    bool read_only;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind kind() const = 0;

    virtual u32 adapter_count() const = 0;
    // False for an adapter past the count.
    virtual bool adapter(u32 index, AdapterInfo& out) const = 0;

    // The device's swap chain. The state is the core's: the backend reads it at its clears and draws (and
    // at any time until close_device), starting at the documented defaults. A reset follows the core's
    // release of every default-pool object it checked for.
    virtual HRESULT open_device(u32 adapter, const D3DPRESENT_PARAMETERS& parameters, HWND focus_window,
                                const DeviceState& state) = 0;
    virtual HRESULT reset_device(const D3DPRESENT_PARAMETERS& parameters) = 0;
    virtual void close_device() = 0;
    virtual HRESULT present() = 0;

    // Every object of the device, when made (after its storage) and before it goes.
    virtual HRESULT create_object(Object& object) = 0;
    virtual void destroy_object(Object& object) = 0;
    // A lock and unlock of a surface or buffer; the bytes are the object's storage. The unlock names what
    // the lock handed out to write: a byte range of the storage (a surface's: from the first to the last
    // row of blocks of its rectangle), nothing for a D3DLOCK_READONLY lock.
    virtual void lock(Object& object, DWORD flags) = 0;
    virtual void unlock(Object& object, const LockRange& range) = 0;
    // Rectangles inside their surfaces; for read_render_target both surfaces have one size and format.
    virtual HRESULT stretch_rect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                                 D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT read_render_target(Surface& render_target, Surface& dest) = 0;

    // Scenes, clears and draws. Clears and draws read the core's state; changes names what changed since the
    // backend's last clear or draw (everything at the first after open_device and reset_device, and at every
    // one while send_all_state is on). Between them the backend hears nothing of the state.
    virtual void begin_scene() = 0;
    virtual void end_scene() = 0;
    virtual void clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil,
                       const StateChanges& changes) = 0;
    // D3D_OK, or the failure the draw call returns (a shader pair the backend cannot render).
    virtual HRESULT draw(const DrawCall& draw, const StateChanges& changes) = 0;

    // Every call of the list in d3d9_Control.h, after it ran (refused and failed ones too), for a backend
    // that hears calls; the core builds no call record for one that does not.
    virtual void on_call(const Call&) {}
    bool hears_calls() const { return _hears_calls; }

protected:
    // Set by a backend that overrides on_call.
    bool _hears_calls = false;
};

} // namespace d3d9
