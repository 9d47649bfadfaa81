#!/usr/bin/python3
"""References of the game's shared pieces, computed in 32-bit floats (numpy) from their documented rules alone:

  skin_ref.py
      prints sections:
      @@ stamps    "TIME<TAB>STAMP": the segment line's stamp MM:SS'TT at a clock of TIME seconds (w = the clock
                   truncated, minutes w / 60, seconds w mod 60, tenths (clock - w) x 10 truncated)
      @@ fade      "FROM<TAB>TO<TAB>SECONDS<TAB>ELAPSED<TAB>OPACITY<TAB>BYTE": t = clamp(elapsed / seconds),
                   a = clamp(from + (3 - 2t) t^2 (to - from)), the alpha byte a x 255 truncated
      @@ ramps-<name>  "STEP<TAB>STATE<TAB>TIME<TAB>SCALE" after each fixed step of the time-scale transition
      @@ bars      "VALUE<TAB>SEGMENT<TAB>X<TAB>Y<TAB>W<TAB>H" per lit gauge segment of the bar rectangle
                   (100, 200)-(600, 260) at a display height of 720
      @@ fade-pixels  "CLEAR<TAB>BYTE<TAB>R<TAB>G<TAB>B": a frame cleared to CLEAR (0xAARRGGBB) under the black quad
                   of that alpha byte, source alpha over inverse source alpha, rounded to 8 bits
      @@ hud       "WINDOW_H<TAB>FRAME_H<TAB>MARGIN<TAB>K<TAB>X<TAB>Y<TAB>W<TAB>H": the HUD panel's geometry
  skin_ref.py hud WIDTH HEIGHT HEALTH FRAME.dds OUT.png
      the HUD panel's frame over a black clear: the bar box black, the health run FFCC4400 over
      [x, x + w health) x [y, y + h), then the frame picture at (m, m) of size (pw k, ph k), sampled bilinearly
      and alpha-blended (tests/Game/Hud/minimap_ref.py's rules: pixel centres at i + 1/2, left and top edges in).
  Clamping is the engine's: v - lo <= -0.001 gives lo, v - hi >= 0.001 gives hi, else v.
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Hud"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "reference"))
from minimap_ref import load_dds, sample  # noqa: E402
from ref_images import png  # noqa: E402

F = np.float32


def clamp(v, lo, hi):
    if v - lo <= F(-0.001):
        return F(lo)
    if v - hi >= F(0.001):
        return F(hi)
    return F(v)


def trunc(v):
    return int(np.trunc(F(v)))


def ease(a, b, t):
    a, b, t = F(a), F(b), F(t)
    return F(a + (F(3) - F(2) * t) * t * t * (b - a))


def stamp(time):
    e = F(time)
    w = trunc(e)
    tenths = trunc(F(e - F(w)) * F(10))
    return "%02i:%02i'%02i" % (w // 60, w % 60, tenths)


def fade(f, t, seconds, elapsed):
    u = clamp(F(F(elapsed) / F(seconds)), 0, 1)
    a = clamp(ease(f, t, u), 0, 1)
    v = F(a * F(255))
    return a, 0 if v <= 0 else 255 if v >= 255 else int(v)


def ramps(ramp, hold, auto_release, target, dt_ms, steps, set_state_at=None):
    """The transition started (state 1, time 0) and stepped; set_state_at: (step, state) set from outside before
    that step."""
    ramp, hold, target = F(ramp), F(hold), F(target)
    state, time, scale = 1, F(0), F(1)
    out = []
    for step in range(steps):
        if set_state_at and step == set_state_at[0]:
            state, time = set_state_at[1], F(0)
        t = F(time + F(F(dt_ms) * F(0.001)))
        if state == 1:
            if t > ramp:
                state, time, u = 2, F(t - ramp), F(1)
            else:
                time, u = t, clamp(F(t / ramp), 0, 1)
            scale = ease(1, target, u)
        elif state == 2:
            if auto_release and t > hold:
                state, time = 3, F(t - hold)
            else:
                time = t
        elif state == 3:
            if t > ramp:
                state, time, u = 0, F(t - ramp), F(1)
            else:
                time, u = t, clamp(F(t / ramp), 0, 1)
            scale = ease(1, target, F(F(1) - u))
        else:
            time = t
        scale = F(min(max(scale, F(0.001)), F(100)))
        out.append((step, state, time, scale))
    return out


def bars(value, left, top, right, bottom, display_h):
    m = trunc(F(0.02) * F(display_h))
    x0, y0 = F(left + m), F(top + m)
    w, h = F(right - left - 2 * m), F(bottom - top - 2 * m)
    p = F(w / F(10))
    out = []
    for i in range(1, 10):
        step = F(F(i) / F(10))
        if F(value) > step:
            out.append((i, F(x0 + step * w + F(0.07) * p), y0, F(F(0.86) * p), h))
    return out


def hud_geometry(window_h, frame_h):
    m = trunc(F(window_h) * F(0.02))
    k = F(F(0.14) / F(F(frame_h) / F(window_h)))
    box = (trunc(F(125) * k + F(m)), trunc(F(17) * k + F(m)), trunc(F(140) * k), trunc(F(29) * k))
    return m, k, box


def fill(target, left, top, right, bottom, rgb):
    h, w = target.shape[:2]
    cx, cy = np.arange(w) + 0.5, np.arange(h) + 0.5
    cols = (cx >= left + 0.5) & (cx < right + 0.5)
    rows = (cy >= top + 0.5) & (cy < bottom + 0.5)
    target[np.ix_(rows, cols)] = rgb


def hud_frame(width, height, health, frame_path, out_path):
    texture = load_dds(frame_path)
    ph, pw = texture.shape[:2]
    m, k, (x, y, w, h) = hud_geometry(height, ph)
    target = np.zeros((height, width, 3))
    # Triangles are placed at the pixel corners the device uses (centres on whole coordinates), images half a
    # pixel later, so both compare with pixel centres at i + 1/2 once the rectangle moves by half a pixel.
    fill(target, x, y, x + w, y + h, (0, 0, 0))
    run = F(F(x) + F(F(w) * F(health)))
    if run - x >= 1:
        fill(target, x, y, run, y + h, (0xCC, 0x44, 0x00))
    fw, fh = F(F(pw) * k), F(F(ph) * k)
    cx, cy = np.arange(width) + 0.5, np.arange(height) + 0.5
    cols = (cx >= m) & (cx < m + fw)
    rows = (cy >= m) & (cy < m + fh)
    px, py = np.meshgrid(cx[cols], cy[rows])
    colour = sample(texture, (px - m) / fw, (py - m) / fh)
    alpha = colour[..., 3:4]
    region = target[np.ix_(rows, cols)]
    target[np.ix_(rows, cols)] = np.rint(np.clip(colour[..., :3] * alpha + region / 255.0 * (1 - alpha), 0, 1) * 255)
    pixels = np.clip(target, 0, 255).astype(np.uint8)
    out_rows = [list(np.concatenate([r, np.full((width, 1), 255, np.uint8)], axis=1).ravel()) for r in pixels]
    with open(out_path, "wb") as f:
        f.write(png(width, height, out_rows))


def sections():
    print("@@ stamps")
    for t in ("0", "0.05", "0.1", "9.99", "59.95", "60", "75.46", "119.9", "600.04", "3599.99", "3600.5", "6000.7"):
        print("%s\t%s" % (t, stamp(t)))
    print("@@ fade")
    for f, t, s, es in ((1, 0, 1.5, (0, 0.375, 0.75, 1.125, 1.5)), (0, 1, 2, (0.5, 1.9, 2.0)),
                        (0.2, 0.8, 1, (-0.5, 0.25, 3))):
        for e in es:
            a, byte = fade(f, t, s, e)
            print("%r\t%r\t%r\t%r\t%.9g\t%d" % (f, t, s, e, a, byte))
    print("@@ fade-pixels")
    for clear in (0xFF8040C0, 0xFFFFFFFF):
        for byte in (0, 127, 215, 255):
            a = byte / 255.0
            rgb = [int(np.rint(((clear >> shift) & 0xFF) * (1 - a))) for shift in (16, 8, 0)]
            print("0x%08X\t%d\t%d\t%d\t%d" % (clear, byte, rgb[0], rgb[1], rgb[2]))
    for name, args in (("auto", (0.5, 0.25, True, 0.25, 100, 16, None)),
                       ("held", (0.4, 1.0, False, 3.0, 50, 30, (20, 3)))):
        print("@@ ramps-" + name)
        for step, state, time, scale in ramps(*args):
            print("%d\t%d\t%.9g\t%.9g" % (step, state, time, scale))
    print("@@ bars")
    for v in (0.05, 0.1, 0.15, 0.5, 0.95, 1.0):
        for i, x, y, w, h in bars(v, 100, 200, 600, 260, 720):
            print("%r\t%d\t%.9g\t%.9g\t%.9g\t%.9g" % (v, i, x, y, w, h))
    print("@@ hud")
    for wh, fh in ((1080, 256), (720, 256), (512, 256), (1440, 128)):
        m, k, (x, y, w, h) = hud_geometry(wh, fh)
        print("%d\t%d\t%d\t%.9g\t%d\t%d\t%d\t%d" % (wh, fh, m, k, x, y, w, h))


def main():
    if len(sys.argv) == 1:
        sections()
    elif len(sys.argv) == 7 and sys.argv[1] == "hud":
        hud_frame(int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), sys.argv[5], sys.argv[6])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
