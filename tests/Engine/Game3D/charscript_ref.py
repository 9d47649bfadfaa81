#!/usr/bin/python3
"""Expected values of the script table "Character" tests: the rotation matrix of a unit quaternion (the textbook
conversion, rows of the column-vector matrix) and the facing of a character turned towards a point one unit ahead
along +X and one unit up (a forward axis 45 degrees above +X). Prints "@@ name" sections."""
import math


def quaternion_rows(x, y, z, w):
    return [
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ]


def main():
    out = {}
    # 0.9 radians about the axis (1, -2, 2) / 3.
    axis = (1 / 3, -2 / 3, 2 / 3)
    half = 0.45
    q = tuple(a * math.sin(half) for a in axis) + (math.cos(half),)
    out['quaternion'] = ' '.join('%.9g' % v for v in q)
    out['quaternion_rows'] = ' '.join('%.9g' % v for row in quaternion_rows(*q) for v in row)
    pitch = math.radians(45)
    out['facing_up_x'] = '%.9g %.9g %.9g' % (math.cos(pitch), math.sin(pitch), 0.0)
    for key, value in out.items():
        print('@@ ' + key)
        print(value)


main()
