#include "Engine/Visual/MultiPartObject3D.h"

#include <cstring>

i32 MultiPartObject3D::find_part(const char* name) const {
    if (!name)
        return -1;
    const u32 count = part_count();
    for (u32 i = 0; i < count; ++i) {
        const char* part = part_name(i);
        if (part && std::strcmp(part, name) == 0)
            return i32(i);
    }
    return -1;
}
