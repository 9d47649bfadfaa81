#include "Engine/Logic3D/l3d_TriggerSet.h"

namespace l3d {

bool TriggerSet::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream))
        return false;
    return resource_version_matches("l3d::TriggerSet", name().text(), Version, header.version);
}

} // namespace l3d
