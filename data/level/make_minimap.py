#!/usr/bin/python3
"""Writes the demo level's top view for the minimap: the rocks and reeds of the static scene (level.tc) as discs on
grass, seen from above with world +x to the right and world +z towards the top edge, over the level's bounding
square centred on the origin (the ground's 80 x 80 units unless a half side is given). Standard library only; the
picture is a binary PPM that the build turns into the texture "level/minimap" with ImageMagick.

A disc lies at each object's x and z: a rock's radius is half the larger of its footprint's sides (the boulder is
1.6 x 1.2 units before its scale), a reed's 0.4 units times its scale; y and the rotations play no part. A pixel within
a pixel of a disc's edge is the average of 4 x 4 samples, so the edges are smooth.

Usage: make_minimap.py <level.tc> <out.ppm> [size in pixels, 512] [half side in units, 40]
"""
import re
import sys

GRASS = (74, 118, 50)
ROCK = (138, 134, 126)
ROCK_RIM = (62, 58, 52)
PLANT = (30, 84, 26)
RIM_WIDTH = 0.12  # units


def objects(text):
    """(mesh, x, z, scale x, scale z) of each object block of the static scene."""
    text = re.sub(r"//[^\n]*", "", text)
    out = []
    for body in re.findall(r"\bobject\s*\{([^{}]*)\}", text):
        fields = dict(re.findall(r"(\w+)\s*=\s*(\"[^\"]*\"|\S+)", body))
        mesh = fields.get("mesh", "").strip('"')
        position = [float(v) for v in fields.get("position", '"0 0 0"').strip('"').split()]
        scale = [float(v) for v in fields.get("scale", "1").strip('"').split()]
        if len(scale) == 1:
            scale = scale * 3
        out.append((mesh, position[0], position[2], scale[0], scale[2]))
    return out


def discs(text):
    """(x, z, radius, fill, rim) of the rocks and the reeds."""
    out = []
    for mesh, x, z, sx, sz in objects(text):
        if mesh == "level/rock":
            out.append((x, z, 0.5 * max(1.6 * sx, 1.2 * sz), ROCK, ROCK_RIM))
        elif mesh == "level/plant":
            out.append((x, z, 0.4 * max(sx, sz), PLANT, PLANT))
    return out


def colour_at(x, z, shapes):
    colour = GRASS
    for cx, cz, radius, fill, rim in shapes:
        d2 = (x - cx) ** 2 + (z - cz) ** 2
        if d2 <= radius * radius:
            inner = max(radius - RIM_WIDTH, 0.0)
            colour = fill if d2 <= inner * inner else rim
    return colour


def main(argv):
    if len(argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    size = int(argv[3]) if len(argv) > 3 else 512
    half = float(argv[4]) if len(argv) > 4 else 40.0
    with open(argv[1]) as f:
        shapes = discs(f.read())
    unit = 2.0 * half / size  # world units per pixel
    samples = 4
    rows = bytearray()
    for j in range(size):
        zc = half - (j + 0.5) * unit
        for i in range(size):
            xc = -half + (i + 0.5) * unit
            # Pixels farther than a pixel from every edge are one colour; the others are averaged.
            near_edge = False
            for cx, cz, radius, _, _ in shapes:
                d = ((xc - cx) ** 2 + (zc - cz) ** 2) ** 0.5
                if abs(d - radius) < unit or abs(d - max(radius - RIM_WIDTH, 0.0)) < unit:
                    near_edge = True
                    break
            if not near_edge:
                rows += bytes(colour_at(xc, zc, shapes))
                continue
            total = [0, 0, 0]
            for sj in range(samples):
                z = half - (j + (sj + 0.5) / samples) * unit
                for si in range(samples):
                    x = -half + (i + (si + 0.5) / samples) * unit
                    total = [t + v for t, v in zip(total, colour_at(x, z, shapes))]
            rows += bytes(int(t / (samples * samples) + 0.5) for t in total)
    with open(argv[2], "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (size, size))
        out.write(bytes(rows))


if __name__ == "__main__":
    main(sys.argv)
