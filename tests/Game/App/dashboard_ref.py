#!/usr/bin/python3
"""The mission dashboard's figures from its rules, for the dashboard tests.

Without arguments it prints:
  "@@ entries"  one line per entry the stage's initialisation makes, in order, tab-separated:
                "<group>\t<kind>\t<key>\t<caption>\t<shortcut>\t<state>\t<items>\t<payload>": kinds 1 separator,
                2 command, 3 toggle, 4 choice, 5 page link; shortcut the key code (0 none); state a toggle's 0 or 1
                (0 otherwise); items a choice's items joined by "|"; payload the event a generated command carries.
                Group headers are page links of "<root>"; the spawn and dialog sub-groups hold one command per name
                of their list, sorted byte-wise.
  "@@ start"    per start marker of dashboard/markers.tc: "<index>\t<caption>\t<shortcut>".
  "@@ steps"    per formation at distance 3: "<formation>\t<directions on the first ring>\t<step at 3>\t<step at 6.5>".

With "massspawn <hero y>" it prints, per case "@@ case <formation> <distance> <count>", a line "n <placed>" and one
line "<x> <y> <z>" per enemy placed, in order, over the fixture ground dashboard/ground.obj, for the hero at the first start marker (its
position with the given height, its orientation), in single precision like the stage.
"""
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "dashboard")


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


# ---- the entry list ----

def vk(c):
    return ord(c) if c else 0


def sorted_parts(text, delims, limit=64):
    """The parts of a list: split at the delimiters (no empty parts, blanks before a part skipped), at most 64, each
    cut to 59 characters, sorted by their bytes (a new part goes before the first kept part greater than it)."""
    parts = [p.lstrip(" ") for p in re.split("[" + re.escape(delims) + "]", text)]
    parts = [p[:59] for p in parts if p][:limit]
    kept = []
    for p in parts:
        at = len(kept)
        for k, q in enumerate(kept):
            if q.encode() > p.encode():
                at = k
                break
        kept.insert(at, p)
    return kept


def entries():
    out = []

    def add(group, kind, key, caption, shortcut="", state=0, items=(), payload=""):
        out.append((group, kind, key, caption, vk(shortcut), state, "|".join(items), payload))

    def header(key, caption, shortcut):
        add("<root>", 5, key, caption, shortcut)

    def sep(group):
        add(group, 1, "", "")

    header("gameplay", "GamePlay", "G")
    g = "gameplay"
    add(g, 2, "mega-life", "Mega Life", "L")
    add(g, 3, "mega-damage", "Mega Damage", "D", 0, ("no", "yes"))
    add(g, 2, "all-shards", "All Shards", "S")
    sep(g)
    add(g, 2, "player0-finish", "Player0 Finish", "F")
    add(g, 2, "player0-win", "Player0 Win", "W")
    add(g, 2, "player0-resp-cp", "Player0 Resp @ nearest CP", "R")
    add(g, 2, "player0-take-damage", "Player0 Take 10 Damage", "H")
    add(g, 2, "player0-die", "Player0 Die", "I")
    sep(g)
    add(g, 2, "set-easy-diff", "Set 'Easy' Difficulty", "0")
    add(g, 2, "set-normal-diff", "Set 'Normal' Difficulty", "1")
    add(g, 2, "set-hard-diff", "Set 'Hard' Difficulty", "2")

    header("training", "Training", "T")
    g = "training"
    add(g, 4, "spawn-bhv", "Behaviour", "B", 0, ("none", "default", "passive"))
    for key, caption, shortcut in [
            ("spawn-smallrabbit", "Spawn SmallRabbit", "1"), ("spawn-smallrabbit-armed", "Spawn SmallRabbit-Armed", ""),
            ("spawn-smallrabbit-gunner", "Spawn SmallRabbit-Gunner", ""), ("spawn-bigrabbit", "Spawn BigRabbit", "2"),
            ("spawn-bigrabbitfat", "Spawn BigRabbit(fat)", ""), ("spawn-smallrat", "Spawn SmallRat", "3"),
            ("spawn-skeleton", "Spawn Skeleton", "4"), ("spawn-skeletonshooter", "Spawn Skeleton-Shooter", "5"),
            ("spawn-bat", "Spawn Bat", "6"), ("spawn-scarytree", "Spawn ScaryTree", "7"),
            ("spawn-wizard", "Spawn Wizard", "8"), ("spawn-magicmirror", "Spawn MagicMirror", ""),
            ("spawn-totem", "Spawn Totem", ""), ("spawn-panda", "Spawn Panda", "P")]:
        add(g, 2, key, caption, shortcut)
    sep(g)
    add(g, 2, "bhv-passive", "Set Passive")
    add(g, 2, "bhv-attackinplace", "Set AttackInPlace")
    add(g, 4, "attack-action", "Attack Action", "", 0,
        ("melee-attack1", "melee-attack2", "melee-attack3", "ranged-attack1"))
    add(g, 2, "training-megahealth", "Mega Health (For All)", "H")
    sep(g)
    add(g, 2, "spawn-coin", "Spawn Coin", "C")
    sep(g)
    for key, caption in [("show-message", "Show Message"), ("show-remark", "Show Remark"),
                         ("show-notice", "Show Notice"), ("show-dialog", "Show Dialog")]:
        add(g, 2, key, caption)

    header("look-at", "Look-At Test", "L")
    add("look-at", 2, "lookat-clear", "Remove All LookAts")
    add("look-at", 2, "lookat-add", "Add LookAt")
    add("look-at", 4, "lookat-axis", "LookAt Axis", "", 0, ("X", "Y", "Z", "none"))

    header("stress-test", "StressTest", "S")
    g = "stress-test"
    add(g, 2, "massspawn-smallrabbit", "Mass-Spawn SmallRabbit", "1")
    add(g, 2, "massspawn-bigrabbit", "Mass-Spawn BigRabbit", "2")
    sep(g)
    add(g, 3, "massspawn-def-bhv", "Use Default Behaviour", "B", 0, ("no", "yes"))
    add(g, 4, "massspawn-count", "Enemy Count", "", 0, ("10", "25", "50", "100"))
    add(g, 4, "massspawn-formation", "Formation", "", 0, ("circle", "half-circle", "quarter-circle"))
    add(g, 4, "massspawn-distance", "Distance", "", 0, ("3", "5", "10", "20"))

    header("start", "Go to Start-Marker", "M")

    header("spawn", "Spawn", "W")
    for name, shortcut, text in [
            ("Forest", "F", "Pawn.Forest'GrabbableLog1;Pawn.Forest'GrabbableStone1;Pawn.Forest'DestructibleStump1;"
                            "Pawn.Forest'DestructibleStump2"),
            ("Ruins", "R", "Pawn.Ruins'GrabbableStone1;Pawn.Ruins'GrabbableLog1;Pawn.Ruins'Brick1;Pawn.Ruins'Vase1"),
            ("Treasures", "T", "Decoration.CoinSilver,Decoration.CoinGold,Decoration.Treasure-CrownBronze"),
            ("Decor", "D", "Pawn.ButterflyA")]:
        add("spawn", 5, name, name, shortcut)
        for part in sorted_parts(text, ",;"):
            add(name, 2, part, part, "", 0, (), "spawn-actor")

    header("dialog", "Test Dialog", "D")

    def dialog_group(name, group, names, shortcut=""):
        add(group, 5, name, name, shortcut)
        for part in sorted_parts(" ".join(names), ",; "):
            add(name, 2, part, part, "", 0, (), "show-dialog")

    dialog_group("Test", "dialog", ["Test-a,", "Test-b,", "Test-c"], "T")
    for key, caption, shortcut, prefix, counts in [
            ("dlg-forest", "Forest", "F", "Forest", [5, 6, 5, 6, 4, 6]),
            ("dlg-ruins", "Ruins", "R", "Ruins", [6, 4, 5, 4, 5, 6])]:
        add("dialog", 5, key, caption, shortcut)
        for i, n in enumerate(counts):
            dialog_group("%s%02d" % (prefix, i + 1), key,
                         ["Ep01-%s%02d.d%d" % (prefix, i + 1, k) for k in range(1, n + 1)])

    header("render", "Render", "R")
    add("render", 3, "draw-collision", "Draw Colision", "C", 0, ("no", "yes"))
    add("render", 3, "draw-debug", "Draw Debug", "D", 0, ("no", "yes"))
    add("render", 3, "enable-perftest", "Enable PerfTestinh", "T", 1, ("no", "yes"))

    header("scripting", "Scripting", "")
    add("scripting", 2, "mem-checkpoint", "Memory Checkpoint", "C")
    add("scripting", 2, "dump-state", "Dump State", "D")

    header("item", "Items", "")
    add("item", 4, "item-shirt", "Shirt", "", 0, ("<none>", "base", "cinder--shirt1-2"))
    add("item", 4, "item-shorts", "Shorts", "", 0, ("<none>", "base", "cinder--shorts1-2"))
    return out


def markers():
    found = []
    with open(os.path.join(FIXTURE, "markers.tc")) as f:
        for line in f:
            if 'name = "start"' not in line:
                continue
            pos = [float(v) for v in re.search(r'position = "([^"]*)"', line).group(1).split()]
            q = re.search(r'orientation = "([^"]*)"', line)
            q = [float(v) for v in q.group(1).split()] if q else [0.0, 0.0, 0.0, 1.0]
            name = re.search(r'string = "([^"]*)"', line)
            found.append((pos, q, name.group(1) if name else None))
    return found


def start_commands():
    out = []
    for i, (_, _, name) in enumerate(markers()):
        caption = ("%02d " % (i + 1) + (name or "")[:40])[:27]
        out.append("%d\t%s\t%d" % (i, caption, ord("1") + i if i < 9 else ord("0")))
    return out


# ---- the mass spawn ----

ARCS = {"circle": (-4.712388, 4.712388), "half-circle": (-1.570796, 1.570796),
        "quarter-circle": (-0.785398, 0.785398)}


def arc(formation):
    a0, a1 = ARCS.get(formation.lower(), (0.0, 3.141592))
    return f32(a0), f32(a1)


def ring_step(r):
    r2 = f32(f32(2.0 * r) * r)
    c = f32(f32(r2 - f32(4.55)) / r2)
    if c <= -1.0:
        return f32(3.141592)
    if c >= 1.0:
        return 0.0
    return f32(math.acos(c))


def directions(a0, a1, step):
    n, theta = 0, a0
    while theta < a1:
        n += 1
        theta = f32(theta + step)
    return n


class Random:
    """Three words: the output is the middle one; then (s1, s2, 2t + carry) with t their sum."""

    def __init__(self):
        self.s = [0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE]

    def next(self):
        s0, s1, s2 = self.s
        t = (s0 + s1 + s2) & 0xFFFFFFFF
        self.s = [s1, s2, ((2 * t) & 0xFFFFFFFF) + (1 if t & 0x70000000 else 0)]
        return s1


def ground_triangles():
    verts, tris = [], []
    with open(os.path.join(FIXTURE, "ground.obj")) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == "v":
                verts.append([float(v) for v in parts[1:4]])
            elif parts and parts[0] == "f":
                tris.append([verts[int(p.split("/")[0]) - 1] for p in parts[1:4]])
    return tris


def ground_height(tris, x, z, top):
    """The height of the highest triangle below top straight under (x, z), or None."""
    best = None
    for a, b, c in tris:
        d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2])
        if d == 0:
            continue
        l1 = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / d
        l2 = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / d
        l3 = 1 - l1 - l2
        if min(l1, l2, l3) < -1e-9:
            continue
        y = l1 * a[1] + l2 * b[1] + l3 * c[1]
        if y <= top and (best is None or y > best):
            best = y
    return best


def quat_matrix(x, y, z, w):
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def normalized(v):
    n = math.sqrt(sum(c * c for c in v))
    return [f32(c / n) for c in v] if n > 1e-6 else v


def mass_spawn(formation, distance, count, hero, rotation, tris, empty_limit=10):
    a0, a1 = arc(formation)
    rnd = Random()
    m = [[f32(c) for c in row] for row in quat_matrix(*rotation)]
    placed, empty, r = [], 0, f32(distance)
    while len(placed) < count:
        step = ring_step(r)
        if not step > 0.0:
            step = f32(a1 - a0 + 1.0)
        in_ring, theta = 0, a0
        while theta < a1 and len(placed) < count:
            local = [f32(math.sin(theta)), 0.0, f32(math.cos(theta))]
            d = normalized([sum(m[i][k] * local[k] for k in range(3)) for i in range(3)])
            s = normalized([d[2], 0.0, -d[0]])
            j1 = f32(f32(f32((rnd.next() % 10000) / 10000.0) * f32(1.4)) - f32(0.7))
            j2 = f32(f32(f32((rnd.next() % 10000) / 10000.0) * f32(1.4)) - f32(0.7))
            x = f32(f32(f32(hero[0] + f32(r * d[0])) + f32(j2 * d[0])) + f32(j1 * s[0]))
            top = f32(f32(f32(100.0 + f32(r * d[1])) + f32(j2 * d[1])) + f32(j1 * s[1]))
            z = f32(f32(f32(hero[2] + f32(r * d[2])) + f32(j2 * d[2])) + f32(j1 * s[2]))
            g = ground_height(tris, x, z, top)
            if g is not None and abs(g - hero[1]) < 1.0:
                placed.append((x, g, z))
                in_ring += 1
            theta = f32(theta + step)
        empty = 0 if in_ring else empty + 1
        if empty >= empty_limit:
            break
        r = f32(r + 3.5)
    return placed


CASES = [("circle", 3.0, 10), ("circle", 3.0, 50), ("half-circle", 5.0, 100), ("quarter-circle", 20.0, 10),
         ("wedge", 3.0, 25)]


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "massspawn":
        pos, q, _ = markers()[0]
        hero = [pos[0], float(sys.argv[2]), pos[2]]
        tris = ground_triangles()
        for formation, distance, count in CASES:
            print("@@ case %s %g %d" % (formation, distance, count))
            placed = mass_spawn(formation, distance, count, hero, q, tris)
            print("n %d" % len(placed))
            for p in placed:
                print("%.6f %.6f %.6f" % p)
        return
    print("@@ entries")
    for e in entries():
        print("\t".join(str(v) for v in e))
    print("@@ start")
    for line in start_commands():
        print(line)
    print("@@ steps")
    for formation in ("circle", "half-circle", "quarter-circle"):
        a0, a1 = arc(formation)
        print("%s\t%d\t%.6f\t%.6f" % (formation, directions(a0, a1, ring_step(3.0)), ring_step(3.0), ring_step(6.5)))


main()
