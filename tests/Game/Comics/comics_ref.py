#!/usr/bin/python3
"""What a comics composition shows, computed from the composition file's keys and the drawing rules alone (numpy;
the pictures are drawn by the rasteriser of tests/reference/d3d9_mesh_raster.py).

Usage: comics_ref.py matrices FILE.tc SECONDS TOP LEFT RIGHT BOTTOM FILL OUT.json
       comics_ref.py frame FILE.tc SECONDS WIDTH HEIGHT PICTURES_DIR OUT.ppm

The file is read by a small reader of the text form (blocks "name { ... }", attributes "name = value", // comments).
Time: the composition has played SECONDS from its start (one update from time 0 after a reset); past the duration
(the latest key) whole durations come off into (0, duration], and every channel stands at its first key plus that
time. Channels are linear between their keys and hold the first and last values outside them; a layer without a
channel of a slot takes position (0, 0, 0), rotation 0, scale (1, 1, 1), opacity 1.

Camera: with a camera layer (the first whose type is "camera", any case) at (x, y, z) the camera stands at
(x, -y, z) looking along +z with up +y and the horizontal field of view of its horz_fov channel (45 degrees
without one); otherwise at (W/2, -H/2, -(W/2) / tan(22.5 degrees)) with 45 degrees. The vertical field of view is
2 atan(tan(h/2) / (W/H)); view rows (side, -side.pos), (up, -up.pos), (dir, -dir.pos); projection cot(h/2),
cot(v/2), q = far / (far - near), -near q, row (0, 0, 1, 0), near 1, far 10000. Viewport: wider than the rectangle,
height trunc(dx / A) centred vertically (y offset trunc); otherwise width trunc(dy A) centred horizontally; k the
margin over half the rectangle. Fill: the camera moves by -k z along its view and the viewport is the rectangle.

Each image layer: M = VP T R S, S scaling x and y, R turning about z by -rotation (degrees x 0.0174532887), T moving
to (x, -y, z); opacity clamped (<= -0.001: 0, >= 1.001: 1) and alpha = trunc(o 255). Order: larger z first, equal z
(within 0.001) by larger id. Pictures: layer "image" names <PICTURES_DIR>/<image>.png, each its whole texture;
texture coordinates u = x / w, v = y / h over the picture (or its mask outline), vertices relative to the pivot
(default the centre) with y upward. Pixels: bilinear texture, clamped at the edges, times white with the layer's
alpha, blended with alpha over the frame, cleared to (32, 32, 32), no depth test, no culling.

"matrices" writes {"viewport": [x, y, w, h], "fov": degrees, "layers": [{"id", "alpha", "m": 16 numbers row by row}]}
in drawing order.
"""
import json
import math
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "reference"))
import d3d9_mesh_raster as raster  # noqa: E402

TOKEN = re.compile(r'\s+|//[^\n]*|("(?:[^"\\]|\\.)*")|([{}=])|([^\s{}="]+)')


def read_tc(path):
    """The file as nested nodes {"name", "attrs": {name: value}, "children": [...]}."""
    with open(path) as f:
        text = f.read()
    tokens = []
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError("cannot read %r" % text[pos:pos + 20])
        pos = m.end()
        if m.group(1):
            tokens.append(("str", m.group(1)[1:-1]))
        elif m.group(2):
            tokens.append((m.group(2), m.group(2)))
        elif m.group(3):
            tokens.append(("word", m.group(3)))
    root = {"name": "", "attrs": {}, "children": []}
    stack = [root]
    i = 0
    while i < len(tokens):
        kind, value = tokens[i]
        if kind == "}":
            stack.pop()
            i += 1
        elif tokens[i + 1][0] == "{":
            node = {"name": value, "attrs": {}, "children": []}
            stack[-1]["children"].append(node)
            stack.append(node)
            i += 2
        else:
            kind2, v = tokens[i + 2]
            stack[-1]["attrs"][value] = v if kind2 == "str" else float(v)
            i += 3
    return root


def child(node, name):
    return next((c for c in node["children"] if c["name"] == name), None)


def children(node, name):
    return [c for c in node["children"] if c["name"] == name] if node else []


DEFAULTS = {"position": [0.0, 0.0, 0.0], "rotation": [0.0], "scale": [1.0, 1.0, 1.0], "opacity": [1.0]}
SLOTS = ["position", "rotation", "scale", "opacity", "horz_fov"]


class Layer:
    def __init__(self, node):
        a = node["attrs"]
        self.id = int(a["id"]) if "id" in a else 0xFFFFFFFF
        self.camera = str(a.get("type", "image")).lower() == "camera"
        self.image = a.get("image")
        self.width, self.height = int(a.get("width", 0)), int(a.get("height", 0))
        pivot = child(node, "pivot")
        if pivot is None:
            self.pivot = (self.width / 2.0, self.height / 2.0)
        else:
            self.pivot = (pivot["attrs"]["x"], pivot["attrs"]["y"]) if {"x", "y"} <= set(pivot["attrs"]) else (0, 0)
        self.channels = {}
        for c in children(child(node, "transform"), "channel"):
            name = str(c["attrs"].get("name", "")).lower()
            if name in SLOTS and "data_type" in c["attrs"]:
                width = 3 if c["attrs"]["data_type"] == "float3" else 1
                keys = [(k["attrs"]["time"], [k["attrs"]["val_%d" % j] for j in range(width)])
                        for k in children(c, "key")]
                if keys:
                    self.channels[name] = keys
        mask = child(node, "mask")
        shape = child(mask, "shape") if mask else None
        points = [(v["attrs"].get("x", 0.0), v["attrs"].get("y", 0.0)) for v in children(shape, "vertex")]
        self.outline = points or [(0, 0), (self.width, 0), (self.width, self.height), (0, self.height)]

    def duration(self):
        return max([keys[-1][0] for keys in self.channels.values()] or [0.0])

    def value(self, slot, t):
        """The channel's value t seconds after its first key."""
        keys = self.channels.get(slot)
        if keys is None:
            return DEFAULTS[slot]
        at = keys[0][0] + t
        if at <= keys[0][0]:
            return keys[0][1]
        for (t0, v0), (t1, v1) in zip(keys, keys[1:]):
            if at <= t1:
                u = (at - t0) / (t1 - t0)
                return [a + (b - a) * u for a, b in zip(v0, v1)]
        return keys[-1][1]


def load(path):
    comp = child(read_tc(path), "composition")
    layers = [Layer(n) for n in children(comp, "layer")]
    return comp["attrs"]["width"], comp["attrs"]["height"], layers


def played_time(seconds, duration):
    if duration <= 0:
        return 0.0
    t = seconds
    while t > duration:
        t -= duration
    return t


def camera_and_viewport(w, h, layers, t, rect, fill):
    top, left, right, bottom = rect
    a = w / h
    cam = next((layer for layer in layers if layer.camera), None)
    if cam:
        x, y, z = cam.value("position", t)
        pos = np.array([x, -y, z])
        fov = cam.value("horz_fov", t)[0] if "horz_fov" in cam.channels else 45.0
    else:
        pos = np.array([w / 2, -h / 2, -(w / 2) / math.tan(math.radians(22.5))])
        fov = 45.0
    dx, dy = float(right - left), float(bottom - top)
    if a > dx / dy:
        hh = dx / a
        viewport = [left, top + int((dy - hh) / 2), int(dx), int(hh)]
        k = ((dy - hh) / 2) / (dy / 2)
    else:
        ww = dy * a
        viewport = [left + int((dx - ww) / 2), top, int(ww), int(dy)]
        k = ((dx - ww) / 2) / (dx / 2)
    if fill:
        pos = pos + np.array([0.0, 0.0, 1.0]) * (-k * pos[2])
        viewport = [left, top, int(dx), int(dy)]
    view = np.identity(4)
    for row, axis in enumerate((np.array([1.0, 0, 0]), np.array([0, 1.0, 0]), np.array([0, 0, 1.0]))):
        view[row, :3] = axis
        view[row, 3] = -axis.dot(pos)
    hf = math.radians(90.001 if fov == 90 else fov)
    vf = 2 * math.atan(math.tan(hf / 2) / a)
    near, far = 1.0, 10000.0
    q = far / (far - near)
    proj = np.zeros((4, 4))
    proj[0, 0], proj[1, 1] = 1 / math.tan(hf / 2), 1 / math.tan(vf / 2)
    proj[2, 2], proj[2, 3], proj[3, 2] = q, -near * q, 1.0
    return proj @ view, viewport, fov


def layer_matrix(vp, layer, t):
    x, y, z = layer.value("position", t)
    sx, sy, _ = layer.value("scale", t)
    r = -layer.value("rotation", t)[0] * 0.0174532887
    trs = np.array([[math.cos(r) * sx, -math.sin(r) * sy, 0, x], [math.sin(r) * sx, math.cos(r) * sy, 0, -y],
                    [0, 0, 1, z], [0, 0, 0, 1.0]])
    return vp @ trs


def alpha(layer, t):
    o = layer.value("opacity", t)[0]
    o = 0.0 if o <= -0.001 else 1.0 if o - 1 >= 0.001 else o
    return int(o * 255)


def drawing_order(layers, t):
    import functools

    def before(a, b):
        za, zb = layers[a].value("position", t)[2], layers[b].value("position", t)[2]
        if abs(za - zb) < 0.001:
            return layers[b].id - layers[a].id
        return -1 if za > zb else 1
    return sorted(range(len(layers)), key=functools.cmp_to_key(before))


def matrices(argv):
    w, h, layers = load(argv[2])
    t = played_time(float(argv[3]), max([layer.duration() for layer in layers] or [0.0]))
    rect = [int(v) for v in argv[4:8]]
    vp, viewport, fov = camera_and_viewport(w, h, layers, t, rect, argv[8] == "1")
    out = {"viewport": viewport, "fov": fov, "layers": []}
    for i in drawing_order(layers, t):
        if not layers[i].camera:
            m = layer_matrix(vp, layers[i], t)
            out["layers"].append({"id": layers[i].id, "alpha": alpha(layers[i], t), "m": m.ravel().tolist()})
    with open(argv[9], "w") as f:
        json.dump(out, f)


def triangulate(points):
    """Ear clipping of a simple polygon, counter-clockwise."""
    pts = list(points)
    area = sum(pts[i][0] * pts[(i + 1) % len(pts)][1] - pts[(i + 1) % len(pts)][0] * pts[i][1]
               for i in range(len(pts)))
    if area < 0:
        pts.reverse()
    out = []
    while len(pts) > 3:
        for i in range(len(pts)):
            a, b, c = pts[i - 1], pts[i], pts[(i + 1) % len(pts)]
            cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if cross <= 1e-10:
                continue
            if any(_inside(p, a, b, c) for p in pts if p not in (a, b, c)):
                continue
            out.append((a, b, c))
            del pts[i]
            break
        else:
            raise ValueError("no ear")
    out.append(tuple(pts))
    return out


def _inside(p, a, b, c):
    def side(p1, p2, p3):
        return (p1[0] - p3[0]) * (p2[1] - p3[1]) - (p2[0] - p3[0]) * (p1[1] - p3[1])
    d1, d2, d3 = side(p, a, b), side(p, b, c), side(p, c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def _sample_clamped(texture, uv):
    h, w = texture.shape[:2]
    x = np.clip(uv[:, 0], 0, 1) * w - 0.5
    y = np.clip(uv[:, 1], 0, 1) * h - 0.5
    x0, y0 = np.floor(x), np.floor(y)
    fx, fy = (x - x0)[:, None], (y - y0)[:, None]
    x0, y0 = x0.astype(np.int64), y0.astype(np.int64)
    x1, y1 = np.clip(x0 + 1, 0, w - 1), np.clip(y0 + 1, 0, h - 1)
    x0, y0 = np.clip(x0, 0, w - 1), np.clip(y0, 0, h - 1)
    top = texture[y0, x0] * (1 - fx) + texture[y0, x1] * fx
    bottom = texture[y1, x0] * (1 - fx) + texture[y1, x1] * fx
    return top * (1 - fy) + bottom * fy


def frame(argv):
    w, h, layers = load(argv[2])
    t = played_time(float(argv[3]), max([layer.duration() for layer in layers] or [0.0]))
    width, height = int(argv[4]), int(argv[5])
    vp, _, _ = camera_and_viewport(w, h, layers, t, [0, 0, width, height], True)
    target = raster.Target(width, height, [32, 32, 32])
    draw = {"cull": "none", "blend": "alpha", "z_write": False}
    for i in drawing_order(layers, t):
        layer = layers[i]
        if layer.camera:
            continue
        texture = raster.load_texture(os.path.join(argv[6], layer.image + ".png"))
        a = alpha(layer, t) / 255.0
        m = layer_matrix(vp, layer, t)
        px, py = layer.pivot
        for tri in triangulate(layer.outline):
            corners = np.array([[x - px, py - y, 0.0, 1.0] for x, y in tri])
            uv = np.array([[x / layer.width, y / layer.height] for x, y in tri])
            clip = (m @ corners.T).T
            inv_w = 1.0 / clip[:, 3]
            screen = np.empty((3, 3))
            screen[:, 0] = (clip[:, 0] * inv_w + 1.0) * width / 2.0
            screen[:, 1] = (1.0 - clip[:, 1] * inv_w) * height / 2.0
            screen[:, 2] = clip[:, 2] * inv_w

            def fragment(values, texture=texture, a=a):
                c = _sample_clamped(texture, values).copy()
                c[:, 3] *= a
                return c
            raster._triangle(target, screen, uv * inv_w[:, None], inv_w, None, None, draw, fragment)
    target.write_ppm(argv[7])


if __name__ == "__main__":
    {"matrices": matrices, "frame": frame}[sys.argv[1]](sys.argv)
