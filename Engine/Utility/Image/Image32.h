// Image32: the engine's plain in-memory picture, 32 bits per pixel, with an owned pixel buffer, and
// the readers that fill it from DDS, Radiance HDR, BMP, JPEG, PNG, PSD and TGA files.
//
// Pixels are stored row after row from the top row down, left to right, without padding, 4 bytes each
// in the order blue, green, red, alpha (a little-endian 0xAARRGGBB). The buffer lives on TmpMem.
//
// Every reader returns false on failure and logs an error on channel "Image32"; the TGA, BMP and DDS
// readers also keep the message in last_error(). A refused or damaged file leaves the image as it was:
// the new picture replaces the old one only once it has been read completely.
//
// Every reader checks the size a file's header declares against one decoded-size limit before it
// allocates anything: at most MaxDecodedSide pixels a side and MaxDecodedPixels pixels in all, which
// every texture the video device can create fits. A larger image is refused with an error naming its
// size and the limit (kept, cut, in last_error() too).
#pragma once

#include "Core/base/Types.h"
#include "Core/str/FixedString.h"

class InStream;

class Image32 {
public:
    enum ResizeKind : i32 {
        resizeNearest = 0,
        resizeBilinear = 1,
        resizeBest = 2, // a copy at the same size, the shrink filter when smaller, else bilinear
    };

    static constexpr u32 MaxDecodedSide = 16384;
    static constexpr u32 MaxDecodedPixels = 1u << 26;

    Image32() = default;
    virtual ~Image32();
    Image32(const Image32&) = delete;
    Image32& operator=(const Image32&) = delete;

    // Reads an image file from the stream's position, recognising the format from its first bytes.
    // True when the image now holds the decoded picture; a null stream gives false.
    bool load(InStream* stream);
    // Frees the pixels; pixels, width and height become zero.
    void release();
    // Writes a width x height copy of this image into dst (which may be this image) with the filter
    // of kind. Fails for an empty source, a zero size or an unknown kind; dst is then unchanged.
    bool resize(u32 width, u32 height, Image32& dst, i32 kind) const;

    const u8* pixels() const { return _pixels; }
    u8* pixels() { return _pixels; }
    u32 width() const { return _width; }
    u32 height() const { return _height; }
    // Bits per pixel of the file the pixels came from (8, 24 or 32; TGA, BMP and DDS), else 0.
    u32 source_depth() const { return _source_depth; }
    // The last failure of the TGA, BMP and DDS readers (at most 58 characters).
    const char* last_error() const { return _last_error.text(); }

    // The text naming the stream that load() reads ("InMemStream(%u)" with the stream's address).
    static const char* source_label();

private:
    bool load_tga(InStream& in);
    bool load_bmp(InStream& in);
    bool load_dds(InStream& in);
    bool load_radiance(InStream& in);
    bool load_jpeg(InStream& in);
    bool load_png(InStream& in);
    bool load_psd(InStream& in);
    bool load_stb(InStream& in, const char* format_name);

    // Formats a failure into last_error() (cut to 58 characters), logs it and returns false.
    bool fail(const char* format, ...) TV_PRINTF_FORMAT(2, 3);
    // True when a width x height picture of the named format is within the decoded-size limit; else
    // logs the refusal, keeps it in last_error() and returns false.
    bool within_decoded_limit(const char* format, u64 width, u64 height);

    // A buffer for a width x height picture: the image's own when it has that size and reuse is
    // allowed, else a new one (the image keeps its pixels until commit). Null when the size overflows
    // or the memory cannot be had.
    u8* acquire(u32 width, u32 height, bool reuse);
    // Makes a buffer from acquire() the image's pixels, freeing the old ones when they differ.
    void commit(u8* buffer, u32 width, u32 height, u32 source_depth);
    // Gives back a buffer from acquire() that is not committed.
    void discard(u8* buffer);

    // Decodes DXT1, DXT3 or DXT5 blocks (rows of (width + 3) / 4 blocks) into width x height pixels.
    static void decode_dxt(const u8* data, u32 format, u32 width, u32 height, u8* dst);
    // Maps 128-bit float pixels (red, green, blue, alpha) to bytes: colours over their common range,
    // alpha over its maximum.
    static void normalise_float_rgba(const u8* data, u32 width, u32 height, u8* dst);

    void resize_nearest(u32 width, u32 height, u8* dst) const;
    void resize_bilinear(u32 width, u32 height, u8* dst) const;
    void shrink(u32 width, u32 height, u8* dst) const;

    u8* _pixels = nullptr;
    u32 _width = 0;
    u32 _height = 0;
    u32 _source_depth = 0;
    FixedString<64> _last_error;
};

namespace image32 {

// Byte size of a width x height picture in 32-bit pixels; false when it is zero or does not fit 32 bits.
bool pixel_bytes(u64 width, u64 height, u32& bytes);

// Whether a width x height picture is within the decoded-size limit of the readers.
bool fits_decoded_limit(u64 width, u64 height);

// Reads the stream from its position to its end into a TmpMem buffer; null when it is empty or the
// memory cannot be had. The caller frees the buffer on TmpMem.
u8* read_rest(InStream& in, u32& size);

} // namespace image32
