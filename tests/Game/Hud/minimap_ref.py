#!/usr/bin/python3
"""Expected pictures of the HUD's minimap, computed with numpy from the minimap's documented geometry and
Direct3D 9's rules alone (no part of our renderer): the map clipped to the window, the frame around it and the
marker at its centre, over a cleared back buffer.

Usage: minimap_ref.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case becomes OUT_DIR/<name>.png:
  {"name": "centre", "width": W, "height": H, "clear": [r, g, b] (0-255),
   "panel_size": s, "margin": m, "marker_size": t, "bounds": [min x, min y, min z, max x, max y, max z],
   "player": [x, y, z], "map": DDS path, "frame": DDS path or null, "marker": DDS path or null}
The textures are uncompressed 32-bit DDS files (B, G, R, A bytes after the 128-byte header).

The geometry, in pixels with the origin at the screen's top left and y down:
- R = s H, C = (R + 0.04 H, H - R - 0.04 H); k = 350 / max((max x - min x) / 2, (max z - min z) / 2);
  dx = (x - centre x) k, dz = (z - centre z) k (the player's height plays no part).
- The map: a 700 x 700 square at (C.x - 350 - dx, C.y - 350 + dz), cut to the window [C.x - R, C.x + R) x
  [C.y - R, C.y + R) with its texture cut alike; tint (1, 1, 1, 0.85).
- The frame (when given): the square of side 2 (R + m) at C - (R + m); opaque white tint.
- The marker (when given): the square of side t H centred on C, unrotated; opaque white tint.
- They draw in that order (layers 10, 5 and 4: the nearer later), each alpha-blended.
The rules:
- Pixel (i, j) is the square [i, i + 1) x [j, j + 1), sampled at its centre (i + 1/2, j + 1/2); a square covers
  the pixels whose centres lie inside it (left and top edges in, right and bottom out).
- Texture coordinates run linearly from 0 to 1 across the uncut square; the texture is sampled bilinearly
  between the four nearest texel centres (u W - 1/2, v H - 1/2), wrapping.
- Colour = texel x tint, the tint in 8 bits a channel (each x 255, truncated); blending: colour x alpha +
  target x (1 - alpha), the target keeping 8 bits a channel, rounded to the nearest.
"""
import json
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "reference"))
from ref_images import png  # noqa: E402


def load_dds(path):
    """(H, W, 4) RGBA in 0..1."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"DDS ":
        raise SystemExit("%s: not a DDS file" % path)
    height, width = struct.unpack_from("<II", data, 12)
    bits = struct.unpack_from("<I", data, 88)[0]
    if bits != 32:
        raise SystemExit("%s: %u bits a pixel, 32 expected" % (path, bits))
    bgra = np.frombuffer(data, dtype=np.uint8, count=width * height * 4, offset=128).reshape(height, width, 4)
    return bgra[:, :, [2, 1, 0, 3]].astype(np.float64) / 255.0


def sample(texture, u, v):
    """Bilinear, wrapping, at texture coordinates u, v (arrays of one shape)."""
    h, w = texture.shape[:2]
    x = u * w - 0.5
    y = v * h - 0.5
    x0, y0 = np.floor(x), np.floor(y)
    fx, fy = (x - x0)[..., None], (y - y0)[..., None]
    x0, y0 = x0.astype(np.int64), y0.astype(np.int64)
    x1, y1 = (x0 + 1) % w, (y0 + 1) % h
    x0, y0 = x0 % w, y0 % h
    top = texture[y0, x0] * (1 - fx) + texture[y0, x1] * fx
    bottom = texture[y1, x0] * (1 - fx) + texture[y1, x1] * fx
    return top * (1 - fy) + bottom * fy


def draw_square(target, texture, corner, side, cut, tint_alpha):
    """The texture over the square at corner (x, y) of the side, drawn where its pixels also lie in cut (left,
    top, right, bottom)."""
    height, width = target.shape[:2]
    left, top = max(corner[0], cut[0]), max(corner[1], cut[1])
    right, bottom = min(corner[0] + side, cut[2]), min(corner[1] + side, cut[3])
    cx = np.arange(width) + 0.5
    cy = np.arange(height) + 0.5
    columns = (cx >= left) & (cx < right)
    rows = (cy >= top) & (cy < bottom)
    if not columns.any() or not rows.any():
        return
    px, py = np.meshgrid(cx[columns], cy[rows])
    colour = sample(texture, (px - corner[0]) / side, (py - corner[1]) / side)
    alpha = colour[..., 3:4] * (int(tint_alpha * 255) / 255.0)
    region = target[np.ix_(rows, columns)]
    out = colour[..., :3] * alpha + region / 255.0 * (1 - alpha)
    target[np.ix_(rows, columns)] = np.rint(np.clip(out, 0, 1) * 255)


def render(case):
    width, height = case["width"], case["height"]
    target = np.empty((height, width, 3))
    target[:, :] = case["clear"]
    h = float(height)
    r = case["panel_size"] * h
    cx, cy = r + 0.04 * h, h - r - 0.04 * h
    b = case["bounds"]
    k = 350.0 / max((b[3] - b[0]) / 2, (b[5] - b[2]) / 2)
    dx = (case["player"][0] - (b[0] + (b[3] - b[0]) / 2)) * k
    dz = (case["player"][2] - (b[2] + (b[5] - b[2]) / 2)) * k
    everywhere = (-1e9, -1e9, 1e9, 1e9)
    draw_square(target, load_dds(case["map"]), (cx - 350 - dx, cy - 350 + dz), 700.0,
                (cx - r, cy - r, cx + r, cy + r), 0.85)
    if case.get("frame"):
        outer = r + case["margin"]
        draw_square(target, load_dds(case["frame"]), (cx - outer, cy - outer), 2 * outer, everywhere, 1.0)
    if case.get("marker"):
        side = case["marker_size"] * h
        draw_square(target, load_dds(case["marker"]), (cx - side / 2, cy - side / 2), side, everywhere, 1.0)
    pixels = np.clip(target, 0, 255).astype(np.uint8)
    rows = [list(np.concatenate([row, np.full((width, 1), 255, np.uint8)], axis=1).ravel()) for row in pixels]
    return png(width, height, rows)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[1]) as f:
        cases = json.load(f)["cases"]
    for case in cases:
        with open(os.path.join(sys.argv[2], case["name"] + ".png"), "wb") as out:
            out.write(render(case))


if __name__ == "__main__":
    main()
