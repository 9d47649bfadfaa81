#!/usr/bin/python3
"""Writes the seed corpus of the keyframe channel's fuzz target into corpus/animation_channel beside this
script: "A2CH" records written field by field from the record's layout (tag, u32 data type, u32
interpolation, u16 pre- and post-mode, u32 stride, u32 key-block size, then keys of u32 type, f32 time and
four f32 values), and channels in the text form.
"""
import struct

import seed_corpus

FLOAT1, FLOAT3, FLOAT4, INT1 = 1, 3, 4, 11
TCB, SPLINE, STEP, LINEAR, BEZIER, SLERP, BLEND = 0, 1, 2, 3, 5, 77, 88


def record(dtype, keys, pre=1, post=1, interp=1, order='<', stride=24):
    block = b''.join(struct.pack(order + 'If4f', t, time, *(list(v) + [0.0] * (4 - len(v)))) +
                     b'\0' * (stride - 24) for t, time, v in keys)
    return b'A2CH' + struct.pack(order + 'IIHHII', dtype, interp, pre, post, stride, len(block)) + block


def int_record(keys):
    block = b''.join(struct.pack('<Ifi3f', STEP, time, v, 0, 0, 0) for time, v in keys)
    return b'A2CH' + struct.pack('<IIHHII', INT1, 7, 1, 1, 24, len(block)) + block


def text(data_type, interp, keys):
    out = 'channel\n{\n    data_type = "%s"\n    interp_type = "%s"\n' % (data_type, interp)
    for type_, time, values in keys:
        out += '    key\n    {\n        type = "%s"\n        time = %s\n' % (type_, time)
        out += ''.join('        val_%u = %s\n' % (i, v) for i, v in enumerate(values))
        out += '    }\n'
    return (out + '}\n').encode()


SEEDS = {
    'tcb.a2ch': record(FLOAT1, [(TCB, 0, (0, 0, 0, 0)), (TCB, 0.5, (1, 0.5, 0, 1)), (SPLINE, 1.25, (-1, 2)),
                                (LINEAR, 2, (0.5,)), (STEP, 2.5, (1,))]),
    'vector.a2ch': record(FLOAT3, [(LINEAR, 0, (1, 2, 3)), (LINEAR, 1, (0, 0, 0)), (BEZIER, 2, (1, 1, 1))], 0, 2),
    'rotation.a2ch': record(FLOAT4, [(LINEAR, 0, (0, 0, 0, 1)), (SLERP, 1, (0, 0.7, 0, 0.7)),
                                     (SLERP, 1.5, (0, -0.7, 0, -0.7)), (BLEND, 2, (1, 0, 0, 0))], 2, 0, 2),
    'rotation_be.a2ch': record(FLOAT4, [(LINEAR, 0, (0, 0, 0, 1)), (SLERP, 1, (0, 0.7, 0, 0.7))], order='>'),
    'stride.a2ch': record(FLOAT1, [(LINEAR, 0, (1,)), (LINEAR, 1, (2,))], stride=28),
    'int.a2ch': int_record([(0, 3), (1, -4), (1, 9)]),
    'float1.tc': text('float1', 'linear', [('linear', 0, (1,)), ('tcb', 0.5, (2, 0.5, -1, 2)), ('step', 1, (0,)),
                                           ('nlerp', 1.5, (3,))]),
    'float4.tc': text('float4', 'spherical', [('linear', 0, (0, 0, 0, 1)), ('slerp', 1, (0, 1, 0, 1)),
                                              ('tcb', 2, ())]),
    'int1.tc': text('int1', 'step', [('step', 0, (3.5,)), ('linear', 1, (-2,))]),
}

seed_corpus.write('animation_channel', SEEDS)
