#!/usr/bin/python3
"""Writes the main menu's intro composition (standard library only).

Usage: make_intro.py OUT.composition.tc

A 1280 x 720 composition of 8 s: a camera pushing in on the scene and narrowing its view, a sky far behind, two
character panels fading in one after the other (the second masked by a five-point outline, both turning a little),
a caption card fading in below them, and everything fading out over the last half second. The pictures are the
atlas "movie" of the package "KT-Comics" (data/CMakeLists.txt has ImageMagick draw them).
"""
import sys

WIDTH, HEIGHT, DURATION = 1280, 720, 8.0
# The default camera's distance: the composition's full width fills a 45-degree view.
DISTANCE = 1545.1

# Each layer: its attributes, pivot (or None for the picture's centre), mask outline (or None) and channels
# (name, data type, keys of (time, value...)).
LAYERS = [
    {"id": 0, "type": "camera", "channels": [
        ("position", "float3", [(0.0, 640, 360, -DISTANCE), (DURATION, 640, 380, -1200)]),
        ("horz_fov", "float1", [(0.0, 45), (DURATION, 40)])]},
    {"id": 1, "type": "image", "image": "sky", "width": 1280, "height": 720, "channels": [
        ("position", "float3", [(0.0, 640, 360, 200)]),
        ("scale", "float3", [(0.0, 1.3, 1.3, 1)]),
        ("opacity", "float1", [(0.0, 0), (0.5, 1), (7.5, 1), (DURATION, 0)])]},
    {"id": 3, "type": "image", "image": "hero", "width": 420, "height": 520, "channels": [
        ("position", "float3", [(0.0, 330, 400, 0), (DURATION, 350, 390, 0)]),
        ("rotation", "float1", [(0.0, -4), (DURATION, -2)]),
        ("opacity", "float1", [(0.0, 0), (0.5, 0), (1.5, 1), (7.5, 1), (DURATION, 0)])]},
    {"id": 4, "type": "image", "image": "villain", "width": 420, "height": 520,
     "mask": [(60, 0), (420, 40), (390, 500), (30, 520), (0, 180)], "channels": [
        ("position", "float3", [(0.0, 920, 360, -30), (DURATION, 900, 350, -30)]),
        ("rotation", "float1", [(0.0, 3), (DURATION, 1)]),
        ("scale", "float3", [(0.0, 1, 1, 1), (DURATION, 1.05, 1.05, 1)]),
        ("opacity", "float1", [(0.0, 0), (1.5, 0), (2.5, 1), (7.5, 1), (DURATION, 0)])]},
    {"id": 5, "type": "image", "image": "caption", "width": 720, "height": 140, "pivot": (360, 70), "channels": [
        ("position", "float3", [(0.0, 640, 600, -60)]),
        ("opacity", "float1", [(0.0, 0), (2.5, 0), (3.5, 1), (7.5, 1), (DURATION, 0)])]},
]


def number(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def layer_text(layer):
    out = ["    layer {"]
    for key in ("id", "type", "image", "width", "height"):
        if key in layer:
            v = layer[key]
            out.append("        %s = %s" % (key, '"%s"' % v if isinstance(v, str) else number(v)))
    if "pivot" in layer:
        out.append("        pivot { x = %s y = %s }" % tuple(number(v) for v in layer["pivot"]))
    out.append("        transform {")
    for name, data_type, keys in layer["channels"]:
        out.append("            channel {")
        out.append('                name = "%s" data_type = "%s" interp_type = "linear"' % (name, data_type))
        for key in keys:
            values = " ".join("val_%d = %s" % (i, number(v)) for i, v in enumerate(key[1:]))
            out.append('                key { type = "linear" time = %s %s }' % (number(key[0]), values))
        out.append("            }")
    out.append("        }")
    if "mask" in layer:
        out.append("        mask {")
        out.append("            shape {")
        for x, y in layer["mask"]:
            out.append("                vertex { x = %s y = %s }" % (number(x), number(y)))
        out.append("            }")
        out.append("        }")
    out.append("    }")
    return out


def main(argv):
    lines = ["// The main menu's intro, written by data/comics/make_intro.py: a camera pushing in over a sky, two",
             "// character panels, a caption card and the fades between them; 1280 x 720, 8 s.",
             "composition {", "    width = %d" % WIDTH, "    height = %d" % HEIGHT]
    for layer in LAYERS:
        lines += layer_text(layer)
    lines.append("}")
    with open(argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv)
