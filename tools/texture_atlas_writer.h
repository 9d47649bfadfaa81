// The payload of a compiled "TextureAtlas" resource (version 6), written from a text source. One entry
// per line, fields separated by blanks, text after // a comment:
//     page <texture name>
//     image <name> <page> <first u> <first v> <second u> <second v> [rotated]
// Pages are numbered from 0 in the order of their lines; an image names its page by that number and
// gives the texture coordinates of two opposite corners of its rectangle. Names have no blanks; an
// image name may be listed once.
//
// The payload: "IMGS", the names as a stored name table (every page and image name once, in the order
// of their first appearance), the page count and each page's name index, the image count and per image
// its name index, page index, the four coordinates (f32) and the rotated flag (u32 0 or 1), all
// little-endian.
//
// Errors are false with the reason in error, starting "line N: " when it has a line of the source.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 TextureAtlasVersion = 6;

bool texture_atlas_payload(const std::string& source, std::vector<u8>& payload, std::string& error);

// Registers the "TextureAtlas" writer with the package builder.
void register_texture_atlas_writer();

} // namespace tp25
