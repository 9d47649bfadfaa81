#include "Driver/video/video_StateBlockDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Driver/video/video_Direct3D9.h"

namespace {

constexpr const char* Channel = "StateBlockDX9";

} // namespace

StateBlockDX9::StateBlockDX9(IDirect3DDevice9* device) : _d3d_device(device) {}

StateBlockDX9::~StateBlockDX9() {
    if (_sb9)
        _sb9->Release();
}

bool StateBlockDX9::end_recording() {
    if (!ASSERT(_d3d_device))
        return false;
    IDirect3DStateBlock9* block = nullptr;
    const HRESULT hr = _d3d_device->EndStateBlock(&block);
    if (FAILED(hr)) {
        Log::error(Channel, "EndStateBlock failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    if (_sb9)
        _sb9->Release();
    _sb9 = block;
    return true;
}

bool StateBlockDX9::apply() {
    if (!ASSERT(_sb9))
        return false;
    const HRESULT hr = _sb9->Apply();
    if (FAILED(hr)) {
        Log::error(Channel, "Apply failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    return true;
}
