#!/usr/bin/python3
"""Writes the models and textures of the mesh pictures into the folder given as the first argument: glTF 2.0
files (JSON with a base64 buffer; positions VEC3 and texture coordinates VEC2 as floats, unsigned-short indices),
whose faces run clockwise seen from outside (the mesh converter keeps the triangle order while it turns z around,
and the engine's front faces run clockwise on the screen), and textures that ImageMagick
makes, each as a PNG (which the reference rasteriser reads) and an uncompressed DDS without mipmaps (which the
engine loads).

    plate.gltf   a square from -15.5 to 15.5 in x and y at z = 0, facing +Z (the engine's -Z, the camera)
    cube.gltf    a cube from -1 to 1, each face the whole texture
    layers.gltf  three squares of half size 1 at glTF z 0, -1 and -2 (engine z 0, 1, 2), centred at (-0.6, -0.3),
                 (0, 0) and (0.6, 0.3), the nearest first
    white.png    4 x 4 opaque white
    plasma.png   32 x 32, ImageMagick's plasma with seed 5, opaque
"""
import base64
import json
import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
from fixture_folder import write_folder  # noqa: E402


def gltf(positions, uvs, indices):
    data = struct.pack("<%df" % (3 * len(positions)), *[c for p in positions for c in p])
    uv_at = len(data)
    data += struct.pack("<%df" % (2 * len(uvs)), *[c for t in uvs for c in t])
    index_at = len(data)
    data += struct.pack("<%dH" % len(indices), *indices)
    views = [{"buffer": 0, "byteOffset": 0, "byteLength": uv_at},
             {"buffer": 0, "byteOffset": uv_at, "byteLength": index_at - uv_at},
             {"buffer": 0, "byteOffset": index_at, "byteLength": len(data) - index_at}]
    accessors = [{"bufferView": 0, "componentType": 5126, "count": len(positions), "type": "VEC3",
                  "min": [min(p[i] for p in positions) for i in range(3)],
                  "max": [max(p[i] for p in positions) for i in range(3)]},
                 {"bufferView": 1, "componentType": 5126, "count": len(uvs), "type": "VEC2"},
                 {"bufferView": 2, "componentType": 5123, "count": len(indices), "type": "SCALAR"}]
    uri = "data:application/octet-stream;base64," + base64.b64encode(data).decode()
    return {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2}]}],
            "buffers": [{"byteLength": len(data), "uri": uri}], "bufferViews": views, "accessors": accessors}


def add_square(positions, uvs, indices, centre, t1, t2):
    """A square centre + a t1 + b t2 (a, b in -1..1) facing t1 x t2, clockwise seen from that side."""
    base = len(positions)
    for a, b, uv in ((-1, -1, (0, 1)), (1, -1, (1, 1)), (1, 1, (1, 0)), (-1, 1, (0, 0))):
        positions.append([centre[i] + a * t1[i] + b * t2[i] for i in range(3)])
        uvs.append(list(uv))
    indices += [base, base + 2, base + 1, base, base + 3, base + 2]


def write(folder):
    p, t, i = [], [], []
    add_square(p, t, i, (0, 0, 0), (15.5, 0, 0), (0, 15.5, 0))
    models = {"plate": (p, t, i)}
    p, t, i = [], [], []
    for axis in range(3):
        for sign in (1, -1):
            n = [0, 0, 0]
            n[axis] = sign
            a = [0, 0, 0]
            a[(axis + 1) % 3] = 1
            b = [0, 0, 0]
            b[(axis + 2) % 3] = sign
            # (axis + 1) x (axis + 2) is +axis; with b's sign the square faces n.
            add_square(p, t, i, n, a, b)
    models["cube"] = (p, t, i)
    p, t, i = [], [], []
    for (x, y), z in (((-0.6, -0.3), 0.0), ((0.0, 0.0), -1.0), ((0.6, 0.3), -2.0)):
        add_square(p, t, i, (x, y, z), (1, 0, 0), (0, 1, 0))
    models["layers"] = (p, t, i)
    for name, model in models.items():
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(gltf(*model), f)
    for name, source in (("white", ["-size", "4x4", "xc:white"]), ("plasma", ["-size", "32x32", "-seed", "5",
                                                                               "plasma:"])):
        png = os.path.join(folder, name + ".png")
        subprocess.run(["convert"] + source + ["-alpha", "off", "PNG24:" + png], check=True)
        subprocess.run(["convert", png, "-alpha", "set", "-define", "dds:compression=none", "-define",
                        "dds:mipmaps=0", os.path.join(folder, name + ".dds")], check=True)


if __name__ == "__main__":
    write_folder(sys.argv[1], __file__, write)
