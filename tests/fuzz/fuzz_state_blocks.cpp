// Fuzz target of the loader of compiled state blocks ("Driver3DState" records). The first input byte picks
// the stream's byte order (bit 0: big-endian); the rest is the record. A load may fail; it must not crash,
// hang or read past the record. What loads is applied, as a draw would apply it, on a device of the
// Direct3D 9 stand-in's null backend, and the same object loads the record a second time.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_StateBlockDX9.h"
#include "fuzz_NullDevice.h"

#include <cstdint>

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
