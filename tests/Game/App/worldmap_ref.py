#!/usr/bin/python3
"""The world map's documented rules in float32, over the test level groups beside this script (worldmap/).

Usage: worldmap_ref.py <picture folder> [<level group>], the folder of the interface's PNG pictures the build writes
(ui/, ui-back/), and the program's level group (data/levelgroup-1000.tc) for the section "forest".

Sections ("@@ name", tab-separated fields):
  buttons   group, window width and height, level index, x, y, width, height of the level's button: x =
            px(p.x - 8/9 + a/2 - 0.035), y = px(p.y - 0.035), side px(0.07), px(v) = trunc(v * height), a = w / h
  select    group, keys (L, R, U, D, or 6 to 9 for the gamepad's logical buttons), the selected index after each
            key, with levels 1 to 3 unlocked at 1280 x 720: only the neighbours in level order that are unlocked
            compete, the previous one when its score (its position less the selected one's, dotted with the
            direction) is above 0, the next one when its score beats that (or 0)
  flame     the flame's frame after each of 120 steps of 60 frames per second (whole milliseconds), 16 frames a
            second over 8 frames, wrapped
  colours   the probed colours (r, g, b): the map's field, an unlocked button (opaque), a locked one (alpha 0.6 as
            a vertex byte, 153/255, over the field), the eight flame frames, the star and the dark star
  probes    what, x, y: the probe points at 640 x 360 for group 9001 with level 3 selected
  forest    window width and height, level index, what, x, y, width, height: the program's group at the window
            shapes a display offers from 800 x 600 up (4:3, 5:4, 16:10, 16:9, 21:9): each level's button, and the
            selection drawn for it: the flame (x - w/2, y - 1.1 h, 2w x 2h), the name's box (px(0.2) x px(0.05)
            centred at (x + w/2, y + 1.3 h)) and the row of five stars of side px(0.03) from x + w/2 - 2.5 side,
            a quarter side under the box
"""
import math
import os
import re
import sys

import numpy as np
from PIL import Image

f32 = np.float32
HERE = os.path.dirname(os.path.abspath(__file__))


def groups():
    out = {}
    for name in sorted(os.listdir(os.path.join(HERE, "worldmap"))):
        m = re.match(r"levelgroup-(\d+)\.tc$", name)
        if not m:
            continue
        text = open(os.path.join(HERE, "worldmap", name)).read()
        xs = [float(v) for v in re.findall(r"map_pos_x = ([0-9.]+)", text)]
        ys = [float(v) for v in re.findall(r"map_pos_y = ([0-9.]+)", text)]
        out[int(m.group(1))] = list(zip(xs, ys))
    return out


def px(v, h):
    return int(float(f32(f32(v) * f32(h))))


def buttons(levels, w, h):
    a = f32(f32(w) / f32(h))
    out = []
    for x, y in levels:
        bx = f32(f32(f32(f32(x) - f32(0.8888889)) + f32(a / f32(2))) - f32(0.035))
        by = f32(f32(y) - f32(0.035))
        side = px(0.07, h)
        out.append((px(bx, h), px(by, h), side, side))
    return out


DIRECTIONS = {"L": (-1, 0), "R": (1, 0), "U": (0, -1), "D": (0, 1), "6": (-1, 0), "7": (1, 0), "8": (0, -1),
              "9": (0, 1)}


def select(rects, unlocked, selected, key):
    dx, dy = DIRECTIONS[key]
    taken, best = None, 0.0

    def score(j):
        return (rects[j][0] - rects[selected][0]) * dx + (rects[j][1] - rects[selected][1]) * dy

    if selected > 0 and unlocked[selected - 1] and score(selected - 1) > 0:
        taken, best = selected - 1, score(selected - 1)
    if selected + 1 < len(rects) and unlocked[selected + 1] and score(selected + 1) > best:
        taken = selected + 1
    return selected if taken is None else taken


def flame(steps):
    t = f32(0)
    total_ms = 0
    frames = []
    for i in range(steps):
        dt = (1000 * (i + 1)) // 60 - (1000 * i) // 60
        total_ms += dt
        s = f32(f32(dt) * f32(0.001))
        t = f32(t + f32(f32(16) * s))
        if t >= f32(8):
            t = f32(math.fmod(t, 8.0))
        frames.append(int(t))
        exact = 16 * total_ms / 1000.0
        # Away from a frame boundary the wrapped float time shows floor(16 t) mod 8.
        if abs(exact - round(exact)) > 1e-3:
            assert int(t) == math.floor(exact) % 8, (i, t, exact)
    return frames


# The window sizes of the section "forest".
WINDOWS = [(800, 600), (1024, 768), (1280, 1024), (1280, 720), (1280, 800), (1366, 768), (1680, 1050), (1920, 1080),
           (1920, 1200), (2560, 1080)]


def positions(path):
    text = open(path).read()
    xs = [float(v) for v in re.findall(r"map_pos_x = ([0-9.]+)", text)]
    ys = [float(v) for v in re.findall(r"map_pos_y = ([0-9.]+)", text)]
    assert len(xs) == len(ys) == text.count("level {"), path
    return list(zip(xs, ys))


def selection(rect, h):
    x, y, w, side = rect
    box_w, box_h, star = px(0.2, h), px(0.05, h), px(0.03, h)
    cx, cy = x + w / 2, y + 1.3 * side
    return [("flame", (x - w / 2, y - side / 2 - 0.6 * side, 2 * w, 2 * side)),
            ("name", (cx - box_w / 2, cy - box_h / 2, box_w, box_h)),
            ("stars", (cx - 2.5 * star, cy + box_h / 2 + 0.25 * star, 5 * star, star))]


def colour(folder, name, x=0, y=0):
    return Image.open(os.path.join(folder, name + ".png")).convert("RGBA").getpixel((x, y))[:3]


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    g = groups()
    print("@@ buttons")
    for uid, levels in g.items():
        for w, h in ((1280, 720), (1024, 768), (640, 360)):
            for i, r in enumerate(buttons(levels, w, h)):
                print("\t".join(str(v) for v in (uid, w, h, i) + r))

    print("@@ select")
    sequences = {9001: ["LLRRR", "DRUL", "6678"], 9002: ["LUDL", "RRRL", "8L9"]}
    for uid, keys_list in sequences.items():
        rects = buttons(g[uid], 1280, 720)
        unlocked = [i < 3 for i in range(len(rects))]
        for keys in keys_list:
            selected = 2
            after = []
            for k in keys:
                selected = select(rects, unlocked, selected, k)
                after.append(str(selected))
            print("\t".join([str(uid), keys, ",".join(after)]))

    print("@@ flame")
    print(",".join(str(f) for f in flame(120)))

    print("@@ colours")
    field = colour(folder, "ui-back/bg-worldmap")
    button = colour(folder, "ui/level_button")
    a = 153 / 255.0
    locked = tuple(int(round(c * a + f * (1 - a))) for c, f in zip(button, field))
    rows = [("field", field), ("unlocked", button), ("locked", locked)]
    rows += [("fire%02u" % k, colour(folder, "ui/fire%02u" % k)) for k in range(1, 9)]
    rows += [("star", colour(folder, "ui/star")), ("star_dark", colour(folder, "ui/star_dark"))]
    for name, c in rows:
        print("\t".join([name] + [str(v) for v in c]))

    print("@@ probes")
    rects = buttons(g[9001], 640, 360)
    H = 360

    def centre(r):
        return r[0] + r[2] // 2, r[1] + r[3] // 2

    print("unlocked\t%d\t%d" % centre(rects[0]))
    print("locked\t%d\t%d" % centre(rects[3]))
    x, y, w, h = rects[2]
    # The flame's rectangle (x - w/2, y - 1.1 h) of 2w x 2h: its middle, over the button.
    print("flame\t%d\t%d" % (int(x + w / 2), int(y - 1.1 * h + h)))
    box_h = px(0.05, H)
    star = px(0.03, H)
    cx, cy = x + w / 2, y + 1.3 * h
    top = cy + box_h / 2 + 0.25 * star
    for k in range(5):
        print("star%d\t%d\t%d" % (k + 1, int(cx - 2.5 * star + k * star + star / 2), int(top + star / 2)))
    # The map's field, away from the buttons, the path and the menu.
    print("map\t%d\t%d" % (int(0.05 * 640), int(0.5 * H)))

    if len(sys.argv) > 2:
        print("@@ forest")
        levels = positions(sys.argv[2])
        for w, h in WINDOWS:
            for i, r in enumerate(buttons(levels, w, h)):
                for what, box in [("button", r)] + selection(r, h):
                    print("\t".join([str(w), str(h), str(i), what] + ["%.3f" % v for v in box]))


main()
