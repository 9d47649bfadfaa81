#!/usr/bin/python3
"""Expected images of Direct3D 9 texture sampling, computed from D3D9's rules alone (standard library only).

Usage: d3d9_textures.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; every case draws one screen-filling quad (or the quad of "mip")
whose vertices sit half a pixel up and left of the pixel corners, so that texture coordinates run
linearly from the first pixel's left edge to the last pixel's right edge. Each case has "name", "width",
"height" and one of these kinds:
  {"kind": "address", "texture": RAW_RGBA_PATH, "tw": 16, "th": 16, "u": [u0, u1], "v": [v0, v1],
   "mode": "wrap" | "clamp" | "mirror"}
      point sampling of a texture of tw x th RGBA texels with coordinates from u0 to u1 across and v0 to
      v1 down the target. With "bump": [r, g] (bytes of a flat stage-0 texture) and "matrix": [m00, m01,
      m10, m11], the coordinates move as ps_1_1's texbem moves them: u + m00 * du + m10 * dv and
      v + m01 * du + m11 * dv, with du and dv the bytes / 255.
  {"kind": "mip", "size": 64, "levels": [0xAARRGGBB, ...], "quad": 16, "bias": 0, "clear": 0xAARRGGBB}
      a square texture of size texels whose level k is the flat colour levels[k], drawn as a quad of
      quad x quad pixels at the top left with coordinates 0 to 1, point mip filtering and the LOD bias;
      the rest of the target is the clear colour.
  {"kind": "cube", "faces": [6 x 0xAARRGGBB], "directions": [[x, y, z], ...]}
      a cube texture of flat faces (D3D's face order +X, -X, +Y, -Y, +Z, -Z) sampled along one
      direction per horizontal band of height / len(directions) rows.
  {"kind": "halve", "texture": RAW_RGBA_PATH, "tw": 64, "th": 64}
      a linear StretchRect of a tw x th surface onto one of half its size (the case's width and height):
      each pixel the average of the 2 x 2 texels under it, rounded.
Each case becomes OUT_DIR/<name>.png, RGBA with 8 bits a channel, top row first.

The rules: point sampling reads texel floor(u * tw) (texel centres at (i + 0.5) / tw); wrap takes it
modulo the size, clamp limits it to the edges, mirror reflects it every other repetition. The level of
detail is log2(texels per pixel) plus the bias; point mip filtering reads the nearest level, clamped to
the chain. A cube direction reads the face of its major axis (the component of largest magnitude and
its sign).
"""
import math
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from ref_images import png, write_cases  # noqa: E402


def rgba(c):
    return [(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, (c >> 24) & 0xFF]


def address(i, n, mode):
    if mode == "wrap":
        return i % n
    if mode == "clamp":
        return min(max(i, 0), n - 1)
    period = i // n
    i %= n
    return n - 1 - i if period % 2 else i


def run_address(case, w, h):
    with open(case["texture"], "rb") as f:
        texels = f.read()
    tw, th = case["tw"], case["th"]
    (u0, u1), (v0, v1) = case["u"], case["v"]
    if "bump" in case:
        du, dv = case["bump"][0] / 255, case["bump"][1] / 255
        m00, m01, m10, m11 = case["matrix"]
        u0, u1 = u0 + m00 * du + m10 * dv, u1 + m00 * du + m10 * dv
        v0, v1 = v0 + m01 * du + m11 * dv, v1 + m01 * du + m11 * dv
    rows = []
    for y in range(h):
        v = v0 + (v1 - v0) * (y + 0.5) / h
        ty = address(math.floor(v * th), th, case["mode"])
        row = []
        for x in range(w):
            u = u0 + (u1 - u0) * (x + 0.5) / w
            tx = address(math.floor(u * tw), tw, case["mode"])
            at = (ty * tw + tx) * 4
            row += list(texels[at:at + 4])
        rows.append(row)
    return rows


def run_mip(case, w, h):
    levels = case["levels"]
    detail = math.log2(case["size"] / case["quad"]) + case["bias"]
    level = min(max(math.floor(detail + 0.5), 0), len(levels) - 1)
    inside, outside = rgba(levels[level]), rgba(case["clear"])
    q = case["quad"]
    return [sum((inside if x < q and y < q else outside for x in range(w)), []) for y in range(h)]


def cube_face(d):
    axis = max(range(3), key=lambda i: abs(d[i]))
    return axis * 2 + (1 if d[axis] < 0 else 0)


def run_cube(case, w, h):
    directions = case["directions"]
    band = h // len(directions)
    rows = []
    for y in range(h):
        colour = rgba(case["faces"][cube_face(directions[min(y // band, len(directions) - 1)])])
        rows.append(colour * w)
    return rows


def run_halve(case, w, h):
    with open(case["texture"], "rb") as f:
        texels = f.read()
    tw = case["tw"]

    def at(x, y, c):
        return texels[(y * tw + x) * 4 + c]

    return [[round(sum(at(2 * x + i, 2 * y + j, c) for i in (0, 1) for j in (0, 1)) / 4) for x in range(w)
             for c in range(4)] for y in range(h)]


def run(case):
    w, h = case["width"], case["height"]
    kinds = {"address": run_address, "mip": run_mip, "cube": run_cube, "halve": run_halve}
    return png(w, h, kinds[case["kind"]](case, w, h))


def main():
    write_cases(run, __doc__)


if __name__ == "__main__":
    main()
