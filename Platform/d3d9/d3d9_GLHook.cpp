#include "Platform/d3d9/d3d9_GLHook.h"

#include "Platform/d3d9/d3d9_GLBackend.h"

namespace d3d9 {

GL* gl_entry_points(IDirect3DDevice9* device) {
    GLBackend* backend = GLBackend::of(device);
    return backend ? &backend->_gl : nullptr;
}

} // namespace d3d9
