#!/usr/bin/python3
"""The mission's retry and re-spawn figures, from the rules of the retry and the program's own level data (data/), for
the menu tests. Every figure is computed in single precision where the game computes in it.

Sections:
  "@@ health"        per case "<cur_hp> <max_hp> <boss> <new_hp>": on a boss level max_hp; otherwise cur_hp - 0.1 max_hp,
                     or 0.1 max_hp when that is below 1e-6.
  "@@ attempts"      per case "<max_retry> <respawn_count> <attempts>": max_retry minus the count taken as a whole
                     number (a negative count as 0), 0 once the count has reached max_retry.
  "@@ notification"  per case "<max_retry> <respawn_count>|<text>": "$IDS_LAST_ATTEMPT" when no retry is left, else
                     "$IDS_ATTEMPTS_LEFT : <left + 1>".
  "@@ checkpoints"   per forest level "<level file> <i> <x> <ground> <z>": the i-th checkpoint marker (in the order
                     of the level's marker set) and the height of the demo ground (data/level/make_level_models.py)
                     under it: the re-spawn height is (y + 2 - d) + 0.04 + the hero's radius with d the distance from
                     the point raised by 2 straight down to the ground, that is ground + 0.04 + radius.
  "@@ timescale"     "<start> <key> <presses>|<values>": the game speed after each press of minus (-) or equals (+),
                     one step of 0.1, below 0.1 by more than 0.001 kept at 0.1, above 10 by 0.001 or more kept at 10.
  "@@ opacity"       per time "<seconds> <opacity>": the death menu's fade-in, t = 0.5 s clamped to [0, 1], (3 - 2t) t^2.
  "@@ fall"          per demo level "<level file> <seconds>": the time of a free fall from the ground's edge (the demo
                     ground's height at its rim) down to the top of the level's kill zone (its "kill-zone" trigger box),
                     under the hero's gravity force over its mass (data/config/actor/cinderboy.tc): sqrt(2 h / g).
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "data")
sys.path.insert(0, os.path.join(DATA, "level"))
import make_level_models  # noqa: E402


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def respawn_health(cur, mx, boss):
    if boss:
        return mx
    nxt = f32(f32(cur) - f32(f32(0.1) * f32(mx)))
    return f32(f32(0.1) * f32(mx)) if nxt < 1e-6 else nxt


def attempts(max_retry, count):
    used = int(count) if count > 0 else 0
    return max_retry - used if used < max_retry else 0


def notification(max_retry, count):
    n = attempts(max_retry, count)
    return "$IDS_LAST_ATTEMPT" if n == 0 else "$IDS_ATTEMPTS_LEFT : %u" % (n + 1)


def level_markers(level):
    text = open(os.path.join(DATA, level), encoding="utf-8").read()
    name = re.search(r'markers = "([^"]*)"', text).group(1)
    markers = open(os.path.join(DATA, name + ".tc"), encoding="utf-8").read()
    out = []
    for m in re.finditer(r'marker \{ name = "checkpoint"[^}]*position = "([^"]*)"', markers):
        out.append(tuple(float(v) for v in m.group(1).split()))
    return out


def ground_height(x, z):
    """The highest ground triangle under (x, z), its height interpolated; None off the ground."""
    mesh = make_level_models.ground()
    best = None
    p = mesh.positions
    for k in range(0, len(mesh.indices), 3):
        a, b, c = (p[mesh.indices[k + i]] for i in range(3))
        d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2])
        if d == 0:
            continue
        u = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / d
        v = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / d
        w = 1 - u - v
        if min(u, v, w) < -1e-9:
            continue
        y = u * a[1] + v * b[1] + w * c[1]
        best = y if best is None else max(best, y)
    return best


def kill_zone_top(level):
    text = open(os.path.join(DATA, level), encoding="utf-8").read()
    name = re.search(r'triggers = "([^"]*)"', text).group(1)
    triggers = open(os.path.join(DATA, name + ".tc"), encoding="utf-8").read()
    m = re.search(r'name = "kill-zone"\s+shape = "Box"\s+position = "([^"]*)"\s+scale = "([^"]*)"', triggers)
    y, sy = float(m.group(1).split()[1]), float(m.group(2).split()[1])
    return y + sy / 2


def hero_gravity():
    text = open(os.path.join(DATA, "config", "actor", "cinderboy.tc"), encoding="utf-8").read()
    mass = float(re.search(r"mass = ([0-9.]+)", text).group(1))
    force = float(re.search(r"gravity = ([0-9.]+)", text).group(1))
    return force / mass


def time_scale(start, up, presses):
    v, out = f32(start), []
    for _ in range(presses):
        v = f32(v + f32(0.1)) if up else f32(v - f32(0.1))
        if f32(0.1) - v > f32(0.001):
            v = f32(0.1)
        if v - f32(10.0) >= f32(0.001):
            v = f32(10.0)
        out.append("%.6f" % v)
    return out


print("@@ health")
for cur, mx, boss in ((5, 100, 0), (50, 100, 0), (10, 100, 0), (10.0000005, 100, 0), (1, 30, 0), (5, 100, 1),
                      (0, 80, 0)):
    print("%.7g %.7g %d %.7g" % (cur, mx, boss, respawn_health(cur, mx, boss)))
print("@@ attempts")
for max_retry, count in ((3, 0), (3, 1), (3, 2.9), (3, 3), (3, 7), (3, -1), (0, 0), (5, 4)):
    print("%u %g %u" % (max_retry, count, attempts(max_retry, count)))
print("@@ notification")
for max_retry, count in ((3, 1), (3, 2), (3, 3), (3, 4), (5, 1)):
    print("%u %g|%s" % (max_retry, count, notification(max_retry, count)))
print("@@ checkpoints")
for level in ("level-Forest01.tc", "level-Forest02.tc"):
    for i, (x, y, z) in enumerate(level_markers(level)):
        g = ground_height(x, z)
        print("%s %u %g %g %g" % (level, i, x, g, z))
print("@@ timescale")
for start, up, presses in ((1.0, False, 12), (1.0, True, 95), (0.1, False, 1), (10.0, True, 1)):
    print("%g %s %u|%s" % (start, "+" if up else "-", presses, " ".join(time_scale(start, up, presses))))
print("@@ opacity")
for sec in (0.0, 0.5, 1.0, 1.5, 2.0, 3.0):
    t = min(max(0.5 * sec, 0.0), 1.0)
    print("%g %.7f" % (sec, (3 - 2 * t) * t * t))
print("@@ fall")
for level in ("level-Forest01.tc", "level-Forest02.tc", "level-Race01.tc"):
    rim = ground_height(-40.0, 0.0)
    h = rim - kill_zone_top(level)
    print("%s %.6f" % (level, (2 * h / hero_gravity()) ** 0.5))
