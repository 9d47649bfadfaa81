#!/usr/bin/python3
# The race controller's steering from its documented steps, over a path of straight edges: the nearest point of the
# edges from the start edge on (strictly nearer replaces, so the lower edge wins a tie; none beyond 30 m), the
# edge's direction times look_ahead from the hero's own position as the target, the horizontal forward and side
# directions of target minus position made unit above 1e-6, and both turned into the hero's frame by the inverse of
# its rotation (a yaw about Y, column vectors). Slots 0 to 3 are F', -F', -S', S'.
#
# "@@ steer": one line per case, "yaw x y z edge tx ty tz f0 f1 f2 s0 s1 s2" (F' and S', the slots follow).
# "@@ ahead": the same for the hero past the far end of the last edge and for a tie between the edges.
# "@@ forest-run": the game's Forest Run from its sources in data/forest/: one line "node x y z" per node of its
# "path" (graphs-race01.tc, the edges' end points in edge order), then "end cx cy cz hx hy hz", the centre and the
# half extents of the box of its trigger "end" (triggers-race01.tc: half the scale), then "ground h".
import math
import os
import random
import re

PATH = [((0.0, 0.0, 0.0), (20.0, 0.0, 0.0)), ((20.0, 0.0, 0.0), (20.0, 0.0, 20.0))]
LOOK_AHEAD = 8.0
MAX_DISTANCE = 30.0


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def closest(p, start_edge):
    best, best_d = -1, None
    for i in range(start_edge, len(PATH)):
        a, b = PATH[i]
        ab = sub(b, a)
        u = max(0.0, min(1.0, dot(sub(p, a), ab) / dot(ab, ab)))
        q = tuple(a[k] + ab[k] * u for k in range(3))
        d = math.sqrt(dot(sub(p, q), sub(p, q)))
        if best_d is None or d < best_d:
            best, best_d = i, d
    if best < 0 or best_d > MAX_DISTANCE:
        return -1
    return best


def unit_horizontal(x, z):
    length = math.sqrt(x * x + z * z)
    return (x / length, 0.0, z / length) if length > 1e-6 else (x, 0.0, z)


def steer(yaw, p):
    edge = closest(p, 0)
    a, b = PATH[edge]
    ab = sub(b, a)
    n = math.sqrt(dot(ab, ab))
    direction = tuple(c / n for c in ab)
    t = tuple(p[k] + direction[k] * LOOK_AHEAD for k in range(3))
    dx, dz = t[0] - p[0], t[2] - p[2]
    f = unit_horizontal(dx, dz)
    s = unit_horizontal(dz, -dx)
    c, sn = math.cos(yaw), math.sin(yaw)
    # R = Ry(yaw) = [[c, 0, s], [0, 1, 0], [-s, 0, c]]; its inverse is its transpose.
    def local(v):
        return (c * v[0] - sn * v[2], v[1], sn * v[0] + c * v[2])
    return edge, t, local(f), local(s)


def line(yaw, p):
    edge, t, f, s = steer(yaw, p)
    values = [yaw, *p, edge, *t, *f, *s]
    return " ".join("%d" % v if isinstance(v, int) else "%.9g" % v for v in values)


rng = random.Random(172)
print("@@ steer")
for _ in range(200):
    yaw = rng.uniform(-math.pi, math.pi)
    p = (rng.uniform(-6.0, 26.0), rng.uniform(-1.0, 1.0), rng.uniform(-6.0, 26.0))
    print(line(yaw, p))
print("@@ ahead")
print(line(0.3, (21.0, 0.0, 40.0)))
print(line(-1.2, (25.0, 0.0, -5.0)))

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data", "forest")


def read_source(name):
    with open(os.path.join(DATA, name)) as f:
        return re.sub(r"//[^\n]*", "", f.read())


def numbers(text):
    return [float(v) for v in text.split()]


print("@@ forest-run")
graphs = read_source("graphs-race01.tc")
path = re.search(r'name = "path".*?(?=graph \{|\Z)', graphs, re.S).group(0)
edges = [numbers(points) for points in re.findall(r'points = "([^"]*)"', path)]
nodes = [edges[0][:3]] + [points[-3:] for points in edges]
for n in nodes:
    print("node %.9g %.9g %.9g" % tuple(n))
triggers = read_source("triggers-race01.tc")
end = re.search(r'name = "end"[^}]*', triggers).group(0)
centre = numbers(re.search(r'position = "([^"]*)"', end).group(1))
half = [v * 0.5 for v in numbers(re.search(r'scale = "([^"]*)"', end).group(1))]
print("end %.9g %.9g %.9g %.9g %.9g %.9g" % tuple(centre + half))
# "ground h": the half size of the demo level's square ground about the origin (data/level/make_level_models.py).
with open(os.path.join(DATA, "..", "level", "make_level_models.py")) as f:
    ground = re.search(r"def ground\(\):.*?h, n = ([0-9.]+), ", f.read(), re.S)
print("ground %.9g" % float(ground.group(1)))

# "@@ forest-run-gold": the gold Forest Run carries, from its spawn points (spawn-points-race01.tc) and the "gold"
# number of each spawner's actor file (data/config/actor/): one line "coin x y z gold" per spawner with gold, then
# "total gold".
print("@@ forest-run-gold")
ACTORS = os.path.join(DATA, "..", "config", "actor")
gold_of = {}
for name in sorted(os.listdir(ACTORS)):
    with open(os.path.join(ACTORS, name)) as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    sub = re.search(r'subclass = "([^"]*)"', text)
    gold = re.search(r'name = "gold"\s*value = ([0-9.]+)', text)
    if sub and gold:
        gold_of[sub.group(1)] = float(gold.group(1))
total = 0.0
for m in re.finditer(r'subclass = "([^"]*)"\s+position = "([^"]*)"', read_source("spawn-points-race01.tc")):
    if m.group(1) in gold_of:
        print("coin %.9g %.9g %.9g %.9g" % tuple(numbers(m.group(2)) + [gold_of[m.group(1)]]))
        total += gold_of[m.group(1)]
print("total %.9g" % total)
