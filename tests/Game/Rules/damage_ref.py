#!/usr/bin/python3
"""The damage and status rules' figures, computed in single precision from the documented rules, for the game
module's tests. Frames are the game module's steps of 1000/60 ms, numbered from 1; s = 0.001 x dt.

Sections:
  "@@ factor"  per energy "<energy> <factor>": 0.1 + 0.9 e^2 (3 - 2e).
  "@@ poison"  "<frame>" per frame in which a point is dealt, then "end <frame>" when "poison_ttw" runs out
               (below 1e-6): speed 2.5 per second, 3 s, the accumulator dealing its whole part once above 1.
  "@@ ghost"   a 6 s fade: "<frame> <alpha>" for every frame that sets the colour, then "kill <frame>": the time
               left falls by s each frame; below 1e-6 the actor is killed; below half the fade the colour is
               clamp(left / (0.5 fade) - 0.01, 0, 1).
"""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


DT = f32(1000.0 / 60.0)
S = f32(f32(0.001) * DT)
EPS = f32(1e-6)


def factor(e):
    e = f32(e)
    return f32(f32(0.1) + f32(f32(f32(f32(0.9) * e) * e) * f32(f32(3.0) - f32(f32(2.0) * e))))


def poison(speed=2.5, ttw=3.0):
    acc, left, out = f32(0), f32(ttw), []
    frame = 0
    while True:
        frame += 1
        acc = f32(acc + f32(f32(speed) * S))
        if acc > f32(1):
            acc = f32(acc - f32(int(acc)))
            out.append(str(frame))
        left = f32(left - S)
        if left < EPS:
            out.append("end %d" % frame)
            return out


def ghost(fade=6.0):
    fade = f32(fade)
    left, out, frame = fade, [], 0
    half = f32(f32(0.5) * fade)
    while True:
        frame += 1
        left = f32(left - S)
        if left < EPS:
            out.append("kill %d" % frame)
            return out
        if left < half:
            a = f32(f32(left / half) - f32(0.01))
            a = min(max(a, f32(0)), f32(1))
            out.append("%d %.9g" % (frame, a))


print("@@ factor")
for e in (0.0, 0.5, 1.0):
    print("%g %.9g" % (e, factor(e)))
print("@@ poison")
print("\n".join(poison()))
print("@@ ghost")
print("\n".join(ghost()))
