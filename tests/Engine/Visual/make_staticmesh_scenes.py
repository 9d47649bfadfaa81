#!/usr/bin/python3
"""Writes the models and textures of the static-mesh pictures into the folder given as the first argument: those
of make_mesh_scenes.py (white.png/.dds, plasma.png/.dds among them) and glTF 2.0 files with normals, whose faces
run clockwise seen from outside as there:

    sphere.gltf  a unit sphere about the origin, 16 bands of latitude and 24 of longitude, the normals the
                 positions
    reed.gltf    a strip facing +Z (the engine's -Z) from x -0.3 to 0.3 and y 0 to 3 in 12 squares, so that its
                 vertices bend with the wind; normals +Z
"""
import base64
import math
import os
import struct
import sys
import json

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..'))
from fixture_folder import write_folder  # noqa: E402
import make_mesh_scenes  # noqa: E402


def gltf_with_normals(positions, normals, uvs, indices):
    data = b""
    views, accessors = [], []
    for values, kind, width in ((positions, "VEC3", 3), (normals, "VEC3", 3), (uvs, "VEC2", 2)):
        start = len(data)
        data += struct.pack("<%df" % (width * len(values)), *[c for v in values for c in v])
        views.append({"buffer": 0, "byteOffset": start, "byteLength": len(data) - start})
        accessor = {"bufferView": len(views) - 1, "componentType": 5126, "count": len(values), "type": kind}
        if values is positions:
            accessor["min"] = [min(p[i] for p in positions) for i in range(3)]
            accessor["max"] = [max(p[i] for p in positions) for i in range(3)]
        accessors.append(accessor)
    start = len(data)
    data += struct.pack("<%dH" % len(indices), *indices)
    views.append({"buffer": 0, "byteOffset": start, "byteLength": len(data) - start})
    accessors.append({"bufferView": 3, "componentType": 5123, "count": len(indices), "type": "SCALAR"})
    uri = "data:application/octet-stream;base64," + base64.b64encode(data).decode()
    primitive = {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}, "indices": 3}
    return {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
            "meshes": [{"primitives": [primitive]}], "buffers": [{"byteLength": len(data), "uri": uri}],
            "bufferViews": views, "accessors": accessors}


def sphere(bands=16, segments=24):
    positions, uvs, indices = [], [], []
    for i in range(bands + 1):
        lat = -math.pi / 2 + math.pi * i / bands
        for j in range(segments + 1):
            lon = 2 * math.pi * j / segments
            positions.append([math.cos(lat) * math.cos(lon), math.sin(lat), math.cos(lat) * math.sin(lon)])
            uvs.append([j / segments, 1 - i / bands])
    row = segments + 1
    for i in range(bands):
        for j in range(segments):
            # a along latitude, b along longitude: a x b points outward, and the corners go as add_square's.
            a, b, c, d = i * row + j, (i + 1) * row + j, (i + 1) * row + j + 1, i * row + j + 1
            indices += [a, c, b, a, d, c]
    return gltf_with_normals(positions, positions, uvs, indices)


def reed(squares=12, height=3.0, half_width=0.3):
    positions, uvs, indices = [], [], []
    step = height / squares
    for k in range(squares):
        make_mesh_scenes.add_square(positions, uvs, indices, (0.0, (k + 0.5) * step, 0.0), (half_width, 0, 0),
                                    (0, step / 2, 0))
    return gltf_with_normals(positions, [[0.0, 0.0, 1.0]] * len(positions), uvs, indices)


def write(folder):
    make_mesh_scenes.write(folder)
    for name, model in (("sphere", sphere()), ("reed", reed())):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(model, f)


if __name__ == "__main__":
    write_folder(sys.argv[1], __file__, write)
