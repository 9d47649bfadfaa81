// An output stream that owns no storage: every write goes to a stream buffer, and the stream
// remembers whether the last write failed.
#pragma once

#include "Core/io/io_Stream.h"

// The put area and the write operations a BasicStream needs of its buffer.
class StreamBuffer {
public:
    virtual ~StreamBuffer() = default;

    // Takes one byte when the put area is full; returns the byte, or -1 when it could not be taken.
    virtual int overflow(int byte) = 0;
    // Each returns the number of bytes taken.
    virtual u32 write(const void* data, u32 count) = 0;
    // Takes a NUL-terminated text; the result becomes the stream's state.
    virtual int write_text(const char* text) = 0;
    virtual u32 fill(u8 byte, u32 count) = 0;

    u8* _put = nullptr;     // next free byte
    u8* _put_end = nullptr; // one past the last free byte
};

// The shared (virtual) base that holds the buffer and the result of the last write.
class StreamAdaptor {
public:
    explicit StreamAdaptor(StreamBuffer* buffer) : _buffer(buffer) {}
    virtual ~StreamAdaptor() = default;

    StreamBuffer* _buffer;
    int _state = 0; // -1: the stream failed
};

// Writes through its StreamAdaptor's buffer. A write the buffer does not take completely sets the
// state to -1, after which eof is true until the derived class resets it. Nothing is logged.
// Derived classes construct the virtual StreamAdaptor base with their own buffer.
class BasicStream : public EncodedOutStream<BasicStream>, public virtual StreamAdaptor {
public:
    BasicStream() : StreamAdaptor(nullptr) {}

    u32 size() const override { return 0; }
    // The put pointer's value.
    u32 position() const override;
    bool eof() const override { return _state == -1; }
    // Not offered: an assertion, nothing moves.
    void seek(u32 pos) override;
    u32 skip(u32 n) override;
    void back(u32 n) override;

    // Returns true (1) unless the buffer refused the byte.
    u32 write_int8(i8 v) override;
    // The other typed writes return the byte count when all were taken, else 0; write and fill return
    // the buffer's result.
    u32 write(const void* data, u32 size) override;
    u32 fill(u32 count, u8 byte) override;
    // Formats into 1024 bytes (cut to 1023 characters) and hands the text to write_text; returns the state.
    int printf(const char* fmt, ...) override TV_PRINTF_FORMAT(2, 3);

private:
    friend class EncodedOutStream<BasicStream>;
    // Hands all the bytes to the buffer; a refusal sets the end-of-stream state.
    u32 put(const u8* bytes, u32 count, const char* type_name);
};
