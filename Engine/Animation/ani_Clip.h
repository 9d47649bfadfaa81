// ani2::Clip: the animation clip resource (class "Animation2", payload version 7), kept in the clip
// pool that the animation module registers with the ResourceCache. Its channel data arrives with the
// clip format; until then a clip checks its record header and keeps nothing: a version other than 7
// logs "version mismatch ..." on "ani2::Clip" and fails.
#pragma once

#include "Core/rc/rc_VersionedResource.h"

namespace ani2 {

class Clip : public VersionedResource {
public:
    static constexpr const char* ClassName = "Animation2";
    static constexpr u8 Version = 7;

    explicit Clip(const char* name) : VersionedResource(name, "ani2::Clip", Version) {}

    // Creates the "Animation2" pool and registers it with the ResourceCache; a second call does nothing.
    static void register_pool();
    // Unregisters the pool (which destroys its clips) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();
};

} // namespace ani2
