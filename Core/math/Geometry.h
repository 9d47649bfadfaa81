// Planar geometry helpers.
#pragma once

#include "Core/ct/Array.h"
#include "Core/math/Vector3.h"

class Geometry {
public:
    // Triangulates a simple polygon by ear clipping. Appends three points per triangle to result, in
    // counter-clockwise order whatever the winding of contour. False when contour has fewer than
    // three points (nothing appended) or when no ear can be found (a self-intersecting or
    // degenerate outline; the triangles found so far stay in result).
    static bool triangulate_polygon(const Array<Vector2>& contour, Array<Vector2>& result);
};
