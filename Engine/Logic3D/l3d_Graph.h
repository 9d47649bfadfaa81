// l3d::GraphSet: a level's set of path graphs (class "GraphSet2", payload version 4), kept in the pool that the
// Logic3D module registers with the ResourceCache. Its contents arrive with the set format; until then
// a set checks its record header and keeps nothing: a version other than 4 logs "version mismatch ..."
// on "l3d::GraphSet" and fails.
#pragma once

#include "Core/rc/rc_VersionedResource.h"

namespace l3d {

class GraphSet : public VersionedResource {
public:
    static constexpr const char* ClassName = "GraphSet2";
    static constexpr u8 Version = 4;

    explicit GraphSet(const char* name) : VersionedResource(name, "l3d::GraphSet", Version) {}
};

} // namespace l3d
