// The memory streams: reading a caller's buffer, writing a caller's fixed buffer, and writing into a
// buffer the stream owns and grows.
#pragma once

#include "Core/ct/Array.h"
#include "Core/io/io_Stream.h"

// Reads a buffer that belongs to the caller, from its start. Channel "InMemStream".
class InMemStream : public InPlaceInStream<InMemStream> {
public:
    InMemStream(const void* data, u32 size) { set_buffer(data, size); }
    // Points the stream at another buffer and rewinds it.
    void set_buffer(const void* data, u32 size) {
        _size = data ? size : 0;
        _start = _cur = static_cast<const u8*>(data);
        _end = _start + _size;
    }

    u32 size() const override { return _size; }
    u32 position() const override { return u32(_cur - _start); }
    bool eof() const override { return _cur >= _end; }
    // Refused with a warning unless pos is below the size.
    void seek(u32 pos) override;
    // Refused with a warning when it would pass the end; moving to the end exactly is allowed.
    u32 skip(u32 n) override;
    // Clamped to the start with a warning.
    void back(u32 n) override;

    u32 read(u32 size, void* dst) override;
    void read_line(u32 max_len, char* dst) override;
    const u8* peek(u32 n) override;

private:
    friend class InPlaceInStream<InMemStream>;
    static constexpr InPlaceTypeNames type_names = {"int8_t",   "uint8_t",  "int16_t",  "uint16_t", "int32_t",
                                                    "uint32_t", "uint64_t", "uint64_t", "float"};
    const u8* take(u32 width, const char* type_name);

    const u8* _start = nullptr;
    const u8* _end = nullptr;
    const u8* _cur = nullptr;
    u32 _size = 0;
};

// Writes into a fixed buffer that belongs to the caller. Channel "OutMemStream".
class OutMemStream : public EncodedOutStream<OutMemStream> {
public:
    OutMemStream(void* buffer, u32 size);

    u32 size() const override { return _size; }
    u32 position() const override { return u32(_cur - _start); }
    bool eof() const override { return _cur >= _end; }
    void seek(u32 pos) override;
    // Not offered: logged, nothing moves.
    u32 skip(u32 n) override;
    void back(u32 n) override;

    u32 write(const void* data, u32 size) override;
    u32 fill(u32 count, u8 byte) override;
    // Formats into the space left, cut to that space minus one; advances by the count taken.
    int printf(const char* fmt, ...) override TV_PRINTF_FORMAT(2, 3);

private:
    friend class EncodedOutStream<OutMemStream>;
    u32 put(const u8* bytes, u32 width, const char* type_name);
    u8* room(u32 width, const char* type_name);

    u8* _start;
    u8* _end;
    u8* _cur;
    u32 _size;
};

// Appends to a buffer that it owns (temporary allocator), grown to the next multiple of 8 bytes.
// size and position are the bytes written; eof is always false; seek, skip and back are not offered.
// A failed growth leaves the bytes written before intact and writes nothing.
class GrowOutMemStream : public EncodedOutStream<GrowOutMemStream> {
public:
    GrowOutMemStream();

    // The bytes written, or null before the first write.
    const u8* data() const { return _buffer.data(); }
    u32 capacity() const { return _buffer.capacity(); }

    u32 size() const override { return _buffer.count(); }
    u32 position() const override { return _buffer.count(); }
    bool eof() const override { return false; }
    void seek(u32 pos) override;
    u32 skip(u32 n) override;
    void back(u32 n) override;

    u32 write(const void* data, u32 size) override;
    u32 fill(u32 count, u8 byte) override;
    // Formats into 1024 bytes and appends the text without its terminator (at most 1022 characters).
    int printf(const char* fmt, ...) override TV_PRINTF_FORMAT(2, 3);

private:
    friend class EncodedOutStream<GrowOutMemStream>;
    u32 put(const u8* bytes, u32 width, const char*) { return append(bytes, width); }
    u32 append(const u8* bytes, u32 count);

    Array<u8> _buffer;
};
