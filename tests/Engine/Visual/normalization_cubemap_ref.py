#!/usr/bin/python3
"""The texels of a normalization cube map, computed from its rules alone (standard library only).

Usage: normalization_cubemap_ref.py EDGE OUT

Writes 6 x EDGE x EDGE little-endian u32 values to OUT: face 0 to 5 (+X, -X, +Y, -Y, +Z, -Z), each row by
row. The texel at row r, column c has u = c / (EDGE - 1) * 2 - 1 and v = r / (EDGE - 1) * 2 - 1, the
direction of its face from the table below, and holds the unit vector n of that direction as
trunc((n.x + 1) * 127) << 16 | trunc((n.y + 1) * 127) << 8 | trunc((n.z + 1) * 127).
"""
import math
import struct
import sys

FACES = [
    lambda u, v: (1.0, -v, -u),
    lambda u, v: (-1.0, -v, u),
    lambda u, v: (u, 1.0, v),
    lambda u, v: (u, -1.0, -v),
    lambda u, v: (u, -v, 1.0),
    lambda u, v: (-u, -v, -1.0),
]


def encode(d):
    length = math.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])
    r, g, b = (int((c / length + 1.0) * 127.0) for c in d)
    return r << 16 | g << 8 | b


def main():
    edge, out = int(sys.argv[1]), sys.argv[2]
    last = float(edge - 1)
    texels = []
    for face in FACES:
        for r in range(edge):
            v = r / last * 2.0 - 1.0
            for c in range(edge):
                texels.append(encode(face(c / last * 2.0 - 1.0, v)))
    with open(out, "wb") as f:
        f.write(struct.pack("<%dI" % len(texels), *texels))


if __name__ == "__main__":
    main()
