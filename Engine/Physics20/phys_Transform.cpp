#include "Engine/Physics20/phys_Transform.h"

#include "Core/base/Debug.h"
#include "Core/math/Matrix4.h"

#include <LinearMath/btTransform.h>

#include <cmath>

namespace {

constexpr f32 Epsilon = 1e-6f;

} // namespace

void to_bt_transform(const Matrix4& m, btTransform& t) {
    f32 basis[3][3];
    for (u32 j = 0; j < 3; ++j) {
        const f32 squared = m(0, j) * m(0, j) + m(1, j) * m(1, j) + m(2, j) * m(2, j);
        ASSERT_TEXT(squared > -Epsilon, "val > -Epsilon");
        const f32 length = squared > 0.0f ? std::sqrt(squared) : 0.0f;
        const f32 factor = length > Epsilon ? 1.0f / length : 1.0f;
        for (u32 i = 0; i < 3; ++i)
            basis[i][j] = m(i, j) * factor;
    }
    t.getBasis().setValue(basis[0][0], basis[0][1], basis[0][2], basis[1][0], basis[1][1], basis[1][2], basis[2][0],
                          basis[2][1], basis[2][2]);
    t.setOrigin(phys::to_library_point(m(0, 3), m(1, 3), m(2, 3)));
}

void from_bt_transform(const btTransform& t, Matrix4& m) {
    const btMatrix3x3& basis = t.getBasis();
    const Vector3 origin = phys::to_world_point(t.getOrigin());
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j)
            m(i, j) = basis[i][j];
    m(0, 3) = origin.x;
    m(1, 3) = origin.y;
    m(2, 3) = origin.z;
    m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
    m(3, 3) = 1.0f;
}
