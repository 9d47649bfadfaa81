#!/usr/bin/python3
"""Reference values of the representation parts and animations, from their documented rules.

    fade DELAY T...            the fade value at each elapsed time T of a delayed deactivation over DELAY seconds:
                               f = T / DELAY, v = 1 - (3 f^2 - 2 f^3); "off" once T > DELAY
    loop DURATION TIME DT      the time of a looping animation after a step: TIME + DT, less DURATION while above it
    rs RX RY RZ SX SY SZ       the 3 x 4 rows of Rx Ry Rz diag(S) (degrees, left-handed rotations as the engine's
                               rows: Rx = [[1,0,0],[0,c,-s],[0,s,c]] and so on), translation zero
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


def main():
    cmd, args = sys.argv[1], [float(a) for a in sys.argv[2:]]
    if cmd == "fade":
        out = fade(args[0], args[1:])
    elif cmd == "loop":
        out = loop(*args)
    elif cmd == "rs":
        out = rs(*args)
    else:
        sys.exit("unknown command " + cmd)
    print(" ".join(out))


if __name__ == "__main__":
    main()
