#!/usr/bin/python3
"""The game module's level figures, computed from the rules fixture's sources (levels/) by the documented rules, for
the module's tests.

Sections:
  "@@ counts"       "TotalEnemyCount <n>", "MaxGold <n>", "RespawnCount 0": the spawn points whose prototype
                    (class and subclass) carries the tag "Enemy", and the sum over all spawn points of the
                    spawner's own number "gold", else the prototype's, else 0, each truncated to an integer.
  "@@ checkpoints"  per checkpoint marker in marker order: "<index> <x> <y> <z>".
  "@@ nearest"      per query "<x> <y> <z> <radius> <index>": of the checkpoints strictly within the radius (at
                    most 16), the one nearest to the point with a squared distance below 1,000,000; 4294967295 for
                    none.
  "@@ particles"    the environment particles' world matrix, row by row (16 numbers %.9g), for the camera of
                    "@@ camera" (its position and the point it looks at): the translation to the camera's position
                    plus 15 times its viewing direction with the vertical part removed and normalised, times the
                    rotation of -1.570796 rad about x, in single precision.
"""
import math
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
LEVELS = os.path.join(HERE, "levels")
NONE = 4294967295


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def tokens(text):
    text = re.sub(r"//[^\n]*", "", text)
    return re.findall(r'"[^"]*"|[{}=]|[^\s{}="]+', text)


def parse(text):
    """The configuration text as a list of (name, children, attributes) blocks."""
    toks = tokens(text)
    pos = 0

    def block():
        nonlocal pos
        children, attrs = [], {}
        while pos < len(toks) and toks[pos] != "}":
            name = toks[pos]
            pos += 1
            if toks[pos] == "=":
                attrs[name] = toks[pos + 1].strip('"')
                pos += 2
            else:
                assert toks[pos] == "{"
                pos += 1
                sub_children, sub_attrs = block()
                pos += 1
                children.append((name, sub_children, sub_attrs))
        return children, attrs

    return block()[0]


def read(name):
    with open(os.path.join(LEVELS, name)) as f:
        return parse(f.read())


def vector(text):
    return [f32(float(v)) for v in text.split()]


def main():
    markers = [attrs for name, _, attrs in read("markers.tc")[0][1] if name == "marker"]
    spawners = read("spawn-points.tc")[0][1]
    prototypes = {}
    for name, children, attrs in read("prototypes.tc"):
        gold = None
        for vname, vchildren, _ in children:
            for kind, entries, _ in vchildren:
                for _, _, var in entries:
                    if kind == "number" and var["name"] == "gold" and gold is None:
                        gold = float(var["value"])
        tags = [t for t in re.split(r"[,;|]", attrs.get("tags", "")) if t]
        prototypes[(attrs["class"], attrs["subclass"])] = (tags, gold)

    enemies, gold = 0, 0
    for _, children, attrs in spawners:
        tags, proto_gold = prototypes.get((attrs["class"], attrs["subclass"]), ([], None))
        if "Enemy" in tags:
            enemies += 1
        g = int(f32(proto_gold)) if proto_gold is not None else 0
        for kind, _, var in children:
            if kind == "number" and var["name"] == "gold":
                g = int(f32(float(var["value"])))
                break
        gold += g
    print("@@ counts")
    print("TotalEnemyCount %d" % enemies)
    print("MaxGold %d" % gold)
    print("RespawnCount 0")

    checkpoints = [vector(m["position"]) for m in markers if m["name"] == "checkpoint"]
    print("@@ checkpoints")
    for i, p in enumerate(checkpoints):
        print("%d %.9g %.9g %.9g" % (i, p[0], p[1], p[2]))

    print("@@ nearest")
    for radius in (6.0, 30.0):
        for x in range(-24, 25, 4):
            for z in range(-16, 17, 4):
                q = (float(x), 0.5, float(z))
                found = []
                for i, p in enumerate(checkpoints):
                    d2 = sum(f32(p[k] - q[k]) ** 2 for k in range(3))
                    if math.sqrt(d2) < radius:
                        found.append((d2, i))
                found = sorted(found)[:16]
                best = [i for d2, i in found if d2 < 1000000.0]
                print("%g %g %g %g %d" % (q[0], q[1], q[2], radius, best[0] if best else NONE))

    eye, target = (3.0, 4.0, -12.0), (5.0, 0.0, 8.0)
    print("@@ camera")
    print("%g %g %g %g %g %g" % (eye + target))
    d = [f32(target[k] - eye[k]) for k in range(3)]
    length = math.sqrt(sum(v * v for v in d))
    d = [f32(v / length) for v in d]
    d[1] = 0.0
    length = math.sqrt(sum(v * v for v in d))
    d = [f32(v / length) for v in d]
    t = [f32(eye[k] + 15.0 * d[k]) for k in range(3)]
    a = -1.570796
    c, s = f32(math.cos(a)), f32(math.sin(a))
    rotation = [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]
    translation = [[1, 0, 0, t[0]], [0, 1, 0, t[1]], [0, 0, 1, t[2]], [0, 0, 0, 1]]
    world = [[sum(translation[r][k] * rotation[k][col] for k in range(4)) for col in range(4)] for r in range(4)]
    print("@@ particles")
    print(" ".join("%.9g" % f32(world[r][col]) for r in range(4) for col in range(4)))


main()
