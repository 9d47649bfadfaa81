// The video fuzz programs are built without the OpenGL backend (they run on the null one), so its table
// entry answers that no such backend is here.
#include "Platform/d3d9/d3d9_GLBackend.h"

namespace d3d9 {
Backend* create_gl_backend() { return nullptr; }
} // namespace d3d9
