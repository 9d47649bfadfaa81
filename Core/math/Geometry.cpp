#include "Core/base/Log.h"
#include "Core/math/Geometry.h"

namespace {

constexpr f32 EarEpsilon = 1e-10f;

f32 signed_area(const Array<Vector2>& contour) {
    const u32 n = contour.count();
    const Vector2* p = contour.data();
    f32 a = 0.0f;
    for (u32 q = 0, prev = n - 1; q < n; prev = q++)
        a += p[prev].x * p[q].y - p[q].x * p[prev].y;
    return a * 0.5f;
}

// True when p lies inside or on the counter-clockwise triangle (a, b, c).
bool inside_triangle(const Vector2& a, const Vector2& b, const Vector2& c, const Vector2& p) {
    const f32 a_bp = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    const f32 c_ap = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const f32 b_cp = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    return a_bp >= 0.0f && b_cp >= 0.0f && c_ap >= 0.0f;
}

bool is_ear(const Vector2* p, const u32* v, u32 nv, u32 u, u32 vi, u32 w) {
    const Vector2& a = p[v[u]];
    const Vector2& b = p[v[vi]];
    const Vector2& c = p[v[w]];
    if (EarEpsilon > (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x))
        return false;
    for (u32 i = 0; i < nv; ++i) {
        if (i == u || i == vi || i == w)
            continue;
        if (inside_triangle(a, b, c, p[v[i]]))
            return false;
    }
    return true;
}

} // namespace

bool Geometry::triangulate_polygon(const Array<Vector2>& contour, Array<Vector2>& result) {
    const u32 n = contour.count();
    if (n < 3)
        return false;
    Array<u32> order;
    if (!order.resize(n)) {
        Log::error("Geometry", "no memory for the vertex list of a polygon of %u points\n", n);
        return false;
    }
    u32* v = order.data();
    const bool ccw = signed_area(contour) > 0.0f;
    for (u32 i = 0; i < n; ++i)
        v[i] = ccw ? i : n - 1 - i;

    const Vector2* p = contour.data();
    u32 nv = n;
    u64 attempts = 2ull * nv;
    for (u32 vi = nv - 1; nv > 2;) {
        if (attempts == 0)
            return false; // no ear: a self-intersecting or degenerate outline
        --attempts;
        u32 u = vi;
        if (u >= nv)
            u = 0;
        vi = u + 1;
        if (vi >= nv)
            vi = 0;
        u32 w = vi + 1;
        if (w >= nv)
            w = 0;
        if (!is_ear(p, v, nv, u, vi, w))
            continue;
        const Vector2 tri[3] = {p[v[u]], p[v[vi]], p[v[w]]};
        if (result.append(3, tri) == Array<Vector2>::npos) {
            Log::error("Geometry", "no memory for the triangles of a polygon of %u points\n", n);
            return false;
        }
        for (u32 s = vi; s + 1 < nv; ++s)
            v[s] = v[s + 1];
        --nv;
        attempts = 2ull * nv;
    }
    return true;
}
