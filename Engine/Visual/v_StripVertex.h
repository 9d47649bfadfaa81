// What segment billboards and trails share: the strip vertex of "VDecl/PTC" and the packing of float colours
// into its u32.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Math.h"

// The strip vertex (24 bytes): a world-space position, texture coordinates and the packed colour.
struct PtcVertex {
    f32 x, y, z;
    f32 u, v;
    u32 color; // alpha << 24 | red << 16 | green << 8 | blue
};
static_assert(sizeof(PtcVertex) == 24, "the PTC vertex is 24 bytes");

namespace strip {

// A component already clamped to [0, 1] (give or take the clamp's tolerance) as a byte: x 255, truncated,
// saturated; NaN gives 0.
inline u32 to_byte(f32 v) {
    const f32 scaled = v * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : u32(scaled);
}

// Each component clamped to [0, 1] with the engine's tolerant clamp, then packed as alpha << 24 | red << 16 |
// green << 8 | blue.
inline u32 pack_argb(f32 r, f32 g, f32 b, f32 a) {
    return to_byte(Mathf::clamp(a, 0.0f, 1.0f)) << 24 | to_byte(Mathf::clamp(r, 0.0f, 1.0f)) << 16 |
           to_byte(Mathf::clamp(g, 0.0f, 1.0f)) << 8 | to_byte(Mathf::clamp(b, 0.0f, 1.0f));
}

} // namespace strip
