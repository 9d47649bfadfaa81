// The readers that decode through libraries: JPEG through libjpeg, PNG and PSD through stb_image.
#include "Engine/Utility/Image/Image32.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// jerror.h after jpeglib.h: the message codes of the warnings that mark damaged data.
#include <jerror.h>
#include <stb/stb_image.h>

namespace {

const char* const Channel = "Image32";

// ---- JPEG ----

// The decoder's error manager: errors, and warnings that mean the scan data is damaged or cut short,
// leave the decoder through the jump instead of ending the process or producing a partial picture.
struct JpegErrors {
    jpeg_error_mgr mgr; // first member: libjpeg hands a pointer to it back
    jmp_buf jump;
};

void log_jpeg_message(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    Log::debug(Channel, "JPEG decoder: %s\n", text);
}

[[noreturn]] void on_jpeg_error(j_common_ptr cinfo) {
    log_jpeg_message(cinfo);
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void on_jpeg_message(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // trace output
    cinfo->err->num_warnings++;
    log_jpeg_message(cinfo);
    switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
        std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
    default:
        break;
    }
}

void on_jpeg_output(j_common_ptr) {}

// Decodes a whole JPEG file into a new TmpMem buffer of blue, green, red, alpha 255 pixels. Grey and
// three-component files are accepted. Null on failure; beyond_limit is set when the frame header
// declares a size beyond the decoded-size limit (width and height then hold that size), checked before
// the decoder allocates for the picture. The frame holds no object with a destructor, since the
// decoder may leave it through longjmp.
u8* decode_jpeg(const u8* data, u32 size, u32& width, u32& height, u32& components, bool& beyond_limit) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    u8* volatile pixels = nullptr;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = on_jpeg_error;
    errors.mgr.emit_message = on_jpeg_message;
    errors.mgr.output_message = on_jpeg_output;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        MemoryManager::tmp_allocator()->free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    if (!image32::fits_decoded_limit(cinfo.image_width, cinfo.image_height)) {
        width = cinfo.image_width;
        height = cinfo.image_height;
        beyond_limit = true;
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    if (cinfo.num_components != 1 && cinfo.num_components != 3) {
        Log::debug(Channel, "JPEG decoder: %i components are not decoded\n", cinfo.num_components);
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    components = u32(cinfo.num_components);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    u32 bytes = 0;
    if (!image32::pixel_bytes(cinfo.output_width, cinfo.output_height, bytes)) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    pixels = static_cast<u8*>(MemoryManager::tmp_allocator()->alloc(bytes));
    if (!pixels) {
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    width = cinfo.output_width;
    height = cinfo.output_height;
    const u64 stride = u64(width) * 4;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const u32 first = cinfo.output_scanline;
        const u32 count = height - first < 16 ? height - first : 16;
        for (u32 i = 0; i < count; ++i)
            rows[i] = pixels + (first + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// The 8-byte signature that starts every PNG file.
const u8 PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// ---- PSD ----

u32 load_be32(const u8* p) {
    return streambytes::load_be32(p);
}

// True when the file holds its header, its three length-prefixed sections and the whole merged image
// (raw, or run-length encoded with its table of row byte counts, each large enough for a row). The
// library reads past the end of a cut file as zeros, so cut files and sizes the data cannot hold are
// caught here.
bool psd_complete(const u8* data, u32 size) {
    constexpr u32 HeaderSize = 26;
    if (size < HeaderSize)
        return false;
    const u64 channels = streambytes::load_be16(data + 12);
    const u64 height = load_be32(data + 14), width = load_be32(data + 18);
    const u64 depth = streambytes::load_be16(data + 22);
    if (channels == 0 || height == 0 || width == 0)
        return false;
    u64 pos = HeaderSize;
    for (u32 section = 0; section < 3; ++section) {
        if (pos + 4 > size)
            return false;
        pos += 4 + u64(load_be32(data + pos));
    }
    if (pos + 2 > size)
        return false;
    const u32 compression = streambytes::load_be16(data + pos);
    pos += 2;
    const u64 rows = channels * height;
    if (compression == 0)
        return pos + rows * width * ((depth + 7) / 8) <= size;
    if (compression != 1 || pos + 2 * rows > size)
        return false;
    // A packed row takes at least 2 bytes per 128 samples.
    const u64 least = 2 * ((width * ((depth + 7) / 8) + 127) / 128);
    u64 packed = 0;
    for (u64 r = 0; r < rows; ++r) {
        const u32 count = streambytes::load_be16(data + pos + 2 * r);
        if (count < least)
            return false;
        packed += count;
    }
    return pos + 2 * rows + packed <= size;
}

// Whether every image-data chunk (IDAT) of a PNG before its end chunk (IEND) holds the bytes its length
// declares. The library grows its buffer for a chunk's data to the declared length before it reads it, so a
// damaged length field would cost gigabytes before the read fails; other chunks it skips or refuses itself.
bool png_chunks_complete(const u8* data, u32 size) {
    constexpr u32 Idat = 0x49444154u, Iend = 0x49454E44u;
    for (u64 pos = 8; pos + 8 <= size;) {
        const u64 length = load_be32(data + pos);
        const u32 type = load_be32(data + pos + 4);
        if (type == Iend)
            break;
        if (type == Idat && pos + 8 + length > size)
            return false;
        pos += 12 + length;
    }
    return true;
}

// The size a PNG header (the first chunk, IHDR) or a PSD header declares; 0 when the file is too short
// to hold it.
u32 declared_width(const u8* data, u32 size, const char* format_name) {
    const bool png = std::strcmp(format_name, "PNG") == 0;
    return size >= 26 ? load_be32(data + (png ? 16 : 18)) : 0;
}
u32 declared_height(const u8* data, u32 size, const char* format_name) {
    const bool png = std::strcmp(format_name, "PNG") == 0;
    return size >= 26 ? load_be32(data + (png ? 20 : 14)) : 0;
}

} // namespace

bool Image32::load_jpeg(InStream& in) {
    u32 size = 0;
    u8* data = image32::read_rest(in, size);
    if (!data)
        return false;
    u32 width = 0, height = 0, components = 0;
    bool beyond_limit = false;
    u8* pixels = decode_jpeg(data, size, width, height, components, beyond_limit);
    MemoryManager::tmp_allocator()->free(data);
    if (beyond_limit)
        return within_decoded_limit("JPEG", width, height);
    if (!pixels)
        return false;
    // The decoder writes the final pixel layout: three components become blue, green, red from red,
    // green, blue, one component grey, both with alpha 255.
    commit(pixels, width, height, 0);
    return true;
}

bool Image32::load_png(InStream& in) {
    return load_stb(in, "PNG");
}

bool Image32::load_psd(InStream& in) {
    return load_stb(in, "PSD");
}

bool Image32::load_stb(InStream& in, const char* format_name) {
    u32 size = 0;
    u8* data = image32::read_rest(in, size);
    const char* reason = nullptr;
    // PNG and PSD come here.
    const bool png = std::strcmp(format_name, "PNG") == 0;
    if (!data)
        reason = "no data";
    else if (size > u32(INT_MAX))
        reason = "file too large";
    else if (png && (size < 8 || std::memcmp(data, PngSignature, 8) != 0))
        reason = "not a PNG signature"; // the library would try its other formats
    // The size the header declares, before the library allocates for it.
    if (!reason && !within_decoded_limit(format_name, declared_width(data, size, format_name),
                                         declared_height(data, size, format_name))) {
        MemoryManager::tmp_allocator()->free(data);
        return false;
    }
    if (!reason && !(png ? png_chunks_complete(data, size) : psd_complete(data, size)))
        reason = "truncated file";
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = nullptr;
    if (!reason) {
        rgba = stbi_load_from_memory(data, int(size), &width, &height, &channels, 4);
        if (!rgba)
            reason = stbi_failure_reason();
    }
    MemoryManager::tmp_allocator()->free(data);
    if (!rgba) {
        Log::error(Channel, "failed to load %s: %s\n", format_name, reason ? reason : "unknown reason");
        return false;
    }
    u8* buffer = acquire(u32(width), u32(height), true);
    if (!buffer) {
        stbi_image_free(rgba);
        Log::error(Channel, "failed to load %s: no memory for %i x %i pixels\n", format_name, width, height);
        return false;
    }
    // The library widened every channel count to red, green, blue, alpha (grey repeated, alpha 255
    // where the file has none); the copy swaps red and blue.
    const u64 count = u64(width) * u64(height);
    for (u64 i = 0; i < count; ++i) {
        const u8* s = rgba + 4 * i;
        u8* p = buffer + 4 * i;
        p[0] = s[2];
        p[1] = s[1];
        p[2] = s[0];
        p[3] = s[3];
    }
    stbi_image_free(rgba);
    commit(buffer, u32(width), u32(height), 0);
    return true;
}
