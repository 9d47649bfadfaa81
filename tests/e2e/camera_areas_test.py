#!/usr/bin/python3
"""The scenic camera's areas of every level on the world map against the ground the hero walks on (no program run).

The scenic camera follows the hero only while a sphere of the camera's player_radius round him touches one of its
areas (an oriented box: its center, its half extents and its rotation Rz*Ry*Rx in degrees); outside them every area
fades out and the camera stays where it was. So every point of the ground (the square of make_level_models.py's
description, at y = 0, the hero's feet and his middle a metre above them) lies in reach of an area, in each level of
the level groups whose level type is "adventure" (the race has a camera of its own that always follows).

Usage: camera_areas_test.py DATA-DIR
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from e2e_support import check  # noqa: E402
import e2e_support  # noqa: E402


def read(*parts):
    with open(os.path.join(*parts), encoding="utf-8") as f:
        return f.read()


def ground_half_size(data):
    m = re.search(r"a square of (\d+) x (\d+) units at y = 0", read(data, "level", "make_level_models.py"))
    return float(m.group(1)) / 2


def block(text, start):
    """The text between the brace that opens at or after start and the brace that closes it."""
    open_at = text.index("{", start)
    depth = 0
    for i in range(open_at, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[open_at + 1:i]
    raise ValueError("unbalanced braces")


def vector(text, name, default):
    m = re.search(r"\b%s \{([^{}]*)\}" % name, text)
    v = list(default)
    if m:
        for axis, value in re.findall(r"\b([xyz]) = (-?[0-9.]+)", m.group(1)):
            v["xyz".index(axis)] = float(value)
    return v


def rotation(deg):
    """Rz(z) Ry(y) Rx(x), column vectors; returns its three columns (the box's axes)."""
    x, y, z = (math.radians(a) for a in deg)
    cx, sx, cy, sy, cz, sz = math.cos(x), math.sin(x), math.cos(y), math.sin(y), math.cos(z), math.sin(z)
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]

    def mul(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]

    m = mul(rz, mul(ry, rx))
    return [[m[0][c], m[1][c], m[2][c]] for c in range(3)]


def scenic_areas(text):
    """The areas of the level's camera block: (name, center, half extents, axes); and the player radius."""
    camera = block(text, re.search(r"\n    camera \{", text).start())
    radius = float(re.search(r"player_radius = ([0-9.]+)", camera).group(1))
    areas = []
    for m in re.finditer(r"\barea \{", camera):
        area = block(camera, m.start())
        box = block(area, re.search(r"\bbox \{", area).start())
        name = re.search(r'name = "([^"]*)"', area).group(1)
        areas.append((name, vector(box, "center", (0, 0, 0)), vector(box, "extent", (10, 10, 10)),
                      rotation(vector(box, "rotation", (0, 0, 0)))))
    return areas, radius


def touches(point, radius, area):
    _, center, half, axes = area
    d = [point[i] - center[i] for i in range(3)]
    closest = [0.0, 0.0, 0.0]
    clamped = False
    for axis, h in zip(axes, half):
        t = sum(d[i] * axis[i] for i in range(3))
        if abs(t) > h:
            t, clamped = math.copysign(h, t), True
        closest = [closest[i] + axis[i] * t for i in range(3)]
    return not clamped or math.dist(d, closest) <= radius


def adventure_levels(data):
    levels = []
    for name in sorted(os.listdir(data)):
        if not (name.startswith("levelgroup-") and name.endswith(".tc")):
            continue
        for config in re.findall(r'config = "([^"]*)"', read(data, name)):
            text = read(data, config)
            if re.search(r'level_type = "adventure"', text):
                levels.append((config, text))
    return levels


def main():
    data = os.path.abspath(sys.argv[1])
    half = ground_half_size(data)
    levels = adventure_levels(data)
    check(len(levels) >= 3, "the level groups name their adventure levels (%d)" % len(levels))
    steps = int(2 * half / 0.5)
    ground = [(-half + 0.5 * i, y, -half + 0.5 * j) for i in range(steps + 1) for j in range(steps + 1)
              for y in (0.0, 1.0)]
    for config, text in levels:
        areas, radius = scenic_areas(text)
        missed = [p for p in ground if not any(touches(p, radius, a) for a in areas)]
        check(not missed, "%s: every point of the ground (|x|, |z| <= %g) is in reach of a camera area (%d missed%s)"
              % (config, half, len(missed), (", e.g. (%g, %g, %g)" % missed[0]) if missed else ""))
    if e2e_support.failures:
        print("camera_areas: %d checks failed" % len(e2e_support.failures))
        return 1
    print("camera_areas passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
