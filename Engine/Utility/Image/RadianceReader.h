// The Radiance RGBE reader: the text header and the run-length encoded scanlines, decoded into three
// floats per pixel on a 0 to 255 scale with the file's gamma applied. Flat (not run-length encoded)
// scanlines are refused. Failures return false without a message.
#pragma once

#include "Core/base/Types.h"

class InStream;

struct RadianceHeader {
    enum ValidFlags : u32 {
        validProgramType = 1,
        validGamma = 2,
        validExposure = 4,
    };

    u32 valid = 0;
    char program_type[16] = {};
    f32 gamma = 1.0f;
    f32 exposure = 1.0f; // kept; the conversion does not use it
    i32 width = 0;
    i32 height = 0;
    u8 format = 0; // set when the header names "32-bit_rle_rgbe"
};

// Parses the header from the stream's position (the file start) up to and including the resolution
// line "-Y <height> +X <width>".
bool read_radiance_header(InStream& in, RadianceHeader& header);

// Decodes height scanlines of width pixels (8 to 32767) into out, which holds width * height * 3
// floats (red, green, blue per pixel). The exponent table follows the gamma it is given.
bool read_radiance_pixels(InStream& in, f32 gamma, f32* out, i32 width, i32 height);

// The fewest bytes that height run-length encoded scanlines of width pixels can take.
u64 radiance_min_pixel_bytes(i32 width, i32 height);
