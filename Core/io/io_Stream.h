// The polymorphic stream interface: a Stream base with its input and output halves.
//
// Sizes and positions are bytes from the start of the stream. No operation throws: misuse is logged
// on the stream's channel and a neutral value is returned (0, 0.0, null, no movement). Plain reads and
// writes are little-endian; the swapped forms are big-endian. The 64-bit swapped form is two
// big-endian halves, the low half first (memory and adaptor streams; a disk output file writes a full
// big-endian value instead). An operation a stream does not offer logs
// "not-implemented method %s called\n".
#pragma once

#include "Core/base/Types.h"

#include <bit>
#include <cstring>

// Byte orders of the ordered reads.
enum StreamByteOrder : u32 {
    byteOrderLittleEndian = 1,
    byteOrderBigEndian = 2,
};

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream();

    virtual u32 size() const = 0;
    virtual u32 position() const = 0;
    virtual bool eof() const = 0;
    // Position from the start; forward and backward moves. Out-of-range moves are refused or clamped
    // with a warning, as each stream documents.
    virtual void seek(u32 pos) = 0;
    virtual u32 skip(u32 n) = 0;
    virtual void back(u32 n) = 0;

    // Bytes between the position and the end (0 when at or past the end).
    u32 remaining() const {
        const u32 s = size(), p = position();
        return p < s ? s - p : 0;
    }

    u32 _byte_order = byteOrderLittleEndian;

protected:
    void not_implemented(const char* channel, const char* method) const;
};

class InStream : public Stream {
public:
    // Each typed read returns 0 (0.0) and leaves the position unchanged when too few bytes remain.
    virtual i8 read_int8() = 0;
    virtual u8 read_uint8() = 0;
    virtual i16 read_int16() = 0;
    virtual u16 read_uint16() = 0;
    virtual i32 read_int32() = 0;
    virtual u32 read_uint32() = 0;
    virtual u16 read_uint16_swapped() = 0;
    virtual u32 read_uint32_swapped() = 0;
    virtual u64 read_uint64_swapped() = 0;
    virtual u64 read_uint64() = 0;
    virtual f32 read_float() = 0;
    virtual f32 read_float_swapped() = 0;
    // Copies the bytes left, at most size, and returns their number.
    virtual u32 read(u32 size, void* dst) = 0;
    // Reads one line of at most max_len - 1 characters into dst, always terminated. CR, LF and any
    // pair of them end a line and are not stored; a longer line is continued by the next call.
    virtual void read_line(u32 max_len, char* dst) = 0;
    // The next n bytes in place when more than n bytes remain, else null; the position stays.
    virtual const u8* peek(u32 n) = 0;

    // Reads in the stream's _byte_order; any other order reads nothing and gives 0.
    u16 read_uint16_ordered();
    u32 read_uint32_ordered();
    f32 read_float_ordered();

    // The count of a list of records of record_bytes each that a compiled resource stores before them (u32,
    // in _byte_order). False, with an error on the channel naming the resource and what it counts, when
    // fewer than 4 bytes remain ("\"%s\" is truncated before its %s count\n") or the records would not fit
    // in the bytes left ("\"%s\" states %u %s (%llu bytes), but only %u bytes are left\n").
    bool read_record_count(const char* channel, const char* name, const char* what, u64 record_bytes, u32& count);
};

class OutStream : public Stream {
public:
    // Each typed write returns the bytes written (a disk output file: 1 per item), 0 when nothing was.
    virtual u32 write_int8(i8 v) = 0;
    virtual u32 write_uint16(u16 v) = 0;
    virtual u32 write_uint32(u32 v) = 0;
    virtual u32 write_uint16_swapped(u16 v) = 0;
    virtual u32 write_uint32_swapped(u32 v) = 0;
    virtual u32 write_uint64(u64 v) = 0;
    virtual u32 write_uint64_swapped(u64 v) = 0;
    virtual u32 write_float(f32 v) = 0;
    virtual u32 write_float_swapped(f32 v) = 0;
    // size bytes of data; returns size, or 0 when nothing was written.
    virtual u32 write(const void* data, u32 size) = 0;
    // count copies of byte.
    virtual u32 fill(u32 count, u8 byte) = 0;
    // Formatted text without its terminator, cut to the stream's limit; returns what was taken.
    virtual int printf(const char* fmt, ...) TV_PRINTF_FORMAT(2, 3) = 0;
};

// Byte packing shared by the streams.
namespace streambytes {
inline u16 load_le16(const u8* p) {
    return u16(p[0] | p[1] << 8);
}
inline u32 load_le32(const u8* p) {
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}
inline u64 load_le64(const u8* p) {
    return u64(load_le32(p)) | u64(load_le32(p + 4)) << 32;
}
inline u16 load_be16(const u8* p) {
    return u16(p[0] << 8 | p[1]);
}
inline u32 load_be32(const u8* p) {
    return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}
// Two big-endian halves, the low half first.
inline u64 load_halves64(const u8* p) {
    return u64(load_be32(p)) | u64(load_be32(p + 4)) << 32;
}
// On a little-endian host the stores are single moves (the compiler does not always merge the byte stores).
inline void store_le16(u8* p, u16 v) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p, &v, sizeof(v));
    else
        p[0] = u8(v), p[1] = u8(v >> 8);
}
inline void store_le32(u8* p, u32 v) {
    if constexpr (std::endian::native == std::endian::little)
        std::memcpy(p, &v, sizeof(v));
    else
        p[0] = u8(v), p[1] = u8(v >> 8), p[2] = u8(v >> 16), p[3] = u8(v >> 24);
}
inline void store_le64(u8* p, u64 v) {
    store_le32(p, u32(v)), store_le32(p + 4, u32(v >> 32));
}
inline void store_be16(u8* p, u16 v) {
    p[0] = u8(v >> 8), p[1] = u8(v);
}
inline void store_be32(u8* p, u32 v) {
    p[0] = u8(v >> 24), p[1] = u8(v >> 16), p[2] = u8(v >> 8), p[3] = u8(v);
}
inline void store_be64(u8* p, u64 v) {
    store_be32(p, u32(v >> 32)), store_be32(p + 4, u32(v));
}
inline void store_halves64(u8* p, u64 v) {
    store_be32(p, u32(v)), store_be32(p + 4, u32(v >> 32));
}
u32 float_bits(f32 v);
f32 bits_float(u32 bits);
} // namespace streambytes

// The typed reads of an input stream whose bytes lie in memory, shared by the memory stream and the
// mapped disk file. Derived (which befriends this class) provides `const u8* take(u32 width, const
// char* type_name)`: the next width bytes, moving past them, or null after logging with the type's
// name (the read then gives 0). Derived::type_names holds the names its log texts use for each type;
// the swapped 16- and 32-bit reads use the plain reads' names.
struct InPlaceTypeNames {
    const char* int8;
    const char* uint8;
    const char* int16;
    const char* uint16;
    const char* int32;
    const char* uint32;
    const char* uint64;
    const char* uint64_swapped;
    const char* float32;
};

template <class Derived> class InPlaceInStream : public InStream {
public:
    i8 read_int8() override {
        const u8* p = next(1, names().int8);
        return p ? i8(p[0]) : 0;
    }
    u8 read_uint8() override {
        const u8* p = next(1, names().uint8);
        return p ? p[0] : 0;
    }
    i16 read_int16() override {
        const u8* p = next(2, names().int16);
        return p ? i16(streambytes::load_le16(p)) : 0;
    }
    u16 read_uint16() override {
        const u8* p = next(2, names().uint16);
        return p ? streambytes::load_le16(p) : 0;
    }
    i32 read_int32() override {
        const u8* p = next(4, names().int32);
        return p ? i32(streambytes::load_le32(p)) : 0;
    }
    u32 read_uint32() override {
        const u8* p = next(4, names().uint32);
        return p ? streambytes::load_le32(p) : 0;
    }
    u16 read_uint16_swapped() override {
        const u8* p = next(2, names().uint16);
        return p ? streambytes::load_be16(p) : 0;
    }
    u32 read_uint32_swapped() override {
        const u8* p = next(4, names().uint32);
        return p ? streambytes::load_be32(p) : 0;
    }
    u64 read_uint64_swapped() override {
        const u8* p = next(8, names().uint64_swapped);
        return p ? streambytes::load_halves64(p) : 0;
    }
    u64 read_uint64() override {
        const u8* p = next(8, names().uint64);
        return p ? streambytes::load_le64(p) : 0;
    }
    f32 read_float() override {
        const u8* p = next(4, names().float32);
        return p ? streambytes::bits_float(streambytes::load_le32(p)) : 0.0f;
    }
    f32 read_float_swapped() override {
        const u8* p = next(4, names().float32);
        return p ? streambytes::bits_float(streambytes::load_be32(p)) : 0.0f;
    }

private:
    static const InPlaceTypeNames& names() { return Derived::type_names; }
    const u8* next(u32 width, const char* type_name) { return static_cast<Derived*>(this)->take(width, type_name); }
};

// The typed writes of an output stream, each encoded into its bytes (in the layouts of the memory
// streams) and handed on whole. Derived (which befriends this class) provides `u32 put(const u8* bytes,
// u32 width, const char* type_name)`, which writes the bytes or nothing and returns the stream's own
// result for the item; type_name names the item for its log texts ("int8_t", "uint16_t", "uint32_t",
// "uint64_t", "float"). A stream may still override single writes.
template <class Derived> class EncodedOutStream : public OutStream {
public:
    u32 write_int8(i8 v) override {
        const u8 b = u8(v);
        return emit(&b, 1, "int8_t");
    }
    u32 write_uint16(u16 v) override {
        u8 b[2];
        streambytes::store_le16(b, v);
        return emit(b, 2, "uint16_t");
    }
    u32 write_uint32(u32 v) override {
        u8 b[4];
        streambytes::store_le32(b, v);
        return emit(b, 4, "uint32_t");
    }
    u32 write_uint16_swapped(u16 v) override {
        u8 b[2];
        streambytes::store_be16(b, v);
        return emit(b, 2, "uint16_t");
    }
    u32 write_uint32_swapped(u32 v) override {
        u8 b[4];
        streambytes::store_be32(b, v);
        return emit(b, 4, "uint32_t");
    }
    u32 write_uint64(u64 v) override {
        u8 b[8];
        streambytes::store_le64(b, v);
        return emit(b, 8, "uint64_t");
    }
    u32 write_uint64_swapped(u64 v) override {
        u8 b[8];
        streambytes::store_halves64(b, v);
        return emit(b, 8, "uint64_t");
    }
    u32 write_float(f32 v) override {
        u8 b[4];
        streambytes::store_le32(b, streambytes::float_bits(v));
        return emit(b, 4, "float");
    }
    u32 write_float_swapped(f32 v) override {
        u8 b[4];
        streambytes::store_be32(b, streambytes::float_bits(v));
        return emit(b, 4, "float");
    }

private:
    u32 emit(const u8* bytes, u32 width, const char* type_name) {
        return static_cast<Derived*>(this)->put(bytes, width, type_name);
    }
};

// The memory streams are declared beside the interface for the callers that use both.
#include "Core/io/io_MemStream.h"
