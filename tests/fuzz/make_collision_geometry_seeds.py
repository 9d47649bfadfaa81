#!/usr/bin/python3
# Writes the seed inputs of fuzz_collision_geometry into corpus/collision_geometry: CollisionGeometry2
# payloads laid out from the format's rules (u32 vertex count, f32 x, y, z each, u32 index count, u32
# indices; little-endian), and one whole record (a 20-byte header, version 2) for the raw reading.
import struct

from seed_corpus import record, write


def payload(vertices, indices):
    out = struct.pack("<I", len(vertices))
    for v in vertices:
        out += struct.pack("<3f", *v)
    return out + struct.pack("<I", len(indices)) + struct.pack("<%dI" % len(indices), *indices)


corners = [(x, y, z) for z in (-0.5, 0.5) for y in (-0.5, 0.5) for x in (-0.5, 0.5)]
quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
triangles = [i for a, b, c, d in quads for i in (a, b, c, a, c, d)]
cube = payload(corners, triangles)
seeds = {
    "cube.bin": cube,
    "empty.bin": payload([], []),
    "points_only.bin": payload(corners[:3], []),
    "truncated.bin": cube[:50],
    "too_many_vertices.bin": struct.pack("<I", 0x10000000) + cube[4:40],
    "record_v2.bin": record(2, cube),
    "record_v1.bin": record(1, payload(corners[:1], [0, 0, 0])),
}
write("collision_geometry", seeds)
