#include "Core/math/PointGrid.h"

#include "Core/ct/Sort.h"

#include <cmath>

namespace game3d {

namespace {

// Cells beyond this many edges from the origin share the outermost cell: a clamp moves no two points apart.
constexpr i64 CellLimit = i64(1) << 30;

u64 key_of(i64 x, i64 z) {
    return (u64(x + CellLimit) << 32) | u64(z + CellLimit);
}

} // namespace

bool PointGrid::cell_of(const Vector3& point, i64& x, i64& z) const {
    const f64 fx = std::floor(f64(point.x) * _inverse), fz = std::floor(f64(point.z) * _inverse);
    if (!(fx - fx == 0.0) || !(fz - fz == 0.0))
        return false;
    x = fx < -f64(CellLimit) ? -CellLimit : fx > f64(CellLimit) ? CellLimit : i64(fx);
    z = fz < -f64(CellLimit) ? -CellLimit : fz > f64(CellLimit) ? CellLimit : i64(fz);
    return true;
}

bool PointGrid::build(const Vector3* points, u32 count, f32 cell) {
    _entries.clear();
    if (!(cell > 0.0f) || !(cell - cell == 0.0f) || (count && !points)) {
        _inverse = 0.0;
        return false;
    }
    _inverse = 1.0 / f64(cell);
    if (!_entries.resize(count)) {
        _entries.clear();
        return false;
    }
    u32 used = 0;
    for (u32 i = 0; i < count; ++i) {
        i64 x, z;
        if (cell_of(points[i], x, z))
            _entries[used++] = Entry{key_of(x, z), i};
    }
    _entries.resize(used);
    containers::sort(_entries.data(), used, [](const Entry& a, const Entry& b) {
        return a.key < b.key || (a.key == b.key && a.index < b.index);
    });
    return true;
}

bool PointGrid::near(const Vector3& point, Array<u32>& out) const {
    out.clear();
    i64 x, z;
    if (_entries.empty() || !cell_of(point, x, z))
        return true;
    const Entry* entries = _entries.data();
    const u32 n = _entries.count();
    for (i64 cx = x - 1; cx <= x + 1; ++cx) {
        if (cx < -CellLimit || cx > CellLimit)
            continue;
        // The cells (cx, z - 1) to (cx, z + 1) are one run of keys.
        const u64 first = key_of(cx, z - 1 < -CellLimit ? -CellLimit : z - 1);
        const u64 last = key_of(cx, z + 1 > CellLimit ? CellLimit : z + 1);
        for (u32 at = containers::lower_bound(entries, n, [first](const Entry& e) { return e.key < first; });
             at < n && entries[at].key <= last; ++at)
            if (out.push_back(entries[at].index) == Array<u32>::npos)
                return false;
    }
    containers::sort(out.data(), out.count(), [](u32 a, u32 b) { return a < b; });
    return true;
}

} // namespace game3d
