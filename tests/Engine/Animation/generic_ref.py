#!/usr/bin/python3
"""Writes the generic-animation fixtures into the folder named first: offset.tc, a text channel set with
three channels (a linear float1 "pos_y", a TCB float1 "wobble" and a linear float3 "move"), and
expected.txt, the outputs an owner reads while it advances the looped animation by the steps below.

Each line of expected.txt is "TIME V0 V1 ...": the animation's time and its eight outputs after the step.
The outputs: "pos_x" 0, "pos_y" 1, "pos_z" 2, "move" 3..5, "wobble" 6, "unused" 7; targets without a
channel keep their initial values. The channel values come from the interpolation rules of channel_ref.py;
the loop wraps a time past the duration (the longest channel, 2 s) by subtracting the duration until the
time is no more than it, and the first line is the rewound state.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import channel_ref as ref  # noqa: E402
from channel_ref import FLOAT1, FLOAT3, LINEAR, TCB, Key, f32  # noqa: E402

CHANNELS = [
    ('pos_y', FLOAT1, [Key(LINEAR, 0.0, 1.0), Key(LINEAR, 1.0, 3.0), Key(LINEAR, 2.0, -1.0)]),
    ('wobble', FLOAT1, [Key(TCB, 0.0, 0.0, 0.0, 0.0, 0.0), Key(TCB, 0.5, 2.0, 0.25, 0.0, 0.5),
                        Key(TCB, 1.25, -1.0, 0.0, 0.5, 0.0), Key(TCB, 2.0, 1.0, 0.0, 0.0, 0.0)]),
    ('move', FLOAT3, [Key(LINEAR, 0.0, 1.0, 2.0, 3.0), Key(LINEAR, 1.5, -2.0, 0.5, 6.0)]),
]
# name, offset, initial values
OUTPUTS = [('pos_x', 0, [7.0]), ('pos_y', 1, [8.0]), ('pos_z', 2, [9.0]), ('move', 3, [0.5, 0.5, 0.5]),
           ('wobble', 6, [-2.0]), ('unused', 7, [4.0])]
DURATION = 2.0
STEPS = [0.25] * 6 + [1.0] + [0.3] * 5 + [0.0, 1.75]


def channel_text(name, dtype, keys):
    kind = {FLOAT1: 'float1', FLOAT3: 'float3'}[dtype]
    lines = ['    channel', '    {', '        name = "%s"  data_type = "%s"  interp_type = "linear"' % (name, kind)]
    for k in keys:
        width = ref.WIDTH[dtype] + (3 if k.type == TCB else 0)
        vals = '  '.join('val_%d = %r' % (i, k.value[i]) for i in range(width))
        lines.append('        key { type = "%s"  time = %r  %s }' % ('tcb' if k.type == TCB else 'linear', k.time, vals))
    lines.append('    }')
    return '\n'.join(lines)


def outputs(t):
    out = []
    values = {name: ref.value_at(dtype, keys, 1, 1, t, [0.0] * ref.WIDTH[dtype]) for name, dtype, keys in CHANNELS}
    for name, _, initial in OUTPUTS:
        out += values.get(name, initial)
    return out


def write(out):
    with open(os.path.join(out, 'offset.tc'), 'w') as f:
        f.write('channel_set\n{\n' + '\n'.join(channel_text(*c) for c in CHANNELS) + '\n}\n')
    lines = []
    t = 0.0
    lines.append((t, outputs(t)))
    for dt in STEPS:
        t = f32(t + dt)
        while t > DURATION:
            t = f32(t - DURATION)
        lines.append((t, outputs(t)))
    with open(os.path.join(out, 'expected.txt'), 'w') as f:
        for t, values in lines:
            f.write(' '.join('%.9g' % v for v in [t] + values) + '\n')


if __name__ == '__main__':
    ref.write_folder(sys.argv[1], __file__, write)
