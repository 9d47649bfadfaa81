// Render2D's drawing operations: images placed, transformed, fitted, clipped, tiled and made into borders,
// white triangles, rectangles and circles, each appended to the batch of its layer, blend mode and texture.
#include "Engine/Render2D/Render2D.h"

#include "Core/base/Debug.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"

#include <cmath>

namespace {

// The most segments a circle gets (radii of about 1.4e7 pixels need them): the search for the count stops
// there, so that a huge radius cannot keep it going.
constexpr u32 MaxCircleSegments = 16384;
constexpr f64 Pi = 3.14159265358979323846;
// Tile and piece counts past this cannot fit any batch; the loops stop at the full batch anyway.
constexpr f64 MaxPieces = 1.0e9;

bool finite(f32 v) {
    return std::isfinite(v);
}
template <class... Rest> bool finite(f32 v, Rest... rest) {
    return std::isfinite(v) && finite(rest...);
}

bool has_size(const Vector2& size) {
    return size.x > 0.0f && size.y > 0.0f && finite(size.x, size.y);
}

// The integer part of a non-negative count, bounded.
u32 count_of(f64 value) {
    if (!(value >= 1.0))
        return 0;
    return u32(value < MaxPieces ? value : MaxPieces);
}

// The depth of the lines of rect and circle.
f32 line_depth(u32 layer) {
    return 0.5f + f32(layer) * 0.5f / 255.0f;
}

void add_line(Render2D::LineBatch* batch, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, u32 colour) {
    LineVertex2D* v = batch ? batch->reserve(2) : nullptr;
    if (!v)
        return;
    v[0] = {x0, -y0, z, colour};
    v[1] = {x1, -y1, z, colour};
}

// The texture coordinates of the corners top-left, top-right, bottom-right, bottom-left.
void corner_mapping(const TextureImage::Frame& f, f32 (&u)[4], f32 (&v)[4]) {
    if (f.rotated) {
        u[0] = f.ub, v[0] = f.va, u[1] = f.ub, v[1] = f.vb, u[2] = f.ua, v[2] = f.vb, u[3] = f.ua, v[3] = f.va;
    } else {
        u[0] = f.ua, v[0] = f.va, u[1] = f.ub, v[1] = f.va, u[2] = f.ub, v[2] = f.vb, u[3] = f.ua, v[3] = f.vb;
    }
}

template <class T> void exchange(T& a, T& b) {
    const T t = a;
    a = b;
    b = t;
}

} // namespace

// ---- the quads ----

bool Render2D::add_quad(const Frame& frame, u32 layer, u32 blend, u32 colour, const f32 (&x)[4], const f32 (&y)[4],
                        const f32 (&u)[4], const f32 (&v)[4], bool rect_order) {
    ImageBatch* batch = insert_drawable(layer, frame.texture, blend);
    Vertex2D* out = batch ? batch->add_triangles(2) : nullptr;
    if (!out)
        return false;
    // image_rect: (TL, BR, BL), (TL, TR, BR); the others (TL, TR, BR), (TL, BR, BL).
    static constexpr u8 RectOrder[6] = {0, 2, 3, 0, 1, 2};
    static constexpr u8 ImageOrder[6] = {0, 1, 2, 0, 2, 3};
    const u8* order = rect_order ? RectOrder : ImageOrder;
    const f32 z = layer_depth(layer);
    for (u32 i = 0; i < 6; ++i) {
        const u8 c = order[i];
        out[i] = {x[c], y[c], z, u[c], v[c], colour};
    }
    register_drawable(batch);
    return true;
}

void Render2D::image_rect(const Frame& frame, const Matrix3& transform, u32 layer, u32 colour, u32 blend) {
    if (!_render_in_progress)
        return;
    const Vector2 size = frame.pixel_size();
    Matrix3 m = transform;
    if (_pixel_snapping) {
        m.m[2] = std::floor(m.m[2]);
        m.m[5] = std::floor(m.m[5]);
    }
    if (!finite(size.x, size.y, m.m[0], m.m[1], m.m[2], m.m[3], m.m[4], m.m[5]))
        return;
    const f32 lx[4] = {-0.5f, size.x - 0.5f, size.x - 0.5f, -0.5f};
    const f32 ly[4] = {-0.5f, -0.5f, size.y - 0.5f, size.y - 0.5f};
    f32 x[4], y[4], u[4], v[4];
    for (u32 i = 0; i < 4; ++i) {
        x[i] = m.m[0] * lx[i] + m.m[1] * ly[i] + m.m[2];
        y[i] = -(m.m[3] * lx[i] + m.m[4] * ly[i] + m.m[5]);
    }
    corner_mapping(frame, u, v);
    add_quad(frame, layer, blend, colour, x, y, u, v, true);
}

bool Render2D::add_image(const Frame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 colour, u32 blend, u32 mirror) {
    // Pixel centres lie on whole coordinates: the quad's edges are half a pixel outside the centres of the
    // first and last column and row it covers; rows are stored negated.
    const f32 left = x - 0.5f, right = x + w - 0.5f, top = 0.5f - y, bottom = 0.5f - (y + h);
    const f32 px[4] = {left, right, right, left};
    const f32 py[4] = {top, top, bottom, bottom};
    f32 u[4], v[4];
    corner_mapping(frame, u, v);
    if (mirror == mirrorHorizontal || mirror == mirrorBoth) {
        exchange(u[0], u[1]), exchange(v[0], v[1]);
        exchange(u[3], u[2]), exchange(v[3], v[2]);
    }
    if (mirror == mirrorVertical || mirror == mirrorBoth) {
        exchange(u[0], u[3]), exchange(v[0], v[3]);
        exchange(u[1], u[2]), exchange(v[1], v[2]);
    }
    return add_quad(frame, layer, blend, colour, px, py, u, v, false);
}

void Render2D::image(const Frame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color4& colour, u32 blend,
                     u32 mirror) {
    if (!finite(x, y, w, h))
        return;
    add_image(frame, x, y, w, h, layer, pack_colour(colour.r, colour.g, colour.b, colour.a), blend, mirror);
}

void Render2D::image_fit(const Frame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color4& colour, u32 blend,
                         u32 fit) {
    const Vector2 size = frame.pixel_size();
    if (!finite(x, y, w, h) || !(w > 0.0f && h > 0.0f) || !has_size(size))
        return;
    const f32 pw = size.x, ph = size.y;
    const f32 box = w / h, picture = pw / ph;
    f32 drawn_w = w, drawn_h = h, s = 1.0f;
    f32 left = x, top = y;
    if (fit == fitCover) {
        s = picture > box ? h / ph : w / pw;
    } else if (fit == fitContain) {
        if (picture > box) {
            drawn_h = w / picture;
            s = w / pw;
            top += (h - drawn_h) * 0.5f;
        } else {
            drawn_w = picture * h;
            s = h / ph;
            left += (w - drawn_w) * 0.5f;
        }
    } else {
        drawn_w = pw;
        drawn_h = ph;
    }
    Frame cut = frame;
    if (fit == fitCover) {
        f32 cu = (pw - drawn_w / s) / pw, cv = (ph - drawn_h / s) / ph;
        if (frame.rotated)
            exchange(cu, cv);
        const f32 du = (frame.ub - frame.ua) * 0.5f * cu, dv = (frame.vb - frame.va) * 0.5f * cv;
        cut.ua += du, cut.ub -= du, cut.va += dv, cut.vb -= dv;
    }
    // The quad is the drawn rectangle: the whole box but for contain's margins.
    const f32 quad_w = fit == fitContain ? drawn_w : w, quad_h = fit == fitContain ? drawn_h : h;
    add_image(cut, left, top, quad_w, quad_h, layer, pack_colour(colour.r, colour.g, colour.b, colour.a), blend,
              mirrorNone);
}

void Render2D::image_clipped(const Frame& frame, f32 x, f32 y, f32 w, f32 h, const Rect2D& clip, u8 layer,
                             const Color4& colour, u32 blend, u32 mirror) {
    if (!finite(x, y, w, h, clip.top, clip.left, clip.right, clip.bottom))
        return;
    const f32 left = x < clip.left ? clip.left : x, right = x + w > clip.right ? clip.right : x + w;
    const f32 top = y < clip.top ? clip.top : y, bottom = y + h > clip.bottom ? clip.bottom : y + h;
    if (!(left < right && top < bottom)) // wholly outside: the quad would turn inside out
        return;
    // The mirror exchanges the frame's own corners first, so that each cut takes the texture off the side
    // that is displayed there.
    Frame f = frame;
    if (mirror == mirrorHorizontal)
        exchange(f.ua, f.ub);
    else if (mirror == mirrorVertical)
        exchange(f.va, f.vb);
    const f32 du = f.ub - f.ua, dv = f.vb - f.va;
    const f32 cut_left = (left - x) / w, cut_right = (x + w - right) / w;
    const f32 cut_top = (top - y) / h, cut_bottom = (y + h - bottom) / h;
    if (f.rotated) {
        f.va += dv * cut_left, f.vb -= dv * cut_right;
        f.ub -= du * cut_top, f.ua += du * cut_bottom;
    } else {
        f.ua += du * cut_left, f.ub -= du * cut_right;
        f.va += dv * cut_top, f.vb -= dv * cut_bottom;
    }
    add_image(f, left, top, right - left, bottom - top, layer, pack_colour(colour.r, colour.g, colour.b, colour.a),
              blend, mirrorNone);
}

void Render2D::tiled_image(const Frame& frame, const Rect2D& rect, u32 layer, const Color4& colour, u32 blend,
                           u32 mirror) {
    const Vector2 size = frame.pixel_size();
    if (!finite(rect.top, rect.left, rect.right, rect.bottom) || !has_size(size))
        return;
    const f32 width = rect.width(), height = rect.height();
    const u32 rows = count_of(f64(height / size.y + 1.0f)), columns = count_of(f64(width / size.x + 1.0f));
    if (!rows || !columns)
        return;
    const f32 tile_w = width / f32(columns), tile_h = height / f32(rows);
    const u32 packed = pack_colour(colour.r, colour.g, colour.b, colour.a);
    for (u32 row = 0; row < rows; ++row)
        for (u32 column = 0; column < columns; ++column)
            if (!add_image(frame, rect.left + f32(column) * tile_w, rect.top + f32(row) * tile_h, tile_w, tile_h, layer,
                           packed, blend, mirror))
                return; // the batch is full (or refused the texture)
}

void Render2D::frame(const Frame& corner, const Frame& horizontal, const Frame& vertical, const Rect2D& rect,
                     f32 thickness, u32 layer, const Color4& colour, u32 blend) {
    const f32 t = thickness;
    if (!finite(rect.top, rect.left, rect.right, rect.bottom, t))
        return;
    ASSERT_TEXT(rect.width() > 2.0f * thickness, "rect.width() > 2.0f*thickness");
    ASSERT_TEXT(rect.height() > 2.0f * thickness, "rect.height() > 2.0f*thickness");
    const f32 L = std::floor(rect.left), T = std::floor(rect.top);
    const f32 R = std::floor(rect.right), B = std::floor(rect.bottom);
    const f32 inner_w = R - L - 2.0f * t, inner_h = B - T - 2.0f * t;
    const Vector2 hsize = horizontal.pixel_size(), vsize = vertical.pixel_size();
    // The piece counts divide by these.
    if (!(t > 0.0f && inner_w > 0.0f && inner_h > 0.0f) || !has_size(hsize) || !has_size(vsize))
        return;
    const u32 packed = pack_colour(colour.r, colour.g, colour.b, colour.a);
    add_image(corner, L, T, t, t, layer, packed, blend, mirrorNone);
    add_image(corner, R - t, T, t, t, layer, packed, blend, mirrorHorizontal);
    add_image(corner, L, B - t, t, t, layer, packed, blend, mirrorVertical);
    add_image(corner, R - t, B - t, t, t, layer, packed, blend, mirrorBoth);

    // Pieces from start over length, n of them; the interior boundaries floored. along_x: the pieces run
    // left to right at (y, thickness t); otherwise they are strips across at (x) of the inner height.
    auto pieces = [&](const Frame& image, u32 n, f32 start, f32 length, bool along_x, f32 at, u32 mirror) {
        const f32 step = length / f32(n);
        f32 sum = start, from = start;
        for (u32 i = 1; i <= n; ++i) {
            sum += step;
            const f32 to = i == n ? sum : std::floor(sum);
            const bool added = along_x
                                   ? add_image(image, from, at, to - from, t, layer, packed, blend, mirror)
                                   : add_image(image, from, T + t, to - from, inner_h, layer, packed, blend, mirror);
            if (!added)
                return;
            from = to;
        }
    };
    const u32 across = count_of(f64(inner_w / (hsize.x / hsize.y * t)));
    if (!across) {
        add_image(horizontal, L + t, T, inner_w, t, layer, packed, blend, mirrorNone);
        add_image(horizontal, L + t, B - t, inner_w, t, layer, packed, blend, mirrorVertical);
    } else {
        pieces(horizontal, across, L + t, inner_w, true, T, mirrorNone);
        pieces(horizontal, across, L + t, inner_w, true, B - t, mirrorVertical);
    }
    const u32 strips = count_of(f64(t / (vsize.x / vsize.y * inner_h)));
    if (!strips) {
        add_image(vertical, L, T + t, t, inner_h, layer, packed, blend, mirrorNone);
        add_image(vertical, R - t, T + t, t, inner_h, layer, packed, blend, mirrorHorizontal);
    } else {
        pieces(vertical, strips, L, t, false, 0.0f, mirrorNone);
        pieces(vertical, strips, R - t, t, false, 0.0f, mirrorHorizontal);
    }
}

// ---- shapes ----

void Render2D::triangle(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, u32 layer, u32 colour, u32 blend) {
    add_triangle(x0, y0, x1, y1, x2, y2, layer, colour, blend);
}

bool Render2D::add_triangle(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, u32 layer, u32 colour, u32 blend) {
    if (!_render_in_progress)
        return false;
    if (_pixel_snapping) {
        x0 = std::floor(x0), y0 = std::floor(y0), x1 = std::floor(x1);
        y1 = std::floor(y1), x2 = std::floor(x2), y2 = std::floor(y2);
    }
    if (!finite(x0, y0, x1, y1, x2, y2))
        return false;
    RenderDX9* render = VideoSystem::Instance()->render();
    TextureDX9* white = render ? render->override_texture() : nullptr;
    if (!ASSERT_TEXT(white, "white_tex"))
        return false;
    // The white texture takes its slot like any other, so it can never share the slot of no texture.
    ImageBatch* batch = insert_drawable(layer, white->ref(), blend);
    Vertex2D* out = batch ? batch->add_triangles(1) : nullptr;
    if (!out)
        return false;
    const f32 z = layer_depth(layer);
    out[0] = {x0, -y0, z, 0.0f, 0.0f, colour};
    out[1] = {x1, -y1, z, 0.0f, 1.0f, colour};
    out[2] = {x2, -y2, z, 1.0f, 1.0f, colour};
    register_drawable(batch);
    return true;
}

void Render2D::rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, u32 colour, bool filled, u32 blend) {
    if (!_render_in_progress || !finite(x0, y0, x1, y1))
        return;
    f32 left = x0 < x1 ? x0 : x1, right = x0 < x1 ? x1 : x0;
    f32 top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
    if (_pixel_snapping) {
        left = std::floor(left), right = std::floor(right);
        top = std::floor(top), bottom = std::floor(bottom);
    }
    if (right - left < 1.0f || bottom - top < 1.0f)
        return;
    if (filled) {
        triangle(left, top, right, bottom, left, bottom, layer, colour, blend);
        triangle(left, top, right, top, right, bottom, layer, colour, blend);
        return;
    }
    const f32 z = line_depth(layer);
    add_line(line_batch(layer, blend), left, top, right, top, z, colour);
    add_line(line_batch(layer, blend), right, top, right, bottom, z, colour);
    add_line(line_batch(layer, blend), right, bottom, left, bottom, z, colour);
    add_line(line_batch(layer, blend), left, bottom, left, top, z, colour);
}

void Render2D::rect(const Vector2& corner, const Vector2& opposite, u32 layer, u32 colour, bool filled, u32 blend) {
    rect(corner.x, corner.y, opposite.x, opposite.y, layer, colour, filled, blend);
}

u32 Render2D::segments_needed(f32 radius) {
    u32 n = 4;
    while (n < MaxCircleSegments && (1.0 - std::cos(Pi / f64(n))) * f64(radius) > 0.25)
        ++n;
    return n;
}

void Render2D::build_circle_table() {
    _circle_table[0] = {0.0f, 0.5f, segments_needed(0.5f)};
    for (u32 i = 1; i < CircleTableSize; ++i) {
        const f32 lower = _circle_table[i - 1].upper;
        const u32 previous = _circle_table[i - 1].count;
        f32 upper = lower + 0.5f;
        while (segments_needed(upper) <= previous)
            upper += 0.5f;
        _circle_table[i] = {lower, upper, segments_needed(upper)};
    }
}

u32 Render2D::circle_segment_count(f32 radius) const {
    for (const CircleSegments& entry : _circle_table)
        if (entry.lower <= radius && radius < entry.upper)
            return entry.count;
    return segments_needed(radius);
}

void Render2D::circle(const Vector2& centre, u32 layer, f32 radius, u32 colour, bool filled, u32 blend) {
    if (!_render_in_progress || !finite(centre.x, centre.y, radius) || radius < 0.5f)
        return;
    f32 cx = centre.x, cy = centre.y;
    if (_pixel_snapping)
        cx = std::floor(cx), cy = std::floor(cy);
    const u32 n = circle_segment_count(radius);
    LineBatch* lines = filled ? nullptr : line_batch(layer, blend);
    const f32 z = line_depth(layer);
    f32 px = cx + radius, py = cy;
    for (u32 k = 1; k <= n; ++k) {
        const f64 angle = 2.0 * Pi * f64(k) / f64(n);
        const f32 qx = cx + radius * f32(std::cos(angle)), qy = cy + radius * f32(std::sin(angle));
        if (filled) {
            if (!add_triangle(px, py, qx, qy, cx, cy, layer, colour, blend))
                return; // the batch is full
        } else {
            add_line(lines, px, py, qx, qy, z, colour);
        }
        px = qx, py = qy;
    }
}
