#!/usr/bin/python3
"""Expected values of the character physics tests, in 32-bit floats from the rules of the step:

  drive     the action's drive force F = R * sum_i (force_i * parameter_i) * direction_i over the six slots
            (forward, backward, left, right, up, down; an active slot's own direction, normalised when longer than
            1e-6, else the default), applied only when |F|^2 exceeds 1e-6. One case a line: the body's rotation R
            (nine numbers, row by row), the six parameters, per slot its active flag and the direction given to it,
            then the expected force (0 0 0 when none is applied).
  skid_*    the velocity after each of five skidding steps v' = v * (c + (1 - c) * (1 - k)^dt), c the cosine between
            the forward direction (0, 0, 1) and v, with k = 0.5 and dt = 0.01.

Prints "@@ name" sections."""
import math

import numpy as np

f32 = np.float32
FORCES = [f32(120), f32(60), f32(30), f32(45), f32(15), f32(9)]  # the test action's physics record
DEFAULTS = [(0, 0, 1), (0, 0, -1), (-1, 0, 0), (1, 0, 0), (0, 1, 0), (0, -1, 0)]


def rotation_y(degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]], dtype=f32)


def normalised(v):
    v = np.array(v, dtype=f32)
    length = f32(math.sqrt(float(np.dot(v, v))))
    return v / length if length > f32(1e-6) else v


def drive(rotation, parameters, slots):
    total = np.zeros(3, dtype=f32)
    for i in range(6):
        active, given = slots[i]
        direction = normalised(given) if active else np.array(DEFAULTS[i], dtype=f32)
        total = total + direction * (FORCES[i] * f32(parameters[i]))
    if float(np.dot(total, total)) <= 1e-6:
        return np.zeros(3, dtype=f32)
    return rotation @ total


def drive_cases():
    none = [(0, (0, 0, 0))] * 6

    def slots(**overrides):
        s = list(none)
        for key, direction in overrides.items():
            s[int(key[1:])] = (1, direction)
        return s

    return [
        (rotation_y(0), [1, 0, 0, 0, 0, 0], none),
        (rotation_y(0), [1, 0.5, 0, 0, 0, 0], none),
        (rotation_y(30), [0, 0, 1, 1, 0, 0], none),
        (rotation_y(-60), [0.5, 0, 0, 0, 1, 0], slots(s0=(3, 0, 4))),
        # A zero direction stays active and adds nothing: the left force is gone, the right one stays.
        (rotation_y(0), [0, 0, 1, 0, 0, 0], slots(s2=(0, 0, 0))),
        (rotation_y(90), [0, 0, 1, 1, 0, 0], slots(s2=(0, 0, 0))),
        # Forward and backward cancel: no force.
        (rotation_y(45), [0.5, 1, 0, 0, 0, 0], none),
        (rotation_y(135), [0.25, 1, 0.5, 2, 1, 3], slots(s1=(1, 1, 0), s5=(0, -2, 1))),
    ]


def skid(v, steps=5, k=0.5, dt=0.01):
    v = np.array(v, dtype=f32)
    d = np.array([0, 0, 1], dtype=f32)
    fade = f32(math.pow(float(f32(1) - f32(k)), float(f32(dt))))
    out = []
    for _ in range(steps):
        speed = f32(math.sqrt(float(np.dot(v, v))))
        n = v / speed if speed > f32(1e-6) else v
        c = f32(np.dot(d, n))
        v = v * (c + (f32(1) - c) * fade)
        out.append(v)
    return out


def main():
    out = {}
    lines = []
    for rotation, parameters, slots in drive_cases():
        numbers = [float(x) for x in rotation.flatten()] + [float(p) for p in parameters]
        for active, given in slots:
            numbers += [active] + [float(x) for x in given]
        numbers += [float(x) for x in drive(rotation, parameters, slots)]
        lines.append(' '.join('%.9g' % x for x in numbers))
    out['drive'] = '\n'.join(lines)
    out['skid_side'] = '\n'.join(' '.join('%.9g' % x for x in v) for v in skid((2, 0, 0)))
    out['skid_oblique'] = '\n'.join(' '.join('%.9g' % x for x in v) for v in skid((3, 0, 4)))
    out['skid_factor'] = '%.9g' % math.pow(0.5, 0.01)
    for key, value in out.items():
        print('@@ ' + key)
        print(value)


main()
