#!/usr/bin/python3
"""The vertices the 2D drawing operations must queue for the cases of Render2DPrimitivesTest.cpp, computed
from the rules of the operations (corner placement, texture mapping, mirrors, cuts, tiling, borders,
circles) in single precision where the sums are not exact. Writes the C++ tables to the file named on the
command line (the checked-in Render2DPrimitiveExpected.inc)."""
import math
import struct
import sys


def f(x):
    """x rounded to single precision."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


def mapping(frame):
    """Texture coordinates of top-left, top-right, bottom-right, bottom-left."""
    ua, va, ub, vb, rotated = frame
    if rotated:
        return [(ub, va), (ub, vb), (ua, vb), (ua, va)]
    return [(ua, va), (ub, va), (ub, vb), (ua, vb)]


def quad(pos, uv, order):
    return [(pos[c][0], pos[c][1], uv[c][0], uv[c][1]) for c in order]


IMAGE_ORDER = [0, 1, 2, 0, 2, 3]  # (TL, TR, BR), (TL, BR, BL)
RECT_ORDER = [0, 2, 3, 0, 1, 2]   # (TL, BR, BL), (TL, TR, BR)


def image(frame, x, y, w, h, mirror=0):
    uv = mapping(frame)
    if mirror in (1, 3):  # left to right
        uv = [uv[1], uv[0], uv[3], uv[2]]
    if mirror in (2, 3):  # top to bottom
        uv = [uv[3], uv[2], uv[1], uv[0]]
    left, right = f(f(x) - 0.5), f(f(f(x) + f(w)) - 0.5)
    top, bottom = f(0.5 - f(y)), f(0.5 - f(f(y) + f(h)))
    pos = [(left, top), (right, top), (right, bottom), (left, bottom)]
    return quad(pos, uv, IMAGE_ORDER)


def image_rect(frame, size, m, snap):
    m = list(m)
    if snap:
        m[2], m[5] = math.floor(m[2]), math.floor(m[5])
    w, h = size
    local = [(-0.5, -0.5), (w - 0.5, -0.5), (w - 0.5, h - 0.5), (-0.5, h - 0.5)]
    pos = [(m[0] * x + m[1] * y + m[2], -(m[3] * x + m[4] * y + m[5])) for x, y in local]
    return quad(pos, mapping(frame), RECT_ORDER)


def clipped(frame, x, y, w, h, clip, mirror):
    top, left, right, bottom = clip
    ua, va, ub, vb, rotated = frame
    if mirror == 1:
        ua, ub = ub, ua
    elif mirror == 2:
        va, vb = vb, va
    L, R = max(x, left), min(x + w, right)
    T, B = max(y, top), min(y + h, bottom)
    cl, cr, ct, cb = (L - x) / w, (x + w - R) / w, (T - y) / h, (y + h - B) / h
    du, dv = ub - ua, vb - va
    if rotated:
        va, vb, ub, ua = va + dv * cl, vb - dv * cr, ub - du * ct, ua + du * cb
    else:
        ua, ub, va, vb = ua + du * cl, ub - du * cr, va + dv * ct, vb - dv * cb
    return image((ua, va, ub, vb, rotated), L, T, R - L, B - T)


def fit(frame, size, x, y, w, h, mode):
    pw, ph = size
    a, b = w / h, pw / ph
    ua, va, ub, vb, rotated = frame
    if mode == 0:
        s = h / ph if b > a else w / pw
        cu, cv = (pw - w / s) / pw, (ph - h / s) / ph
        if rotated:
            cu, cv = cv, cu
        du, dv = (ub - ua) * 0.5 * cu, (vb - va) * 0.5 * cv
        return image((ua + du, va + dv, ub - du, vb - dv, rotated), x, y, w, h)
    if mode == 1:
        if b > a:
            return image(frame, x, y + (h - w / b) / 2, w, w / b)
        return image(frame, x + (w - b * h) / 2, y, b * h, h)
    return image(frame, x, y, w, h)


def tiled(frame, size, rect, mirror):
    top, left, right, bottom = rect
    width, height = right - left, bottom - top
    rows, cols = int(height / size[1] + 1), int(width / size[0] + 1)
    tw, th = f(width / cols), f(height / rows)
    out = []
    for r in range(rows):
        for c in range(cols):
            out += image(frame, f(left + f(c * tw)), f(top + f(r * th)), tw, th, mirror)
    return out


def border(corner, hframe, hsize, vframe, vsize, rect, t):
    top, left, right, bottom = rect
    L, T, R, B = math.floor(left), math.floor(top), math.floor(right), math.floor(bottom)
    wi, hi = R - L - 2 * t, B - T - 2 * t
    corners = (image(corner, L, T, t, t, 0) + image(corner, R - t, T, t, t, 1) + image(corner, L, B - t, t, t, 2) +
               image(corner, R - t, B - t, t, t, 3))

    def cuts(start, length, n):
        step, total, points = f(length / n), f(start), [f(start)]
        for i in range(1, n + 1):
            total = f(total + step)
            points.append(total if i == n else math.floor(total))
        return points

    n = int(wi / (hsize[0] / hsize[1] * t))
    if n == 0:
        edges = image(hframe, L + t, T, wi, t, 0) + image(hframe, L + t, B - t, wi, t, 2)
    else:
        p = cuts(L + t, wi, n)
        edges = []
        for at, mirror in ((T, 0), (B - t, 2)):
            for i in range(n):
                edges += image(hframe, p[i], at, f(p[i + 1] - p[i]), t, mirror)
    n = int(t / (vsize[0] / vsize[1] * hi))
    if n == 0:
        sides = image(vframe, L, T + t, t, hi, 0) + image(vframe, R - t, T + t, t, hi, 1)
    else:
        sides = []
        for edge, mirror in ((L, 0), (R - t, 1)):
            p = cuts(edge, t, n)
            for i in range(n):
                sides += image(vframe, p[i], T + t, f(p[i + 1] - p[i]), hi, mirror)
    return corners, edges, sides


def triangle(x0, y0, x1, y1, x2, y2):
    return [(x0, -y0, 0.0, 0.0), (x1, -y1, 0.0, 1.0), (x2, -y2, 1.0, 1.0)]


def need(r):
    n = 4
    while (1 - math.cos(math.pi / n)) * r > 0.25:
        n += 1
    return n


def circle_table():
    table = [(0.0, 0.5, max(4, need(0.5)))]
    while len(table) < 128:
        b, k = table[-1][1], table[-1][2]
        c = b + 0.5
        while need(c) <= k:
            c += 0.5
        table.append((b, c, need(c)))
    return table


def circle_points(cx, cy, r, n):
    return [(cx + r * math.cos(2 * math.pi * k / n), cy + r * math.sin(2 * math.pi * k / n)) for k in range(n + 1)]


# The frames of the cases: (ua, va, ub, vb, rotated) with the texture size they are cut from.
F0 = (0.25, 0.125, 0.75, 0.625, False)  # of 64 x 32: 32 x 16 pixels
F1 = (0.25, 0.125, 0.75, 0.625, True)   # rotated: 16 x 32 pixels
WHOLE = (0.0, 0.0, 1.0, 1.0, False)
WHOLE_ROTATED = (0.0, 0.0, 1.0, 1.0, True)
TILE = (0.0, 0.0, 0.5, 0.5, False)      # of 100 x 100: 50 x 50 pixels
CORNER = F0
H30 = (0.0, 0.0, 0.46875, 0.25, False)  # of 64 x 32: 30 x 8
H120 = (0.0, 0.0, 0.9375, 0.25, False)  # of 128 x 32: 120 x 8
V30 = (0.0, 0.0, 0.125, 0.46875, False)  # of 64 x 64: 8 x 30
V2 = (0.0, 0.0, 0.03125, 0.9375, False)  # of 64 x 64: 2 x 60
M = (2.0, 0.5, 10.25, -0.25, 1.5, 20.75)
CLIP = (24.0, 18.0, 34.0, 32.0)  # top, left, right, bottom
FRAME_RECT = (10.7, 20.3, 140.9, 90.2)

cases = [
    ('RectUnrotated', image_rect(F0, (32, 16), M, False)),
    ('RectRotatedSnapped', image_rect(F1, (16, 32), M, True)),
    ('Mirror0', image(F0, 10, 20, 32, 16, 0)),
    ('Mirror1', image(F0, 10, 20, 32, 16, 1)),
    ('Mirror2', image(F0, 10, 20, 32, 16, 2)),
    ('Mirror3', image(F0, 10, 20, 32, 16, 3)),
    ('RotatedMirror1', image(F1, 10, 20, 16, 32, 1)),
    ('ClippedUnrotated', clipped(F0, 10, 20, 32, 16, CLIP, 0)),
    ('ClippedRotated', clipped(F1, 10, 20, 32, 16, CLIP, 0)),
    ('ClippedMirror1', clipped(F0, 10, 20, 32, 16, CLIP, 1)),
    ('ClippedMirror2Rotated', clipped(F1, 10, 20, 32, 16, CLIP, 2)),
    ('ClippedLeftOnly', clipped(F0, 10, 20, 32, 16, (0.0, 18.0, 100.0, 100.0), 0)),
    ('ClippedBottomOnly', clipped(F1, 10, 20, 32, 16, (0.0, 0.0, 100.0, 32.0), 0)),
    ('FitCover', fit(WHOLE, (200, 100), 10, 20, 100, 100, 0)),
    ('FitContain', fit(WHOLE, (200, 100), 10, 20, 100, 100, 1)),
    ('FitStretch', fit(WHOLE, (200, 100), 10, 20, 100, 100, 2)),
    ('FitCoverRotated', fit(WHOLE_ROTATED, (200, 100), 10, 20, 100, 100, 0)),
    ('FitContainTall', fit(WHOLE, (200, 100), 10, 20, 100, 20, 1)),
    ('Tiled100', tiled(TILE, (50, 50), (0.0, 0.0, 100.0, 40.0), 0)),
    ('Tiled120', tiled(TILE, (50, 50), (5.0, 0.0, 120.0, 65.0), 2)),
]
corners, edges, sides = border(CORNER, H30, (30, 8), V30, (8, 30), FRAME_RECT, 8)
cases += [('FrameCorners', corners), ('FrameEdges', edges), ('FrameSides', sides)]
_, edges, sides = border(CORNER, H120, (120, 8), V2, (2, 60), FRAME_RECT, 8)
cases += [('FrameWholeEdges', edges), ('FrameStrips', sides)]
cases += [
    ('RectFilled', triangle(10, 20, 30, 40, 10, 40) + triangle(10, 20, 30, 20, 30, 40)),
]
p = circle_points(50.0, 60.0, 1.0, 6)
filled = []
for k in range(6):
    filled += triangle(p[k][0], p[k][1], p[k + 1][0], p[k + 1][1], 50.0, 60.0)
cases.append(('CircleRadius1', filled))

table = circle_table()
with open(sys.argv[1], 'w') as out:
    out.write('// Written by make_primitive_expected.py from the rules of the drawing operations; do not edit.\n')
    for name, vertices in cases:
        out.write('const Expected %s[] = {\n' % name)
        for v in vertices:
            out.write('    {%s},\n' % ', '.join(repr(float(f(c))) + 'f' for c in v))
        out.write('};\n')
    out.write('const CircleSegments CircleTable[] = {\n')
    for lower, upper, count in table:
        out.write('    {%sf, %sf, %d},\n' % (repr(lower), repr(upper), count))
    out.write('};\n')
    out.write('const u32 Segments900 = %d;\n' % need(900.0))
