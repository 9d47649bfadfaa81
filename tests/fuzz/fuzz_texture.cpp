// Fuzz target of the texture loader: every input is a DDS file, loaded as the payload of a compiled
// "Texture" record into a texture on a device of the Direct3D 9 stand-in's null backend. The load may
// fail; it must not crash, hang or touch memory it does not own, and a texture that loaded must lock every
// level it has.
#include "Core/io/io_MemStream.h"
#include "fuzz_Record.h"
#include "Core/rc/rc_Resource.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Platform/d3d9/d3d9_Control.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

RenderDX9* render() {
    static RenderDX9* s_render = [] {
        d3d9::select_backend(d3d9::backendNull);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        IDirect3DDevice9* device = nullptr;
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 64;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device))
            std::abort();
        RenderDX9* made = new RenderDX9();
        made->attach_device(d3d, device);
        return made;
    }();
    return s_render;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<u8> record = fuzz::record_of(TextureDX9::FormatVersion, data, size);
    InMemStream stream(record.data(), u32(record.size()));
    TextureDX9 texture("fuzz", render(), false);
    if (!texture.load(stream))
        return 0;
    const u32 levels = texture.base_texture() ? texture.base_texture()->GetLevelCount() : 0;
    for (u32 level = 0; level < levels; ++level) {
        u32 pitch = 0;
        if (texture.cube_texture()) {
            if (!texture.lock_face(5, level, &pitch))
                std::abort();
            texture.unlock_face(5, level);
        } else {
            if (!texture.lock(level, &pitch))
                std::abort();
            texture.unlock(level);
        }
    }
    return 0;
}
