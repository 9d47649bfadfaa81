// A set of device states held by a Direct3D 9 state block, put to use by selecting it on the render
// device (RenderDX9::set_state_block), whose state flushes apply it before the next draw. For now it
// holds the block that a recording on its device ends with; the resource form (name, handle, compiled
// data) comes with the state-block resources.
#pragma once

#include "Platform/d3d9/d3d9_Interfaces.h"

class StateBlockDX9 {
public:
    // No Direct3D block yet; the device must outlive the object.
    explicit StateBlockDX9(IDirect3DDevice9* device);
    // Releases the Direct3D block.
    ~StateBlockDX9();
    StateBlockDX9(const StateBlockDX9&) = delete;
    StateBlockDX9& operator=(const StateBlockDX9&) = delete;

    // Ends the recording that BeginStateBlock started on the device and keeps the block it made,
    // replacing the one held before. The error "EndStateBlock failed:\n%s\n" on channel "StateBlockDX9"
    // and false when the device refuses.
    bool end_recording();
    // Sets every state the block recorded. A block without a Direct3D block is the assertion "_sb9" and
    // false; a refusal logs "Apply failed:\n%s\n" on channel "StateBlockDX9" and gives false.
    bool apply();

    IDirect3DStateBlock9* d3d_block() const { return _sb9; }

private:
    IDirect3DDevice9* _d3d_device;
    IDirect3DStateBlock9* _sb9 = nullptr;
};
