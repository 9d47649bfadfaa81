#!/usr/bin/python3
"""Expected pictures of textured meshes drawn through Direct3D 9, computed from glTF files, camera settings and
D3D9's rasterisation rules alone (numpy; PIL reads the textures). Importable: other scripts build on
load_gltf, camera_matrices, world_matrix, Target, draw_mesh and draw_triangles.

Usage: d3d9_mesh_raster.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case becomes OUT_DIR/<name>.ppm (binary RGB, top row first, an
X8R8G8B8 back buffer):
  {"name": "cube", "width": 128, "height": 128, "clear": [r, g, b] (0-255),
   "camera": {"position": [x, y, z], "target": [x, y, z], "fov": degrees, "near": n, "far": f}
             or with "ortho": [width, height] in place of "fov",
   "draws": [draw, ...]}
and each draw, in order:
  {"gltf": path, "texture": PNG path, "translate": [x, y, z], "rotate_y": degrees, "scale": s,
   "colour": [r, g, b, a] (the material colour), "draw_colour": [r, g, b, a], "color_matrix": nine numbers
   row by row (absent: none), "blend": "opaque" | "alpha" | "additive", "z_write": true | false,
   "sort": true | false, "cull": "ccw" | "none"}

The rules:
- Frame: a glTF position (x, y, z) is (x, y, -z) in the engine's left-handed world; triangles keep their order.
- World = translation x rotation about +Y (+Z turning towards +X) x uniform scale, applied to column vectors.
- Camera: the view looks from the position at the target with up as near +Y as it can be (x = up x dir); the
  perspective projection has cot(fov / 2) on both axes and depth q = far / (far - near), -near q; the
  orthographic one scales by 2 / width, 2 / height and maps near..far to 0..1.
- Viewport: x_s = (x / w + 1) W / 2, y_s = (1 - y / w) H / 2; pixel (i, j) is sampled at its centre (i, j)
  (integer coordinates). A pixel belongs to a triangle when its centre lies inside; a centre on an edge belongs
  only to a top edge (horizontal, the triangle below it) or a left edge.
- Culling "ccw" drops triangles that run counter-clockwise on the screen (D3DCULL_CCW, the default).
- Depth: z / w interpolated linearly on the screen, tested less-or-equal against the buffer (cleared to 1),
  written when z_write. Texture coordinates are interpolated perspective-correctly.
- Texture: bilinear between the four nearest texel centres (u W - 0.5, v H - 0.5), wrapping.
- Colour: texture x colour x draw colour; with a colour matrix, red, green and blue become its rows' dot products
  with them (alpha stays); clamped to 0..1.
- Blending: "opaque" writes the colour, "alpha" colour x alpha + target x (1 - alpha), "additive" colour +
  target, saturating; the target keeps 8 bits a channel, rounded to the nearest.
- Sorting: a sorted draw draws its triangles farthest first, by the sum of the squared distances of their
  corners to the camera.
"""
import base64
import json
import math
import os
import struct
import sys

import numpy as np
from PIL import Image

COMPONENTS = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
SIZES = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


def _buffers(doc, folder, glb_bin):
    out = []
    for b in doc.get("buffers", []):
        uri = b.get("uri")
        if uri is None:
            out.append(glb_bin)
        elif uri.startswith("data:"):
            out.append(base64.b64decode(uri.split(",", 1)[1]))
        else:
            with open(os.path.join(folder, uri), "rb") as f:
                out.append(f.read())
    return out


def _accessor(doc, buffers, index):
    a = doc["accessors"][index]
    view = doc["bufferViews"][a["bufferView"]]
    fmt = COMPONENTS[a["componentType"]]
    n = SIZES[a["type"]]
    size = struct.calcsize(fmt)
    stride = view.get("byteStride", size * n)
    data = buffers[view["buffer"]]
    start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
    rows = [struct.unpack_from("<%d%s" % (n, fmt), data, start + k * stride) for k in range(a["count"])]
    return np.array(rows, dtype=np.float64)


def load_gltf(path):
    """Triangles of every triangle primitive of every mesh, in order: positions (T, 3, 3) in the engine frame and
    texture coordinates (T, 3, 2)."""
    with open(path, "rb") as f:
        raw = f.read()
    glb_bin = None
    if raw[:4] == b"glTF":
        json_len = struct.unpack_from("<I", raw, 12)[0]
        doc = json.loads(raw[20:20 + json_len])
        glb_bin = raw[20 + json_len + 8:]
    else:
        doc = json.loads(raw)
    buffers = _buffers(doc, os.path.dirname(path), glb_bin)
    positions, uvs = [], []
    for mesh in doc["meshes"]:
        for p in mesh["primitives"]:
            if p.get("mode", 4) != 4:
                raise ValueError("only triangle lists")
            pos = _accessor(doc, buffers, p["attributes"]["POSITION"]) * np.array([1.0, 1.0, -1.0])
            if "TEXCOORD_0" in p["attributes"]:
                uv = _accessor(doc, buffers, p["attributes"]["TEXCOORD_0"])
            else:
                uv = np.zeros((len(pos), 2))
            if "indices" in p:
                idx = _accessor(doc, buffers, p["indices"]).astype(np.int64).reshape(-1, 3)
            else:
                idx = np.arange(len(pos)).reshape(-1, 3)
            positions.append(pos[idx])
            uvs.append(uv[idx])
    return np.concatenate(positions), np.concatenate(uvs)


def _normal(v):
    v = np.asarray(v, dtype=np.float64)
    return v / np.linalg.norm(v)


def camera_matrices(camera):
    """(view, projection) as 4x4 arrays for column vectors."""
    eye = np.asarray(camera["position"], dtype=np.float64)
    direction = _normal(np.asarray(camera["target"], dtype=np.float64) - eye)
    side = _normal(np.cross([0.0, 1.0, 0.0], direction))
    up = np.cross(direction, side)
    view = np.identity(4)
    for row, axis in enumerate((side, up, direction)):
        view[row, :3] = axis
        view[row, 3] = -axis.dot(eye)
    near, far = float(camera["near"]), float(camera["far"])
    proj = np.zeros((4, 4))
    if "ortho" in camera:
        width, height = camera["ortho"]
        proj[0, 0], proj[1, 1] = 2.0 / width, 2.0 / height
        proj[2, 2], proj[2, 3] = 1.0 / (far - near), -near / (far - near)
        proj[3, 3] = 1.0
    else:
        cot = 1.0 / math.tan(math.radians(float(camera["fov"])) / 2.0)
        q = far / (far - near)
        proj[0, 0], proj[1, 1] = cot, cot
        proj[2, 2], proj[2, 3] = q, -near * q
        proj[3, 2] = 1.0
    return view, proj


def world_matrix(draw):
    t = np.identity(4)
    t[:3, 3] = draw.get("translate", [0.0, 0.0, 0.0])
    a = math.radians(draw.get("rotate_y", 0.0))
    r = np.identity(4)
    r[0, 0], r[0, 2], r[2, 0], r[2, 2] = math.cos(a), math.sin(a), -math.sin(a), math.cos(a)
    s = np.diag([draw.get("scale", 1.0)] * 3 + [1.0])
    return t @ r @ s


def _sample(texture, uv):
    """Bilinear, wrapping, at texture coordinates uv (N, 2); texture (H, W, 4) in 0..1."""
    h, w = texture.shape[:2]
    x = uv[:, 0] * w - 0.5
    y = uv[:, 1] * h - 0.5
    x0, y0 = np.floor(x), np.floor(y)
    fx, fy = (x - x0)[:, None], (y - y0)[:, None]
    x0, y0 = x0.astype(np.int64), y0.astype(np.int64)
    x1, y1 = (x0 + 1) % w, (y0 + 1) % h
    x0, y0 = x0 % w, y0 % h
    top = texture[y0, x0] * (1 - fx) + texture[y0, x1] * fx
    bottom = texture[y1, x0] * (1 - fx) + texture[y1, x1] * fx
    return top * (1 - fy) + bottom * fy


class Target:
    """A back buffer of 8-bit RGB and a depth buffer."""

    def __init__(self, width, height, clear):
        self.width, self.height = width, height
        self.colour = np.empty((height, width, 3), dtype=np.float64)
        self.colour[:, :] = np.asarray(clear, dtype=np.float64)
        self.depth = np.ones((height, width))

    def write_ppm(self, path):
        pixels = np.clip(np.rint(self.colour), 0, 255).astype(np.uint8)
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(pixels.tobytes())


def _edge(ax, ay, bx, by, px, py):
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax)


def _owns_edge(ax, ay, bx, by):
    """For a triangle running clockwise on the screen (y down): a top edge runs right along a horizontal line, a
    left edge runs up."""
    return (ay == by and bx > ax) or by < ay


def _triangle(target, screen, uv_over_w, inv_w, texture, shade, draw, fragment=None):
    """uv_over_w may carry further values after the texture coordinates (each over w); with fragment, the
    colour is fragment(values) of the perspective-correct values instead of shade(texel)."""
    (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = screen
    area = _edge(x0, y0, x1, y1, x2, y2)
    if area == 0:
        return
    if area < 0:
        if draw.get("cull", "ccw") == "ccw":
            return
        # Counter-clockwise and not culled: the same triangle, clockwise.
        order = [0, 2, 1]
        screen, uv_over_w, inv_w = screen[order], uv_over_w[order], inv_w[order]
        (x0, y0, z0), (x1, y1, z1), (x2, y2, z2) = screen
        area = -area
    left = max(int(math.ceil(min(x0, x1, x2))), 0)
    right = min(int(math.floor(max(x0, x1, x2))), target.width - 1)
    top = max(int(math.ceil(min(y0, y1, y2))), 0)
    bottom = min(int(math.floor(max(y0, y1, y2))), target.height - 1)
    if left > right or top > bottom:
        return
    py, px = np.mgrid[top:bottom + 1, left:right + 1].astype(np.float64)
    px, py = px.ravel(), py.ravel()
    e0 = _edge(x1, y1, x2, y2, px, py)  # weight of vertex 0
    e1 = _edge(x2, y2, x0, y0, px, py)
    e2 = _edge(x0, y0, x1, y1, px, py)
    inside = np.ones_like(px, dtype=bool)
    for e, (ax, ay, bx, by) in ((e0, (x1, y1, x2, y2)), (e1, (x2, y2, x0, y0)), (e2, (x0, y0, x1, y1))):
        inside &= (e > 0) | ((e == 0) & _owns_edge(ax, ay, bx, by))
    if not inside.any():
        return
    px, py = px[inside].astype(np.int64), py[inside].astype(np.int64)
    l0, l1, l2 = e0[inside] / area, e1[inside] / area, e2[inside] / area
    z = l0 * z0 + l1 * z1 + l2 * z2
    passed = z <= target.depth[py, px]
    if not passed.any():
        return
    px, py, z, l0, l1, l2 = px[passed], py[passed], z[passed], l0[passed], l1[passed], l2[passed]
    w = l0 * inv_w[0] + l1 * inv_w[1] + l2 * inv_w[2]
    uv = (l0[:, None] * uv_over_w[0] + l1[:, None] * uv_over_w[1] + l2[:, None] * uv_over_w[2]) / w[:, None]
    colour = fragment(uv) if fragment else shade(_sample(texture, uv))
    dst = target.colour[py, px] / 255.0
    blend = draw.get("blend", "opaque")
    if blend == "alpha":
        a = colour[:, 3:4]
        out = colour[:, :3] * a + dst * (1 - a)
    elif blend == "additive":
        out = np.minimum(colour[:, :3] + dst, 1.0)
    else:
        out = colour[:, :3]
    target.colour[py, px] = np.rint(np.clip(out, 0.0, 1.0) * 255.0)
    if draw.get("z_write", True):
        target.depth[py, px] = z


def load_texture(path):
    return np.asarray(Image.open(path).convert("RGBA"), dtype=np.float64) / 255.0


def draw_mesh(target, camera, draw):
    draw_triangles(target, camera, draw, *load_gltf(draw["gltf"]))


def draw_triangles(target, camera, draw, positions, uvs):
    """The draw's triangles, positions (T, 3, 3) in the engine frame and texture coordinates (T, 3, 2), with the
    draw's other settings."""
    world = world_matrix(draw)
    view, proj = camera_matrices(camera)
    clip_from_object = proj @ view @ world
    texture = load_texture(draw["texture"])
    colour = np.asarray(draw.get("colour", [1.0] * 4)) * np.asarray(draw.get("draw_colour", [1.0] * 4))
    matrix = draw.get("color_matrix")
    matrix = None if matrix is None else np.asarray(matrix, dtype=np.float64).reshape(3, 3)

    def shade(texel):
        c = texel * colour
        if matrix is not None:
            c = np.concatenate([c[:, :3] @ matrix.T, c[:, 3:4]], axis=1)
        return np.clip(c, 0.0, 1.0)

    order = range(len(positions))
    if draw.get("sort"):
        eye = np.asarray(camera["position"], dtype=np.float64)
        corners = (world[:3, :3] @ positions.reshape(-1, 3).T).T + world[:3, 3]
        keys = ((corners - eye) ** 2).sum(axis=1).reshape(-1, 3).sum(axis=1)
        order = sorted(order, key=lambda t: -keys[t])
    for t in order:
        clip = (clip_from_object @ np.concatenate([positions[t], np.ones((3, 1))], axis=1).T).T
        if (clip[:, 3] <= 0).any():
            raise ValueError("a vertex behind the camera")
        inv_w = 1.0 / clip[:, 3]
        screen = np.empty((3, 3))
        screen[:, 0] = (clip[:, 0] * inv_w + 1.0) * target.width / 2.0
        screen[:, 1] = (1.0 - clip[:, 1] * inv_w) * target.height / 2.0
        screen[:, 2] = clip[:, 2] * inv_w
        _triangle(target, screen, uvs[t] * inv_w[:, None], inv_w, texture, shade, draw)


def render_case(case):
    target = Target(case["width"], case["height"], case.get("clear", [0, 0, 0]))
    for draw in case["draws"]:
        draw_mesh(target, case["camera"], draw)
    return target


def main(argv):
    with open(argv[1]) as f:
        cases = json.load(f)["cases"]
    os.makedirs(argv[2], exist_ok=True)
    for case in cases:
        render_case(case).write_ppm(os.path.join(argv[2], case["name"] + ".ppm"))


if __name__ == "__main__":
    main(sys.argv)
