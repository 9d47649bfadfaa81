// The argument types of Render2D's drawing operations: rectangles, mirror codes, fit modes, and the entries
// of the table that gives a circle its number of segments.
#pragma once

#include "Core/base/Types.h"

// A rectangle in pixels (rows grow downwards).
struct Rect2D {
    f32 top = 0;
    f32 left = 0;
    f32 right = 0;
    f32 bottom = 0;

    f32 width() const { return right - left; }
    f32 height() const { return bottom - top; }
};

// How an image is mirrored as displayed, whether or not its frame is rotated; any other value is none.
enum Mirror2D : u32 {
    mirrorNone = 0,
    mirrorHorizontal = 1, // left to right
    mirrorVertical = 2,   // top to bottom
    mirrorBoth = 3,       // a half turn
};

// How image_fit puts an image into its box; any value but the first two stretches.
enum FitMode2D : u32 {
    fitCover = 0,   // keeps the aspect ratio and covers the box, the overflow cut off equally on both sides
    fitContain = 1, // keeps the aspect ratio and lies inside the box, centred
    fitStretch = 2, // fills the box
};

// Circles with lower <= radius < upper are drawn with count segments.
struct CircleSegments {
    f32 lower;
    f32 upper;
    u32 count;
};
