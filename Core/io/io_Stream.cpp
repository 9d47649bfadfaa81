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

bool InStream::read_record_count(const char* channel, const char* name, const char* what, u64 record_bytes,
                                 u32& count) {
    if (remaining() < 4) {
        Log::error(channel, "\"%s\" is truncated before its %s count\n", name, what);
        return false;
    }
    count = read_uint32_ordered();
    const u64 bytes = u64(count) * record_bytes;
    if (bytes > remaining()) {
        Log::error(channel, "\"%s\" states %u %s (%llu bytes), but only %u bytes are left\n", name, count, what,
                   static_cast<unsigned long long>(bytes), remaining());
        return false;
    }
    return true;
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
