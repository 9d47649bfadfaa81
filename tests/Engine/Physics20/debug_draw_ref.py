#!/usr/bin/python3
# Reference vertices of the physics debug drawer's sphere and capsule, computed in double precision from
# the drawing rules:
#   sphere: 15 x 15 cells, s = pi / 8, P(A, B) = (cos A sin B, cos B, sin A sin B); cell (i, j) has the
#           corners P(A1, B1), P(A1, B2), P(A2, B2), P(A2, B1) with A1 = (i + 1) s, A2 = (i + 2) s,
#           B1 = j s, B2 = (j + 1) s and gives its four edges in that order; every point times radius.
#   capsule: 8 meridians at azimuths k 45 degrees from the pole (0, 1, 0) to the equator in 30-degree
#           segments, Q(azimuth, polar) = (cos az sin p, cos p, sin az sin p): first the cap scaled by the
#           radius and lifted by the half height, then the cap mirrored (y negated) at minus the half
#           height, then for each meridian the side line from (x r, -h, z r) to (x r, h, z r). Up axis 0
#           turns the model by +90 degrees about Z, up axis 2 by +90 degrees about X.
#   both:   library units divided by the world scale, the basis applied, the origin (library units)
#           divided by the scale added; the colour's channels clamped with a tolerance of 0.001, times
#           255, truncated, as 0xFFRRGGBB.
# Output, per case: "case NAME KIND RADIUS HALF_HEIGHT UP_AXIS SCALE R G B", a line of the 9 basis values
# row by row and the 3 origin values, "colour 0xAARRGGBB", then the vertex count and one "x y z" line each.
# Usage: debug_draw_ref.py out.txt
import math
import struct
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def rotation(axis, angle):
    x, y, z = axis
    n = math.sqrt(x * x + y * y + z * z)
    x, y, z = x / n, y / n, z / n
    c, s, t = math.cos(angle), math.sin(angle), 1.0 - math.cos(angle)
    rows = [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]
    return [[f32(v) for v in row] for row in rows]


def sphere_model(radius):
    s = math.pi / 8.0
    P = lambda a, b: (math.cos(a) * math.sin(b), math.cos(b), math.sin(a) * math.sin(b))
    out = []
    for i in range(15):
        for j in range(15):
            a1, a2, b1, b2 = (i + 1) * s, (i + 2) * s, j * s, (j + 1) * s
            c = [P(a1, b1), P(a1, b2), P(a2, b2), P(a2, b1)]
            for e in range(4):
                out.append(c[e])
                out.append(c[(e + 1) % 4])
    return [tuple(v * radius for v in p) for p in out]


def capsule_model(radius, half, up_axis):
    Q = lambda az, p: (math.cos(az) * math.sin(p), math.cos(p), math.sin(az) * math.sin(p))
    cap = []
    for k in range(8):
        az = k * math.pi / 4.0
        for n in range(3):
            cap.append(Q(az, n * math.pi / 6.0))
            cap.append(Q(az, (n + 1) * math.pi / 6.0))
    out = [(x * radius, y * radius + half, z * radius) for x, y, z in cap]
    out += [(x * radius, -y * radius - half, z * radius) for x, y, z in cap]
    for k in range(8):
        az = k * math.pi / 4.0
        out.append((math.cos(az) * radius, -half, math.sin(az) * radius))
        out.append((math.cos(az) * radius, half, math.sin(az) * radius))
    if up_axis == 0:  # +90 degrees about Z: (x, y, z) -> (-y, x, z)
        out = [(-y, x, z) for x, y, z in out]
    elif up_axis == 2:  # +90 degrees about X: (x, y, z) -> (x, -z, y)
        out = [(x, -z, y) for x, y, z in out]
    return out


def colour(rgb):
    def byte(c):
        if c <= -0.001:
            c = 0.0
        elif c >= 1.001:
            c = 1.0
        return int(c * 255.0)
    r, g, b = (byte(f32(c)) for c in rgb)
    return 0xFF000000 | r << 16 | g << 8 | b


CASES = [
    # name, kind, radius, half height, up axis, scale, axis, angle, origin, colour
    ("sphere-rotated", "sphere", 1.5, 0.0, 1, 2.0, (1, 2, 3), 0.7, (4.0, -2.0, 6.0), (1.0, 0.5, 0.25)),
    ("sphere-plain", "sphere", 0.75, 0.0, 1, 1.0, (0, 1, 0), 0.0, (0.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
    ("capsule-x", "capsule", 0.5, 1.25, 0, 1.0, (0, 0, 1), 0.4, (1.0, 2.0, 3.0), (1.0, 1.0, 1.0)),
    ("capsule-y", "capsule", 0.5, 1.25, 1, 2.0, (1, 0, 1), -1.1, (-3.0, 0.5, 2.0), (0.2, 0.4, 0.6)),
    ("capsule-z", "capsule", 0.8, 0.3, 2, 0.5, (2, -1, 0.5), 2.3, (0.25, -1.5, 0.0), (1.2, -0.2, 0.999)),
]


def main():
    with open(sys.argv[1], "w") as out:
        for name, kind, radius, half, up, scale, axis, angle, origin, rgb in CASES:
            basis = rotation(axis, angle)
            origin = [f32(v) for v in origin]
            model = sphere_model(radius) if kind == "sphere" else capsule_model(radius, half, up)
            out.write("case %s %s %r %r %d %r %r %r %r\n" % (name, kind, radius, half, up, scale, *rgb))
            out.write(" ".join(repr(v) for row in basis for v in row) + " " + " ".join(repr(v) for v in origin) + "\n")
            out.write("colour 0x%08X\n%d\n" % (colour(rgb), len(model)))
            for p in model:
                w = [sum(basis[r][c] * p[c] for c in range(3)) / scale + origin[r] / scale for r in range(3)]
                out.write("%.9g %.9g %.9g\n" % tuple(w))


main()
