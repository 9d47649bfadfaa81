// l3d::MarkerSet: a level's named, grouped points with an orientation, an extent and typed variables (class
// "MarkerSet2", payload version 5), kept in the pool that the Logic3D module registers with the
// ResourceCache; the location collects them and game code looks them up by name pattern.
//
// Payload after the record header and the name table (l3d_Set.h): u32 marker count M, then M markers of
// 56 bytes and their variables: u32 name, u32 id, u32 group, 3 x f32 position, 4 x f32 orientation x, y, z,
// w, 3 x f32 extent, u32 variable count V (in the stream's byte order; every other field little-endian),
// then V variables of 12 bytes.
//
// A version other than 5 logs "version mismatch ..." on "l3d::MarkerSet" and fails. A marker count or a
// variable count the bytes left cannot hold fails the load with an error naming the set; the set keeps
// what it held. Marker pointers stay valid while the set stays loaded and is not reloaded.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/FixedArray.h"
#include "Core/math/Quaternion.h"
#include "Core/math/Vector3.h"
#include "Engine/Logic3D/l3d_Set.h"

namespace l3d {

struct Marker {
    u32 id = 0;
    const char* name = nullptr;
    const char* group = nullptr;
    Vector3 position;
    Quaternion orientation;
    Vector3 extent;
    FixedArray<SetVar> vars;

    // Prints the marker with an indent of that many spaces (at most 16, asserted "indent <= 16"): its name
    // ("<unnamed>" without one) and id, group ("<none>" when absent or empty), position, extent, the
    // orientation as heading, bank and attitude in degrees, and the variables.
    void dump(u32 indent) const;
};

class MarkerSet : public Set {
public:
    static constexpr const char* ClassName = "MarkerSet2";
    static constexpr const char* LogChannel = "l3d::MarkerSet";
    static constexpr u8 Version = 5;
    // The stored bytes of a marker before its variables.
    static constexpr u32 MarkerBytes = 56;

    explicit MarkerSet(const char* name) : Set(name, LogChannel, Version) {}

    // The handle of the loaded set of that name, or the null handle when there is none (the cache logs it).
    static Handle find(const char* name);
    static const ShortName& class_key();

    // Appends to out (when given) every marker whose name matches the pattern ('*' matches any run of
    // characters), in marker order, and returns the number of matches; a marker without a name matches
    // nothing.
    u32 collect(const char* pattern, Array<Marker*>* out);

    // "name  \n<count> marker(s) :\n", then each marker with indent 2.
    void dump(u32 detail) override;

    u32 count() const { return _markers.count(); }
    const Marker& marker(u32 i) const { return _markers[i]; }

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Keeps the markers until the set is reloaded or destroyed.
    bool do_unload() override { return true; }

private:
    FixedArray<Marker> _markers;
};

} // namespace l3d
