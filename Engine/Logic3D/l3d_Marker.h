// l3d::MarkerSet: a level's set of named markers (class "MarkerSet2", payload version 5), kept in the pool that the
// Logic3D module registers with the ResourceCache. Its contents arrive with the set format; until then
// a set checks its record header and keeps nothing: a version other than 5 logs "version mismatch ..."
// on "l3d::MarkerSet" and fails.
#pragma once

#include "Core/rc/rc_VersionedResource.h"

namespace l3d {

class MarkerSet : public VersionedResource {
public:
    static constexpr const char* ClassName = "MarkerSet2";
    static constexpr u8 Version = 5;

    explicit MarkerSet(const char* name) : VersionedResource(name, "l3d::MarkerSet", Version) {}
};

} // namespace l3d
