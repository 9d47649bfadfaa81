#!/usr/bin/python3
"""Expected values of the character action tests, from the documented rules in 32-bit floats: the steps at which a
time point fires (the action's clock advanced by the fixed step of 1/60 s, the point rule over the normalised
times, the fired mask of a non-continuous action), the Secondary layer's fade weights, the damping rise of a physics
action, and the name hashes (the engine's hash laid out here). Prints "@@ section" blocks."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'reference'))
from string_hash_table import lookup2  # noqa: E402



def f32(x):
    """x rounded to a 32-bit float (each operation on two such values rounds correctly this way)."""
    return struct.unpack('<f', struct.pack('<f', x))[0]


EPS = f32(0.000001)
STEP = f32(1.0) / f32(60.0)


def wrap(v):
    while v > f32(1):
        v = f32(v - f32(1))
    return v


def firing_steps(duration, point, continuous, steps):
    """Steps (1-based) at which the point fires: d and c the clock now and one advance earlier over the duration,
    both wrapped into a cycle for a continuous action, whose fired mark is cleared when its cycle wraps; a fired
    point waits for that (a non-continuous one fires once)."""
    time = f32(0)
    fired = False
    out = []
    for n in range(1, steps + 1):
        previous = time
        time = f32(time + STEP)
        d = f32(time / duration)
        c = f32(previous / duration)
        if continuous:
            d, c = wrap(d), wrap(c)
            if d < c:
                fired = False
        if fired:
            continue
        e = f32(point)
        if d < c:
            fire = (e > f32(c - EPS) and e < f32(1) + EPS) or (e > -EPS and d > e)
        else:
            fire = e > f32(c - EPS) and d > e
        fire = fire or (abs(f32(e - f32(1))) < f32(0.00001) and abs(f32(d - f32(1))) < f32(0.00001))
        if fire:
            fired = True
            out.append(n)
    return out


def fade_weight(time, blend, duration):
    time, blend, duration = f32(time), f32(blend), f32(duration)
    if time < blend:
        return f32(time / blend)
    if time > f32(duration - blend):
        return f32(f32(1) - f32(f32(f32(time - duration) + blend) / blend))
    return f32(1)


def damping_rise(initial_k, duration, default, steps):
    """Body damping after each step while the rise runs (total time below its duration)."""
    total = f32(0)
    out = []
    for _ in range(steps):
        total = f32(total + STEP)
        if not total < f32(duration):
            break
        u = f32(total / f32(duration))
        if u <= f32(-0.001):
            u = f32(0)
        elif u >= f32(1.001):
            u = f32(1)
        k = f32(initial_k)
        smooth = f32(f32(f32(f32(3) - f32(2) * u) * u) * u)
        out.append(f32(f32(k + f32(smooth * f32(f32(1) - k))) * f32(default)))
    return out


def main():
    out = {}
    # A point at 1.0 of a non-continuous action holding its last pose over the 0.75 s clip "hero/melee".
    out['once'] = ' '.join(str(n) for n in firing_steps(0.75, 1.0, False, 120))
    # A point at 0.5 of a continuous action over the 1 s clip "hero/walk", for 200 steps.
    out['cycle'] = ' '.join(str(n) for n in firing_steps(1.0, 0.5, True, 200))
    # The same point without is_continuous: once per run.
    out['cycle_once'] = ' '.join(str(n) for n in firing_steps(1.0, 0.5, False, 200))
    # The Secondary clock after steps of 0.125, 0.375 and 0.45 s: 0.125, 0.5 and 0.95.
    clock, weights = f32(0), []
    for dt in (0.125, 0.375, 0.45):
        clock = f32(clock + f32(dt))
        weights.append(fade_weight(clock, 0.25, 1.0))
    out['fades'] = ' '.join('%.9g' % w for w in weights)
    out['rise'] = ' '.join('%.9g' % v for v in damping_rise(0.2, 0.25, 0.1, 30))
    for name in ('t_load', 'PointReached'):
        out['hash_' + name] = '%08X' % lookup2(name.encode('latin-1'))
    for key, value in out.items():
        print('@@ ' + key)
        print(value)


main()
