#!/usr/bin/python3
"""The placements of the preset teardown tests, computed with numpy from the rules of the scene tree: a node's
world transform is its parent's world transform times its local transform, and a node that hangs on a part of a
multi-part object takes the parent's world transform times the part's transform times its local one (4x4,
row-major, column vectors, bottom row 0 0 0 1).

Prints sections "@@ name", each one line of 16 numbers (a matrix, row by row): the grandparent's and the parent's
local transforms, the part transforms "part0" to "part2", the preset's local transform, and the world transforms
the preset has when it hangs directly on the parent ("world_direct") and on the parent's part 1 ("world_part").
Every input is a 32-bit float, and the results are computed in double precision from those values.
"""
import numpy as np


def f32(m):
    return np.asarray(m, dtype=np.float32).astype(np.float64)


def rotation(axis, degrees):
    axis = np.asarray(axis, dtype=np.float64)
    x, y, z = axis / np.linalg.norm(axis)
    a = np.radians(degrees)
    c, s, t = np.cos(a), np.sin(a), 1.0 - np.cos(a)
    return np.array([[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
                     [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
                     [t * x * z - s * y, t * y * z + s * x, t * z * z + c]])


def transform(axis, degrees, scale, translation):
    m = np.identity(4)
    m[:3, :3] = rotation(axis, degrees) @ np.diag(scale)
    m[:3, 3] = translation
    return f32(m)


def main():
    values = {
        'grandparent': transform((0, 0, 1), 30.0, (1.0, 1.0, 1.0), (5.0, -2.0, 0.5)),
        'parent': transform((1, 1, 0), -45.0, (2.0, 2.0, 2.0), (0.25, 3.0, -1.0)),
        'part0': transform((0, 1, 0), 0.0, (1.0, 1.0, 1.0), (0.0, 0.0, 0.0)),
        'part1': transform((1, 0, 0), 60.0, (1.0, 0.5, 1.5), (0.0, 2.0, 0.0)),
        'part2': transform((0, 1, 1), 120.0, (1.0, 1.0, 1.0), (0.0, -2.0, 1.0)),
        'local': transform((1, 2, 3), 75.0, (0.5, 0.5, 0.5), (1.5, -0.75, 4.0)),
    }
    parent_world = values['grandparent'] @ values['parent']
    values['world_direct'] = parent_world @ values['local']
    values['world_part'] = parent_world @ values['part1'] @ values['local']
    for name, m in values.items():
        print('@@ ' + name)
        print(' '.join(repr(float(v)) for v in m.reshape(16)))


if __name__ == '__main__':
    main()
