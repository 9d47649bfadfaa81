#!/usr/bin/python3
"""Writes the motion-tree fixtures into the folder named first: one layout-2 clip per entry of CLIPS in the clip
writer's text form (<name>.tc), and expected.txt with the poses of part "spine" that the trees' blends must give,
computed with numpy.

Every clip moves its motive node "Root" linearly from (0, 0, 0) to its travel over its duration and holds "spine"
at a constant rotation and translation, so a clip's spine pose is the same at any time. The pose blend is the
normalised lerp: the target rotation negated when its dot product with the source is at most 0, from + t (to -
from) normalised when longer than 1e-6, translations lerped, t clamped to [0, 1].

Lines: "spine.<clip>" the clip's spine rotation x y z w and translation x y z; "nlerp.<a>.<b>.<t>" the blend from
clip a's spine towards clip b's by t; "fade.<t>" the cross-fade of a 0.5 s Blend from "fwd" into "right" after t
seconds (weight t / 0.5).
"""
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402


def aa(axis, angle):
    axis = np.array(axis, dtype=float)
    return Rotation.from_rotvec(axis / np.linalg.norm(axis) * angle).as_quat()


# name: (duration, travel, spine rotation, spine translation)
CLIPS = {
    'fwd': (1.0, (0, 0, 2), aa((1, 0, 0), 0.3), (0, 1, 0)),
    'back': (0.5, (0, 0, -1), aa((0, 1, 0), 2.6), (0, 1.2, 0.1)),
    'left': (1.0, (-1, 0, 0), aa((0, 0, 1), -0.7), (-0.2, 1, 0)),
    'right': (2.0, (4, 0, 0), aa((1, 1, 0), -2.2), (0.3, 0.9, 0)),
    'idle': (1.0, (0, 0, 0), aa((0, 1, 1), 0.1), (0, 1, 0)),
}
NLERPS = [('fwd', 'back', '0.25'), ('fwd', 'back', '0.3'), ('fwd', 'right', '0.3'), ('back', 'right', '1')]
FADES = ['0.125', '0.25', '0.375', '0.5']


def clip_text(duration, travel, q, p):
    def key(t, v):
        names = ('val_0', 'val_1', 'val_2', 'val_3')
        return 'key { type = "linear"  time = %r  %s }' % (t, '  '.join('%s = %r' % (n, float(x))
                                                                          for n, x in zip(names, v)))
    lines = ['clip', '{', '    layout = 2', '    motive = "Root"',
             '    node', '    {', '        name = "Root"',
             '        channel { name = "t"  data_type = "float3"  interp_type = "linear"',
             '            ' + key(0.0, (0, 0, 0)), '            ' + key(duration, travel), '        }', '    }',
             '    node', '    {', '        name = "Spine"',
             '        channel { name = "t"  data_type = "float3"  interp_type = "linear"',
             '            ' + key(0.0, p), '            ' + key(duration, p), '        }',
             '        channel { name = "q"  data_type = "float4"  interp_type = "linear"',
             '            ' + key(0.0, q), '            ' + key(duration, q), '        }', '    }', '}']
    return '\n'.join(lines) + '\n'


def f32(v):
    return np.array(v, dtype=np.float32).astype(float)


def nlerp(a, b, t):
    t = 0.0 if t <= -0.001 else 1.0 if t - 1 >= 0.001 else t
    qa, pa = f32(CLIPS[a][2]), f32(CLIPS[a][3])
    qb, pb = f32(CLIPS[b][2]), f32(CLIPS[b][3])
    if np.dot(qa, qb) <= 0:
        qb = -qb
    q = qa + t * (qb - qa)
    if np.linalg.norm(q) > 1e-6:
        q = q / np.linalg.norm(q)
    return q, pa + t * (pb - pa)


def line(name, *arrays):
    return name + ' ' + ' '.join('%.9g' % x for a in arrays for x in np.ravel(a)) + '\n'


def write(out):
    for name, c in CLIPS.items():
        with open(os.path.join(out, name + '.tc'), 'w') as f:
            f.write(clip_text(*c))
    with open(os.path.join(out, 'expected.txt'), 'w') as f:
        for name, c in CLIPS.items():
            f.write(line('spine.' + name, f32(c[2]), f32(c[3])))
        for a, b, t in NLERPS:
            f.write(line('nlerp.%s.%s.%s' % (a, b, t), *nlerp(a, b, float(t))))
        for t in FADES:
            f.write(line('fade.' + t, *nlerp('fwd', 'right', float(t) / 0.5)))


if __name__ == '__main__':
    write_folder(sys.argv[1], __file__, write)
