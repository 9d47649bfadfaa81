#!/usr/bin/python3
# Reference numbers for the main menu, from the menu's rules (not from the program):
#   @@ roll <t>   the credits roll's boxes at elapsed time t (0, 1, 5 s) and "rest" (stepping 0.1 s a frame until the
#                 roll stops), for a 320 x 240 client area: "y<TAB>height<TAB>alpha byte<TAB>key" per box
#   @@ rest       the frozen start position and the frame (0.1 s steps) in which the roll stopped
#   @@ bars       the bar steps: "start<TAB>delta<TAB>presses<TAB>result", each step rounded to 32-bit floats
#   @@ modes      the screen-mode rule: "old mode<TAB>requested<TAB>index before<TAB>new mode<TAB>index after<TAB>applied"
#   @@ locales    the locale arrows over five locales: "index<TAB>step<TAB>new index"
import struct

W, H = 320.0, 240.0
TOL = 0.001


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def clamp(v, lo=0.0, hi=1.0):
    # lo when v - lo <= -0.001, hi when v - hi >= 0.001, else v unchanged
    if v - lo <= -TOL:
        return lo
    if v - hi >= TOL:
        return hi
    return v


GREY, ORANGE, LIGHT = 0x808080, 0xFF9900, 0xCCCCCC
ROLL = [
    (ORANGE, GREY, "$CRED__LBL_TM", ["$CRED__DEVELOPED_BY_BF"]),
    (GREY, GREY, "", [""]),
    (GREY, ORANGE, "$CRED__IDEA", ["$CRED__IDEA_1"]),
    (GREY, ORANGE, "$CRED__ART", ["$CRED__ART_1", "$CRED__ART_2"]),
    (GREY, ORANGE, "$CRED__TECH", ["$CRED__TECH_1", "$CRED__TECH_2"]),
    (GREY, ORANGE, "$CRED__AUDIO", ["$CRED__AUDIO_1"]),
    (GREY, ORANGE, "$CRED_SP_THANKS", ["$CRED_SP_THANKS_1", "$CRED_SP_THANKS_2"]),
    (GREY, GREY, "", [""]),
    (LIGHT, LIGHT, "$CRED__POWERED_BY_TARVOS", ["$CRED__BF_11_17"]),
    (GREY, GREY, "", [""]),
    (GREY, GREY, "", [""]),
    (ORANGE, GREY, "$CRED__LBL_TM", ["$CRED__BF_17", "$CRED_THANKS"]),
]


def roll(elapsed, scrolling, frozen):
    top, bottom, hh, lh = 0.1 * H, 0.9 * H, 0.06 * H, 0.05 * H
    start = H - hh - lh - elapsed * hh if scrolling else frozen
    y = start
    boxes = []
    for heading_rgb, lines_rgb, heading, lines in ROLL:
        band = len(lines) * lh + hh
        if y < top:
            a = 1.0 - clamp((top - y) / band)
        elif y < bottom:
            a = clamp((bottom - y) / band)
        else:
            a = 0.0
        s = clamp((3.0 - 2.0 * a) * a * a)
        alpha = int(s * 255.0)
        boxes.append((y, hh, alpha, heading))
        y += hh
        for line in lines:
            boxes.append((y, lh, alpha, line))
            y += lh
        y += top
    if scrolling and H / 2.0 > y - lh - top:
        return boxes, False, start
    return boxes, scrolling, frozen


def print_boxes(boxes):
    for y, h, alpha, key in boxes:
        print("%.4f\t%.4f\t%d\t%s" % (y, h, alpha, key))


for t in (0, 1, 5):
    print("@@ roll %d" % t)
    print_boxes(roll(float(t), True, 0.0)[0])

elapsed, scrolling, frozen, frame = 0.0, True, 0.0, 0
while scrolling:
    boxes, scrolling, frozen = roll(elapsed, scrolling, frozen)
    if scrolling:
        elapsed = f32(elapsed + f32(0.1))
        frame += 1
print("@@ rest")
print("%.4f\t%d" % (frozen, frame))
print("@@ roll rest")
print_boxes(roll(elapsed + 100.0, False, frozen)[0])

print("@@ bars")
for start, delta, presses in ((0.05, 0.1, 10), (0.05, -0.1, 1), (0.95, 0.1, 1), (0.5, -0.1, 3), (1.0, 0.1, 2)):
    v = f32(start)
    for _ in range(presses):
        v = f32(clamp(f32(v + f32(delta))))
    print("%g\t%g\t%d\t%.6f" % (start, delta, presses, v))

print("@@ modes")
# Modes 0 (the desktop), 1 (window), 2 (full screen); mode 0 -> 1 takes the display mode below the current index.
for old, requested, index in ((0, 1, 2), (0, 1, 0), (1, 2, 2), (2, 3, 1), (0, -1, 1), (1, 0, 1)):
    new = min(max(requested, 0), 2)
    after = index
    if old == 0 and new == 1 and index > 0:
        after = index - 1
    print("%d\t%d\t%d\t%d\t%d\t%d" % (old, requested, index, new, after, 1 if new != old else 0))

print("@@ locales")
for index, step in ((0, -1), (0, 1), (4, 1), (4, -1), (2, 1)):
    print("%d\t%d\t%d" % (index, step, (index + step) % 5))
