#include "Engine/Logic3D/l3d_Marker.h"

namespace l3d {

bool MarkerSet::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream))
        return false;
    return resource_version_matches("l3d::MarkerSet", name().text(), Version, header.version);
}

} // namespace l3d
