// CollisionDetection: closed-form contact tests between the character code's primitives, outside the
// physics world: sphere against sphere and oriented box against sphere.
//
// Each test answers whether the two primitives touch and, when they do, a contact normal pointing from
// the second primitive towards the first, a contact point on the first primitive's surface (the sphere's
// centre when it lies inside a box) and the penetration depth, positive when they overlap. Two spheres
// that only touch (depth 0) are no contact; a sphere that only touches a box is one. The tests work in
// the caller's units (no world scale) and keep no state.
#pragma once

#include "Core/math/Matrix3.h"
#include "Core/math/Vector3.h"

struct CollisionSphere {
    Vector3 centre;
    // Not negative.
    f32 radius = 0.0f;
};

struct CollisionBox {
    Vector3 centre;
    // Row-major; its columns are the box's local X, Y and Z axes in world space.
    Matrix3 rotation;
    // Along the local axes.
    Vector3 half_extents;
};

namespace CollisionDetection {

// A negative radius is the assertion "s1.radius >= 0" or "s2.radius >= 0" and the test goes on with it.
// Spheres at the same centre touch along (1, 0, 0) with the sum of the radii as the depth. Separate
// spheres still get the three outputs (a depth of 0 or below) with the answer false.
bool sphere_sphere(const CollisionSphere& s1, const CollisionSphere& s2, Vector3& normal, Vector3& point, f32& depth);
// The box is the first primitive. A sphere centre outside the box touches at the box's closest point,
// with the normal from the sphere towards the box (-(centre - closest) / distance, unnormalised when
// the centre lies on the surface). A centre inside the box pushes out through the face of least slack
// (ties go to X before Y before Z; the face on the negative side when the centre is on the plane between):
// the normal is minus that face's outward axis, the depth that slack plus the radius. The outputs are
// untouched when the sphere misses the box.
bool sphere_box(const CollisionBox& box, const CollisionSphere& sphere, Vector3& normal, Vector3& point, f32& depth);

} // namespace CollisionDetection
