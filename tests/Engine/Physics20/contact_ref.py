#!/usr/bin/python3
# Reference answers of the two primitive contact tests for random cases, in double precision from their
# rules (the normal points from the second primitive to the first, the point lies on the first):
#   sphere s1 against sphere s2: d = c1 - c2, L = |d|; L != 0: n = d / L, point = c2 + n (L - r1),
#       depth = r1 + r2 - L, contact when depth > 0; L = 0: n = (1, 0, 0), depth = r1 + r2,
#       point = c2 - n r1, contact.
#   box against sphere: p_i = axis_i . (c - box centre), axes the columns of the row-major rotation,
#       clamped to [-h_i, h_i]. Clamped (centre outside): closest = box centre + sum axis_i clamped p_i,
#       v = c - closest, L = |v|, depth = r - L, contact when depth >= 0, point = closest, n = -v / L.
#       Inside: slack_i = h_i - |p_i|, the axis of least slack (Y when below X, else X; Z when below
#       both), sign +1 when p > 0 else -1, n = -(sign axis), point = c, depth = slack + r.
# Inputs are float32 values so that the test feeds exactly these; cases within 1e-3 of a decision (a depth
# of about 0, slacks about equal) are skipped, since float and double may decide them differently, and so
# are sphere centres within 0.05 of a box, whose normal float rounding decides.
# Output, one case a line: "ss c1x c1y c1z r1 c2x c2y c2z r2 HIT nx ny nz px py pz depth" and
# "sb bcx bcy bcz m00 .. m22 hx hy hz scx scy scz r HIT nx ny nz px py pz depth" (HIT 0 or 1; the
# outputs are 0 when there is no contact).
# Usage: contact_ref.py count out.txt
import math
import random
import struct
import sys


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def sphere_sphere(c1, r1, c2, r2):
    d = sub(c1, c2)
    L = math.sqrt(dot(d, d))
    if L == 0.0:
        n = [1.0, 0.0, 0.0]
        return True, n, [c2[i] - n[i] * r1 for i in range(3)], r1 + r2, 1.0
    n = [v / L for v in d]
    depth = r1 + r2 - L
    return depth > 0.0, n, [c2[i] + n[i] * (L - r1) for i in range(3)], depth, abs(depth)


def sphere_box(centre, m, half, c, r):
    d = sub(c, centre)
    axes = [[m[0][i], m[1][i], m[2][i]] for i in range(3)]
    p = [dot(axes[i], d) for i in range(3)]
    q = [max(-half[i], min(half[i], p[i])) for i in range(3)]
    margin = min(abs(abs(p[i]) - half[i]) for i in range(3))
    if q != p:
        closest = [centre[k] + sum(axes[i][k] * q[i] for i in range(3)) for k in range(3)]
        v = sub(c, closest)
        L = math.sqrt(dot(v, v))
        depth = r - L
        if depth < 0.0:
            return False, None, None, None, min(margin, -depth)
        # A centre this near the surface leaves the normal to the float rounding of a tiny vector.
        return True, [-x / L for x in v], closest, depth, min(margin, depth) if L > 0.05 else 0.0
    slack = [half[i] - abs(p[i]) for i in range(3)]
    face = 1 if slack[1] < slack[0] else 0
    if slack[2] < slack[0] and slack[2] < slack[1]:
        face = 2
    others = [abs(slack[face] - slack[i]) for i in range(3) if i != face]
    sign = 1.0 if p[face] > 0.0 else -1.0
    n = [-axes[face][k] * sign for k in range(3)]
    return True, n, list(c), slack[face] + r, min([margin, abs(p[face])] + others)


def rand_vec(rng, lo, hi):
    return [f32(rng.uniform(lo, hi)) for _ in range(3)]


def rand_rotation(rng):
    w, x, y, z = (rng.gauss(0.0, 1.0) for _ in range(4))
    n = math.sqrt(w * w + x * x + y * y + z * z)
    w, x, y, z = w / n, x / n, y / n, z / n
    rows = [[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
            [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
            [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]]
    return [[f32(v) for v in row] for row in rows]


def line(tag, inputs, hit, n, p, depth):
    values = inputs + [1 if hit else 0] + (n + p + [depth] if hit else [0.0] * 7)
    return tag + " " + " ".join(repr(v) if isinstance(v, float) else str(v) for v in values) + "\n"


def main():
    count = int(sys.argv[1])
    rng = random.Random(85)
    out = []
    while len(out) < count:
        c1, c2 = rand_vec(rng, -3, 3), rand_vec(rng, -3, 3)
        r1, r2 = f32(rng.uniform(0, 2.5)), f32(rng.uniform(0, 2.5))
        hit, n, p, depth, margin = sphere_sphere(c1, r1, c2, r2)
        if margin > 1e-3:
            out.append(line("ss", c1 + [r1] + c2 + [r2], hit, n, p, depth))
        centre, half = rand_vec(rng, -2, 2), rand_vec(rng, 0.1, 2)
        m = rand_rotation(rng)
        local = [half[i] * rng.uniform(-1.5, 1.5) for i in range(3)]
        c = [f32(centre[k] + sum(m[k][i] * local[i] for i in range(3))) for k in range(3)]
        r = f32(rng.uniform(0, 1.5))
        hit, n, p, depth, margin = sphere_box(centre, m, half, c, r)
        if margin > 1e-3:
            out.append(line("sb", centre + [v for row in m for v in row] + half + c + [r], hit, n, p, depth))
    with open(sys.argv[2], "w") as f:
        f.writelines(out[:count])


main()
