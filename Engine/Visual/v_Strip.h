// What segment billboards and trails share: the strip vertex of "VDecl/PTC", the packing of float colours into
// its u32, the Direct3D 9 values of their draws and the set of shaders a strip draws with.
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Math.h"
#include "Core/math/Vector3.h"
#include "Driver/video/video_Types.h"

class RenderDX9;

// The strip vertex (24 bytes): a world-space position, texture coordinates and the packed colour.
struct PtcVertex {
    f32 x, y, z;
    f32 u, v;
    u32 color; // alpha << 24 | red << 16 | green << 8 | blue
};
static_assert(sizeof(PtcVertex) == 24, "the PTC vertex is 24 bytes");

namespace strip {

constexpr u32 TriangleList = 4;     // D3DPT_TRIANGLELIST
constexpr u32 BlendOne = 2;         // D3DBLEND_ONE
constexpr u32 BlendSrcAlpha = 5;    // D3DBLEND_SRCALPHA
constexpr u32 BlendInvSrcAlpha = 6; // D3DBLEND_INVSRCALPHA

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

// Truncated toward zero, saturated to u32 (NaN and negatives give 0).
inline u32 truncate_to_u32(f32 v) {
    if (!(v > 0.0f))
        return 0;
    return v >= 4294967295.0f ? 0xFFFFFFFFu : u32(v);
}

inline void set_vertex(PtcVertex& out, const Vector3& p, f32 u, f32 v, u32 color) {
    out.x = p.x;
    out.y = p.y;
    out.z = p.z;
    out.u = u;
    out.v = v;
    out.color = color;
}

// The declaration "VDecl/PTC", a vertex program and the x1, x2 and x4 variants of a fragment shader, looked up
// through the video system on first use and kept until forgotten.
class Shaders {
public:
    // shader_prefix is the name without its overbright suffix: "FShader/alphablend." gives "FShader/alphablend.x1".
    Shaders(const char* vertex_program, const char* shader_prefix) : _program(vertex_program), _prefix(shader_prefix) {}

    // Looks the resources up unless that was done since the last forget.
    void look_up();
    void forget() { _looked_up = false; }
    // Selects the declaration and the program, and the fragment shader of overbright 1, 2 or 4 (none for any other).
    void select(RenderDX9& device, i32 overbright) const;

private:
    const char* _program;
    const char* _prefix;
    bool _looked_up = false;
    VertexDecl_ref _decl;
    VertexProg_ref _prog;
    FragmentShader_ref _shader[3]; // x1, x2, x4
};

} // namespace strip
