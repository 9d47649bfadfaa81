// Fuzz target of the loader of compiled state blocks ("Driver3DState" records). The first input byte picks
// the stream's byte order (bit 0: big-endian); the rest is the record. A load may fail; it must not crash,
// hang or read past the record. What loads is applied, as a draw would apply it, on a device of the
// Direct3D 9 stand-in's null backend, and the same object loads the record a second time.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_StateBlockDX9.h"
#include "Platform/d3d9/d3d9_Control.h"

#include <cstdint>

namespace {

IDirect3DDevice9* fuzz_device() {
    static IDirect3DDevice9* device = [] {
        d3d9::select_backend(d3d9::backendNull);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        IDirect3DDevice9* made = nullptr;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &made);
        return made;
    }();
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirect3DDevice9* device = fuzz_device();
    if (!device || size == 0)
        return 0;
    StateBlockDX9 block("fuzz", device);
    for (int pass = 0; pass < 2; ++pass) {
        InMemStream stream(data + 1, u32(size - 1));
        stream._byte_order = data[0] & 1 ? byteOrderBigEndian : byteOrderLittleEndian;
        if (block.load(stream))
            block.apply();
    }
    block.unload();
    return 0;
}
