#include "Engine/Logic3D/l3d_Graph.h"

namespace l3d {

bool GraphSet::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream))
        return false;
    return resource_version_matches("l3d::GraphSet", name().text(), Version, header.version);
}

} // namespace l3d
