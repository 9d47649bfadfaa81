#!/usr/bin/python3
"""The skeleton's fight on Forest Path, computed from the program's own sources (data/) for the mission tests: its
behaviour's numbers (config/scripts/skeleton.lua), its hit points (config/actor/skeleton.tc), the melee damage table
and the hero's health (scripts/ktw1-rules.lua) and the level's enemy path (forest/graphs.tc) with its skeletons'
spawn points (forest/spawn-points.tc).

Sections:
  "@@ behaviour"  "<sight> <reach> <arrive> <wind-up> <pause>": the behaviour's constants.
  "@@ spawns"     per skeleton spawner in order: "<name> <x> <y> <z>".
  "@@ steps"      per case "<skeleton> <hero x> <hero y> <hero z>": "<skeleton> <hx> <hy> <hz> <sx> <sy> <sz>", the
                  step the path walk gives from the skeleton's spawn point towards the hero: the nodes nearest to
                  each end (node positions: the start of a node's first out-edge, else the end of its first
                  in-edge), the fewest hops between them over edges in either direction; with m = |from - hero|,
                  the first node of that path farther than <arrive> from the start and nearer than m to the hero;
                  the hero itself when the two ends share their nearest node or no such node exists.
  "@@ swing"      per 1/256 s of the hero's swing "hero/melee" (data/hero/make_hero.py's closed forms: the chest's
                  turn, the upper arm's angle about its axis, the forearm's bend; every other joint at rest),
                  "<normalised time> <x> <y> <z>": the right hand's joint in the hero's frame (glTF's z mirrored:
                  +z ahead), the joints composed from their rest translations and the rotations.
  "@@ bodies"     "<skeleton> <hero>": the radii of the two characters' capsule bodies (config/actor/skeleton.tc and
                  the hero Forest Path spawns, config/actor/cinderboy.tc), whose sum is the least distance between
                  their centres at which the bodies do not overlap.
  "@@ fight"      "<hero hp> <skeleton hp> <slash damage> <hero damage> <hero hits> <most slashes> <least hero hp>":
                  the hero's health at vitality 1, the skeleton's, the damage of "skeleton_slash" and "hero_melee",
                  the hero's hits that take the skeleton to 0, the most slashes the skeleton can land while a hero
                  in reach swings every <swing period> seconds (its first slash after the wind-up, then one per
                  slash + pause + wind-up, until the hero's last hit lands at the end of its swing's hit range in
                  "hero_melee"), and
                  the hero's health after them without any regeneration.
  "@@ chase"      "<walk pace> <slashes> <most seconds> <least gap>": a hero who walks on away from it, at his walk's
                  top speed (config/player-controller.tc's walk_max_velocity): the slashes that fell him (his health
                  over the slash's damage, rounded up; the rules keep him at one point for the last), the most game
                  time they take while it runs after him (one least gap for its first catch-up, then three a slash)
                  and the least time between two of its slashes (wind-up, slash and pause).
"""
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "data")
# The hero's swings in the test: one every 0.8 s, each of 0.75 s hitting by the end of its hit range.
SWING_PERIOD = 0.8
SWING = 0.75
SLASH = 0.75
CASES = [("skeleton-1", (-3.0, 0.0, 10.0)), ("skeleton-1", (-10.0, 0.0, -10.0))]


def read(path):
    with open(os.path.join(DATA, path), encoding="utf-8") as f:
        return f.read()


def lua_constant(text, name):
    return float(re.search(r"^local %s = ([0-9.]+)$" % name, text, re.M).group(1))


def behaviour():
    text = read("config/scripts/skeleton.lua")
    return {n: lua_constant(text, n) for n in ("Sight", "Reach", "Arrive", "WindUp", "Pause")}


def spawns():
    out = []
    for line in read("forest/spawn-points.tc").splitlines():
        if 'subclass = "Skeleton"' in line:
            name = re.search(r'name = "([^"]+)"', line).group(1)
            pos = [float(v) for v in re.search(r'position = "([^"]+)"', line).group(1).split()]
            out.append((name, pos))
    return out


def enemy_path():
    text = read("forest/graphs.tc")
    block = text[text.index('name = "enemy_path"'):]
    block = block[:block.index("}\n    }") + 1] if "}\n    }" in block else block
    nodes = int(re.search(r"nodes = (\d+)", block).group(1))
    edges = []
    for m in re.finditer(r'edge \{ from = (\d+)  to = (\d+)  points = "([^"]+)" \}', block):
        pts = [float(v) for v in m.group(3).split()]
        edges.append((int(m.group(1)), int(m.group(2)), pts[:3], pts[-3:]))
    position = []
    for n in range(nodes):
        out_edges = [e for e in edges if e[0] == n]
        in_edges = [e for e in edges if e[1] == n]
        position.append(out_edges[0][2] if out_edges else in_edges[0][3] if in_edges else [0.0, 0.0, 0.0])
    return position, edges


def dist(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def step(start, hero, arrive):
    position, edges = enemy_path()
    near = lambda p: min(range(len(position)), key=lambda i: dist(position[i], p))
    a, b = near(start), near(hero)
    if a == b:
        return hero
    # Fewest hops, edges in both directions (the level's graphs have one path between any two nodes).
    previous = {a: None}
    frontier = [a]
    while frontier and b not in previous:
        nxt = []
        for v in frontier:
            for e in edges:
                for u, w in ((e[0], e[1]), (e[1], e[0])):
                    if u == v and w not in previous:
                        previous[w] = v
                        nxt.append(w)
        frontier = nxt
    if b not in previous:
        return hero
    path = []
    v = b
    while v is not None:
        path.insert(0, v)
        v = previous[v]
    m = dist(start, hero)
    for n in path:
        p = position[n]
        if dist(p, start) <= arrive:
            continue
        if dist(p, hero) < m:
            return p
    return hero


def fight(b):
    rules = read("scripts/ktw1-rules.lua")
    slash = float(re.search(r"skeleton_slash = (\d+)", rules).group(1))
    hero_damage = float(re.search(r"hero_melee = (\d+)", rules).group(1))
    hero_hp = float(re.search(r"local hp = (\d+) \+", rules).group(1))
    skeleton_hp = float(re.search(r'name = "max_hp"\s+value = (\d+)', read("config/actor/skeleton.tc")).group(1))
    hits = math.ceil(skeleton_hp / hero_damage)
    hit_end = float(re.search(r'time_range \{ usage = "hit"  begin = [0-9.]+  end = ([0-9.]+) \}',
                              read("config/action/hero_melee.tc")).group(1))
    last_hit = (hits - 1) * SWING_PERIOD + hit_end * SWING
    slashes, t = 0, b["WindUp"]
    while t + 0.3 * SLASH <= last_hit:
        slashes += 1
        t += SLASH + b["Pause"] + b["WindUp"]
    return hero_hp, skeleton_hp, slash, hero_damage, hits, slashes, hero_hp - slashes * slash


def hero_model():
    import importlib.util
    spec = importlib.util.spec_from_file_location("make_hero", os.path.join(DATA, "hero", "make_hero.py"))
    hero = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(hero)
    return hero


def rotation(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def swing():
    """The right hand's joint over the swing: (normalised time, x, y, z) per 1/256 s."""
    hero = hero_model()
    duration, curves = hero.melee()
    n = math.sqrt(sum(c * c for c in hero.MELEE_AXIS))
    axis = [c / n for c in hero.MELEE_AXIS]
    rows = []
    steps = round(duration * 256)
    for k in range(steps + 1):
        t = duration * k / steps
        turns = {joint: f(t) for (joint, path), f in curves.items() if path == "rotation"}
        a = hero.melee_angle(t)[0]
        turns["upperarm_r"] = tuple([c * math.sin(a / 2) for c in axis] + [math.cos(a / 2)])
        placed = {}
        for name, parent, offset in hero.JOINTS:
            r = rotation(turns.get(name, (0.0, 0.0, 0.0, 1.0)))
            if parent is None:
                placed[name] = (r, list(offset))
                continue
            pr, pt = placed[parent]
            placed[name] = ([[sum(pr[i][m] * r[m][j] for m in range(3)) for j in range(3)] for i in range(3)],
                            [sum(pr[i][m] * offset[m] for m in range(3)) + pt[i] for i in range(3)])
        x, y, z = placed["hand_r"][1]
        rows.append((k / steps, x, y, -z))
    return rows


def body_radius(path):
    """The x extent of the capsule of the actor file's first physics part: the body's radius."""
    text = read(path)
    shape = text[text.index("type = CapsuleY"):]
    return float(re.search(r"extent \{\s*x = ([0-9.]+)", shape).group(1))


def chase(b):
    pace = float(re.search(r"walk_max_velocity = ([0-9.]+)", read("config/player-controller.tc")).group(1))
    hero_hp, _, slash, _, _, _, _ = fight(b)
    slashes = math.ceil(hero_hp / slash)
    gap = b["WindUp"] + SLASH + b["Pause"]
    return pace, slashes, (3 * slashes + 1) * gap, gap


def main():
    b = behaviour()
    print("@@ behaviour")
    print("%g %g %g %g %g" % (b["Sight"], b["Reach"], b["Arrive"], b["WindUp"], b["Pause"]))
    print("@@ spawns")
    places = dict(spawns())
    for name, p in spawns():
        print("%s %g %g %g" % (name, *p))
    print("@@ steps")
    for name, hero in CASES:
        s = step(places[name], hero, b["Arrive"])
        print("%s %g %g %g %g %g %g" % (name, *hero, *s))
    print("@@ swing")
    for row in swing():
        print("%.6f %.6f %.6f %.6f" % row)
    print("@@ bodies")
    print("%g %g" % (body_radius("config/actor/skeleton.tc"), body_radius("config/actor/cinderboy.tc")))
    print("@@ fight")
    print("%g %g %g %g %d %d %g" % fight(b))
    print("@@ chase")
    print("%g %d %g %g" % chase(b))


if __name__ == "__main__":
    main()
