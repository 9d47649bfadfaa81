// vfx::TextureManager: the pool of colour render targets that short off-screen passes borrow (the actors'
// dynamic shadows borrow one from their update to their draw of the same frame), so that no texture is made
// per frame. Loans are by exact size; a returned target stays in the pool for the next loan of its size, and
// the pool grows to the largest number of targets of each size lent at one time. Textures are named
// "vfx:rt[<entry index>]" and owned by the pool until uninitialize.
//
// Its life follows the VisualFX module: initialize at start-up, uninitialize (every texture unloaded and
// deleted) at shutdown; loans and returns outside that span are refused with an error. A process-wide
// singleton created on first use; messages go to "vfx::TextureManager". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Driver/video/video_Types.h"

class TextureDX9;

namespace vfx {

class TextureManager {
public:
    static constexpr const char* Channel = "vfx::TextureManager";
    static constexpr const char* NameFormat = "vfx:rt[%u]";
    // The kind and pixel format of the render targets: a colour target in A8R8G8B8.
    static constexpr u32 TargetKind = 2;
    static constexpr u32 TargetFormat = 21;

    static TextureManager* Instance();
    // Whether the singleton exists (it is not created by asking).
    static bool exists();
    static void destroy_instance();

    // Marks the manager initialised; true.
    bool initialize();
    // Unloads and deletes every render target, empties the pool and clears the initialised mark.
    void uninitialize();

    // A free target of exactly width x height, else a new one made by the video system's renderer; the null
    // handle with an error when the manager is not initialised or the target cannot be made (the pool then
    // keeps its size, so the next target takes the same index in its name).
    void alloc_render_target(Texture_ref& out, u32 width, u32 height);
    // Takes a lent target back for later loans. A target already returned is left as it is, silently; a
    // texture the pool did not make is a warning naming it ("(null)" for a handle that names nothing), and
    // nothing changes.
    void free_render_target(Texture_ref handle);

    bool is_initialized() const { return _initialized; }
    u32 render_target_count() const { return _entries.count(); }
    // Entry i's texture and whether it is lent; null and false beyond the count.
    const TextureDX9* render_target(u32 i) const { return i < _entries.count() ? _entries[i].texture : nullptr; }
    bool in_use(u32 i) const { return i < _entries.count() && _entries[i].in_use; }

private:
    struct Entry {
        TextureDX9* texture;
        bool in_use;
    };

    TextureManager() = default;
    // Makes the texture of a new last entry; false (the entry removed) when that fails.
    bool create_entry(u32 width, u32 height);

    bool _initialized = false;
    Array<Entry> _entries;
};

} // namespace vfx
