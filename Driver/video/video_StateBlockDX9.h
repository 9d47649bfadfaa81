// StateBlockDX9: a named, reusable set of device states held by a Direct3D 9 state block, a resource of
// the class "Driver3DState". Blocks come from packages (the video system's "Driver3DState" pool makes them
// with RenderDX9::create_state_block and loads their records) or from a recording at run time between
// RenderDX9::begin_state_block and RenderDX9::end_state_block. A block is put to use by selecting it on the
// render device (RenderDX9::set_state_block), whose state flushes apply it before the next draw.
//
// Compiled record (integers in the stream's byte order):
//   0   the 20-byte record header (rc_Resource.h), read and not checked
//   20  the render class, the four characters "DX9 "
//   24  u32 N, then N render states: u32 D3DRENDERSTATETYPE, u32 value
//   ..  u32 M, then M stage groups: u16 sampler stage, u16 K, then K sampler states: u32
//       D3DSAMPLERSTATETYPE, u32 value
// Every count is checked against the bytes that remain before the device records anything: a record whose
// counts run past its end is refused with an error and no device call. The load records straight through
// the device, past the render's state cache, which it leaves unchanged; a refused render state is logged
// and the rest are still recorded, and the results of the sampler states are not looked at. A load
// replaces the block an earlier load or recording made.
//
// Errors go to the channel "StateBlockDX9". The device must outlive the block. Main thread only.
#pragma once

#include "Core/ct/Handle.h"
#include "Core/rc/rc_Resource.h"
#include "Platform/d3d9/d3d9_Interfaces.h"

class StateBlockDX9 : public Resource {
public:
    static constexpr const char* ClassName = "Driver3DState";
    // The payload version the content tools write; the loader does not check it.
    static constexpr u8 Version = 11;
    // The handle-table type of state blocks.
    static constexpr u32 HandleType = 1;

    // No Direct3D block yet; takes a handle in the global handle table.
    StateBlockDX9(const char* name, IDirect3DDevice9* device);
    // Releases the Direct3D block and the handle.
    ~StateBlockDX9() override;

    // Does nothing.
    void dump(u32 detail) override;

    // Ends the recording that BeginStateBlock started on the device and keeps the block it made,
    // replacing the one held before. The error "EndStateBlock failed:\n%s\n" and false when the device
    // refuses.
    virtual bool end_recording();
    // Sets every state the block recorded. A block without a Direct3D block is the assertion "_sb9" and
    // false; a refusal logs "Apply failed:\n%s\n" and gives false.
    bool apply();

    Handle handle() const { return _handle; }
    IDirect3DDevice9* d3d_device() const { return _d3d_device; }
    IDirect3DStateBlock9* d3d_block() const { return _sb9; }

protected:
    // Builds the block from a compiled record (above). False, with an error, for another render class
    // ("unexpected render-class \"%s\", must be \"%s\"\n"), a record cut short, a refused BeginStateBlock
    // ("BeginStateBlock failed:\n%s\n") or a failed end_recording.
    bool do_load(InStream& stream) override;
    // Releases the Direct3D block; true.
    bool do_unload() override;
    // A state block keeps nothing a device reset loses; both do nothing and answer false.
    bool do_release_device_objects() override { return false; }
    bool do_restore_device_objects() override { return false; }

private:
    void release_block();
    // Whether the counts of the states behind the render class fit the bytes that remain; the stream
    // is back at its position afterwards.
    bool layout_fits(InStream& stream) const;

    Handle _handle;
    IDirect3DDevice9* _d3d_device;
    IDirect3DStateBlock9* _sb9 = nullptr;
};
