#!/usr/bin/env python3
"""The projectile kind's tests' expected flights, laid out from the documented rules, independently of the engine.

A projectile moves each frame by h v, h = dt x 0.001 s and v = R (0, 0, speed) with R its rotation (here a turn by
yaw degrees about y: its third column is (sin yaw, 0, cos yaw)); d = v / |v| (v itself when |v| <= 1e-6); its ray
runs from tail = P0 - d length / 2 to head = P1 + d length / 2. Its energy is 1, or with range fade
1 - clamp(|P1 - spawn|, 0, range) / range (clamp keeps values within 0.001 of a bound), 0 for a range at or below
1e-6; its age grows by h (in single precision, as the engine sums it) after the energy is taken, and its parts'
opacity is (age / fadein) squared while fadein > age, else the energy ("-" without range fade: parts untouched).

Prints sections "@@ <name>" each followed by its text:
  cases    one line per flight, tab-separated: name, speed, yaw (degrees), dt (ms), frames, length, range,
           fade (0 or 1), fadein (s), start x, y, z
  flight   one line per case and frame (1 = after the first update), tab-separated: name, frame, position x y z,
           tail x y z, head x y z (space-separated triples), energy, opacity
  range    places on both sides of the edge of a range, one a line, tab-separated: range, place x y z (a shot
           spawned at the origin), 1 when it is within its range, else 0. The distance is the single-precision
           root of the single-precision squared distance ((x x + y y) + z z), compared with the range; the places
           are the last squared distance whose root rounds to the range at most and the first past it, so that
           the root's rounding decides them (for ranges whose square no float holds, the last one within lies
           above the square).

Usage: projectile_ref.py
"""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def f32_step(x, up=True):
    """The neighbouring single-precision value of a non-negative x."""
    bits = struct.unpack('<I', struct.pack('<f', x))[0]
    return struct.unpack('<f', struct.pack('<I', bits + 1 if up else bits - 1))[0]


def distance_sq(y, z):
    return f32(f32(f32(y * y)) + f32(z * z))


def range_edge(rng):
    """The last squared distance whose root rounds to at most rng, and the next one."""
    x = f32(rng * rng)
    while f32(math.sqrt(x)) <= rng:
        x = f32_step(x)
    return f32_step(x, False), x


def place_at(rng, target):
    """A place (0, y, z) whose squared distance from the origin is target."""
    z = f32(rng * 0.8)
    for _ in range(20000):
        z = f32_step(z)
        rest = target - f32(z * z)
        if rest <= 0:
            continue
        y = f32(math.sqrt(rest))
        for _ in range(8):
            y = f32_step(y, False)
        for _ in range(17):
            if distance_sq(y, z) == target:
                return (0.0, y, z)
            y = f32_step(y)
    raise SystemExit('no place at %r' % target)


RANGES = [5.0, 60.0, 1000.0, f32(0.3), 1234.5]


def clamp(v, lo, hi):
    if v - lo <= -0.001:
        return lo
    if v - hi >= 0.001:
        return hi
    return v


CASES = [
    # name, speed, yaw, dt, frames, length, range, fade, fadein, start
    ('forward', 20.0, 0.0, 50.0, 3, 1.0, 1000.0, 0, 0.01, (0.0, 1.0, 0.0)),
    ('turned', 20.0, 90.0, 50.0, 3, 1.0, 1000.0, 0, 0.01, (0.0, 1.0, 0.0)),
    ('backwards', -20.0, 0.0, 50.0, 3, 1.0, 1000.0, 0, 0.01, (0.0, 1.0, 0.0)),
    ('long', 40.0, 30.0, 16.0, 4, 2.5, 1000.0, 0, 0.01, (1.0, 2.0, 3.0)),
    ('still', 0.0, 0.0, 100.0, 2, 1.0, 10.0, 1, 0.5, (0.0, 1.0, 0.0)),
    ('fade', 10.0, 0.0, 100.0, 10, 1.0, 10.0, 1, 0.5, (0.0, 1.0, 0.0)),
    ('mend', 10.0, 0.0, 100.0, 1, 1.0, 0.0, 1, 0.01, (0.0, 1.0, 0.0)),
]


def fmt(v):
    return '%.9g %.9g %.9g' % v


def flight(case):
    name, speed, yaw, dt, frames, length, rng, fade, fadein, start = case
    a = math.radians(yaw)
    v = (math.sin(a) * speed, 0.0, math.cos(a) * speed)
    n = math.sqrt(sum(c * c for c in v))
    d = tuple(c / n for c in v) if n > 1e-6 else v
    h = f32(dt * 0.001)
    p = start
    age = 0.0
    out = []
    for frame in range(1, frames + 1):
        tail = tuple(p[i] - d[i] * length / 2 for i in range(3))
        p = tuple(p[i] + v[i] * h for i in range(3))
        head = tuple(p[i] + d[i] * length / 2 for i in range(3))
        energy = 1.0
        if fade:
            if rng > 1e-6:
                r = math.sqrt(sum((p[i] - start[i]) ** 2 for i in range(3)))
                energy = 1.0 - clamp(r, 0.0, rng) / rng
            else:
                energy = 0.0
        age = f32(age + h)
        if fade:
            opacity = '%.9g' % ((age / fadein) ** 2 if fadein > age else energy)
        else:
            opacity = '-'
        out.append('%s\t%d\t%s\t%s\t%s\t%.9g\t%s\n' % (name, frame, fmt(p), fmt(tail), fmt(head), energy, opacity))
    return out


print('@@ cases')
for c in CASES:
    print('\t'.join([c[0]] + ['%.9g' % x for x in c[1:9]] + ['%.9g' % x for x in c[9]]))
print('@@ flight')
for c in CASES:
    for line in flight(c):
        print(line, end='')
print('@@ range')
for rng in RANGES:
    within, past = range_edge(rng)
    for target, lives in ((within, 1), (past, 0)):
        print('%.9g\t%s\t%d' % (rng, fmt(place_at(rng, target)), lives))
