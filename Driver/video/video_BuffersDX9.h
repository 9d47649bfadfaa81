// IndexBufferDX9 and VertexBufferDX9: a Direct3D 9 index buffer (16-bit indices) and vertex buffer in
// the device's default pool, filled by their owners through lock and unlock, never loaded from packages.
//
// A default-pool buffer is lost at every device reset, so each keeps a system-memory copy of its bytes,
// refreshed at every unlock, and builds itself again from that copy after a reset. The unlock takes the
// copy from the bytes of the lock it ends, just before handing them back: a lock of the whole buffer gives
// the whole copy, a lock of part of it updates that part; only a part locked before there is a copy of the
// buffer's length has the unlock read the whole buffer back after the device's unlock.
// A buffer that was never unlocked has no copy and stays missing after a reset.
//
// Every object enters the process-wide list of its class when constructed and leaves it when destroyed;
// the others keep their order. The reset of the render device releases every listed buffer before
// IDirect3DDevice9::Reset (release_all_for_reset) and restores them after it (restore_all), in list
// order, which is construction order.
//
// Device failures are logged as errors on the class's channel ("IndexBufferDX9", "VertexBufferDX9") with
// the text of the result code. Every operation but create expects the Direct3D buffer to exist: without
// it (or without a device) it is an assertion failure ("_d3d_device", "_ib9", "_vb9") and the operation
// fails. Everything here belongs to the main thread.
#pragma once

#include "Core/rc/rc_Resource.h"
#include "Platform/d3d9/d3d9_Interfaces.h"

// The usage kinds of create.
enum BufferUsage : u32 {
    usageStatic = 0,  // D3DUSAGE_WRITEONLY
    usageDynamic = 1, // D3DUSAGE_DYNAMIC
};

class IndexBufferDX9 : public Resource {
public:
    // No Direct3D buffer yet; the device must outlive the object.
    IndexBufferDX9(const char* name, IDirect3DDevice9* device);
    // Releases the Direct3D buffer, frees the saved copy and leaves the list.
    ~IndexBufferDX9() override;

    // Writes nothing.
    void dump(u32 detail) override;

    // A buffer of count 16-bit indices (count x 2 bytes) of a usage kind (BufferUsage), replacing the one
    // held before. A kind other than 0 or 1 is refused with an error; a refused creation logs
    // "CreateIndexBuffer failed:\n%s\n". On success the byte length is the device memory size.
    virtual bool create(u32 count, u32 usage_kind);
    // The address of count indices from a byte offset; count 0 locks the whole buffer (from offset 0).
    // With read_only, the caller must not write through the address. Null, with "lock failed:\n%s\n",
    // when the device refuses.
    virtual void* lock(u32 byte_offset, u32 count, bool read_only);
    // Ends the lock and brings the saved copy up to the buffer's bytes. An unlock the device refuses is
    // logged ("unlock failed:\n%s\n"); a copy it would have made first is dropped again.
    virtual void unlock();

    // Makes this the device's index buffer; false, with "SetIndices failed:\n%s\n", when refused.
    bool set();

    IDirect3DIndexBuffer9* d3d_buffer() const { return _ib9; }
    // The bytes of the last unlock (null before the first) and their count.
    const u8* saved_copy() const { return _saved; }
    u32 saved_size() const { return _saved_size; }

    // Release (before a device reset) and restore (after it) every index buffer, in list order.
    static void release_all_for_reset();
    static void restore_all();
    // The list: every index buffer alive, in construction order.
    static u32 list_count();
    static IndexBufferDX9* list_entry(u32 index);

protected:
    // Index buffers are never loaded: false.
    bool do_load(InStream& stream) override;
    // Releases the Direct3D buffer and frees the saved copy.
    bool do_unload() override;
    // Releases the Direct3D buffer and keeps the saved copy; true.
    bool do_release_device_objects() override;
    // Creates the buffer again from the saved copy and fills it; false without a saved copy (the buffer
    // stays missing) or when the new buffer cannot be locked.
    bool do_restore_device_objects() override;

private:
    void refresh_saved_copy();

    IDirect3DDevice9* _d3d_device;
    IDirect3DIndexBuffer9* _ib9 = nullptr;
    void* _locked = nullptr; // the bytes of the open lock, which the unlock saves
    u32 _locked_offset = 0;
    u32 _locked_bytes = 0;
    u8* _saved = nullptr;
    u32 _saved_size = 0;
    u32 _usage_kind = usageStatic;
};

class VertexBufferDX9 : public Resource {
public:
    // No Direct3D buffer yet; the device must outlive the object.
    VertexBufferDX9(const char* name, IDirect3DDevice9* device);
    // Releases the Direct3D buffer, frees the saved copy and leaves the list.
    ~VertexBufferDX9() override;

    // Prints "  [VertexBuffer] \"%s\":\n" with the name as raw log text.
    void dump(u32 detail) override;

    // A buffer of a byte length and a usage kind (BufferUsage), replacing the one held before. A kind
    // other than 0 or 1 is refused with an error; a refused creation logs "CreateVertexBuffer
    // failed:\n%s\n". On success the byte length is the device memory size.
    virtual bool create(u32 byte_length, u32 usage_kind);
    // The address of byte_count bytes from byte_offset (0 bytes: to the end), kept as the locked pointer.
    // Null, with "lock() failed:\n%s\n", when the device refuses.
    virtual void* lock(u32 byte_offset, u32 byte_count);
    // Ends the lock, brings the saved copy up to the buffer's bytes and clears the locked pointer. An
    // unlock the device refuses is logged ("unlock failed:\n%s\n"); a copy it would have made first is
    // dropped again.
    virtual void unlock();

    // Binds the buffer as a vertex stream; false, with "SetStreamSource failed:\n%s\n", when refused.
    bool set(u32 stream, u32 stride, u32 byte_offset);

    IDirect3DVertexBuffer9* d3d_buffer() const { return _vb9; }
    void* locked_pointer() const { return _locked; }
    const u8* saved_copy() const { return _saved; }
    u32 saved_size() const { return _saved_size; }

    static void release_all_for_reset();
    static void restore_all();
    static u32 list_count();
    static VertexBufferDX9* list_entry(u32 index);

protected:
    bool do_load(InStream& stream) override;
    bool do_unload() override;
    // Saves the contents first when there is no saved copy yet, then releases the Direct3D buffer; true.
    bool do_release_device_objects() override;
    bool do_restore_device_objects() override;

private:
    void refresh_saved_copy();

    IDirect3DDevice9* _d3d_device;
    IDirect3DVertexBuffer9* _vb9 = nullptr;
    void* _locked = nullptr;
    u32 _locked_offset = 0;
    u32 _locked_bytes = 0;
    u8* _saved = nullptr;
    u32 _saved_size = 0;
    u32 _usage_kind = usageStatic;
};
