#include "Platform/d3d9/d3d9_NullBackend.h"
#include "Platform/d3d9/d3d9_Device.h"
#include "Platform/d3d9/d3d9_Formats.h"

#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace d3d9 {

namespace {

constexpr const char* Channel = "Direct3D9";

NullAdapter s_script[NullMaxAdapters];
u32 s_script_count = 0; // 0: the default adapter

bool storage_of(Object& object, u8*& bytes, u32& size) {
    switch (object.kind()) {
    case objectSurface: {
        Surface& surface = static_cast<Surface&>(object);
        bytes = surface.bytes();
        size = surface.size();
        return true;
    }
    case objectVertexBuffer: {
        VertexBuffer& buffer = static_cast<VertexBuffer&>(object);
        bytes = buffer.bytes();
        size = buffer.length();
        return true;
    }
    case objectIndexBuffer: {
        IndexBuffer& buffer = static_cast<IndexBuffer&>(object);
        bytes = buffer.bytes();
        size = buffer.length();
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// ---- adapters ----

NullAdapter NullBackend::default_adapter() {
    NullAdapter adapter = {};
    StringUtil::format(adapter.identifier.Driver, sizeof(adapter.identifier.Driver), "tarvos-null");
    StringUtil::format(adapter.identifier.Description, sizeof(adapter.identifier.Description), "Tarvos null adapter");
    StringUtil::format(adapter.identifier.DeviceName, sizeof(adapter.identifier.DeviceName), "\\\\.\\DISPLAY1");
    adapter.identifier.DriverVersion = {0x00010000, 0x00090000}; // 9.0.1.0
    D3DCAPS9& caps = adapter.caps;
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANAUTOGENMIPMAP;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.AlphaCmpCaps = 0xFF;
    caps.TextureCaps = D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPCUBEMAP;
    caps.MaxTextureWidth = 4096;
    caps.MaxTextureHeight = 4096;
    caps.MaxPrimitiveCount = 0xFFFFF;
    caps.MaxVertexIndex = 0xFFFFFF;
    caps.MaxStreams = 16;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.MaxVertexShaderConst = 256;
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 1;
    static constexpr UINT sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const auto& size : sizes)
        adapter.modes[adapter.mode_count++] = {size[0], size[1], 60, D3DFMT_X8R8G8B8};
    adapter.current = {1920, 1080, 60, D3DFMT_X8R8G8B8};
    return adapter;
}

bool NullBackend::script_adapters(const NullAdapter* adapters, u32 count) {
    if (!adapters || count == 0 || count > NullMaxAdapters) {
        Log::warning(Channel, "script_adapters: %u adapters (1 to %u)\n", count, NullMaxAdapters);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        s_script[i] = adapters[i];
        if (s_script[i].mode_count > NullMaxModes)
            s_script[i].mode_count = NullMaxModes;
    }
    s_script_count = count;
    return true;
}

void NullBackend::reset_adapters() {
    s_script_count = 0;
}

bool NullBackend::adapter(u32 index, AdapterInfo& out) const {
    if (index >= _adapter_count)
        return false;
    const NullAdapter& adapter = _adapters[index];
    out = {adapter.identifier, adapter.caps, adapter.current, adapter.modes, adapter.mode_count};
    return true;
}

Backend* create_null_backend() {
    return new NullBackend();
}

NullBackend::NullBackend() {
    _hears_calls = true;
    if (s_script_count == 0) {
        _adapters[0] = default_adapter();
        _adapter_count = 1;
    } else {
        for (u32 i = 0; i < s_script_count; ++i)
            _adapters[i] = s_script[i];
        _adapter_count = s_script_count;
    }
}

NullBackend::~NullBackend() {
    for (Snapshot& snapshot : _snapshots)
        MemoryManager::std_allocator()->free(snapshot.bytes);
}

NullBackend* NullBackend::of(IDirect3D9* d3d) {
    if (!d3d)
        return nullptr;
    Backend* backend = static_cast<Direct3D*>(d3d)->backend();
    return backend->kind() == backendNull ? static_cast<NullBackend*>(backend) : nullptr;
}

NullBackend* NullBackend::of(IDirect3DDevice9* device) {
    if (!device)
        return nullptr;
    Backend* backend = static_cast<Device*>(device)->backend();
    return backend->kind() == backendNull ? static_cast<NullBackend*>(backend) : nullptr;
}

// ---- contents ----

u8* NullBackend::bytes_of(IDirect3DSurface9* surface, u32* pitch) {
    Surface* object = static_cast<Surface*>(surface);
    if (pitch)
        *pitch = object ? object->pitch() : 0;
    return object ? object->bytes() : nullptr;
}

u8* NullBackend::bytes_of(IDirect3DVertexBuffer9* buffer, u32* size) {
    VertexBuffer* object = static_cast<VertexBuffer*>(buffer);
    if (size)
        *size = object ? object->length() : 0;
    return object ? object->bytes() : nullptr;
}

u8* NullBackend::bytes_of(IDirect3DIndexBuffer9* buffer, u32* size) {
    IndexBuffer* object = static_cast<IndexBuffer*>(buffer);
    if (size)
        *size = object ? object->length() : 0;
    return object ? object->bytes() : nullptr;
}

u8* NullBackend::level_bytes(IDirect3DBaseTexture9* texture, u32 face, u32 level, u32* pitch, u32* size) {
    const SurfaceSet* set = texture_surfaces(texture_object(texture));
    const Surface* surface = set && face < set->faces() && level < set->levels() ? set->at(face, level) : nullptr;
    if (pitch)
        *pitch = surface ? surface->pitch() : 0;
    if (size)
        *size = surface ? surface->size() : 0;
    return surface ? surface->bytes() : nullptr;
}

bool NullBackend::put_pixels(IDirect3DSurface9* render_target, const void* pixels, u32 pitch) {
    Surface* surface = static_cast<Surface*>(render_target);
    if (!surface || !pixels || !surface->is_render_target() || !surface->bytes()) {
        Log::warning(Channel, "put_pixels: no render target or no pixels\n");
        return false;
    }
    const u32 row = pitch < surface->pitch() ? pitch : surface->pitch();
    for (u32 y = 0; y < surface->rows(); ++y)
        memcpy(surface->bytes() + y * surface->pitch(), static_cast<const u8*>(pixels) + u64(y) * pitch, row);
    return true;
}

// ---- the device ----

const DeviceState NullBackend::s_no_state = {};

HRESULT NullBackend::open_device(u32, const D3DPRESENT_PARAMETERS& parameters, HWND, const DeviceState& state) {
    _open = true;
    _state = &state;
    _parameters = parameters;
    return D3D_OK;
}

HRESULT NullBackend::reset_device(const D3DPRESENT_PARAMETERS& parameters) {
    _parameters = parameters;
    return D3D_OK;
}

void NullBackend::close_device() {
    _open = false;
    _state = &s_no_state;
}

HRESULT NullBackend::present() {
    ++_presents;
    return D3D_OK;
}

HRESULT NullBackend::create_object(Object&) {
    ++_objects;
    return D3D_OK;
}

void NullBackend::destroy_object(Object& object) {
    if (_objects)
        --_objects;
    for (u32 i = _snapshots.count(); i-- > 0;) {
        if (_snapshots[i].object != &object && _snapshots[i].object->container() != &object)
            continue;
        MemoryManager::std_allocator()->free(_snapshots[i].bytes);
        _snapshots.erase(&_snapshots[i]);
    }
}

void NullBackend::lock(Object& object, DWORD flags) {
    u8* bytes = nullptr;
    u32 size = 0;
    if (!_readonly_checks || !(flags & D3DLOCK_READONLY) || !storage_of(object, bytes, size) || !bytes)
        return;
    u8* copy = static_cast<u8*>(MemoryManager::std_allocator()->alloc(size));
    if (!copy)
        return;
    memcpy(copy, bytes, size);
    if (_snapshots.push_back({&object, copy, size}) == Array<Snapshot>::npos)
        MemoryManager::std_allocator()->free(copy);
}

void NullBackend::unlock(Object& object, const LockRange& range) {
    _last_unlock = range;
    for (u32 i = 0; i < _snapshots.count(); ++i) {
        Snapshot snapshot = _snapshots[i];
        if (snapshot.object != &object)
            continue;
        _snapshots.erase(&_snapshots[i]);
        u8* bytes = nullptr;
        u32 size = 0;
        if (storage_of(object, bytes, size) && bytes && size == snapshot.size && memcmp(bytes, snapshot.bytes, size)) {
            char text[256];
            object.describe(text, sizeof(text));
            Log::warning(Channel, "bytes of %s changed under a D3DLOCK_READONLY lock\n", text);
            ++_readonly_violations;
        }
        MemoryManager::std_allocator()->free(snapshot.bytes);
        return;
    }
}

HRESULT NullBackend::stretch_rect(Surface& source, const RECT& source_rect, Surface& dest, const RECT& dest_rect,
                                  D3DTEXTUREFILTERTYPE) {
    const FormatInfo* info = format_info(source.format());
    if (source.format() != dest.format() || !info || info->block_size != 1 || !source.bytes() || !dest.bytes())
        return D3D_OK; // only same-format pixel copies are kept
    const u32 width = u32(dest_rect.right - dest_rect.left);
    const u32 height = u32(dest_rect.bottom - dest_rect.top);
    const u32 from_width = u32(source_rect.right - source_rect.left);
    const u32 from_height = u32(source_rect.bottom - source_rect.top);
    for (u32 y = 0; y < height; ++y) {
        const u32 sy = u32(source_rect.top) + u32(u64(y) * from_height / height);
        for (u32 x = 0; x < width; ++x) {
            const u32 sx = u32(source_rect.left) + u32(u64(x) * from_width / width);
            memcpy(dest.bytes() + (u32(dest_rect.top) + y) * dest.pitch() +
                       (u32(dest_rect.left) + x) * info->block_bytes,
                   source.bytes() + sy * source.pitch() + sx * info->block_bytes, info->block_bytes);
        }
    }
    return D3D_OK;
}

HRESULT NullBackend::read_render_target(Surface& render_target, Surface& dest) {
    if (render_target.bytes() && dest.bytes() && render_target.size() == dest.size())
        memcpy(dest.bytes(), render_target.bytes(), dest.size());
    return D3D_OK;
}

// ---- state ----

DWORD NullBackend::sampler_state(u32 sampler, u32 type) const {
    return sampler < SamplerCount && type < SamplerStateLimit ? _state->sampler[sampler][type] : 0;
}

DWORD NullBackend::stage_state(u32 stage, u32 type) const {
    return stage < StageCount && type < StageStateLimit ? _state->stage[stage][type] : 0;
}

const float* NullBackend::constants(bool vertex, u32 reg) const {
    if (vertex)
        return reg < VertexConstantCount ? _state->vs_constants[reg] : nullptr;
    return reg < PixelConstantCount ? _state->ps_constants[reg] : nullptr;
}

void NullBackend::clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD, const StateChanges& changes) {
    ++_clears;
    _last_changes = changes;
    _change_reads += changes.any() ? 1 : 0;
}

HRESULT NullBackend::draw(const DrawCall&, const StateChanges& changes) {
    ++_draws;
    _last_changes = changes;
    _change_reads += changes.any() ? 1 : 0;
    return D3D_OK;
}

const Call& NullBackend::call(u32 index) const {
    static const Call none;
    return index < _calls_kept ? _calls[index].call : none;
}

void NullBackend::on_call(const Call& call) {
    ++_calls_seen;
    if (!_logging)
        return;
    if (_calls_kept >= NullMaxCalls) {
        if (!_calls_capped)
            Log::note(Channel, "null backend: %u calls logged, later ones are counted only\n", NullMaxCalls);
        _calls_capped = true;
        return;
    }
    if (_calls_kept == _calls.count()) {
        const u32 grown = _calls.count() < 256 ? 256 : 2 * _calls.count();
        if (!_calls.resize(grown < NullMaxCalls ? grown : NullMaxCalls))
            return;
    }
    NullCall& entry = _calls[_calls_kept++];
    entry.call = call;
    entry.text[0] = 0;
}

const char* NullBackend::call_text(u32 index) const {
    if (index >= _calls_kept)
        return "";
    NullCall& entry = _calls[index];
    if (!entry.text[0])
        format_call(entry.call, entry.text, sizeof(entry.text));
    return entry.text;
}

} // namespace d3d9
