// Fuzz target of the loaders of compiled vertex declarations, vertex programs and fragment shaders. The
// first input byte picks the class (bits 0-1: 0 declaration, 1 program, 2 and 3 fragment shader) and the
// stream's byte order (bit 2: big-endian); the rest is the record. A load may fail; it must not crash, hang
// or let the device read past what was read. What loads is bound, as a draw would bind it, on a device of
// the Direct3D 9 stand-in's null backend.
#include "Core/io/io_MemStream.h"
#include "Driver/video/video_ShadersDX9.h"
#include "fuzz_NullDevice.h"

#include <cstdint>

namespace {

template <class T> void load_and_bind(InMemStream& stream, IDirect3DDevice9* device) {
    T object("fuzz", device);
    if (object.load(stream))
        object.set();
    object.unload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    IDirect3DDevice9* device = fuzz_device();
    if (!device || size == 0)
        return 0;
    InMemStream stream(data + 1, u32(size - 1));
    stream._byte_order = data[0] & 4 ? byteOrderBigEndian : byteOrderLittleEndian;
    switch (data[0] & 3) {
    case 0:
        load_and_bind<VertexDeclDX9>(stream, device);
        break;
    case 1:
        load_and_bind<VertexProgDX9>(stream, device);
        break;
    default:
        load_and_bind<FragmentShaderDX9>(stream, device);
        break;
    }
    device->SetVertexDeclaration(nullptr);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    return 0;
}
