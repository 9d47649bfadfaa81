// ani2::GenericAnimation: the registry of generic-animation data, a table of 1024 slots that the
// animation module creates at its start-up and frees at its shutdown.
#pragma once

#include "Core/base/Types.h"

namespace ani2 {

class GenericAnimation {
public:
    static constexpr u32 RegistrySize = 1024;

    // Allocates the zeroed table (a second call keeps the first).
    static void init_registry();
    // Frees the table with the data it holds; afterwards there is none.
    static void shutdown_registry();
    static bool has_registry();
};

} // namespace ani2
