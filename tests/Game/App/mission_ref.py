#!/usr/bin/python3
"""The mission stage's figures, computed by the level rules from the program's own sources (data/), for the mission
tests.

Sections:
  "@@ kinds"      per gold value "<gold> <kind>": kind 0 below 3, 1 from 3 to 15 (15 joins the middle range), 2 from
                  16 on.
  "@@ treasures"  per spawn point of data/forest/spawn-points.tc that carries gold, in spawn-point order:
                  "<kind> <gold> <index> <icon_i> <x> <y> <z>": the gold is the spawner's own number "gold", else the
                  prototype's (config/actor/*.tc, by class and subclass), truncated; index counts the records of
                  each kind; icon_i is the position of the subclass in the pickup icon table, -1 when absent.
  "@@ counts"     "<kind 0> <kind 1> <kind 2>": the records of each kind.
  "@@ gallery-treasures"  the same rows for the pickup gallery of data/level/test-spawn-points.tc.
  "@@ start"      the first start marker of data/forest/markers.tc: "<x> <y> <z> <qx> <qy> <qz> <qw>", then the
                  companion's place "<x> <z>", five units along the hero's forward axis (the third column of the
                  marker's rotation), with its forward axis "<fx> <fz>" pointing back at the hero.
  "@@ regen"      per difficulty of data/Kitewing01-app.tc: "<difficulty> <period> <hp>": the health after 60
                  regeneration steps of 0.016 s from 10 of 100 by hp = min(max, hp + s / period * max), in single
                  precision.
  "@@ commands"   per start marker i of 0 to 10 named "m<i>": "<name>|<caption>|<key>" with "start-%02u", "%02u "
                  and the name, and '1' + i for the first nine, else '0'.
  "@@ max-gold"   per level of data/levelgroup-1000.tc in its order: "<uid> <level file> <gold>": over the spawn points
                  of the sets the level file names in "spawn_points" (each set "<name>" from data/<name>.tc), the
                  spawner's own number "gold", else its prototype's, else 0, each truncated, summed.
"""
import math
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "data")

ICONS = ["CoinSilver", "CoinGold", "Chest", "Forest'DestructibleStump1", "Forest'DestructibleStump2",
         "DestructibleStone1", "DestructibleStone2", "Treasure-CrowGold", "Treasure-CrownBronze",
         "Treasure-CrownSilver", "Treasure-CupGold", "Treasure-CupBronze", "Treasure-CupSilver", "Treasure-LampGold",
         "Treasure-LampBronze", "Treasure-LampSilver", "Treasure-RingGold", "Treasure-RingBronze",
         "Treasure-RingSilver", "Treasure-VaseGold", "Treasure-VaseBronze", "Treasure-VaseSilver", "Totem1"]


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def kind(gold):
    if gold < 3:
        return 0
    return 1 if gold <= 15 else 2


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def prototype_gold():
    out = {}
    folder = os.path.join(DATA, "config", "actor")
    for name in sorted(os.listdir(folder)):
        text = read(os.path.join(folder, name))
        cls = re.search(r'class = "([^"]*)"', text)
        sub = re.search(r'subclass = "([^"]*)"', text)
        gold = re.search(r'name = "gold"\s*value = ([-0-9.]+)', text)
        if cls and sub and gold:
            out[(cls.group(1), sub.group(1))] = float(gold.group(1))
    return out


def spawner_gold(line, protos):
    """A spawner line's gold: its own number "gold", else its prototype's, else 0, truncated."""
    cls = re.search(r'class = "([^"]*)"', line).group(1)
    sub = re.search(r'subclass = "([^"]*)"', line).group(1)
    own = re.search(r'number \{ name = "gold"\s+value = ([-0-9.]+)', line)
    return int(float(own.group(1)) if own else protos.get((cls, sub), 0.0))


def max_gold():
    protos = prototype_gold()
    group = read(os.path.join(DATA, "levelgroup-1000.tc"))
    rows = []
    for uid, config in re.findall(r'uid = (\d+)\s+name = \[\[[^\]]*\]\]\s+config = "([^"]*)"', group):
        level = read(os.path.join(DATA, config))
        names = re.search(r'spawn_points = "([^"]*)"', level)
        gold = 0
        for name in re.split(r"[ ,;]+", names.group(1).strip()) if names else []:
            for line in read(os.path.join(DATA, name + ".tc")).splitlines():
                if "spawner {" in line:
                    gold += spawner_gold(line, protos)
        rows.append("%s %s %d" % (uid, config, gold))
    return rows


def treasures(source=("forest", "spawn-points.tc")):
    protos = prototype_gold()
    counts = [0, 0, 0]
    rows = []
    for line in read(os.path.join(DATA, *source)).splitlines():
        if "spawner {" not in line:
            continue
        cls = re.search(r'class = "([^"]*)"', line).group(1)
        sub = re.search(r'subclass = "([^"]*)"', line).group(1)
        pos = [float(v) for v in re.search(r'position = "([^"]*)"', line).group(1).split()]
        own = re.search(r'number \{ name = "gold"\s+value = ([-0-9.]+)', line)
        gold = float(own.group(1)) if own else protos.get((cls, sub), 0.0)
        gold = int(gold)
        if gold == 0:
            continue
        k = kind(gold)
        rows.append("%d %d %d %d %g %g %g" % (k, gold, counts[k], ICONS.index(sub) if sub in ICONS else -1, *pos))
        counts[k] += 1
    return rows, counts


def quat_matrix(x, y, z, w):
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def start():
    for line in read(os.path.join(DATA, "forest", "markers.tc")).splitlines():
        if 'name = "start"' in line:
            pos = [float(v) for v in re.search(r'position = "([^"]*)"', line).group(1).split()]
            q = re.search(r'orientation = "([^"]*)"', line)
            q = [float(v) for v in q.group(1).split()] if q else [0.0, 0.0, 0.0, 1.0]
            m = quat_matrix(*q)
            fwd = [m[0][2], m[1][2], m[2][2]]
            n = math.sqrt(sum(c * c for c in fwd))
            fwd = [c / n for c in fwd]
            place = [pos[i] + 5 * fwd[i] for i in range(3)]
            return ["%g %g %g %g %g %g %g" % (*pos, *q), "%g %g" % (place[0], place[2]),
                    "%g %g" % (-fwd[0], -fwd[2])]
    return []


def regen():
    text = read(os.path.join(DATA, "Kitewing01-app.tc"))
    periods = [float(v) for v in re.findall(r"health_regeneration_period = ([0-9.]+)", text)]
    rows = []
    for d, period in enumerate(periods):
        hp, mx, s = f32(10.0), f32(100.0), f32(16 * 0.001)
        for _ in range(60):
            hp = f32(min(mx, f32(hp + f32(f32(s / f32(period)) * mx))))
        rows.append("%d %g %.9g" % (d, period, hp))
    return rows


def commands():
    rows = []
    for i in range(11):
        name = "m%d" % i
        rows.append("start-%02u|%02u %s|%s" % (i, i + 1, name, chr(ord("1") + i) if i < 9 else "0"))
    return rows


def main():
    print("@@ kinds")
    for gold in (0, 1, 2, 3, 14, 15, 16, 500):
        print("%d %d" % (gold, kind(gold)))
    rows, counts = treasures()
    print("@@ treasures")
    print("\n".join(rows))
    print("@@ counts")
    print("%d %d %d" % tuple(counts))
    print("@@ start")
    print("\n".join(start()))
    print("@@ regen")
    print("\n".join(regen()))
    print("@@ commands")
    print("\n".join(commands()))
    rows, _ = treasures(("level", "test-spawn-points.tc"))
    print("@@ gallery-treasures")
    print("\n".join(rows))
    print("@@ max-gold")
    print("\n".join(max_gold()))


main()
