#!/usr/bin/env python3
"""The area-damage tests' expected values, modelled from the documented step rules in single precision, independently
of the engine's code.

An area keeps its time in 32-bit floats: each frame adds dt_ms x 0.001 to an accumulator, and while the accumulator
exceeds the step 1/15 s one step runs and the step is taken off. A step takes the step off the remaining time; at
or below zero the area finishes, otherwise it grows and posts one hit per overlapping actor with the energy
f x (h / duration) x (1 - t), t = (duration - remaining) / duration, f = 1 - clamp(distance / reach).

Prints sections "@@ <name>" each followed by its text:
  frames    for each frame length (ms) of 16, 33, 50, 100, 250 and 1000, one line "<dt> <growing steps of each
            frame, comma-separated, up to the finishing frame> <finishing frame>", for a duration of 1 s; frames
            are counted from 1
  energies  for a duration of 1 s, reach 3 and an actor 0.5 from the centre: the fall-off, then one line per
            growing step "<energy>" (%.9g), then "sum <sum of the energies>"

Usage: area_ref.py
"""
import struct
import sys


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


STEP = f32(1.0 / 15.0)
EPS = 0.001


def clamp_unit(v):
    if v <= -EPS:
        return 0.0
    if v - 1.0 >= EPS:
        return 1.0
    return v


def frames(dt_ms, duration):
    """The growing steps of each frame and the frame whose step finishes the area."""
    acc = f32(0.0)
    remaining = f32(duration)
    counts = []
    frame = 0
    while True:
        frame += 1
        acc = f32(acc + f32(f32(dt_ms) * f32(0.001)))
        grown = 0
        while acc > STEP:
            remaining = f32(remaining - STEP)
            if remaining <= 0.0:
                counts.append(grown)
                return counts, frame
            grown += 1
            acc = f32(acc - STEP)
        counts.append(grown)


def energies(duration, reach, distance):
    remaining = f32(duration)
    duration = f32(duration)
    r = clamp_unit(f32(f32(distance) / f32(reach)))
    falloff = f32(1.0 - r)
    out = []
    while True:
        remaining = f32(remaining - STEP)
        if remaining <= 0.0:
            return falloff, out
        t = f32(f32(duration - remaining) / duration)
        share = f32(f32(STEP / duration) * f32(1.0 - t))
        out.append(clamp_unit(f32(falloff * share)))


def section(name, text):
    print('@@ ' + name)
    sys.stdout.write(text)


lines = []
for dt in (16, 33, 50, 100, 250, 1000):
    counts, last = frames(dt, 1.0)
    lines.append('%d %s %d\n' % (dt, ','.join(str(c) for c in counts), last))
section('frames', ''.join(lines))

falloff, es = energies(1.0, 3.0, 0.5)
section('energies', '%.9g\n' % falloff + ''.join('%.9g\n' % e for e in es) + 'sum %.9g\n' % sum(es))
