// The polymorphic stream base and the memory streams.
//
// Sizes and positions are bytes from the start of the stream; numbers are little-endian. A typed read
// that does not find enough bytes left logs a warning on the stream's channel, leaves the position
// unchanged and returns 0; a fixed-size output stream without room logs a warning, writes nothing and
// returns 0. An operation a stream does not implement logs "not-implemented method %s called\n".
#pragma once

#include "Core/Types.h"

class Stream {
public:
    virtual ~Stream();

    virtual u32 size() const = 0;
    virtual u32 position() const = 0;
    bool eof() const { return position() >= size(); }
    // Bytes between the position and the end.
    u32 remaining() const { return position() < size() ? size() - position() : 0; }

    virtual u8 read_u8();
    virtual u32 read_u32();
    // The next 4 bytes as an IEEE single-precision float.
    virtual f32 read_float();
    // Moves the read position back by count bytes, stopping at the start.
    virtual void back(u32 count);
    // Copies the bytes left, at most size, into the destination and returns their number.
    virtual u32 read(u32 size, void* destination);

    // Each returns the bytes written, 0 when nothing was written.
    virtual u32 write_u32(u32 value);
    virtual u32 write_float(f32 value);
    virtual u32 write(const void* data, u32 size);
    virtual u32 fill(u32 count, u8 value);

protected:
    void not_implemented(const char* method) const;
};

// An input stream over a memory block that it does not own, positioned at its start.
class InMemStream : public Stream {
public:
    InMemStream(const void* data, u32 size) : _data(static_cast<const u8*>(data)), _size(data ? size : 0) {}

    u32 size() const override { return _size; }
    u32 position() const override { return _position; }

    u8 read_u8() override;
    u32 read_u32() override;
    f32 read_float() override;
    void back(u32 count) override;
    u32 read(u32 size, void* destination) override;

private:
    const u8* _data;
    u32 _size;
    u32 _position = 0;
};

// An output stream into a fixed-size memory block that it does not own.
class OutMemStream : public Stream {
public:
    OutMemStream(void* buffer, u32 size) : _data(static_cast<u8*>(buffer)), _size(buffer ? size : 0) {}

    u32 size() const override { return _size; }
    u32 position() const override { return _position; }

    u32 write_u32(u32 value) override;
    u32 write_float(f32 value) override;
    u32 write(const void* data, u32 size) override;
    u32 fill(u32 count, u8 value) override;

private:
    bool room(u32 count) const { return count <= _size - _position; }

    u8* _data;
    u32 _size;
    u32 _position = 0;
};
