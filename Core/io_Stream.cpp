#include "Core/io_Stream.h"

#include "Core/Log.h"

#include <cstring>

Stream::~Stream() = default;

void Stream::not_implemented(const char* method) const {
    Log::warning("Stream", "not-implemented method %s called\n", method);
}

u8 Stream::read_u8() {
    not_implemented("read_u8");
    return 0;
}

void Stream::back(u32) {
    not_implemented("back");
}

u32 Stream::read_u32() {
    not_implemented("read_u32");
    return 0;
}

f32 Stream::read_float() {
    not_implemented("read_float");
    return 0.0f;
}

u32 Stream::read(u32, void*) {
    not_implemented("read");
    return 0;
}

u32 Stream::write_u32(u32) {
    not_implemented("write_u32");
    return 0;
}

u32 Stream::write_float(f32) {
    not_implemented("write_float");
    return 0;
}

u32 Stream::write(const void*, u32) {
    not_implemented("write");
    return 0;
}

u32 Stream::fill(u32, u8) {
    not_implemented("fill");
    return 0;
}

u32 InMemStream::read_u32() {
    if (_size - _position < 4) {
        Log::warning("InMemStream", "attempt to read uint32_t beyond end, returning 0\n");
        return 0;
    }
    const u8* p = _data + _position;
    _position += 4;
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

f32 InMemStream::read_float() {
    if (_size - _position < 4) {
        Log::warning("InMemStream", "attempt to read float beyond end, returning 0\n");
        return 0.0f;
    }
    const u8* p = _data + _position;
    _position += 4;
    const u32 bits = u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

u8 InMemStream::read_u8() {
    if (_position >= _size) {
        Log::warning("InMemStream", "attempt to read uint8_t beyond end, returning 0\n");
        return 0;
    }
    return _data[_position++];
}

void InMemStream::back(u32 count) {
    if (count > _position) {
        Log::warning("InMemStream", "attempt to back() %u bytes before begin, forcing to begin\n", count);
        _position = 0;
        return;
    }
    _position -= count;
}

u32 InMemStream::read(u32 size, void* destination) {
    if (!destination)
        return 0;
    const u32 left = _size - _position;
    const u32 n = size < left ? size : left;
    if (n)
        std::memcpy(destination, _data + _position, n);
    _position += n;
    return n;
}

u32 OutMemStream::write_u32(u32 value) {
    if (!room(4)) {
        Log::warning("OutMemStream", "attempt to write uint32_t beyond end, returning 0\n");
        return 0;
    }
    u8* p = _data + _position;
    p[0] = u8(value);
    p[1] = u8(value >> 8);
    p[2] = u8(value >> 16);
    p[3] = u8(value >> 24);
    _position += 4;
    return 4;
}

u32 OutMemStream::write_float(f32 value) {
    if (!room(4)) {
        Log::warning("OutMemStream", "attempt to write float beyond end, returning 0\n");
        return 0;
    }
    u32 bits;
    std::memcpy(&bits, &value, 4);
    u8* p = _data + _position;
    p[0] = u8(bits);
    p[1] = u8(bits >> 8);
    p[2] = u8(bits >> 16);
    p[3] = u8(bits >> 24);
    _position += 4;
    return 4;
}

u32 OutMemStream::write(const void* data, u32 size) {
    if (!room(size) || (!data && size)) {
        Log::warning("OutMemStream", "attempt to write bytes beyond end, ignoring\n");
        return 0;
    }
    if (size)
        std::memcpy(_data + _position, data, size);
    _position += size;
    return size;
}

u32 OutMemStream::fill(u32 count, u8 value) {
    if (!room(count)) {
        Log::warning("OutMemStream", "attempt to write bytes beyond end, ignoring\n");
        return 0;
    }
    if (count)
        std::memset(_data + _position, value, count);
    _position += count;
    return count;
}
