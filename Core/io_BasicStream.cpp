#include "Core/io_BasicStream.h"

#include "Core/Debug.h"
#include "Core/StringUtil.h"

#include <cstdarg>

using namespace streambytes;

namespace {
const char* const NotImplemented = "Not implemented. You MUST override this method in a subclass.";

void not_supported(int line) {
    Debug::check(false, NotImplemented, "", "io_BasicStream.cpp", line, false);
}
} // namespace

u32 BasicStream::position() const {
    return _buffer ? u32(reinterpret_cast<uintptr_t>(_buffer->_put)) : 0;
}

void BasicStream::seek(u32) {
    not_supported(__LINE__);
}

u32 BasicStream::skip(u32) {
    not_supported(__LINE__);
    return 0;
}

void BasicStream::back(u32) {
    not_supported(__LINE__);
}

u32 BasicStream::write_int8(i8 v) {
    if (!_buffer) {
        _state = -1;
        return 0;
    }
    if (_buffer->_put && _buffer->_put < _buffer->_put_end) {
        *_buffer->_put++ = u8(v);
        _state = u8(v);
    } else {
        _state = _buffer->overflow(u8(v));
    }
    return _state != -1 ? 1 : 0;
}

u32 BasicStream::put_all(const u8* bytes, u32 count) {
    if (_buffer && _buffer->write(bytes, count) == count)
        return count;
    _state = -1;
    return 0;
}

u32 BasicStream::write_uint16(u16 v) {
    u8 b[2];
    store_le16(b, v);
    return put_all(b, 2);
}

u32 BasicStream::write_uint32(u32 v) {
    u8 b[4];
    store_le32(b, v);
    return put_all(b, 4);
}

u32 BasicStream::write_uint16_swapped(u16 v) {
    u8 b[2];
    store_be16(b, v);
    return put_all(b, 2);
}

u32 BasicStream::write_uint32_swapped(u32 v) {
    u8 b[4];
    store_be32(b, v);
    return put_all(b, 4);
}

u32 BasicStream::write_uint64(u64 v) {
    u8 b[8];
    store_le64(b, v);
    return put_all(b, 8);
}

u32 BasicStream::write_uint64_swapped(u64 v) {
    u8 b[8];
    store_halves64(b, v);
    return put_all(b, 8);
}

u32 BasicStream::write_float(f32 v) {
    return write_uint32(float_bits(v));
}

u32 BasicStream::write_float_swapped(f32 v) {
    return write_uint32_swapped(float_bits(v));
}

u32 BasicStream::write(const void* data, u32 size) {
    if (!_buffer) {
        _state = -1;
        return 0;
    }
    const u32 taken = _buffer->write(data, size);
    if (taken < size)
        _state = -1;
    return taken;
}

u32 BasicStream::fill(u32 count, u8 byte) {
    if (!_buffer) {
        _state = -1;
        return 0;
    }
    const u32 taken = _buffer->fill(byte, count);
    if (taken < count)
        _state = -1;
    return taken;
}

int BasicStream::printf(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    const int n = StringUtil::vformat(text, sizeof(text), fmt, args);
    va_end(args);
    if (n < 0)
        text[0] = 0;
    _state = _buffer ? _buffer->write_text(text) : -1;
    return _state;
}
