// Disk file streams, created and destroyed only by the directory file system.
//
// InputDiskFile reads the whole file into a buffer (files up to 32 KiB; the buffers of closed files are
// reused) or maps larger ones read-only with their pages (or page by page as they are read, for callers
// that read parts), and reads it like a memory stream; files of 0 bytes and of 4 GB or more cannot be
// opened. Reads past the end log an error and return 0; seeks out of
// range are clamped with a warning. OutputDiskFile writes a buffered runtime file, created or
// truncated by open and flushed and closed by its destructor. Channels "InputDiskFile" and
// "OutputDiskFile".
#pragma once

#include "Core/io/io_Stream.h"

#include <cstdio>

class InputDiskFile : public InPlaceInStream<InputDiskFile> {
public:
    InputDiskFile() = default;
    ~InputDiskFile() override;

    // True when the whole file is read or mapped. A stream opens once.
    virtual bool open(const char* path);
    bool open(const char16_t* path);
    bool is_open() const { return _start != nullptr; }
    // Before open: a file mapped because of its size gets its pages as they are read, not at once.
    void set_partial(bool partial) { _partial = partial; }

    u32 size() const override { return _size; }
    u32 position() const override { return u32(_pos); }
    bool eof() const override { return _pos >= _size; }
    // Beyond the size: warned and forced to the last byte. The size itself is allowed (end of file).
    void seek(u32 pos) override;
    // Moves without a test; reads that follow fail.
    u32 skip(u32 n) override;
    // Before the start: warned and forced to the start.
    void back(u32 n) override;

    // A null target logs "bad target buffer, aborting\n" and reads nothing.
    u32 read(u32 size, void* dst) override;
    void read_line(u32 max_len, char* dst) override;
    const u8* peek(u32 n) override;

private:
    friend class InPlaceInStream<InputDiskFile>;
    static constexpr InPlaceTypeNames type_names = {"sbyte",  "ubyte",  "sword", "uword", "sdword",
                                                    "udword", "udword", "int64", "float"};
    const u8* take(u32 width, const char* type_name);

    const u8* _start = nullptr;
    u32 _size = 0;
    u32 _capacity = 0; // of the read buffer; 0 for a mapping
    u64 _pos = 0;      // may lie beyond the end after skip
    bool _partial = false;
};

class OutputDiskFile : public EncodedOutStream<OutputDiskFile> {
public:
    OutputDiskFile() = default;
    ~OutputDiskFile() override;

    // Creates or truncates the file; true on success.
    bool open(const char* path);
    bool is_open() const { return _file != nullptr; }

    u32 size() const override;
    u32 position() const override;
    bool eof() const override;
    void seek(u32 pos) override;
    u32 skip(u32 n) override;
    void back(u32 n) override;

    // Each typed write returns 1 when the item was written, else 0. The 64-bit swapped write uses the
    // layout of the memory streams (two big-endian halves, the low half first), so the file reads back
    // alike.
    // Returns size when written, else 0.
    u32 write(const void* data, u32 size) override;
    // Returns the bytes written.
    u32 fill(u32 count, u8 byte) override;
    // Writes at most the first 1024 characters; returns the length written, 0 on failure.
    int printf(const char* fmt, ...) override TV_PRINTF_FORMAT(2, 3);

private:
    friend class EncodedOutStream<OutputDiskFile>;
    u32 put(const u8* bytes, u32 width, const char* type_name);

    std::FILE* _file = nullptr;
};
