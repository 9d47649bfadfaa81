#!/usr/bin/python3
"""Writes the demo level's top view for the minimap: the rocks and reeds of the static scene (level.tc) as discs on
grass, seen from above with world +x to the right and world +z towards the top edge, over the level's bounding
square centred on the origin (the ground's 80 x 80 units unless a half side is given). Standard library only; the
picture is a binary PPM that the build turns into the texture "level/minimap" with ImageMagick.

A disc lies at each object's x and z: a rock's radius is half the larger of its footprint's sides (the boulder is
1.6 x 1.2 units before its scale), a reed's 0.4 units times its scale; y and the rotations play no part. A pixel within
a pixel of a disc's edge is the average of 4 x 4 samples, so the edges are smooth.

With --lair, a boss level's lair is drawn over the scene from its level logic: the trodden clearing (a disc of
bare earth through the hero's start marker, centred on the wizard's spawn point), the wizard's place at its heart (a
violet disc of 1.2 units) and the enemy spawn markers its summons rise from (dark red discs of 0.8 units), so that a
player who has left the lair finds it on the map.

Usage: make_minimap.py <level.tc> <out.ppm> [size in pixels, 512] [half side in units, 40]
                       [--lair <spawn-points.tc> <markers.tc>]
"""
import re
import sys

GRASS = (74, 118, 50)
ROCK = (138, 134, 126)
ROCK_RIM = (62, 58, 52)
PLANT = (30, 84, 26)
RIM_WIDTH = 0.12  # units
EARTH = (132, 104, 66)
WIZARD = (120, 60, 160)
SUMMON = (110, 30, 30)
WIZARD_RADIUS = 1.2
SUMMON_RADIUS = 0.8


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


def position_of(block):
    v = [float(n) for n in re.search(r'position = "([^"]*)"', block).group(1).split()]
    return v[0], v[2]


def lair(spawn_text, marker_text):
    """(x, z, radius, fill, rim) of the lair's clearing, the wizard's place and the summons' spawn markers."""
    wizard = next(l for l in spawn_text.splitlines() if 'subclass = "Wizard"' in l)
    wx, wz = position_of(wizard)
    start = next(l for l in marker_text.splitlines() if 'name = "start"' in l)
    sx, sz = position_of(start)
    out = [(wx, wz, ((sx - wx) ** 2 + (sz - wz) ** 2) ** 0.5 + 1.0, EARTH, EARTH)]
    out.append((wx, wz, WIZARD_RADIUS, WIZARD, WIZARD))
    for line in marker_text.splitlines():
        if 'name = "enemy"' in line:
            ex, ez = position_of(line)
            out.append((ex, ez, SUMMON_RADIUS, SUMMON, SUMMON))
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
    extra = []
    if "--lair" in argv:
        at = argv.index("--lair")
        if len(argv) < at + 3:
            raise SystemExit(__doc__)
        with open(argv[at + 1]) as s, open(argv[at + 2]) as m:
            extra = lair(s.read(), m.read())
        argv = argv[:at] + argv[at + 3:]
    if len(argv) not in (3, 4, 5):
        raise SystemExit(__doc__)
    size = int(argv[3]) if len(argv) > 3 else 512
    half = float(argv[4]) if len(argv) > 4 else 40.0
    with open(argv[1]) as f:
        shapes = discs(f.read()) + extra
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
