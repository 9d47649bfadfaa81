#include "Driver/video/video_BuffersDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/mem/MemoryManager.h"
#include "Driver/video/video_Direct3D9.h"

#include <cstring>

namespace {

constexpr const char* IndexChannel = "IndexBufferDX9";
constexpr const char* VertexChannel = "VertexBufferDX9";
constexpr const char* IndexLockFailed = "lock failed:\n%s\n";
constexpr const char* VertexLockFailed = "lock() failed:\n%s\n";

// The process-wide list of a buffer class, in construction order, released at process exit.
template <class T> Array<T*>& list_of() {
    static Array<T*> list(MemoryManager::default_allocator());
    return list;
}

template <class T> void enter_list(T* buffer, const char* channel) {
    if (list_of<T>().push_back(buffer) == Array<T*>::npos)
        Log::error(channel, "no room to list \"%s\": it will not be restored after a device reset\n",
                   buffer->name().text());
}

template <class T> void leave_list(T* buffer) {
    Array<T*>& list = list_of<T>();
    for (T*& entry : list)
        if (entry == buffer) {
            list.erase(&entry);
            return;
        }
}

// Slot 4 or 5 of every listed buffer, in list order. A buffer that a release or restore destroys is not
// expected; the list is walked by index so that one doing so cannot move entries under the walk.
template <class T> void for_each_listed(bool restore) {
    Array<T*>& list = list_of<T>();
    for (u32 i = 0; i < list.count(); ++i) {
        T* buffer = list[i];
        if (restore)
            buffer->restore_device_objects();
        else
            buffer->release_device_objects();
    }
}

// The Direct3D usage of a usage kind; false for a kind that is neither, with an error.
bool d3d_usage(u32 kind, DWORD& usage, const char* channel) {
    if (kind == usageStatic || kind == usageDynamic) {
        usage = kind == usageStatic ? D3DUSAGE_WRITEONLY : D3DUSAGE_DYNAMIC;
        return true;
    }
    Log::error(channel, "usage kind %u is neither 0 (static) nor 1 (dynamic)\n", kind);
    return false;
}

// Copies the whole buffer into the saved copy: its description for the size, a lock of all of it with the
// given flags, the copy (reallocated only when the size changes), the unlock. Stops at the first failure;
// a refused lock is logged with the class's lock text.
template <class Buffer9, class Desc>
void copy_buffer(Buffer9* buffer, DWORD flags, const char* channel, const char* lock_failed, u8*& saved,
                 u32& saved_size) {
    Desc desc = {};
    if (FAILED(buffer->GetDesc(&desc)))
        return;
    void* bytes = nullptr;
    const HRESULT hr = buffer->Lock(0, desc.Size, &bytes, flags);
    if (FAILED(hr)) {
        Log::error(channel, lock_failed, Direct3D9::error_text(hr));
        return;
    }
    if (desc.Size != saved_size || !saved) {
        void* grown = MemoryManager::default_allocator()->realloc(saved, desc.Size);
        if (!grown) {
            Log::error(channel, "out of memory for a saved copy of %u bytes\n", desc.Size);
            buffer->Unlock();
            return;
        }
        saved = static_cast<u8*>(grown);
    }
    memcpy(saved, bytes, desc.Size);
    saved_size = desc.Size;
    buffer->Unlock();
}

// Takes the saved copy from the bytes a lock of [offset, offset + bytes) handed out, before the unlock: a lock
// of the whole buffer replaces the copy (made or resized to the buffer's length), a lock of part of it updates
// that part of a copy of the buffer's length. False, changing nothing, when neither applies (a part without a
// copy of the right length, no locked bytes, no memory): the caller then reads the whole buffer back instead.
// made tells that the copy was made here, so that a refused unlock can drop it again.
bool save_locked(const void* locked, u32 offset, u32 bytes, u32 length, u8*& saved, u32& saved_size, bool& made) {
    made = false;
    if (!locked || u64(offset) + bytes > length)
        return false;
    const bool whole = offset == 0 && bytes == length;
    if (!saved || saved_size != length) {
        if (!whole)
            return false;
        made = !saved;
        void* grown = MemoryManager::default_allocator()->realloc(saved, length ? length : 1);
        if (!grown)
            return false;
        saved = static_cast<u8*>(grown);
        saved_size = length;
    }
    memcpy(saved + offset, locked, bytes);
    return true;
}

void free_saved(u8*& saved, u32& saved_size) {
    if (saved)
        MemoryManager::default_allocator()->free(saved);
    saved = nullptr;
    saved_size = 0;
}

template <class Buffer9> void release(Buffer9*& buffer) {
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

} // namespace

// ---- IndexBufferDX9 ----

IndexBufferDX9::IndexBufferDX9(const char* name, IDirect3DDevice9* device) : Resource(name), _d3d_device(device) {
    set_system_memory(sizeof(*this));
    enter_list(this, IndexChannel);
}

IndexBufferDX9::~IndexBufferDX9() {
    release(_ib9);
    free_saved(_saved, _saved_size);
    leave_list(this);
}

void IndexBufferDX9::dump(u32) {}

bool IndexBufferDX9::create(u32 count, u32 usage_kind) {
    if (!ASSERT(_d3d_device))
        return false;
    DWORD usage = 0;
    if (!d3d_usage(usage_kind, usage, IndexChannel))
        return false;
    if (count > 0x7FFFFFFFu) {
        Log::error(IndexChannel, "%u indices do not fit a buffer\n", count);
        return false;
    }
    release(_ib9);
    _locked = nullptr;
    const HRESULT hr =
        _d3d_device->CreateIndexBuffer(count * 2, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &_ib9, nullptr);
    if (FAILED(hr)) {
        Log::error(IndexChannel, "CreateIndexBuffer failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    _usage_kind = usage_kind;
    set_device_memory(count * 2);
    return true;
}

void* IndexBufferDX9::lock(u32 byte_offset, u32 count, bool read_only) {
    if (!ASSERT(_d3d_device) || !ASSERT(_ib9))
        return nullptr;
    if (count > 0x7FFFFFFFu) {
        Log::error(IndexChannel, "lock of %u indices does not fit a buffer\n", count);
        return nullptr;
    }
    const u32 bytes = count ? count * 2 : device_memory() & ~1u;
    void* data = nullptr;
    _locked = nullptr;
    const HRESULT hr = _ib9->Lock(byte_offset, bytes, &data, read_only ? D3DLOCK_READONLY : 0);
    if (FAILED(hr)) {
        Log::error(IndexChannel, IndexLockFailed, Direct3D9::error_text(hr));
        return nullptr;
    }
    _locked = data;
    _locked_offset = byte_offset;
    _locked_bytes = bytes;
    return data;
}

void IndexBufferDX9::unlock() {
    if (!ASSERT(_d3d_device) || !ASSERT(_ib9))
        return;
    // The saved copy comes from the locked bytes while they are still ours.
    bool made = false;
    const bool saved =
        save_locked(_locked, _locked_offset, _locked_bytes, device_memory() & ~1u, _saved, _saved_size, made);
    _locked = nullptr;
    const HRESULT hr = _ib9->Unlock();
    if (FAILED(hr)) {
        Log::error(IndexChannel, "unlock failed:\n%s\n", Direct3D9::error_text(hr));
        if (made)
            free_saved(_saved, _saved_size);
    }
    if (!saved)
        refresh_saved_copy();
}

void IndexBufferDX9::refresh_saved_copy() {
    copy_buffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(_ib9, 0, IndexChannel, IndexLockFailed, _saved,
                                                            _saved_size);
}

bool IndexBufferDX9::set() {
    if (!ASSERT(_d3d_device) || !ASSERT(_ib9))
        return false;
    const HRESULT hr = _d3d_device->SetIndices(_ib9);
    if (FAILED(hr)) {
        Log::error(IndexChannel, "SetIndices failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool IndexBufferDX9::do_load(InStream&) {
    return false;
}

bool IndexBufferDX9::do_unload() {
    release(_ib9);
    _locked = nullptr;
    free_saved(_saved, _saved_size);
    return true;
}

bool IndexBufferDX9::do_release_device_objects() {
    release(_ib9);
    _locked = nullptr;
    return true;
}

bool IndexBufferDX9::do_restore_device_objects() {
    if (!_saved)
        return false;
    const u32 count = _saved_size / 2;
    create(count, _usage_kind);
    void* data = lock(0, count, false);
    if (!data)
        return false;
    memcpy(data, _saved, count * 2);
    unlock();
    return true;
}

void IndexBufferDX9::release_all_for_reset() {
    for_each_listed<IndexBufferDX9>(false);
}

void IndexBufferDX9::restore_all() {
    for_each_listed<IndexBufferDX9>(true);
}

u32 IndexBufferDX9::list_count() {
    return list_of<IndexBufferDX9>().count();
}

IndexBufferDX9* IndexBufferDX9::list_entry(u32 index) {
    Array<IndexBufferDX9*>& list = list_of<IndexBufferDX9>();
    return index < list.count() ? list[index] : nullptr;
}

// ---- VertexBufferDX9 ----

VertexBufferDX9::VertexBufferDX9(const char* name, IDirect3DDevice9* device) : Resource(name), _d3d_device(device) {
    set_system_memory(sizeof(*this));
    enter_list(this, VertexChannel);
}

VertexBufferDX9::~VertexBufferDX9() {
    release(_vb9);
    free_saved(_saved, _saved_size);
    leave_list(this);
}

void VertexBufferDX9::dump(u32) {
    Log::print("  [VertexBuffer] \"%s\":\n", name().text());
}

bool VertexBufferDX9::create(u32 byte_length, u32 usage_kind) {
    if (!ASSERT(_d3d_device))
        return false;
    DWORD usage = 0;
    if (!d3d_usage(usage_kind, usage, VertexChannel))
        return false;
    release(_vb9);
    _locked = nullptr;
    const HRESULT hr = _d3d_device->CreateVertexBuffer(byte_length, usage, 0, D3DPOOL_DEFAULT, &_vb9, nullptr);
    if (FAILED(hr)) {
        Log::error(VertexChannel, "CreateVertexBuffer failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    _usage_kind = usage_kind;
    set_device_memory(byte_length);
    return true;
}

void* VertexBufferDX9::lock(u32 byte_offset, u32 byte_count) {
    if (!ASSERT(_d3d_device) || !ASSERT(_vb9))
        return nullptr;
    const HRESULT hr = _vb9->Lock(byte_offset, byte_count, &_locked, 0);
    if (FAILED(hr)) {
        Log::error(VertexChannel, VertexLockFailed, Direct3D9::error_text(hr));
        _locked = nullptr;
        return nullptr;
    }
    const u32 length = device_memory();
    _locked_offset = byte_offset;
    _locked_bytes = byte_count ? byte_count : (byte_offset <= length ? length - byte_offset : 0);
    return _locked;
}

void VertexBufferDX9::unlock() {
    if (!ASSERT(_d3d_device) || !ASSERT(_vb9))
        return;
    // The saved copy comes from the locked bytes while they are still ours.
    bool made = false;
    const bool saved = save_locked(_locked, _locked_offset, _locked_bytes, device_memory(), _saved, _saved_size, made);
    const HRESULT hr = _vb9->Unlock();
    if (FAILED(hr)) {
        Log::error(VertexChannel, "unlock failed:\n%s\n", Direct3D9::error_text(hr));
        if (made)
            free_saved(_saved, _saved_size);
    }
    if (!saved)
        refresh_saved_copy();
    _locked = nullptr;
}

void VertexBufferDX9::refresh_saved_copy() {
    copy_buffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(_vb9, D3DLOCK_READONLY, VertexChannel, VertexLockFailed,
                                                              _saved, _saved_size);
}

bool VertexBufferDX9::set(u32 stream, u32 stride, u32 byte_offset) {
    if (!ASSERT(_d3d_device) || !ASSERT(_vb9))
        return false;
    const HRESULT hr = _d3d_device->SetStreamSource(stream, _vb9, byte_offset, stride);
    if (FAILED(hr)) {
        Log::error(VertexChannel, "SetStreamSource failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}

bool VertexBufferDX9::do_load(InStream&) {
    return false;
}

bool VertexBufferDX9::do_unload() {
    release(_vb9);
    _locked = nullptr;
    free_saved(_saved, _saved_size);
    return true;
}

bool VertexBufferDX9::do_release_device_objects() {
    if (!_saved && _vb9)
        refresh_saved_copy();
    release(_vb9);
    _locked = nullptr;
    return true;
}

bool VertexBufferDX9::do_restore_device_objects() {
    if (!_saved)
        return false;
    create(_saved_size, _usage_kind);
    void* data = lock(0, _saved_size);
    if (!data)
        return false;
    memcpy(data, _saved, _saved_size);
    unlock();
    return true;
}

void VertexBufferDX9::release_all_for_reset() {
    for_each_listed<VertexBufferDX9>(false);
}

void VertexBufferDX9::restore_all() {
    for_each_listed<VertexBufferDX9>(true);
}

u32 VertexBufferDX9::list_count() {
    return list_of<VertexBufferDX9>().count();
}

VertexBufferDX9* VertexBufferDX9::list_entry(u32 index) {
    Array<VertexBufferDX9*>& list = list_of<VertexBufferDX9>();
    return index < list.count() ? list[index] : nullptr;
}
