#!/usr/bin/python3
"""Reference values of the representation parts and animations, from their documented rules.

    fade DELAY T...            the fade value at each elapsed time T of a delayed deactivation over DELAY seconds:
                               f = T / DELAY, v = 1 - (3 f^2 - 2 f^3); "off" once T > DELAY
    loop DURATION TIME DT      the time of a looping animation after a step: TIME + DT, less DURATION while above it
    rs RX RY RZ SX SY SZ       the 3 x 4 rows of Rx Ry Rz diag(S) (degrees, left-handed rotations as the engine's
                               rows: Rx = [[1,0,0],[0,c,-s],[0,s,c]] and so on), translation zero
    footprint X0 X1 Z0 Z1 CX CZ SIZE PPU
                               the first and last column and row of a SIZE x SIZE frame, seen by an orthographic
                               camera straight down centred on (CX, CZ) at PPU pixels to the unit (+x to the right,
                               +z up), whose pixel centres lie on the box X0..X1, Z0..Z1 that a light straight down
                               casts on flat ground: column i's centre at CX + (i - SIZE/2) / PPU, row j's at
                               CZ - (j - SIZE/2) / PPU (D3D9's pixel centres on whole numbers)
"""
import math
import sys

import numpy as np


def fade(delay, times):
    out = []
    for t in times:
        if t > delay:
            out.append("off")
        else:
            f = t / delay
            out.append("%.6f" % (1.0 - (3.0 * f * f - 2.0 * f * f * f)))
    return out


def loop(duration, time, dt):
    time += dt
    if time > duration:
        while time > duration:
            time -= duration
    return ["%.6f" % time]


def rs(rx, ry, rz, sx, sy, sz):
    k = 0.017453288
    def rot(axis, deg):
        c, s = math.cos(deg * k), math.sin(deg * k)
        if axis == 0:
            return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])
        if axis == 1:
            return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
        return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])
    m = rot(0, rx) @ rot(1, ry) @ rot(2, rz) @ np.diag([sx, sy, sz])
    rows = np.hstack([m, np.zeros((3, 1))])
    return ["%.6f" % v for v in rows.flatten()]


def footprint(x0, x1, z0, z1, cx, cz, size, ppu):
    size = int(size)
    cols = [i for i in range(size) if x0 <= cx + (i - size / 2) / ppu <= x1]
    rows = [j for j in range(size) if z0 <= cz - (j - size / 2) / ppu <= z1]
    return [str(cols[0]), str(cols[-1]), str(rows[0]), str(rows[-1])]


def main():
    cmd, args = sys.argv[1], [float(a) for a in sys.argv[2:]]
    if cmd == "fade":
        out = fade(args[0], args[1:])
    elif cmd == "loop":
        out = loop(*args)
    elif cmd == "footprint":
        out = footprint(*args)
    elif cmd == "rs":
        out = rs(*args)
    else:
        sys.exit("unknown command " + cmd)
    print(" ".join(out))


if __name__ == "__main__":
    main()
