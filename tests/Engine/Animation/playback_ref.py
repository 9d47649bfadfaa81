#!/usr/bin/python3
"""Writes the playback fixtures into the folder named first: walk.tc, a layout-2 clip in the clip writer's text
form, and expected.txt, one "name numbers..." line per expected value, computed with numpy and scipy.

The clip "walk" lasts 1 s; its motive node "Root" travels from (0, 0, 0) to (0, 0, 2). Rotation channels use
slerp keys, so the values at a time come from scipy's Slerp. The object is a table of five parts (see
PARTS); "Tail" has no node in the clip, and "Spare" of the clip matches no part.

Lines: "rest.<i>" the 16 row-major elements of part i's rest transform; "pose0.<i>" the pose the writers start
from (rotation x y z w, translation x y z); "sample.<i>" and "mirror.<i>" the sampled rotation and translation at
0.25 s, plain and mirrored (the reflection in x = 0 of the counterpart's values); "blend.<w>.<i>" the blend of
pose0 towards the sample at 0.25 s by weight w (the engine's rule: both rotations normalised, the target negated
when the dot product is negative, spherical weights, no renormalisation; checked against scipy's Slerp here);
"relative.<i>" rotation, translation and the 16 elements of A E, A the sampled transform and E pose0's.
"""
import os
import sys

import numpy as np
from scipy.spatial.transform import Rotation, Slerp

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402


def aa(axis, angle):
    axis = np.array(axis, dtype=float)
    return Rotation.from_rotvec(axis / np.linalg.norm(axis) * angle).as_quat()


# node: (translation keys at 0 and 1, rotation keys at 0 and 1)
NODES = {
    'Root': ([(0, 0, 0), (0, 0, 2)], [(0, 0, 0, 1), aa((0, 1, 0), 1.2)]),
    'ThighL': ([(0.1, 0.2, 0.3), (0.5, -0.2, 0.1)], [aa((1, 0, 0), 0.4), aa((1, 1, 0), 1.0)]),
    'ThighR': ([(-0.1, 0.2, 0.3), (-0.6, 0.1, 0.0)], [aa((0, 0, 1), 0.3), aa((0, 1, 0), -0.8)]),
    'Head': ([(0, 1.5, 0), (0.2, 1.5, 0.1)], [aa((1, 0, 0), 0.2), aa((0, 1, 1), 0.7)]),
    'Spare': ([(9, 9, 9), (9, 9, 9)], [(0, 0, 0, 1), (0, 0, 0, 1)]),
}
# part: (name, label, parent, mirror)
PARTS = [('root', 'Root', -1, -1), ('thigh_l', 'ThighL', 0, 2), ('thigh_r', 'ThighR', 0, 1), ('head', 'Head', 0, -1),
         ('tail', 'Tail', 0, -1)]
TAIL_REST = (aa((0, 0, 1), 0.5), (0, 0, -1))
# The pose the writers start from: rotations deliberately not of unit length.
POSE0 = [(aa((0, 1, 0), 0.3) * 2.0, (1, 2, 3)), (aa((1, 0, 1), -0.5) * 0.5, (0.5, 0.0, -0.5)),
         (-aa((0, 1, 0), 2.9), (0, 0.1, 0.2)), (aa((1, 2, 3), 1.7) * 1.5, (-1, 0, 1)), (aa((0, 1, 0), 1.0), (4, 5, 6))]
T = 0.25
WEIGHTS = ['0', '0.3', '1', '1.0005']


def clip_text():
    out = ['clip', '{', '    layout = 2', '    motive = "Root"']
    for name, (trans, rots) in NODES.items():
        out += ['    node', '    {', '        name = "%s"' % name,
                '        channel { name = "t"  data_type = "float3"  interp_type = "linear"']
        for time, v in zip((0, 1), trans):
            out.append('            key { type = "linear"  time = %d  val_0 = %r  val_1 = %r  val_2 = %r }'
                       % ((time,) + tuple(float(x) for x in v)))
        out += ['        }', '        channel { name = "q"  data_type = "float4"  interp_type = "spherical"']
        for time, q in zip((0, 1), rots):
            out.append('            key { type = "slerp"  time = %d  val_0 = %r  val_1 = %r  val_2 = %r  val_3 = %r }'
                       % ((time,) + tuple(float(x) for x in q)))
        out += ['        }', '    }']
    out.append('}')
    return '\n'.join(out) + '\n'


def f32(v):
    return np.array(v, dtype=np.float32).astype(float)


def node_at(name, t):
    trans, rots = NODES[name]
    p = f32(trans[0]) + t * (f32(trans[1]) - f32(trans[0]))
    q = Slerp([0, 1], Rotation.from_quat([f32(rots[0]), f32(rots[1])]))(t).as_quat()
    if np.dot(q, f32(rots[0])) < 0:
        q = -q
    return q, p


def rest(i):
    m = np.eye(4)
    if PARTS[i][0] == 'tail':
        m[:3, :3] = Rotation.from_quat(TAIL_REST[0]).as_matrix()
        m[:3, 3] = TAIL_REST[1]
    return m


def sample(mirrored):
    out = []
    for i, (name, label, parent, mirror) in enumerate(PARTS):
        node = PARTS[mirror][1] if mirrored and mirror >= 0 else label
        if node not in NODES:
            r = rest(i)
            q = Rotation.from_matrix(r[:3, :3]).as_quat()
            out.append((q, r[:3, 3]))
            continue
        q, p = node_at(node, T)
        if mirrored:
            q = np.array([-q[0], q[1], q[2], -q[3]])
            p = np.array([-p[0], p[1], p[2]])
        out.append((q, p))
    return out


def unit(q):
    n = np.linalg.norm(q)
    return q / n if n > 1e-6 else q


def blend(w):
    w = 0.0 if w <= -0.001 else 1.0 if w - 1 >= 0.001 else w
    out = []
    for i, (q0, p0) in enumerate(POSE0):
        q0, p0 = np.array(q0), np.array(p0, dtype=float)
        if i == 0 or PARTS[i][1] not in NODES:  # the motive part and unbound parts stay
            out.append((q0, p0))
            continue
        r, p = node_at(PARTS[i][1], T)
        a, b = unit(q0), unit(r)
        d = np.dot(a, b)
        if d < 0:
            b, d = -b, -d
        if 1 - d > 1e-6:
            th = max(np.arccos(min(d, 1.0)), 1e-6)
            wa, wb = np.sin((1 - w) * th) / np.sin(th), np.sin(w * th) / np.sin(th)
        else:
            wa, wb = 1 - w, w
        q = wa * a + wb * b
        if 0 < w < 1:  # an independent check of the spherical weights
            s = Slerp([0, 1], Rotation.from_quat([a, b]))(w).as_quat()
            assert min(np.abs(s - q).max(), np.abs(s + q).max()) < 1e-9, (i, w)
        out.append((q, p0 + w * (p - p0)))
    return out


def rigid(q, p):
    m = np.eye(4)
    m[:3, :3] = Rotation.from_quat(unit(np.array(q))).as_matrix()
    m[:3, 3] = p
    return m


def relative():
    out = []
    for i, (q0, p0) in enumerate(POSE0):
        if PARTS[i][1] not in NODES:
            out.append((np.array(q0), np.array(p0, dtype=float), np.eye(4)))
            continue
        r, p = node_at(PARTS[i][1], T)
        m = rigid(r, p) @ rigid(q0, p0)
        out.append((Rotation.from_matrix(m[:3, :3]).as_quat(), m[:3, 3], m))
    return out


def line(name, *arrays):
    return name + ' ' + ' '.join('%.9g' % x for a in arrays for x in np.ravel(a)) + '\n'


def write(out):
    with open(os.path.join(out, 'walk.tc'), 'w') as f:
        f.write(clip_text())
    with open(os.path.join(out, 'expected.txt'), 'w') as f:
        for i in range(len(PARTS)):
            f.write(line('rest.%d' % i, rest(i)))
            f.write(line('pose0.%d' % i, POSE0[i][0], POSE0[i][1]))
        for kind, values in (('sample', sample(False)), ('mirror', sample(True))):
            for i, (q, p) in enumerate(values):
                f.write(line('%s.%d' % (kind, i), q, p))
        for w in WEIGHTS:
            for i, (q, p) in enumerate(blend(float(w))):
                f.write(line('blend.%s.%d' % (w, i), q, p))
        for i, (q, p, m) in enumerate(relative()):
            f.write(line('relative.%d' % i, q, p, m))


if __name__ == '__main__':
    write_folder(sys.argv[1], __file__, write)
