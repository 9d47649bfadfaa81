// l3d::MarkerSet: a level's set of named markers (class "MarkerSet2", payload version 5), kept in the pool that the
// Logic3D module registers with the ResourceCache. Its contents arrive with the set format; until then
// a set checks its record header and keeps nothing.
#pragma once

#include "Core/rc/rc_Resource.h"

class InStream;

namespace l3d {

class MarkerSet : public Resource {
public:
    static constexpr const char* ClassName = "MarkerSet2";
    static constexpr u8 Version = 5;

    explicit MarkerSet(const char* name) : Resource(name) {}

protected:
    // A version other than 5 logs "version mismatch ..." on "l3d::MarkerSet" and fails.
    bool do_load(InStream& stream) override;
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
};

} // namespace l3d
