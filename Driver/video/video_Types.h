// The records and handles the render device's interface passes.
#pragma once

#include "Core/ct/Handle.h"

// A viewport: the layout of D3DVIEWPORT9, passed to the device unchanged.
struct Viewport {
    u32 x, y, width, height;
    f32 min_z, max_z;
};

struct ViewportPosition {
    i32 x, y;
};

struct ViewportSize {
    i32 width, height;
};

// A scissor rectangle; all four 0 turns the scissor test off.
struct ScissorRect {
    i32 x, y, width, height;
};

// One display mode of the adapter; format is a D3DFORMAT value.
struct DisplayMode {
    u32 width, height, format, refresh_rate;
};

// The handles under which the driver's resources stand in the global handle table. A handle that names
// nothing (null, stale or released) selects none.
struct Texture_ref {
    Handle handle;
};
struct VertexDecl_ref {
    Handle handle;
};
struct VertexProg_ref {
    Handle handle;
};
struct FragmentShader_ref {
    Handle handle;
};
