// l3d::GraphSet: a level's set of path graphs (class "GraphSet2", payload version 4), kept in the pool that the
// Logic3D module registers with the ResourceCache. Its contents arrive with the set format; until then
// a set checks its record header and keeps nothing.
#pragma once

#include "Core/rc/rc_Resource.h"

class InStream;

namespace l3d {

class GraphSet : public Resource {
public:
    static constexpr const char* ClassName = "GraphSet2";
    static constexpr u8 Version = 4;

    explicit GraphSet(const char* name) : Resource(name) {}

protected:
    // A version other than 4 logs "version mismatch ..." on "l3d::GraphSet" and fails.
    bool do_load(InStream& stream) override;
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
};

} // namespace l3d
