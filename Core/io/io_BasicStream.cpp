#include "Core/io/io_BasicStream.h"

#include "Core/base/Debug.h"
#include "Core/str/StringUtil.h"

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

u32 BasicStream::put(const u8* bytes, u32 count, const char*) {
    if (_buffer && _buffer->write(bytes, count) == count)
        return count;
    _state = -1;
    return 0;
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
