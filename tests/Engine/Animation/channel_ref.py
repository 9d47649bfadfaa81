#!/usr/bin/python3
"""Writes the channel fixtures into the folder named first: "A2CH" records laid out field by field with
struct (tag, u32 data type, u32 interpolation, u16 pre-mode, u16 post-mode, u32 stride, u32 key-block size,
then 24-byte keys: u32 type, f32 time, four f32 values), and cases.txt, the values a player reads when it
resets its state and steps through time, computed here from the interpolation rules:

- Linear keys: a + u (b - a); TCB and Spline keys of float1 channels: the cubic Hermite form with the
  Kochanek-Bartels tangents corrected for uneven spacing (full one-sided tangents at the ends);
- Catmull-Rom keys (T = C = B = 0): closed forms, the line itself on linear data with uneven keys, and on
  quadratic data with even keys the parabola plus the end segments' known deviation;
- Slerp keys: scipy's Slerp between each pair of keys (the rotation, its sign taken from the first key);
  nearly equal keys: the normalised linear blend; LinearBlend keys: the normalised blend toward the nearer
  sign of the second key;
- the value before the first key, after the last and in segments a data type does not evaluate, by the
  pre- and post-mode rules (1 the key's value, 0 zero, other modes the value the player held).

cases.txt: "case NAME DATA_TYPE" then "reset TIME VALUES..." and one "step DT TIME VALUES..." per step.
"""
import math
import os
import struct
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402

FLOAT1, FLOAT3, FLOAT4, INT1 = 1, 3, 4, 11
TCB, SPLINE, STEP, LINEAR, BEZIER, SLERP, BLEND = 0, 1, 2, 3, 5, 77, 88
WIDTH = {FLOAT1: 1, FLOAT3: 3, FLOAT4: 4, INT1: 1}


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Key:
    def __init__(self, type_, time, *value):
        self.type = type_
        self.time = f32(time)
        self.value = [f32(v) for v in value] + [0.0] * (4 - len(value))

    def pack(self, dtype, order='<', stride=24):
        if dtype == INT1:
            data = struct.pack(order + 'Ifi3f', self.type, self.time, self.value[0], 0.0, 0.0, 0.0)
        else:
            data = struct.pack(order + 'If4f', self.type, self.time, *self.value)
        return data + b'\xee' * (stride - 24)


def IKey(type_, time, v):
    k = Key(type_, time)
    k.value = [v, 0.0, 0.0, 0.0]
    return k


def record(dtype, keys, pre=1, post=1, interp=1, order='<', stride=24, block_size=None):
    block = b''.join(k.pack(dtype, order, stride) for k in keys)
    size = len(block) if block_size is None else block_size
    return b'A2CH' + struct.pack(order + 'IIHHII', dtype, interp, pre, post, stride, size) + block


# ---- the rules ----

def hermite(keys, i1, u):
    k1, k2 = keys[i1], keys[i1 + 1]
    k0 = keys[i1 - 1] if i1 > 0 else None
    k3 = keys[i1 + 2] if i1 + 2 < len(keys) else None
    p1, p2, t1, t2 = k1.value[0], k2.value[0], k1.time, k2.time
    if k2.type == TCB:
        t, c, b = k2.value[1:4]
        m2 = (1 - t) * (1 - c) * (1 + b) * (p2 - p1)
        if k3:
            m2 = (t2 - t1) / (k3.time - t1) * (m2 + (1 - t) * (1 + c) * (1 - b) * (k3.value[0] - p2))
    else:
        m2 = k1.value[1] * ((t2 - t1) / (k3.time - t1) if k3 else 1.0)
    if k1.type == TCB:
        t, c, b = k1.value[1:4]
        m1 = (1 - t) * (1 - c) * (1 - b) * (p2 - p1)
        if k0:
            m1 = (t2 - t1) / (t2 - k0.time) * ((1 - t) * (1 + c) * (1 + b) * (p1 - k0.value[0]) + m1)
    elif k1.type == SPLINE:
        m1 = k2.value[1] * ((t2 - t1) / (t2 - k0.time) if k0 else 1.0)
    elif k1.type == LINEAR:
        m1 = (t2 - t1) / (t2 - k0.time) * (p2 - k0.value[0]) if k0 else p2 - p1
    else:
        m1 = 0.0
    h01 = 3 * u * u - 2 * u ** 3
    return (1 - h01) * p1 + (u ** 3 - 2 * u * u + u) * m1 + h01 * p2 + (u ** 3 - u * u) * m2


def normalised(q):
    n = math.sqrt(sum(c * c for c in q))
    return [c / n for c in q] if n > 1e-6 else list(q)


def slerp(q1, q2, u):
    a, b = normalised(q1), normalised(q2)
    d = sum(x * y for x, y in zip(a, b))
    if 1 - abs(d) <= 1e-6:
        s = 1.0 if d >= 0 else -1.0
        return normalised([(1 - u) * x + u * s * y for x, y in zip(a, b)])
    q = Slerp([0.0, 1.0], Rotation.from_quat(np.array([a, b])))([u]).as_quat()[0]
    return list(q) if sum(x * y for x, y in zip(q, a)) >= 0 else [-c for c in q]


def nlerp(q1, q2, u):
    s = 1.0 if sum(x * y for x, y in zip(q1, q2)) > 0 else -1.0
    return normalised([x + u * (s * y - x) for x, y in zip(q1, q2)])


def segment(dtype, keys, i1, t, held):
    k1, k2 = keys[i1], keys[i1 + 1]
    u = (t - k1.time) / (k2.time - k1.time)
    w = WIDTH[dtype]
    if dtype == INT1:
        return [k1.value[0]]
    if k2.type == LINEAR:
        return [a + u * (b - a) for a, b in zip(k1.value[:w], k2.value[:w])]
    if dtype == FLOAT1:
        return [hermite(keys, i1, u)] if k2.type in (TCB, SPLINE) else [0.0]
    if dtype == FLOAT4 and k2.type == SLERP:
        return slerp(k1.value, k2.value, u)
    if dtype == FLOAT4 and k2.type == BLEND:
        return nlerp(k1.value, k2.value, u)
    return held


def by_mode(mode, key, w, held):
    if mode == 1:
        return key.value[:w]
    if mode == 0:
        return [0] * w
    return held


def value_at(dtype, keys, pre, post, t, held):
    w = WIDTH[dtype]
    if len(keys) == 1 or t > keys[-1].time:
        return by_mode(post, keys[-1], w, held)
    if t <= keys[0].time:
        return by_mode(pre, keys[0], w, held)
    i1 = max(i for i, k in enumerate(keys) if k.time < t)
    return segment(dtype, keys, i1, t, held)


def walk(dtype, keys, pre, post, steps):
    """The reset line and one line per step; time is kept as the player keeps it, in single precision."""
    w = WIDTH[dtype]
    held = [0] * w
    t = keys[0].time
    if dtype != INT1:
        held = value_at(dtype, keys, pre, post, t, held)
    lines = [('reset', None, t, held)]
    for dt in steps:
        t = f32(t + dt)
        held = value_at(dtype, keys, pre, post, t, held)
        lines.append(('step', dt, t, held))
    return lines


# ---- the cases ----

def forward(end, start=0.0, step=0.0625):
    """Small steps from start past end, with a step of 0 and one jump over several keys."""
    n = int(round((end - start) / step)) + 4
    steps = [step] * n
    steps[n // 2:n // 2 + 12] = [0.75]
    steps.insert(3, 0.0)
    return steps


def axis_angle(axis, angle, scale=1.0):
    n = math.sqrt(sum(c * c for c in axis))
    s = math.sin(angle / 2) / n
    return [scale * axis[0] * s, scale * axis[1] * s, scale * axis[2] * s, scale * math.cos(angle / 2)]


CASES = {}


def case(name, dtype, keys, steps, pre=1, post=1):
    CASES[name] = (dtype, keys, pre, post, steps)


# TCB keys on uneven times, tension, continuity and bias varied (the first key's own parameters shape the
# first segment's outgoing tangent).
case('tcb_uneven', FLOAT1, [Key(TCB, 0.0, 0.5, 0.0, 0.0, 0.0), Key(TCB, 0.5, 1.5, 0.25, 0.0, 0.5),
                            Key(TCB, 1.25, -0.75, 0.5, 0.75, 0.0), Key(TCB, 2.0, 0.25, 0.0, 1.0, 1.0),
                            Key(TCB, 3.5, 1.0, 1.0, 0.25, 0.25)], forward(3.5))
# Spline keys with their tangents, entered after a Linear, a Step and a Spline start key; a Linear segment
# among them.
case('spline_uneven', FLOAT1, [Key(LINEAR, 0.0, 0.0), Key(SPLINE, 0.375, 1.0, 2.0), Key(SPLINE, 1.0, 0.5, -1.5),
                               Key(LINEAR, 1.25, 0.75), Key(SPLINE, 2.0, -0.5, 0.5), Key(SPLINE, 2.75, 0.25, 1.0)],
     forward(2.75))
case('spline_after_step', FLOAT1, [Key(STEP, 0.0, 1.0, 3.0), Key(SPLINE, 0.5, 0.0, 1.0), Key(TCB, 1.5, 1.0)],
     forward(1.5))
case('float1_linear', FLOAT1, [Key(LINEAR, 0.25, 1.0), Key(LINEAR, 0.75, -1.0), Key(LINEAR, 2.0, 0.5)],
     forward(2.0, 0.25))
# A Step and a Bezier key end float1 segments that evaluate to 0.
case('float1_step_bezier', FLOAT1, [Key(LINEAR, 0.0, 1.0), Key(STEP, 0.5, 2.0), Key(LINEAR, 1.0, 1.5),
                                    Key(BEZIER, 1.5, 1.0), Key(SLERP, 1.75, 0.5), Key(BLEND, 2.0, 0.25)],
     forward(2.0))
# A float3 channel whose Step, TCB and Slerp segments leave the value of the Linear one before them.
case('float3_untouched', FLOAT3, [Key(LINEAR, 0.0, 0.0, 1.0, -1.0), Key(LINEAR, 0.5, 1.0, 0.5, 0.0),
                                  Key(STEP, 1.0, 2.0, 2.0, 2.0), Key(LINEAR, 1.5, -1.0, 0.0, 1.0),
                                  Key(TCB, 2.0, 0.0, 0.0, 0.0), Key(SLERP, 2.25, 1.0, 1.0, 1.0)], forward(2.25))

# Catmull-Rom on linear data with uneven keys: the line itself, end segments included.
CR_TIMES = [0.0, 0.25, 1.0, 1.5, 2.5]
case('catmull_linear', FLOAT1, [Key(TCB, t, 0.75 * t - 0.5, 0.0, 0.0, 0.0) for t in CR_TIMES], forward(2.5))
# Catmull-Rom on t^2 with even keys h apart: exact inside; the full one-sided end tangents add
# h^2 (u^3 - 2u^2 + u) on the first segment and subtract h^2 (u^3 - u^2) on the last.
H = 0.5
case('catmull_quadratic', FLOAT1, [Key(TCB, i * H, (i * H) ** 2, 0.0, 0.0, 0.0) for i in range(5)], forward(2.0))


def catmull_closed_form(name, t):
    if name == 'catmull_linear':
        return 0.75 * t - 0.5
    if t <= H:
        u = t / H
        return t * t + H * H * (u ** 3 - 2 * u * u + u)
    if t > 2.0 - H:
        u = (t - (2.0 - H)) / H
        return t * t - H * H * (u ** 3 - u * u)
    return t * t


Q0 = axis_angle((0, 1, 0), 0.3, 1.7)
Q1 = axis_angle((1, 0.5, 0), 1.9, 0.6)
Q2 = [-c for c in axis_angle((0, 0, 1), 2.6)]  # the far sign: slerp takes the short way
Q3 = axis_angle((1, 1, 1), -0.4)
NEAR = axis_angle((0, 0, 1), 0.002)  # 1 - dot <= 1e-6 with the identity
case('slerp', FLOAT4, [Key(SLERP, 0.0, *Q0), Key(SLERP, 0.5, *Q1), Key(SLERP, 1.25, *Q2), Key(SLERP, 2.0, *Q3),
                       Key(SLERP, 2.5, *[-c for c in Q3]), Key(SLERP, 3.0, 0, 0, 0, 1), Key(SLERP, 3.5, *NEAR)],
     forward(3.5))
case('nlerp', FLOAT4, [Key(BLEND, 0.0, *Q0), Key(BLEND, 0.75, *Q1), Key(BLEND, 1.25, *Q2), Key(BLEND, 2.0, *Q3)],
     forward(2.0))
# Linear rotations are blended number by number and not normalised; other key types leave the value.
case('float4_linear', FLOAT4, [Key(LINEAR, 0.0, *Q0), Key(LINEAR, 0.5, *Q1), Key(STEP, 1.0, *Q2),
                               Key(LINEAR, 1.5, *Q3)], forward(1.5))
# An int1 channel: the earlier key's integer up to and including the next key's time.
case('int_step', INT1, [IKey(STEP, 0.5, 5), IKey(STEP, 1.0, -7), IKey(STEP, 2.0, 123456789)], forward(2.0, 0.5))
case('one_key', FLOAT1, [Key(LINEAR, 1.0, 2.5)], [-0.5, 0.0, 0.5, 3.0], pre=0, post=1)

# Pre- and post-modes 0, 1 and 2 of every data type: reset at the first key, the middle, back before the
# first key, past the last.
MODE_KEYS = {
    FLOAT1: [Key(LINEAR, 1.0, 3.0), Key(LINEAR, 2.0, 5.0)],
    FLOAT3: [Key(LINEAR, 1.0, 1.0, 2.0, 3.0), Key(LINEAR, 2.0, -1.0, 0.0, 0.5)],
    FLOAT4: [Key(LINEAR, 1.0, *Q0), Key(LINEAR, 2.0, *Q1)],
    INT1: [IKey(STEP, 1.0, 11), IKey(STEP, 2.0, 22)],
}
for dtype, keys in MODE_KEYS.items():
    for pre in (0, 1, 2):
        for post in (0, 1, 2):
            case('modes_%u_%u_%u' % (dtype, pre, post), dtype, keys, [0.5, -1.0, 2.0, 0.0], pre, post)


def write_cases(out):
    lines = []
    for name, (dtype, keys, pre, post, steps) in CASES.items():
        with open(os.path.join(out, name + '.a2ch'), 'wb') as f:
            f.write(record(dtype, keys, pre, post))
        lines.append('case %s %u' % (name, dtype))
        for op, dt, t, value in walk(dtype, keys, pre, post, steps):
            if name.startswith('catmull') and keys[0].time < t <= keys[-1].time:
                value = [catmull_closed_form(name, t)]
            if op == 'reset':
                lines.append('reset %.9g %s' % (t, ' '.join('%.9g' % v for v in value)))
            else:
                lines.append('step %.9g %.9g %s' % (dt, t, ' '.join('%.9g' % v for v in value)))
    with open(os.path.join(out, 'cases.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


# ---- records for the reader's checks ----

THREE = [Key(LINEAR, 0.0, 1.0), Key(LINEAR, 0.5, 2.0), Key(LINEAR, 1.0, 4.0)]
RECORDS = {
    'valid': record(FLOAT1, THREE, pre=0, post=2, interp=7),
    'big_endian': record(FLOAT1, THREE, pre=0, post=2, interp=7, order='>'),
    'stride_28': record(FLOAT1, THREE, pre=0, post=2, interp=7, stride=28),
    'stride_0': record(FLOAT1, THREE, stride=0),
    'stride_20': record(FLOAT1, THREE, stride=20),
    'block_too_large': record(FLOAT1, THREE, block_size=73),
    'block_huge': record(FLOAT1, THREE, block_size=0xFFFFFFF0),
    'times_decrease': record(FLOAT1, [Key(LINEAR, 0.0, 1.0), Key(LINEAR, 0.5, 2.0), Key(LINEAR, 0.25, 4.0)]),
    'time_nan': record(FLOAT1, [Key(LINEAR, 0.0, 1.0), Key(LINEAR, float('nan'), 2.0)]),
    'time_inf': record(FLOAT1, [Key(LINEAR, float('inf'), 1.0)]),
    'times_equal': record(FLOAT1, [Key(LINEAR, 0.0, 1.0), Key(LINEAR, 0.5, 2.0), Key(LINEAR, 0.5, 3.0),
                                   Key(LINEAR, 1.0, 5.0)]),
    'int_not_step': record(INT1, [IKey(STEP, 0.0, 3), IKey(LINEAR, 1.0, 4)]),
    'empty': record(FLOAT3, [], pre=2, post=0, interp=1),
    'short_block': record(FLOAT1, THREE, block_size=60),  # two keys and 12 bytes over
    'wrong_tag': b'A2CS' + record(FLOAT1, THREE)[4:],
    'header_only': record(FLOAT1, THREE)[:14],
    # The dump's channels: a rotation and a TCB float1 channel.
    'dump_rotation': record(FLOAT4, [Key(LINEAR, 0.0, 0, 0, 0, 1), Key(SLERP, 1.5, *axis_angle((0, 1, 0), math.pi / 2)),
                                     Key(BEZIER, 2.25, 2 * math.sin(-0.5), 0.0, 0.0, 2 * math.cos(0.5))]),
    'dump_tcb': record(FLOAT1, [Key(TCB, 0.0, 1.0, 0.25, 0.5, 0.75), Key(SPLINE, 0.5, -2.0, 3.0),
                                Key(42, 1.0, 0.25)]),
    'dump_int': record(INT1, [IKey(STEP, 0.0, 7), IKey(STEP, 1.0, -3)]),
    'dump_vector': record(FLOAT3, [Key(LINEAR, 0.25, 1.0, -2.0, 3.5)]),
}


def write(out):
    write_cases(out)
    for name, data in RECORDS.items():
        with open(os.path.join(out, name + '.a2ch'), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    write_folder(sys.argv[1], __file__, write)
