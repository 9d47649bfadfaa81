#!/usr/bin/python3
"""Writes the clip fixtures into the folder named first: "Animation2" payloads laid out field by field with
struct from the format's tables, and rotations.txt, the quaternions of the layout-1 angles from scipy.

Payload: node names as a name table (u32 text bytes, u32 count, NUL-terminated names padded to 4 bytes),
u32 layout, u32 node count, per node a u32 name index and a channel set ("A2CS", the channel names as a
name table, u32 channel count, per channel an "A2CH" record and a u32 name index), u32 motive node index
(0xFFFFFFFF for none), 3 f32 motive offset. "A2CH": tag, u32 data type, u32 interpolation, u16 pre-mode,
u16 post-mode, u32 stride 24, u32 key bytes, then keys of u32 type, f32 time, four f32 values.

rotations.txt: "a3 a4 a5 x y z w" per line, the rotation Ry(a3) Rx(a4) Rz(a5) as scipy's intrinsic 'YXZ'
Euler rotation, its sign chosen so that w >= 0.
"""
import os
import struct
import sys

from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402

FLOAT1, FLOAT3, FLOAT4 = 1, 3, 4
LINEAR = 3
NONE = 0xFFFFFFFF


def name_table(names):
    area = b''.join(n.encode() + b'\0' * (4 - len(n) % 4) for n in names)
    return struct.pack('<II', len(area), len(names)) + area


def channel(dtype, keys):
    """keys: (time, values...) tuples, all Linear, in a channel of linear interpolation and both modes 1."""
    block = b''.join(struct.pack('<If4f', LINEAR, k[0], *(list(k[1:]) + [0.0] * (5 - len(k)))) for k in keys)
    return b'A2CH' + struct.pack('<IIHHII', dtype, 1, 1, 1, 24, len(block)) + block


def channel_set(channels):
    """channels: (name, dtype, keys)."""
    names = []
    for c in channels:
        if c[0] not in names:
            names.append(c[0])
    out = b'A2CS' + name_table(names) + struct.pack('<I', len(channels))
    for name, dtype, keys in channels:
        out += channel(dtype, keys) + struct.pack('<I', names.index(name))
    return out


def clip(layout, nodes, motive, offset):
    names = []
    for n in nodes:
        if n[0] not in names:
            names.append(n[0])
    out = name_table(names) + struct.pack('<II', layout, len(nodes))
    for name, channels in nodes:
        out += struct.pack('<I', names.index(name)) + channel_set(channels)
    return out + struct.pack('<I3f', motive, *offset)


def float1(name, *keys):
    return (name, FLOAT1, list(keys))


# "walk", layout 1: "Hip" with five channels (x moving from 1 to 3 over 2 s, no third angle), "spine" with
# the translation only, "hip" with all three angles; "Hip" carries the root motion.
WALK = clip(1, [
    ('Hip', [float1('tx', (0, 1), (2, 3)), float1('ty', (0, -2)), float1('tz', (0, 0.5)),
             float1('ry', (0, 0.4)), float1('rx', (0, -0.3))]),
    ('spine', [float1('x', (0, 0.25)), float1('y', (0, 0.25)), float1('z', (0, 0.25))]),
    ('hip', [float1('x', (0, 0)), float1('y', (0, 0)), float1('z', (0, 0)),
             float1('a3', (0, 0.3)), float1('a4', (0, -0.7)), float1('a5', (0, 1.1))]),
], 0, (1.5, -2.0, 0.25))

# "turn", layout 2: "root" with a translation only, "head" with both channels; no motive node.
TURN = clip(2, [
    ('root', [('t', FLOAT3, [(0, 1, 2, 3)])]),
    ('head', [('t', FLOAT3, [(0, 4, 5, 6)]), ('q', FLOAT4, [(0, 0, 0.6, 0, 0.8), (1, 0.6, 0, 0, 0.8)])]),
], NONE, (0, 0, 0))

ANGLES = [(0.4, -0.3, 0.0), (0.3, -0.7, 1.1), (0.9, 0, 0), (0, 0.9, 0), (0, 0, 0.9), (-2.5, 0, 0), (0, 1.4, 0),
          (0, 0, -3.0), (3.0, 1.2, -0.5)]


def write(out):
    with open(os.path.join(out, 'walk.bin'), 'wb') as f:
        f.write(WALK)
    with open(os.path.join(out, 'turn.bin'), 'wb') as f:
        f.write(TURN)
    with open(os.path.join(out, 'rotations.txt'), 'w') as f:
        for a in ANGLES:
            q = Rotation.from_euler('YXZ', a).as_quat()
            if q[3] < 0:
                q = -q
            f.write('%r %r %r %.9f %.9f %.9f %.9f\n' % (a + tuple(q)))


if __name__ == '__main__':
    write_folder(sys.argv[1], __file__, write)
