// The two conversions between the engine's Matrix4 and the physics library's transform; the
// translation converts as a point (phys_Units.h).
#pragma once

#include "Engine/Physics20/phys_Units.h"

class btTransform;
struct Matrix4;

// Each column of m's upper 3x3 part is normalised when its length is above 1e-6 and passed through
// otherwise, so any scale in m is dropped; the basis takes those columns, the origin m's translation
// times the world scale.
void to_bt_transform(const Matrix4& m, btTransform& t);
// The basis into m's upper 3x3 part, the origin divided by the world scale into its translation, and
// (0, 0, 0, 1) as the last row.
void from_bt_transform(const btTransform& t, Matrix4& m);
