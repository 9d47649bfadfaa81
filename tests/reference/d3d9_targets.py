#!/usr/bin/python3
"""Expected contents of Direct3D 9 render targets and depth buffers after viewport, scissor and clear
calls, computed from D3D9's rules alone (standard library only).

Usage: d3d9_targets.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case is
  {"name": "viewport", "width": 64, "height": 48, "format": "X8R8G8B8", "depth": "D16",
   "output": "colour" | "depth", "ops": [op, ...]}
with the ops, in order:
  ["viewport", x, y, width, height, min_z, max_z]
  ["scissor", left, top, right, bottom]          (right and bottom exclusive)
  ["scissor_test", 0 | 1]                        (D3DRS_SCISSORTESTENABLE)
  ["clear", flags, colour, z, stencil, [[x1, y1, x2, y2], ...]]
                                                 (D3DCLEAR_TARGET 1, ZBUFFER 2, STENCIL 4; colour 0xAARRGGBB)
Each case becomes OUT_DIR/<name>.png, RGBA with 8 bits a channel, top row first: the colour target, or
the depth buffer as grey (depth * 255, rounded) with alpha 255.

The rules: a new device's viewport and scissor rectangle are the whole target and the scissor test is
off. Clear without rectangles clears the viewport rectangle; rectangles are clipped to the viewport. While
the scissor test is on, every clear is further clipped to the scissor rectangle. Rectangles include
their left and top edges and exclude their right and bottom ones. Clear writes the colour into every
channel the format has (an X8 format reads back with alpha 255) and the depth as the format stores it
(D16: a 16-bit fraction; D24: a 24-bit one); the viewport's depth range does not apply to clears.
"""
import sys

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from ref_images import png, write_cases  # noqa: E402

DEPTH_BITS = {"D16": 16, "D24X8": 24, "D24S8": 24}


def intersect(a, b):
    return [max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])]


def run(case):
    width, height = case["width"], case["height"]
    has_alpha = case.get("format", "X8R8G8B8") == "A8R8G8B8"
    depth_max = (1 << DEPTH_BITS[case.get("depth", "D16")]) - 1
    colour = [[(0, 0, 0, 0 if has_alpha else 255)] * width for _ in range(height)]
    depth = [[0] * width for _ in range(height)]
    viewport = [0, 0, width, height]
    scissor = [0, 0, width, height]
    scissor_test = False
    for op in case["ops"]:
        kind = op[0]
        if kind == "viewport":
            x, y, w, h = op[1:5]
            viewport = [x, y, x + w, y + h]
        elif kind == "scissor":
            scissor = list(op[1:5])
        elif kind == "scissor_test":
            scissor_test = bool(op[1])
        elif kind == "clear":
            flags, argb, z, _stencil, rects = op[1:6]
            area = intersect(viewport, scissor) if scissor_test else viewport
            parts = [intersect(r, area) for r in rects] if rects else [area]
            pixel = ((argb >> 16) & 255, (argb >> 8) & 255, argb & 255, (argb >> 24) & 255 if has_alpha else 255)
            stored = int(z * depth_max + 0.5)
            for left, top, right, bottom in parts:
                for y in range(max(top, 0), min(bottom, height)):
                    for x in range(max(left, 0), min(right, width)):
                        if flags & 1:
                            colour[y][x] = pixel
                        if flags & 2:
                            depth[y][x] = stored
        else:
            raise SystemExit("unknown op %r in case %s" % (kind, case["name"]))
    if case.get("output", "colour") == "depth":
        rows = [[v for d in row for v in (round(d * 255 / depth_max),) * 3 + (255,)] for row in depth]
    else:
        rows = [[v for p in row for v in p] for row in colour]
    return png(width, height, rows)


def main():
    write_cases(run, __doc__)


if __name__ == "__main__":
    main()
