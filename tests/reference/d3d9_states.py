#!/usr/bin/python3
"""Expected targets after Direct3D 9 draws under the render states that decide which pixels are written and
how: blending with D3D9's factors, the alpha test, the depth test with its function, writes, bias and the
viewport's depth range, the scissor test, culling. Computed from D3D9's rules alone (standard library only;
coverage and interpolation by the rasteriser of d3d9_raster.py).

Usage: d3d9_states.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case is
  {"name": "blend", "width": 64, "height": 64, "format": "A8R8G8B8" | "X8R8G8B8", "depth": "D16" | "D24S8",
   "clear": 0xAARRGGBB, "clear_z": 1.0, "output": "colour" | "depth", "draws": [draw, ...]}
and each draw
  {"type": 4 | 5 | 6 (D3DPRIMITIVETYPE), "vertices": [[x, y, z, 0xAARRGGBB], ...], "cull": 1 | 2 | 3,
   "blend": [src, dest] (D3DBLEND values) or null, "zenable": 0 | 1, "zfunc": 1..8 (D3DCMPFUNC),
   "zwrite": 0 | 1, "bias": DEPTHBIAS, "viewport": [min_z, max_z], "scissor": [left, top, right, bottom] or
   null, "alphatest": [func, ref] or null, "alpha_ramp": [byte, ...] or null}
with x and y in pixels of the target (pixel centres at integer coordinates, y down) and z in 0 to 1 before
the viewport's depth range. With "alpha_ramp", a pixel's alpha is ramp[x] (a texture sampled texel for
pixel) in place of the vertices'. Each case becomes OUT_DIR/<name>.png, RGBA with 8 bits a channel, top row
first: the colour target (alpha 255 for X8R8G8B8), or the depth buffer as grey (depth * 255, rounded).

The rules, in D3D9's order for each pixel a triangle covers:
- the scissor test (while a rectangle is given): the pixel must lie inside it, right and bottom excluded;
- the alpha test: the pixel's alpha as a byte compared with the reference (func(alpha, ref));
- the depth test (zenable): the pixel's depth, min_z + z * (max_z - min_z) plus the bias, stored as the
  depth format stores it (D16: a 16-bit fraction, D24: a 24-bit one), compared with the stored depth
  (func(new, stored)); zwrite stores it when the test passes;
- blending: source * src factor + target * dest factor, each channel clamped to 0..1 and stored as 8 bits;
  an X8R8G8B8 target's alpha reads as 1. Without blending the source replaces the target.
"""
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from d3d9_raster import fill_triangle, shared_edges, triangles  # noqa: E402
from ref_images import png, write_cases  # noqa: E402

DEPTH_BITS = {"D16": 16, "D24S8": 24, "D24X8": 24}


def argb(c):
    return [((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0, ((c >> 24) & 255) / 255.0]


def compare(func, a, b):
    return {1: False, 2: a < b, 3: a == b, 4: a <= b, 5: a > b, 6: a != b, 7: a >= b, 8: True}[func]


def factor(kind, src, dst):
    """D3DBLEND factor for the four channels."""
    sa, da = src[3], dst[3]
    table = {
        1: [0.0] * 4,
        2: [1.0] * 4,
        3: list(src),
        4: [1 - c for c in src],
        5: [sa] * 4,
        6: [1 - sa] * 4,
        7: [da] * 4,
        8: [1 - da] * 4,
        9: list(dst),
        10: [1 - c for c in dst],
    }
    if kind == 11:
        f = min(sa, 1 - da)
        return [f, f, f, 1.0]
    return table[kind]


def run(case):
    width, height = case["width"], case["height"]
    has_alpha = case.get("format", "X8R8G8B8") == "A8R8G8B8"
    depth_max = (1 << DEPTH_BITS[case.get("depth", "D24S8")]) - 1
    clear = argb(case.get("clear", 0xFF000000))
    if not has_alpha:
        clear[3] = 1.0
    quantised = [round(c * 255) for c in clear]
    colour = [[list(quantised) for _ in range(width)] for _ in range(height)]
    stored_z = round(case.get("clear_z", 1.0) * depth_max)
    depth = [[stored_z] * width for _ in range(height)]
    for draw in case["draws"]:
        min_z, max_z = draw.get("viewport", [0.0, 1.0])
        scissor = draw.get("scissor")
        alphatest = draw.get("alphatest")
        ramp = draw.get("alpha_ramp")
        blend = draw.get("blend")
        zenable, zfunc, zwrite = draw.get("zenable", 1), draw.get("zfunc", 4), draw.get("zwrite", 1)
        bias = draw.get("bias", 0.0)

        def plot(x, y, v):
            if not (0 <= x < width and 0 <= y < height):
                return
            if scissor and not (scissor[0] <= x < scissor[2] and scissor[1] <= y < scissor[3]):
                return
            src = [min(max(c, 0.0), 1.0) for c in v[:4]]
            if ramp:
                src[3] = ramp[x] / 255.0
            if alphatest and not compare(alphatest[0], round(src[3] * 255), alphatest[1]):
                return
            z = round(min(max(min_z + v[4] * (max_z - min_z) + bias, 0.0), 1.0) * depth_max)
            if zenable:
                if not compare(zfunc, z, depth[y][x]):
                    return
                if zwrite:
                    depth[y][x] = z
            dst = [c / 255.0 for c in colour[y][x]]
            if not has_alpha:
                dst[3] = 1.0
            if blend:
                fs, fd = factor(blend[0], src, dst), factor(blend[1], src, dst)
                out = [min(max(src[c] * fs[c] + dst[c] * fd[c], 0.0), 1.0) for c in range(4)]
            else:
                out = src
            colour[y][x] = [int(c * 255 + 0.5) for c in out]
            if not has_alpha:
                colour[y][x][3] = 255

        kind, vertices = draw["type"], draw["vertices"]
        shared = shared_edges(kind, vertices)
        for tri in triangles(kind, vertices):
            fill_triangle(tri, plot, draw.get("cull", 3), shared, lambda v: argb(v[3]) + [v[2]])
    if case.get("output", "colour") == "depth":
        return [[v for d in row for v in (round(d * 255 / depth_max),) * 3 + (255,)] for row in depth]
    return [[v for p in row for v in p] for row in colour]


def main():
    write_cases(lambda case: png(case["width"], case["height"], run(case)), __doc__)


if __name__ == "__main__":
    main()
