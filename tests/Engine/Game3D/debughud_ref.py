#!/usr/bin/python3
"""The debug HUD's frame of a box, laid out from the camera's documented view and projection matrices.

Arguments: W H  px py pz  dir(3) up(3) side(3)  hfov vfov (degrees)  near far  minx miny minz maxx maxy maxz.
Prints the frame "x0 y0 x1 y1" (the corners' bounding rectangle started at (W, H) and (0, 0), each truncated
toward zero) and the label position "lx ly" (the frame's truncated min x, and its truncated min y less 16)."""
import math
import sys

a = [float(v) for v in sys.argv[1:]]
W, H = a[0], a[1]
P, F, U, R = a[2:5], a[5:8], a[8:11], a[11:14]
hfov, vfov, near, far = math.radians(a[14]), math.radians(a[15]), a[16], a[17]
lo, hi = a[18:21], a[21:24]


def unit(v):
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def dot(u, v):
    return sum(x * y for x, y in zip(u, v))


R, U, F = unit(R), unit(U), unit(F)
view = [R + [-dot(R, P)], U + [-dot(U, P)], F + [-dot(F, P)], [0, 0, 0, 1]]
q = far / (far - near)
proj = [[1 / math.tan(hfov / 2), 0, 0, 0], [0, 1 / math.tan(vfov / 2), 0, 0], [0, 0, q, -near * q], [0, 0, 1, 0]]


def apply(m, v):
    return [sum(m[r][c] * v[c] for c in range(4)) for r in range(4)]


x0, y0, x1, y1 = W, H, 0.0, 0.0
for i in range(8):
    corner = [hi[k] if (i >> k) & 1 else lo[k] for k in range(3)]
    clip = apply(proj, apply(view, corner + [1]))
    sx = W / 2 + clip[0] / clip[3] * W / 2
    sy = H / 2 - clip[1] / clip[3] * H / 2
    x0, y0, x1, y1 = min(x0, sx), min(y0, sy), max(x1, sx), max(y1, sy)
print(int(x0), int(y0), int(x1), int(y1), int(x0), int(y0) - 16)
