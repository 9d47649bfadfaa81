#!/usr/bin/python3
"""The weapon's shot directions, laid out from the documented launch rules, independently of the engine.

The scatter draws from L'Ecuyer's combined generator with a 32-entry shuffle table (m1 = 2147483563, a1 = 40014,
m2 = 2147483399, a2 = 40692; seeded with |s|, 0 taken as 1: the second generator starts at the seed, the first runs
8 steps and then fills the table from its last entry down, the shuffle word being entry 0; each value is
y / m1 rounded to single precision, at most 0.99999988). range(a, b) = a + u (b - a).

A shot from P at the aim point A (the target, or P + 10 Z with Z the weapon's forward axis): the radius r is the
mode's list entry min(k, n - 1) for shot k (0 for the pull's shot) = {value, deviation}; with value and deviation
above 1e-6, r = range(value - deviation, value + deviation); r <= 1e-6 gives 0. D = normalised A - P,
S = normalised (D.z, 0, -D.x), U = normalised (-D.x D.y, D.x^2 + D.z^2, -D.y D.z); theta = range(0, 6.283184)
(always drawn); A' = A + r (cos theta S + sin theta U); the shot flies along F = normalised A' - P. The generator is
seeded with 777 at the start of each case.

Prints the section "@@ shots": one line per case and shot, tab-separated: case, shot index, radius, F.x, F.y, F.z.

Usage: weapon_fire_ref.py
"""
import math
import struct

M1, A1 = 2147483563, 40014
M2, A2 = 2147483399, 40692
NTAB = 32
NDIV = 1 + (M1 - 1) // NTAB


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


RNMX = struct.unpack('<f', struct.pack('<I', 0x3F7FFFFE))[0]


class LEcuyer:
    def __init__(self, seed):
        v = abs(seed) or 1
        self.s2 = v % M2
        for _ in range(8):
            v = (A1 * v) % M1
        self.table = [0] * NTAB
        for j in range(NTAB - 1, -1, -1):
            v = (A1 * v) % M1
            self.table[j] = v
        self.s1 = v
        self.y = self.table[0]

    def next(self):
        self.s1 = (A1 * self.s1) % M1
        self.s2 = (A2 * self.s2) % M2
        j = self.y // NDIV
        self.y = self.table[j] - self.s2
        self.table[j] = self.s1
        if self.y < 1:
            self.y += M1 - 1
        return min(f32(self.y * (1.0 / M1)), RNMX)

    def range(self, a, b):
        return f32(a + self.next() * (b - a))


def normalised(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v) if n > 1e-6 else v


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


# name, position, aim point (None: straight forward along the axis), forward axis, shot list, shots
YAW = math.radians(30.0)
CASES = [
    ('burst', (1.0, 2.0, 3.0), (4.0, 2.0, 13.0), None, [(0.0, 0.0), (0.5, 0.0), (1.0, 0.2)], 6),
    ('straight', (0.0, 1.0, 0.0), None, (math.sin(YAW), 0.0, math.cos(YAW)), [(1.0, 0.0)], 3),
    ('single-entry', (-2.0, 0.5, 1.0), (3.0, 4.0, -5.0), None, [(0.5, 0.2)], 4),
]


def main():
    print('@@ shots')
    for name, p, target, axis, shots, count in CASES:
        g = LEcuyer(777)
        a0 = target if target is not None else tuple(pc + 10.0 * ac for pc, ac in zip(p, axis))
        for k in range(count):
            value, deviation = shots[min(k, len(shots) - 1)]
            r = value
            if r > 1e-6 and deviation > 1e-6:
                r = g.range(value - deviation, value + deviation)
            if r <= 1e-6:
                r = 0.0
            d = normalised(sub(a0, p))
            s = normalised((d[2], 0.0, -d[0]))
            u = normalised((-d[0] * d[1], d[0] * d[0] + d[2] * d[2], -d[1] * d[2]))
            theta = g.range(0.0, 6.283184)
            a = tuple(ac + r * (math.cos(theta) * sc + math.sin(theta) * uc) for ac, sc, uc in zip(a0, s, u))
            f = normalised(sub(a, p))
            print('\t'.join([name, str(k), repr(r)] + [repr(c) for c in f]))


main()
