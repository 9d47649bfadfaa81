#!/usr/bin/python3
# The reference "CollisionGeometry2" payload of a Wavefront OBJ file, laid out from the format's rules
# with struct: u32 vertex count, the vertices as three f32 each, u32 index count, the u32 indices, all
# little-endian. Faces become triangle fans over their corners; a corner's vertex index is counted from 1,
# a negative one from the end of the vertices read so far.
# Usage: collision_geometry_ref.py in.obj out.bin
import struct
import sys


def payload(text):
    vertices, indices = [], []
    for line in text.splitlines():
        fields = line.split()
        if not fields:
            continue
        if fields[0] == "v":
            vertices.append(tuple(float(f) for f in fields[1:4]))
        elif fields[0] == "f":
            corners = []
            for corner in fields[1:]:
                i = int(corner.split("/")[0])
                corners.append(i - 1 if i > 0 else len(vertices) + i)
            for k in range(1, len(corners) - 1):
                indices += [corners[0], corners[k], corners[k + 1]]
    out = struct.pack("<I", len(vertices))
    for v in vertices:
        out += struct.pack("<3f", *v)
    out += struct.pack("<I", len(indices))
    out += struct.pack("<%dI" % len(indices), *indices)
    return out


if __name__ == "__main__":
    with open(sys.argv[1]) as f:
        data = payload(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(data)
