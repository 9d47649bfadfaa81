#include "Driver/video/video_StateBlockDX9.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Driver/video/video_Direct3D9.h"

#include <cstring>

namespace {

constexpr const char* Channel = "StateBlockDX9";
constexpr const char* RenderClass = "DX9 ";
// A state and its value.
constexpr u32 StateBytes = 8;
// The stage and the count of a stage group.
constexpr u32 GroupHeadBytes = 4;

} // namespace

StateBlockDX9::StateBlockDX9(const char* name, IDirect3DDevice9* device) : Resource(name), _d3d_device(device) {
    Handle::create(_handle, this, HandleType);
    set_system_memory(u32(sizeof(*this)));
}

StateBlockDX9::~StateBlockDX9() {
    release_block();
    if (!_handle.is_null())
        Handle::release(_handle);
}

void StateBlockDX9::dump(u32) {}

void StateBlockDX9::release_block() {
    if (_sb9)
        _sb9->Release();
    _sb9 = nullptr;
}

bool StateBlockDX9::do_unload() {
    release_block();
    return true;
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
    release_block();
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

bool StateBlockDX9::layout_fits(InStream& stream) const {
    const u32 start = stream.position();
    u32 left = stream.remaining();
    bool fits = left >= 4;
    if (fits) {
        const u32 n = stream.read_uint32_ordered();
        left -= 4;
        fits = n <= left / StateBytes;
        if (fits) {
            stream.skip(n * StateBytes);
            left -= n * StateBytes;
            fits = left >= 4;
        }
    }
    if (fits) {
        const u32 m = stream.read_uint32_ordered();
        left -= 4;
        fits = m <= left / GroupHeadBytes;
        for (u32 i = 0; fits && i < m; ++i) {
            fits = left >= GroupHeadBytes;
            if (!fits)
                break;
            stream.read_uint16_ordered();
            const u32 k = stream.read_uint16_ordered();
            left -= GroupHeadBytes;
            fits = k <= left / StateBytes;
            stream.skip(fits ? k * StateBytes : 0);
            left -= fits ? k * StateBytes : 0;
        }
    }
    stream.seek(start);
    return fits;
}

bool StateBlockDX9::do_load(InStream& stream) {
    const char* text = name().text();
    if (stream.remaining() < ResourceHeader::Size + 4) {
        Log::error(Channel, "record of \"%s\" is cut short: %u bytes, its header and render-class need %u\n", text,
                   stream.remaining(), ResourceHeader::Size + 4);
        return false;
    }
    stream.skip(ResourceHeader::Size);
    char render_class[5] = {};
    stream.read(4, render_class);
    if (std::memcmp(render_class, RenderClass, 4) != 0) {
        Log::error(Channel, "unexpected render-class \"%s\", must be \"%s\"\n", render_class, RenderClass);
        return false;
    }
    if (!layout_fits(stream)) {
        Log::error(Channel, "states of \"%s\" run past the %u bytes that remain\n", text, stream.remaining());
        return false;
    }
    if (!ASSERT(_d3d_device))
        return false;
    HRESULT hr = _d3d_device->BeginStateBlock();
    if (FAILED(hr)) {
        Log::error(Channel, "BeginStateBlock failed:\n%s\n", Direct3D9::error_text(hr));
        return false;
    }
    const u32 n = stream.read_uint32_ordered();
    for (u32 i = 0; i < n; ++i) {
        const u32 state = stream.read_uint32_ordered();
        const u32 value = stream.read_uint32_ordered();
        hr = _d3d_device->SetRenderState(D3DRENDERSTATETYPE(state), value);
        if (FAILED(hr))
            Log::error(Channel, "SetRenderState failed:\n%s\n", Direct3D9::error_text(hr));
    }
    const u32 m = stream.read_uint32_ordered();
    for (u32 i = 0; i < m; ++i) {
        const u32 stage = stream.read_uint16_ordered();
        const u32 k = stream.read_uint16_ordered();
        for (u32 j = 0; j < k; ++j) {
            const u32 state = stream.read_uint32_ordered();
            const u32 value = stream.read_uint32_ordered();
            _d3d_device->SetSamplerState(stage, D3DSAMPLERSTATETYPE(state), value);
        }
    }
    return end_recording();
}
