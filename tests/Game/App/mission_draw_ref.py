#!/usr/bin/env python3
"""The mission frame's 2D figures from their rules: the treasure panel's layout and cells, the pulse of a lit
treasure, the death menu's opacity and the "click to start" box. Sections "@@ name", one case a line."""
import math

def layout(W, H, k):
    s = 0.03 * H
    c = 1.5 * s
    L = 2.0 * s
    pw = 8.0 * s
    per_row = [8, math.floor(pw / c), math.floor(pw / L)]
    rows = [math.ceil(k[i] / per_row[i]) for i in range(3)]
    m = math.floor(0.02 * H)
    a = math.floor(0.006 * H)
    px = math.floor(W - pw - 1.5 * m)
    py = math.floor(1.5 * m)
    y0 = py
    y1 = y0 + rows[0] * s + a
    y2 = y1 + rows[1] * c + a
    bg = (px - m, py - m, pw + 2 * m, rows[0] * s + rows[1] * c + rows[2] * L + 2 * m)
    gold = (px, y2 + L + m, pw, 1.5 * s)
    return dict(cell=[s, c, L], per_row=per_row, rows=rows, px=px, py=py, tops=[y0, y1, y2], bg=bg, gold=gold)

def cell(lay, kind, index):
    size, per, top = lay['cell'][kind], lay['per_row'][kind], lay['tops'][kind]
    col, row = index % per, index // per
    g = 0.06 * size
    px = lay['px']
    return (px + col * size + g, top + row * size + g, px + col * size + size - 2 * g, top + row * size + size - 2 * g)

def pulse(q):
    if q < 0.3:
        return (q / 0.3) ** 2
    if q <= 0.6:
        return 1.0
    u = (q - 0.6) / 0.39999998
    return 1.0 - (3.0 - 2.0 * u) * u * u

def clamp(v):
    if v <= -0.001:
        return 0.0
    if v - 1.0 >= 0.001:
        return 1.0
    return v

def death_opacity(seconds):
    t = min(max(0.5 * seconds, 0.0), 1.0)
    return (3.0 - 2.0 * t) * t * t

print("@@ panel")
for W, H, k in [(1280, 720, (9, 6, 5)), (1920, 1080, (32, 0, 0)), (800, 600, (0, 0, 1)), (1280, 720, (0, 0, 0))]:
    lay = layout(W, H, k)
    print(W, H, *k, *lay['per_row'], *lay['rows'], lay['px'], lay['py'], *lay['tops'], *lay['bg'], *lay['gold'])
print("@@ cells")
W, H, k = 1280, 720, (9, 6, 5)
lay = layout(W, H, k)
for kind in range(3):
    for index in range(k[kind]):
        print(W, H, *k, kind, index, *cell(lay, kind, index))
print("@@ pulse")
for i in range(0, 41):
    q = i * 0.025
    print("%.4f %.7f" % (q, pulse(q)))
print("@@ clamp")
for v in [-0.5, -0.0015, -0.0005, 0.0, 0.5, 1.0, 1.0005, 1.0015, 1.5]:
    print("%.4f %.7f" % (v, clamp(v)))
print("@@ death")
for sec in [-1.0, 0.0, 0.5, 1.0, 1.5, 2.0, 3.0]:
    print("%.4f %.7f" % (sec, death_opacity(sec)))
print("@@ clickbox")
for W in [1280, 1920, 640, 400]:
    x0 = (W - 500) * 0.5
    print(W, "%.2f %.2f" % (x0, W - x0))
print("@@ clickcolour")
# 990C0C0C blended by its alpha over the clear colour FF8C99E5, and the clear colour itself (R G B).
a = 0x99 / 255.0
clear = (0x8C, 0x99, 0xE5)
print(*[round(0x0C * a + c * (1.0 - a)) for c in clear])
print(*clear)
print("@@ overlays")
# The developer overlays of a 1280 x 720 frame over the clear colour, one probe a line: x y R G B. The statistics
# box fills (W - 84, 0) to (W, 82) with 59000000 and writes its lines from x = W - 80, so the column W - 84 to W - 81
# shows the blend alone; the details' bar 0 fills (q, H - 100) to (q + W/2, H - 70) with 99000000, its label from
# q + 4; outside both, the clear colour.
W, H = 1280, 720
def over(alpha):
    return [round(c * (1.0 - alpha / 255.0)) for c in clear]
half = W // 2
q = (W - half) // 2
for x, y in [(W - 83, 1), (W - 82, 40), (W - 83, 80)]:
    print(x, y, *over(0x59))
for x, y in [(q + 1, H - 99), (q + 2, H - 72), (q + half - 2, H - 90)]:
    print(x, y, *over(0x99))
for x, y in [(W - 86, 40), (W - 83, 84), (q - 2, H - 90)]:
    print(x, y, *clear)
print("@@ scriptlog")
# One line of n characters of the on-screen script log: its cells in the normal font (7 x 13) from x 40 with their
# top at H - (1 x 15 + 40); the text grey 7F7F7F at full opacity (x0 y0 x1 y1 R G B).
n = len("overlay line 7")
top = H - (1 * 15 + 40)
print(40, top, 40 + 7 * n, top + 13, 0x7F, 0x7F, 0x7F)
print("@@ flight")
# The flight to the first medium cell of the 1280 x 720 panel: a cubic Bezier through the four control points. The
# curve measures a part by three-point Gauss-Legendre quadrature of its speed and maps a distance to the Bezier
# parameter in proportion, so the point at t squared of the length is B(t squared); t, x, y.
def bez(p, u):
    v = 1.0 - u
    return tuple(v ** 3 * p[0][i] + 3 * v * v * u * p[1][i] + 3 * v * u * u * p[2][i] + u ** 3 * p[3][i] for i in range(2))
def speed(p, u):
    v = 1.0 - u
    d = [3 * v * v * (p[1][i] - p[0][i]) + 6 * v * u * (p[2][i] - p[1][i]) + 3 * u * u * (p[3][i] - p[2][i])
         for i in range(2)]
    return math.hypot(*d)
lay = layout(1280, 720, (9, 6, 5))
l, t, r, b = cell(lay, 1, 0)
cx, cy = 0.5 * (l + r), 0.5 * (t + b)
P = [(640.0, 288.0), (640.0, 0.0), (cx - 72.0, cy), (cx, cy)]
g = math.sqrt(0.6)
total = (5 * speed(P, 0.5 - 0.5 * g) + 8 * speed(P, 0.5) + 5 * speed(P, 0.5 + 0.5 * g)) / 18.0
print("%.6f %.6f %.6f" % (cx, cy, total))
for i in range(0, 11):
    share = i / 10.0
    x, y = bez(P, share * share)
    print("%.2f %.6f %.6f" % (share, x, y))
print("@@ prompts")
# state, time, the prompt's opacity (smoothstep in over 0.2 s, out over 0.4 s).
def fade(state, time):
    if state == 1:
        u = time / 0.2
        return (3 - 2 * u) * u * u
    if state == 3:
        u = time / 0.4
        return 1 - (3 - 2 * u) * u * u
    return 1.0
for state, time in [(1, 0.0), (1, 0.05), (1, 0.1), (1, 0.2), (2, 0.0), (2, 5.0), (3, 0.0), (3, 0.1), (3, 0.2),
                    (3, 0.3), (3, 0.4)]:
    print("%u %.4f %.7f" % (state, time, fade(state, time)))
print("@@ widths")
# window height, label, width (height 0.06 H; 0.5 x height x (label bytes + 3)).
for H, label in [(720, "Interact"), (720, "Grab"), (1080, "Look"), (600, "")]:
    h = 0.06 * H
    print(H, len(label.encode()), "%.5f" % (0.5 * h * (len(label.encode()) + 3)), label)
print("@@ prompt-words")
# The prompts' texts and widths per pixel of window height: the command word and label of a plain interactive
# actor, a "Grabbable" one, one carrying the message "Read me" and a grabbable one with that message; width =
# 0.5 x 0.06 H x (label bytes + 3). Case, width / H, text.
for case, command, label in [("plain", "$CTRL--INTERACT", "Interact"), ("grab", "$CTRL--GRAB", "$IDS_GRAB"),
                             ("message", "$CTRL--INTERACT", "Read me"), ("grab-message", "$CTRL--GRAB", "Read me")]:
    print(case, "%.6f" % (0.5 * 0.06 * (len(label.encode()) + 3)), "%s %s" % (command, label))
print("@@ prompt-run")
# The prompts' rules over a script of frames of 1/16 s. Each frame names, for player slots 0 and 1, whether the slot
# qualifies (a hero and an active controller) and its interaction and grab targets; '-' is none, '!' a target
# dropped ("in_progress", "Pickup", or a grab target while holding); "kill X" removes actor X before the frame. The
# line after each frame lists the prompts in order as actor:state:time.
DT = 0.0625
script = []
def frames(n, slot0, slot1=(False, None, None), kill=None):
    for i in range(n):
        script.append((slot0, slot1, kill if i == 0 else None))
# One player: A appears and shows, fades when dropped, stays fading when it returns, goes after 0.4 s and comes back.
frames(5, (True, "A", None))
frames(3, (True, None, None))
frames(5, (True, "A", None))
# A grab target beside it, then held (dropped), then both go when the slot stops qualifying.
frames(2, (True, "A", "C"))
frames(1, (True, "A", "!"))
frames(8, (False, None, None))
# Dropped targets never get one.
frames(2, (True, "!", "!"))
# Two players, slot 0 without a qualifying controller: slot 1's prompt flickers.
frames(12, (False, None, None), (True, "B", None))
# A prompt whose actor goes is removed at once.
frames(2, (True, "A", None))
frames(1, (True, "A", None), kill="A")
prompts = []
alive = {"A", "B", "C"}
for slot0, slot1, kill in script:
    if kill:
        alive.discard(kill)
    for q, t, g in (slot0, slot1):
        if not q:
            for p in prompts:
                if p[1] != 3:
                    p[1], p[2] = 3, 0.0
            continue
        t = t if t not in ("!", None) and t in alive else None
        g = g if g not in ("!", None) and g in alive else None
        for p in prompts:
            if p[0] in (t, g):
                continue
            if p[1] != 3:
                p[1], p[2] = 3, 0.0
        for want in (t, g):
            if want and not any(p[0] == want for p in prompts):
                prompts.append([want, 1, 0.0])
        break
    kept = []
    for p in prompts:
        p[2] += DT
        if p[1] == 1 and p[2] > 0.2:
            p[1] = 2
        finished = p[1] == 3 and p[2] > 0.4
        if p[0] in alive and not finished:
            kept.append(p)
    prompts = kept
    print(" ".join("%s %s %s %s %s %s" % (s0[0] and 1 or 0, s0[1] or "-", s0[2] or "-", s1[0] and 1 or 0,
                                           s1[1] or "-", s1[2] or "-") for s0, s1 in [(slot0, slot1)]),
          kill or "-", "|", " ".join("%s:%d:%.4f" % (p[0], p[1], p[2]) for p in prompts))
print("@@ signpost")
# Forest Path's signpost from its spawn point and its descriptor: position, the descriptor's "offset", the width per
# pixel of window height of its prompt and the prompt's text.
import os, re
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "data")
spawners = open(os.path.join(DATA, "forest", "spawn-points.tc"), encoding="utf-8").read()
sign = [l for l in spawners.splitlines() if 'subclass = "Signpost"' in l][0]
position = re.search(r'position = "([^"]*)"', sign).group(1)
message = re.search(r'string \{ name = "message"\s+value = "([^"]*)"', sign).group(1)
post = open(os.path.join(DATA, "config", "actor", "signpost.tc"), encoding="utf-8").read()
offset = float(re.search(r'name = "offset"\s+value = ([-0-9.]+)', post).group(1))
print(position, offset, "%.6f" % (0.5 * 0.06 * (len(message.encode()) + 3)), "$CTRL--INTERACT " + message)
print("@@ prompt-frame")
# A prompt "$CTRL--INTERACT Interact" at (320, 180) of a 640 x 360 window over the clear colour FF8C99E5, its
# background ui.bg_black (black) at the alpha byte of 0.7 k (truncated, as a float colour packs): per case (state,
# time), the background's rectangle, then probes x, y and the expected R G B: the middle of the background's strip
# left of the text box, of its strip under the text box, and two pixels outside its left and bottom edges.
W, H = 640, 360
clear = (0x8C, 0x99, 0xE5)
for state, time in [(2, 0.0), (3, 0.2)]:
    k = fade(state, time)
    h = 0.06 * H
    w = 0.5 * h * (len("Interact") + 3)
    x, y = 320.0, 180.0
    x0, y0 = x - w / 2 - 0.25 * h, y - 0.5 * h - 0.1 * h
    x1, y1 = x0 + w + 0.5 * h, y0 + 1.2 * h
    a = int(clamp(0.7 * k) * 255) / 255.0
    inside = tuple(round(c * (1.0 - a)) for c in clear)
    probes = [(int(x0 + 0.125 * h), int(y)), (int(x), int((y + 0.39 * h + y1) / 2)), (int(x0) - 2, int(y)),
              (int(x), int(y1) + 2)]
    cols = [inside, inside, clear, clear]
    print(state, "%.4f" % time, "%.3f %.3f %.3f %.3f" % (x0, y0, x1, y1),
          " ".join("%d %d %d %d %d" % (px, py, *c) for (px, py), c in zip(probes, cols)))
print("@@ startfade")
# The level-start fade from black over 0.5 s at elapsed times (ms): its opacity from + (3 - 2t) t^2 (to - from) with
# t = elapsed / 0.5, the quad black with the alpha byte a = opacity x 255 truncated, blended over the clear colour
# FF8C99E5 by a / 255 (R G B).
for ms in [0, 100, 250, 400]:
    t = min(max(ms / 1000.0 / 0.5, 0.0), 1.0)
    opacity = 1.0 + (3.0 - 2.0 * t) * t * t * (0.0 - 1.0)
    a = int(opacity * 255.0) / 255.0
    print(ms, *[round(c * (1.0 - a)) for c in clear])
