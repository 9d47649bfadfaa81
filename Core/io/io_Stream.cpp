#include "Core/io/io_Stream.h"

#include "Core/base/Log.h"

#include <cstring>

Stream::~Stream() = default;

void Stream::not_implemented(const char* channel, const char* method) const {
    Log::warning(channel, "not-implemented method %s called\n", method);
}

u16 InStream::read_uint16_ordered() {
    if (_byte_order == byteOrderLittleEndian)
        return read_uint16();
    if (_byte_order == byteOrderBigEndian)
        return read_uint16_swapped();
    return 0;
}

u32 InStream::read_uint32_ordered() {
    if (_byte_order == byteOrderLittleEndian)
        return read_uint32();
    if (_byte_order == byteOrderBigEndian)
        return read_uint32_swapped();
    return 0;
}

f32 InStream::read_float_ordered() {
    if (_byte_order == byteOrderLittleEndian)
        return read_float();
    if (_byte_order == byteOrderBigEndian)
        return read_float_swapped();
    return 0.0f;
}

namespace streambytes {

u32 float_bits(f32 v) {
    u32 bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

f32 bits_float(u32 bits) {
    f32 v;
    std::memcpy(&v, &bits, 4);
    return v;
}

} // namespace streambytes
