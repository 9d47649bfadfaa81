// vfx::TextureManager: the render-target pool of the visual effects kept with the actors' visual
// representation. Only its life cycle exists so far: the VisualFX module initialises it at start-up and
// uninitialises it (destroying every render target it holds) at shutdown; it holds none yet. A process-wide
// singleton created on first use; main thread only.
#pragma once

#include "Core/base/Types.h"

namespace vfx {

class TextureManager {
public:
    static TextureManager* Instance();
    // Whether the singleton exists (it is not created by asking).
    static bool exists();
    static void destroy_instance();

    // Marks the manager initialised; true.
    bool initialize();
    // Destroys every render target and clears the initialised mark.
    void uninitialize();

    bool is_initialized() const { return _initialized; }
    u32 render_target_count() const { return 0; }

private:
    TextureManager() = default;

    bool _initialized = false;
};

} // namespace vfx
