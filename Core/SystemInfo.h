// What the system says about itself: the operating system's name and version, the processor's name
// and the names of its instruction-set extensions.
#pragma once

#include "Core/Types.h"

struct SystemInfo {
    char os_name[128];
    char os_version[128];
    char cpu_name[64];
    // Extension names separated by blanks, such as "SSE2 SSE3".
    char cpu_features[64];

    // Fills every text (cut to fit, always terminated; "" for what cannot be learned). False when
    // nothing could be learned about the processor.
    static bool collect(SystemInfo& info);
};
