#!/usr/bin/python3
"""Writes blend.txt into the folder named first: the normalised-lerp pose blend computed with numpy.

Lines: "from.<i>" and "to.<i>" the two poses (rotation x y z w, translation x y z), "blend.<t>.<i>" the blend by
t: t clamped to [0, 1] (values within 0.001 outside pass), the target rotation negated when its dot product with
the source is at most 0, from + t (to - from) normalised when longer than 1e-6, translations lerped.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402

FROM = [((0, 0, 0, 1), (0, 0, 0)), ((0.2, -0.4, 0.1, 0.8), (1, 2, 3)), ((0, 0.6, 0, 0.8), (-1, 0, 1)),
        ((0.5, 0.5, 0.5, 0.5), (0, 0, 0))]
# The target at index 2 has a negative dot product with its source, the one at index 3 a dot product of 0.
TO = [((0, 0.7071068, 0, 0.7071068), (4, 0, 0)), ((-0.3, 0.1, 0.9, 0.2), (0, -2, 1)),
      ((0, -0.8, 0, -0.6), (1, 1, 1)), ((0.5, -0.5, -0.5, 0.5), (2, 2, 2))]
TS = ['-0.25', '-0.0005', '0', '0.3', '0.5', '1', '1.0008', '3']


def f32(v):
    return np.array(v, dtype=np.float32).astype(float)


def blend(t):
    s = 0.0 if t <= -0.001 else 1.0 if t - 1 >= 0.001 else t
    out = []
    for (qa, pa), (qb, pb) in zip(FROM, TO):
        a, b = f32(qa), f32(qb)
        if np.dot(a, b) <= 0:
            b = -b
        q = a + s * (b - a)
        n = np.linalg.norm(q)
        if n > 1e-6:
            q = q / n
        out.append((q, f32(pa) + s * (f32(pb) - f32(pa))))
    return out


def line(name, *arrays):
    return name + ' ' + ' '.join('%.9g' % x for a in arrays for x in np.ravel(a)) + '\n'


def write(out):
    with open(os.path.join(out, 'blend.txt'), 'w') as f:
        for i, ((qa, pa), (qb, pb)) in enumerate(zip(FROM, TO)):
            f.write(line('from.%d' % i, qa, pa))
            f.write(line('to.%d' % i, qb, pb))
        for t in TS:
            for i, (q, p) in enumerate(blend(float(t))):
                f.write(line('blend.%s.%d' % (t, i), q, p))


if __name__ == '__main__':
    write_folder(sys.argv[1], __file__, write)
