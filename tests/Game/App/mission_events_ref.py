#!/usr/bin/env python3
"""The mission's camera shakes of hard landings and wall hits, from the handlers' rules, for kt_Mission_EventsTest.cpp
(and the pushes of kt_Mission_HitsTest.cpp).

@@ landed: vy -> "none" or the shake's offset y, duration, period.
@@ wall: vx vy vz nx ny nz -> "none" or the shake's offset x y z, duration, period.
@@ trash: impulse, offset length, radius -> the push on a trash pawn (full at the centre, a quarter at the rim).
@@ area: energy -> the scale of an area-damage push on a character.
"""
import math


def clamp(v, lo, hi):
    return min(max(v, lo), hi)


def landed(vy):
    v = abs(vy)
    if not v > 2:
        return "none"
    d = clamp(v, 2, 20) / 18
    duration = 1.7 - 0.5 * d * d
    return "%.7g %.7g %.7g" % (-(1.2 * d * d + 0.2), duration, 1.2 * duration)


def wall(v, n):
    s = abs(sum(a * b for a, b in zip(v, n)))
    if not s > 0.3:
        return "none"
    e = clamp(s, 0.3, 5) / 4.7
    a = 0.2 * e * e + 0.08
    t = 0.5 - 0.3 * e * e
    h = (n[0], 0.0, n[2])
    length = math.sqrt(h[0] ** 2 + h[2] ** 2)
    if length > 1e-6:
        h = (h[0] / length, 0.0, h[2] / length)
    return "%.7g %.7g %.7g %.7g %.7g" % (-a * h[0], -a * h[1], -a * h[2], t, 0.8 * t)


def trash(i, offset, radius):
    q = clamp(offset / radius, 0, 1)
    return i + (0.25 * i - i) * (3 - 2 * q) * q * q


def main():
    print("@@ landed")
    for vy in (-2.0, 2.0, -3.0, -11.0, -20.0, -30.0):
        print("%g %s" % (vy, landed(vy)))
    print("@@ wall")
    for v, n in (((0.2, 0, 0), (1, 0, 0)), ((-3, 0, 0), (1, 0, 0)), ((0, 0, 9), (0, 0.6, -0.8)),
                 ((1, 1, 1), (0, 1, 0))):
        print("%g %g %g %g %g %g %s" % (v + n + (wall(v, n),)))
    print("@@ trash")
    for i, offset, radius in ((800, 0, 2), (800, 1, 2), (800, 2, 2), (800, 3, 2), (120, 0.3, 0.5)):
        print("%g %g %g %.7g" % (i, offset, radius, trash(i, offset, radius)))
    print("@@ area")
    for e in (0.0, 0.25, 0.5, 1.0):
        print("%g %.7g" % (e, 0.3 + 0.7 * (3 - 2 * e) * e * e))


main()
