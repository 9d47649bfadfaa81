#!/usr/bin/python3
"""Reference values of the comics' remarks and dialogs, from their rules in single precision (numpy float32):

@@ remark-<duration>  one line per update of 16 ms (0.016 s): the remark's alpha and whether it is still shown.
@@ remark-geometry    the balloon laid out on an anchor: scale_x, scale_y, x, y, text_x, text_y.
@@ dialog-reveal-50   one line per 16 ms update of a dialog line of one 50-character row: the state (1 revealing,
                      2 waiting), the row being revealed and that row's alpha.
@@ dialog-empty-row   the same for the rows "ab", "" and "c".

The test font's glyphs are 20 pixels wide and 20 high, so a row of n characters measures 20 n x 20.
"""
import numpy as np

f = np.float32
FADE_IN, FADE_OUT = f(0.7), f(0.5)


def smooth(s):
    return s * s * (f(3) - f(2) * s)


def remark(duration, steps, dt=f(0.016)):
    duration = f(duration)
    elapsed, remaining, active = f(0), duration, True
    out = []
    for _ in range(steps):
        elapsed = f(elapsed + dt)
        if elapsed < FADE_IN:
            alpha = smooth(f(elapsed / FADE_IN))
        elif duration - FADE_OUT < elapsed < duration:
            s = f((elapsed - duration + FADE_OUT) / FADE_OUT)
            alpha = (f(1) - s) * (f(1) - s) * (f(1) + f(2) * s)
        else:
            alpha = f(0) if elapsed > duration else f(1)
        remaining = f(remaining - dt)
        if remaining < 0:
            active = False
        out.append("%.9g\t%d" % (alpha, 1 if active else 0))
        if not active:
            break
    return out


def geometry(anchor, origin, text_origin, size, rows):
    text_width = f(max(20 * len(r) for r in rows))
    row_height = f(20)
    scale_x = f(text_width / f(size[0]))
    scale_y = f(row_height * f(len(rows)) / f(size[1]))
    x = f(f(anchor[0]) - f(origin[0]) * scale_x)
    y = f(f(anchor[1]) - f(origin[1]) * scale_y)
    return ["%.9g\t%.9g\t%.9g\t%.9g\t%.9g\t%.9g" % (scale_x, scale_y, x, y, f(x + f(text_origin[0]) * scale_x),
                                                  f(y + f(text_origin[1]) * scale_y))]


def reveal(rows, steps, dt_ms=16):
    times = [f(len(r)) * f(0.02) for r in rows]
    dt = f(f(0.001) * f(dt_ms))
    state, row, timer = 1, 0, times[0]
    out = []
    for _ in range(steps):
        if state == 1:
            timer = f(timer - dt)
            if timer < 0:
                row += 1
                if row < len(rows):
                    timer = times[row]
                else:
                    state, row = 2, len(rows) - 1
        if times[row] > 0:
            s = min(max(f((f(1) - f(timer / times[row])) / f(0.3)), f(0)), f(1))
            alpha = smooth(s) if state == 1 else f(1)
        else:
            alpha = f(1)
        out.append("%d\t%d\t%.9g" % (state, row, alpha))
    return out


def section(name, lines):
    print("@@ " + name)
    for line in lines:
        print(line)


section("remark-3", remark(3.0, 400))
section("remark-0.5", remark(0.5, 400))
# The anchor is the middle of a 1920 x 1080 window (a point on the camera's axis); the program's balloon shape.
section("remark-geometry", geometry((960, 540), (40, 124), (20, 14), (216, 84), ["Hey", "there", "you"]))
section("dialog-reveal-50", reveal(["x" * 50], 70))
section("dialog-empty-row", reveal(["ab", "", "c"], 8))
