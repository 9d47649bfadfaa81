#include "Core/math/AABB.h"

#include <cstring>

bool AABB::set(const Vector3& lo, const Vector3& hi) {
    const bool x = ASSERT_TEXT(hi.x - lo.x > -Mathf::Epsilon, "max_pt.x - min_pt.x > -Mathf::Epsilon");
    const bool y = ASSERT_TEXT(hi.y - lo.y > -Mathf::Epsilon, "max_pt.y - min_pt.y > -Mathf::Epsilon");
    const bool z = ASSERT_TEXT(hi.z - lo.z > -Mathf::Epsilon, "max_pt.z - min_pt.z > -Mathf::Epsilon");
    if (!(x && y && z))
        return false;
    min_pt = lo;
    max_pt = hi;
    return true;
}

AABB AABB::transform(const Matrix4& matrix) const {
    const f32 c[3] = {(min_pt.x + max_pt.x) * 0.5f, (min_pt.y + max_pt.y) * 0.5f, (min_pt.z + max_pt.z) * 0.5f};
    const f32 e[3] = {(max_pt.x - min_pt.x) * 0.5f, (max_pt.y - min_pt.y) * 0.5f, (max_pt.z - min_pt.z) * 0.5f};
    f32 nc[3], ne[3];
    for (u32 i = 0; i < 3; ++i) {
        const f32* row = matrix.m + 4 * i;
        nc[i] = row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3];
        ne[i] = Mathf::abs(row[0]) * e[0] + Mathf::abs(row[1]) * e[1] + Mathf::abs(row[2]) * e[2];
    }
    return AABB(Vector3(nc[0] - ne[0], nc[1] - ne[1], nc[2] - ne[2]),
                Vector3(nc[0] + ne[0], nc[1] + ne[1], nc[2] + ne[2]));
}

void AABB::from_points(const Vector3* points, u32 count, u32 stride, AABB* out) {
    if (count == 0)
        return;
    if (!ASSERT(points && out))
        return;
    f32 lo[3] = {1e20f, 1e20f, 1e20f};
    f32 hi[3] = {-1e20f, -1e20f, -1e20f};
    bool nan = false;
    const u8* base = reinterpret_cast<const u8*>(points);
    for (u32 i = 0; i < count; ++i) {
        f32 p[3];
        std::memcpy(p, base + static_cast<size_t>(i) * stride, sizeof(p));
        for (u32 a = 0; a < 3; ++a) {
            nan |= p[a] != p[a];
            lo[a] = p[a] < lo[a] ? p[a] : lo[a];
            hi[a] = p[a] > hi[a] ? p[a] : hi[a];
        }
    }
    for (u32 a = 0; a < 3; ++a) {
        if (nan || !(hi[a] - lo[a] > -Mathf::Epsilon)) {
            *out = AABB();
            return;
        }
    }
    *out = AABB(Vector3(lo[0], lo[1], lo[2]), Vector3(hi[0], hi[1], hi[2]));
}
