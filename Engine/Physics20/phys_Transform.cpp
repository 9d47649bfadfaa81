#include "Engine/Physics20/phys_Transform.h"

#include "Core/base/Debug.h"
#include "Core/math/Matrix4.h"

#include <LinearMath/btTransform.h>

#include <cmath>

namespace {

f32 s_world_scale = 1.0f;

constexpr f32 Epsilon = 1e-6f;

} // namespace

namespace phys {

f32 world_scale() {
    return s_world_scale;
}

void set_world_scale(f32 scale) {
    s_world_scale = scale;
}

} // namespace phys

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
    const f32 s = phys::world_scale();
    t.setOrigin(btVector3(m(0, 3) * s, m(1, 3) * s, m(2, 3) * s));
}

void from_bt_transform(const btTransform& t, Matrix4& m) {
    const btMatrix3x3& basis = t.getBasis();
    const btVector3& origin = t.getOrigin();
    const f32 s = phys::world_scale();
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j)
            m(i, j) = basis[i][j];
        m(i, 3) = origin[i] / s;
    }
    m(3, 0) = m(3, 1) = m(3, 2) = 0.0f;
    m(3, 3) = 1.0f;
}
