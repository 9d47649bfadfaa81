// World units and library units: the world scale and the two conversions between the engine's Matrix4
// and the physics library's transform.
//
// The library works in world units times the world scale (library units per world unit, 1.0 until
// the world's configuration sets it). Every physics interface takes and returns world units; values
// handed to the library are multiplied by the scale, values read back divided by it. The scale is read
// at each use: objects made earlier keep their library sizes.
#pragma once

#include "Core/base/Types.h"

class btTransform;
struct Matrix4;

namespace phys {

f32 world_scale();
// Stores the scale as it is; the world's configuration refuses scales below 0.1 before calling it.
void set_world_scale(f32 scale);

} // namespace phys

// Each column of m's upper 3x3 part is normalised when its length is above 1e-6 and passed through
// otherwise, so any scale in m is dropped; the basis takes those columns, the origin m's translation
// times the world scale.
void to_bt_transform(const Matrix4& m, btTransform& t);
// The basis into m's upper 3x3 part, the origin divided by the world scale into its translation, and
// (0, 0, 0, 1) as the last row.
void from_bt_transform(const btTransform& t, Matrix4& m);
