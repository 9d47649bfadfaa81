#!/usr/bin/python3
"""Expected pictures of segment billboards and trails drawn through Direct3D 9: the strips' geometry comes from
their rules (below), the pixels from D3D9's rasterisation rules as tests/reference/d3d9_mesh_raster.py states them
(pixel centres, top-left fill, wrapping bilinear texture, blending into an 8-bit target), here with a colour at
every vertex, interpolated perspective-correctly like the texture coordinates, no culling and no depth writes.

Usage: d3d9_strip_raster.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case becomes OUT_DIR/<name>.ppm:
  {"name": ..., "width": W, "height": H, "clear": [r, g, b], "camera": (as the mesh rasteriser's),
   "texture": PNG path, "blend": "opaque" | "alpha" | "additive", "scale": 1 | 2 | 4 (the overbright factor),
   and one of
   "segment": {"start": [x, y, z], "end": [x, y, z], "width": w, "colour": [r, g, b, a] (0-255)}
   "trail": {"width": w, "head_extension": e, "colour": [r, g, b] (0-1), "additive": bool, "duration": s,
             "count": n, "billboard": bool, "uv": [ua, va, ub, vb],
             "steps": [{"position": [x, y, z], "axis": [x, y, z], "ms": dt}, ...]}}

Segment (for a strip lying across an orthographic view along +Z): the rectangle of half-width w / 2 about the line
from start to end, its + side along (-Dy, Dx, 0) / |D| for D = end - start; u = 0 at the start and 1 at the end,
v = 0 on the + side and 1 on the - side.

Trail: the first step starts the trail at its position (two points of age 0, the next sample due at once, then
due again an interval later); each later step moves the node and advances dt milliseconds: a sample when the
countdown falls below 1e-6 (one per step; a full list of count + 1 points drops its oldest, and the length loses
its segment), every point ages by dt / 1000, then the ribbon is rebuilt:
- the head is the newest point pushed head_extension further along the newest segment; the total length and the
  newest segment grow by as much; points whose segment is below 0.0001 add nothing;
- the side starts as the camera's up axis; a billboard trail projects each point onto the plane through the point
  before it facing the camera's forward axis and turns the side to normalise((d x side) x d) for the segment d,
  a plain trail takes the point's axis; the edges lie width along +side and -side;
- u runs from ub at the oldest point to ua at the head in proportion to the segments' lengths; the + edge takes
  va, the - edge vb;
- alpha = 1 - age / duration clamped to 0..1 (single precision); additive trails take colour x alpha and alpha 1;
  each colour component becomes trunc(x 255) / 255.
"""
import json
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import d3d9_mesh_raster as raster  # noqa: E402

F = np.float32


def _normalise(v):
    n = np.linalg.norm(v)
    return v / n if n > 1e-6 else v


def segment_vertices(seg):
    s = np.asarray(seg["start"], dtype=np.float64)
    e = np.asarray(seg["end"], dtype=np.float64)
    d = e - s
    n = np.array([-d[1], d[0], 0.0]) / math.hypot(d[0], d[1]) * (seg["width"] / 2.0)
    colour = [c / 255.0 for c in seg["colour"]]
    a, b, c, dd = (s + n, 0.0, 0.0), (e + n, 1.0, 0.0), (e - n, 1.0, 1.0), (s - n, 0.0, 1.0)
    return [(p, (u, v), colour) for p, u, v in (a, b, c, a, c, dd)]


def _byte(x):
    """A component as the engine packs it: clamped, x 255 in single precision, truncated; back to 0..1."""
    x = F(min(max(float(x), 0.0), 1.0))
    return math.floor(float(F(x * F(255.0)))) / 255.0


class Trail:
    def __init__(self, desc):
        self.desc = desc
        self.duration = F(desc["duration"])
        self.interval = F(self.duration / F(desc["count"]))
        self.room = desc["count"] + 1
        self.points = []  # [position, axis, age, segment_length]
        self.length = 0.0
        self.next = F(0.0)

    def sample(self, position, axis):
        if len(self.points) >= self.room:
            self.length -= self.points[0][3]
            self.points.pop(0)
        seg = float(np.linalg.norm(position - self.points[-1][0])) if self.points else 0.0
        self.points.append([position, axis, F(0.0), seg])
        self.length += seg

    def step(self, position, axis, ms):
        a = F(F(0.001) * F(ms))
        self.next = F(self.next - a)
        if self.next < 1e-6:
            self.sample(position, axis)
            self.next = F(self.next + self.interval)
        for p in self.points:
            p[2] = F(p[2] + a)

    def vertices(self, view):
        desc = self.desc
        pts = self.points
        if len(pts) < 2:
            return []
        ua, va, ub, vb = desc["uv"]
        ext = _normalise(pts[-1][0] - pts[-2][0]) * desc["head_extension"]
        ext_len = float(np.linalg.norm(ext))
        head = pts[-1][0] + ext
        total = self.length + ext_len
        side = view[1, :3].copy()
        forward = _normalise(view[2, :3])
        width = desc["width"]
        prev = pts[0][0]
        prev_edges = None
        u_prev = ub
        out = []
        for i in range(1, len(pts)):
            if pts[i][3] < 0.0001:
                continue
            newest = i == len(pts) - 1
            cur = head if newest else pts[i][0]
            seg = pts[i][3] + ext_len if newest else pts[i][3]
            if desc["billboard"]:
                cur = cur - forward * (forward.dot(cur) - forward.dot(pts[i - 1][0]))
                d = cur - prev
                side = _normalise(np.cross(np.cross(d, side), d))
            else:
                side = np.asarray(pts[i][1], dtype=np.float64)
            colours = []
            for p in (pts[i - 1], pts[i]):
                alpha = F(F(1.0) - F(p[2] / self.duration))
                alpha = min(max(float(alpha), 0.0), 1.0)
                rgb = desc["colour"]
                if desc["additive"]:
                    colours.append([_byte(F(c) * F(alpha)) for c in rgb] + [1.0])
                else:
                    colours.append([_byte(F(c)) for c in rgb] + [_byte(alpha)])
            if prev_edges is None:
                prev_edges = (prev + side * width, prev - side * width)
            cur_plus, cur_minus = cur + side * width, cur - side * width
            u_cur = seg / total * (ua - ub) + u_prev
            (pp, pm), c0, c1 = prev_edges, colours[0], colours[1]
            out += [(pp, (u_prev, va), c0), (cur_minus, (u_cur, vb), c1), (pm, (u_prev, vb), c0),
                    (pp, (u_prev, va), c0), (cur_plus, (u_cur, va), c1), (cur_minus, (u_cur, vb), c1)]
            prev, prev_edges, u_prev = cur, (cur_plus, cur_minus), u_cur
        return out


def trail_vertices(desc, view):
    trail = Trail(desc)
    first = desc["steps"][0]
    position = np.asarray(first["position"], dtype=np.float64)
    axis = np.asarray(first["axis"], dtype=np.float64)
    trail.sample(position, axis)
    trail.step(position, axis, 0.0)
    for s in desc["steps"][1:]:
        trail.step(np.asarray(s["position"], dtype=np.float64), np.asarray(s["axis"], dtype=np.float64), s["ms"])
    return trail.vertices(view)


def draw_triangle(target, clip_from_world, corners, texture, scale, blend):
    """One triangle of (world position, (u, v), colour 0-1) corners, not culled, depth tested, not written."""
    clip = np.array([clip_from_world @ np.append(p, 1.0) for p, _, _ in corners])
    if (clip[:, 3] <= 0).any():
        raise ValueError("a vertex behind the camera")
    inv_w = 1.0 / clip[:, 3]
    screen = np.empty((3, 3))
    screen[:, 0] = (clip[:, 0] * inv_w + 1.0) * target.width / 2.0
    screen[:, 1] = (1.0 - clip[:, 1] * inv_w) * target.height / 2.0
    screen[:, 2] = clip[:, 2] * inv_w
    attrs = np.array([list(uv) + list(c) for _, uv, c in corners]) * inv_w[:, None]
    (x0, y0, _), (x1, y1, _), (x2, y2, _) = screen
    area = raster._edge(x0, y0, x1, y1, x2, y2)
    if area == 0:
        return
    if area < 0:
        screen, attrs, inv_w = screen[[0, 2, 1]], attrs[[0, 2, 1]], inv_w[[0, 2, 1]]
        (x0, y0, _), (x1, y1, _), (x2, y2, _) = screen
        area = -area
    left, right = max(math.ceil(min(x0, x1, x2)), 0), min(math.floor(max(x0, x1, x2)), target.width - 1)
    top, bottom = max(math.ceil(min(y0, y1, y2)), 0), min(math.floor(max(y0, y1, y2)), target.height - 1)
    if left > right or top > bottom:
        return
    py, px = np.mgrid[top:bottom + 1, left:right + 1].astype(np.float64)
    px, py = px.ravel(), py.ravel()
    edges = ((x1, y1, x2, y2), (x2, y2, x0, y0), (x0, y0, x1, y1))
    weights = [raster._edge(ax, ay, bx, by, px, py) for ax, ay, bx, by in edges]
    inside = np.ones_like(px, dtype=bool)
    for e, (ax, ay, bx, by) in zip(weights, edges):
        inside &= (e > 0) | ((e == 0) & raster._owns_edge(ax, ay, bx, by))
    if not inside.any():
        return
    px, py = px[inside].astype(np.int64), py[inside].astype(np.int64)
    l = [w[inside] / area for w in weights]
    z = l[0] * screen[0, 2] + l[1] * screen[1, 2] + l[2] * screen[2, 2]
    passed = z <= target.depth[py, px]
    px, py, l = px[passed], py[passed], [w[passed] for w in l]
    w = l[0] * inv_w[0] + l[1] * inv_w[1] + l[2] * inv_w[2]
    a = (l[0][:, None] * attrs[0] + l[1][:, None] * attrs[1] + l[2][:, None] * attrs[2]) / w[:, None]
    colour = raster._sample(texture, a[:, 0:2]) * a[:, 2:6]
    colour[:, :3] *= scale
    colour = np.clip(colour, 0.0, 1.0)
    dst = target.colour[py, px] / 255.0
    if blend == "alpha":
        out = colour[:, :3] * colour[:, 3:4] + dst * (1 - colour[:, 3:4])
    elif blend == "additive":
        out = np.minimum(colour[:, :3] + dst, 1.0)
    else:
        out = colour[:, :3]
    target.colour[py, px] = np.rint(np.clip(out, 0.0, 1.0) * 255.0)


def render_case(case):
    target = raster.Target(case["width"], case["height"], case["clear"])
    view, proj = raster.camera_matrices(case["camera"])
    if "segment" in case:
        vertices = segment_vertices(case["segment"])
    else:
        vertices = trail_vertices(case["trail"], view)
    texture = raster.load_texture(case["texture"])
    for t in range(0, len(vertices), 3):
        draw_triangle(target, proj @ view, vertices[t:t + 3], texture, case.get("scale", 1), case["blend"])
    return target


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        cases = json.load(f)["cases"]
    os.makedirs(argv[2], exist_ok=True)
    for case in cases:
        render_case(case).write_ppm(os.path.join(argv[2], case["name"] + ".ppm"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
