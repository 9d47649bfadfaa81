#!/usr/bin/python3
# The targeting rule of the actors' motion controls, modelled in float32 from its documented steps: the facing and
# the target direction flattened to the XZ plane, the cosine clamps, the s curve of torque mode and the w curve of
# velocity mode, the side sign (positive from 1e-6 on) and the stop on a sign flip after an applied command.
#
# One line per case: "flags_in previous_yaw_cmd  fx fy fz  tx ty tz  torque yaw_rate torque_cmd_in  yaw_cmd flags_out
# torque_cmd", with the facing axis (the body's Z axis in world coordinates; the actor stands at the origin) and the
# target point as the rule receives them.
import math

import numpy as np

f32 = np.float32
EPS = f32(1e-6)
TORQUE_MODE, LOCKED, LOCK_CHANGED, APPLIED, STOP = 1, 2, 4, 8, 16


def normalise(v):
    length = np.sqrt(np.float32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), dtype=f32)
    return [f32(c / length) for c in v] if length > EPS else v


def clamp_cos(c):
    if c <= f32(-0.001):
        return f32(0)
    if c - f32(1) >= f32(0.001):
        return f32(1)
    return c


def rule(flags, prev_cmd, torque_cmd, facing_axis, target, torque, yaw_rate):
    locked = bool(flags & LOCKED)
    facing = normalise([f32(facing_axis[0]), f32(0), f32(facing_axis[2])])
    to = normalise([f32(target[0]), f32(0), f32(target[2])])
    c = f32(facing[0] * to[0] + facing[1] * to[1] + facing[2] * to[2])
    side = f32(to[0] * facing[2] - facing[0] * to[2])
    sign = f32(1) if side >= EPS else f32(-1)
    yaw_cmd = prev_cmd
    if flags & TORQUE_MODE:
        if locked:
            if c >= f32(0.999):
                torque_cmd = f32(0)
            else:
                c = clamp_cos(c)
                s = f32(0.5) if f32(0.5) - c >= f32(0.001) else f32(1) - c
                torque_cmd = sign * (f32(1) - (f32(1) - s) * (f32(1) - s)) * torque
    elif not locked:
        yaw_cmd = f32(0)
        flags &= ~(APPLIED | STOP)
    else:
        stop = c >= f32(0.999)
        if not stop:
            c = clamp_cos(c)
            w = f32(0.1) if f32(0.9) - c <= f32(-0.001) else f32(1) - c
            rate = sign * w * yaw_rate
            stop = bool(flags & APPLIED) and abs(prev_cmd) > EPS and ((rate < 0) != (prev_cmd < 0))
            if not stop:
                yaw_cmd = rate
                flags = (flags | APPLIED) & ~STOP
        if stop:
            yaw_cmd = f32(0)
            flags = (flags & ~APPLIED) | STOP
    return yaw_cmd, flags & ~LOCK_CHANGED, torque_cmd


def at(degrees, radius=5.0):
    a = math.radians(degrees)
    return [f32(radius * math.sin(a)), f32(0), f32(radius * math.cos(a))]


def axis(degrees):
    a = math.radians(degrees)
    return [f32(math.sin(a)), f32(0), f32(math.cos(a))]


TORQUE = f32(10)
RATE = f32(3.141592)
cases = []
# Torque mode, locked: facing +Z, the target at a table of angles (behind, the 60 degree knee, within 2.6 degrees).
for target in (180.0, 179.0, -179.0, 120.0, -120.0, 90.0, -90.0, 60.0, 45.0, -30.0, 10.0, 2.0, -2.0, 0.0):
    cases.append((TORQUE_MODE | LOCKED, f32(0), f32(0), axis(0), at(target)))
# A facing that is not +Z, with height in it (flattened away), and a target with height.
cases.append((TORQUE_MODE | LOCKED, f32(0), f32(0), [f32(0.6), f32(0.5), f32(0.8)], [f32(-3), f32(7), f32(1)]))
# Torque mode, not locked: the last command stays.
cases.append((TORQUE_MODE, f32(0), f32(4.5), axis(0), at(90.0)))
# Velocity mode, locked: 90 degrees either side, c = 0.95, c = 0.5, the 0.9 knee, straight ahead (stop).
for target in (90.0, -90.0, math.degrees(math.acos(0.95)), -math.degrees(math.acos(0.95)), 60.0, 30.0, 180.0, 0.5):
    cases.append((LOCKED, f32(0), f32(0), axis(0), at(target)))
# Velocity mode, locked, after an applied positive command: the same side goes on, the other side stops, and a
# previous command of zero never stops.
cases.append((LOCKED | APPLIED, RATE, f32(0), axis(0), at(-90.0)))
cases.append((LOCKED | APPLIED, RATE, f32(0), axis(0), at(90.0)))
cases.append((LOCKED | APPLIED, f32(-1.5), f32(0), axis(0), at(-45.0)))
cases.append((LOCKED | APPLIED, f32(0), f32(0), axis(0), at(90.0)))
# Without bit 3 a flip is no stop.
cases.append((LOCKED, RATE, f32(0), axis(0), at(-90.0)))
# Velocity mode, not locked: command 0, bits 3 and 4 cleared; bit 2 is cleared in every case.
cases.append((APPLIED | STOP | LOCK_CHANGED, f32(2), f32(0), axis(0), at(90.0)))
cases.append((TORQUE_MODE | LOCKED | LOCK_CHANGED, f32(0), f32(0), axis(30), at(-150.0)))

for flags, prev, torque_in, facing, target in cases:
    yaw_cmd, flags_out, torque_cmd = rule(flags, prev, torque_in, facing, target, TORQUE, RATE)
    print(flags, "%.9g" % prev, "%.9g %.9g %.9g" % tuple(facing), "%.9g %.9g %.9g" % tuple(target),
          "%.9g %.9g %.9g" % (TORQUE, RATE, torque_in), "%.9g" % yaw_cmd, flags_out, "%.9g" % torque_cmd)
