// PointGrid: a uniform grid over the x and z coordinates of a set of points, for pair searches that keep only the
// pairs closer than a bound: build it with a cell edge at least that bound, then near gives, for a point, every
// point of the set that could be within the bound of it on the ground plane (those in its cell and the eight
// around), in ascending index order. The caller tests each candidate exactly, so the search finds the same pairs
// in the same order as a walk over every index. Points with an infinite or NaN x or z are in no cell (no distance
// from them is less than any bound). The arrays keep their storage from one build to the next. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Vector3.h"

namespace game3d {

class PointGrid {
public:
    // Sorts the points into cells of the edge (positive and finite; anything else gives an empty grid and
    // false). False, with the grid empty, also when the memory could not be had.
    bool build(const Vector3* points, u32 count, f32 cell);
    // The indices of the points in the 3 x 3 cells around point, ascending; out is emptied first. Nothing for
    // a point with an infinite or NaN x or z. False when out could not hold them all.
    bool near(const Vector3& point, Array<u32>& out) const;

    u32 count() const { return _entries.count(); }

private:
    struct Entry {
        u64 key; // the cell's x then z, each biased to unsigned
        u32 index;
    };
    bool cell_of(const Vector3& point, i64& x, i64& z) const;

    Array<Entry> _entries;
    f64 _inverse = 0.0;
};

} // namespace game3d
