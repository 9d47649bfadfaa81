// The OpenGL backend's table of GL entry points, for tools that watch the GL calls a device makes (the frame
// benchmarks record a frame's calls to replay them): every GL call of the backend goes through this table, so a
// tool may put entry points of its own into it that forward to the ones they replace, and put the old ones back
// before the device closes. The table is loaded when the device opens.
#pragma once

#include "Platform/d3d9/d3d9_GL.h"
#include "Platform/d3d9/d3d9_Interfaces.h"

namespace d3d9 {

// The table of the device's OpenGL backend; null for a device of another backend or null.
GL* gl_entry_points(IDirect3DDevice9* device);

} // namespace d3d9
