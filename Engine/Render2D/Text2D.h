// The text operations' types: the style of one text for Render2D::text and text_printf, and the records of
// the program's colour-tag table, which lets a text switch colour inline: a registered name in angle
// brackets colours the characters after it up to the closing tag "</>".
#pragma once

#include "Engine/Render2D/FontRenderer.h"

struct TextStyle2D {
    // flags: the width does not limit the scale; the text only shrinks to fit the height.
    static constexpr u32 FitHeightOnly = 1;

    Font2D font;
    f32 x = 0.0f, y = 0.0f;          // the box's top-left corner in pixels
    f32 width = 0.0f, height = 0.0f; // the box
    f32 angle = 0.0f;                // degrees
    u32 layer = 0;
    u32 colour = 0xFFFFFFFF; // A8R8G8B8
    u32 halign = halignLeft;
    u32 valign = valignTop;
    u32 flags = 0;
};

// One named colour of the tag table.
struct ColorTag2D {
    static constexpr u32 NameSize = 60; // at most 59 characters and the terminator
    u16 length;                         // characters of the name
    u16 bytes;                          // the name's size in bytes, terminator included
    char16_t name[NameSize];
    f32 red, green, blue, alpha;
};
