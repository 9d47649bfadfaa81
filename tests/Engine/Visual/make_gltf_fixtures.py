#!/usr/bin/python3
"""Writes the glTF 2.0 fixtures of the mesh converter into the folder given as the first argument, with what
the converted blocks must hold in expected.json. glTF is JSON plus binary buffers (little-endian): accessors
of float VEC3/VEC2 and unsigned-short SCALAR over buffer views of one buffer; .glb is the 12-byte header
("glTF", version 2, length), a JSON chunk padded with spaces and a BIN chunk padded with zeros.

The engine frame: a glTF position or normal (x, y, z) becomes (x, y, -z); triangles keep their order.

    cube.gltf    a cube of 24 vertices and 12 triangles, positions, normals and texture coordinates, in
                 cube.bin beside it; no material
    quads.glb    two quads of two materials: "red" (opaque, colour 1 0 0 1) and "glass" (BLEND, double-sided,
                 base colour texture from the image "glass.png")
    big.gltf     one triangle list of 66,000 vertices without indices, only positions (22,000 triangles)
    skin.gltf    30 separate quads, quad q on joints 2q and 2q + 1 (weights 0.75, 0.25): the palettes split after
                 quad 22 (46 joints), indices into the element's palette in the vertices
    escape.gltf  a buffer whose URI leaves the folder
    short.gltf   a skinned primitive of two indices (no triangle), alone
    short2.gltf  the same beside a skinned quad: the quad's element only
    gltf1.gltf   a triangle in the layout of glTF 1.0 (objects keyed by name, asset version "1.0")
"""
import base64
import json
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
from fixture_folder import write_folder  # noqa: E402


class Builder:
    def __init__(self):
        self.bin = b""
        self.views, self.accessors = [], []

    def add(self, values, fmt, kind, component, count):
        while len(self.bin) % 4:
            self.bin += b"\0"
        data = struct.pack("<%d%s" % (len(values), fmt), *values)
        self.views.append({"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)})
        self.bin += data
        acc = {"bufferView": len(self.views) - 1, "componentType": component, "count": count, "type": kind}
        if kind == "VEC3":
            acc["min"] = [min(values[i::3]) for i in range(3)]
            acc["max"] = [max(values[i::3]) for i in range(3)]
        self.accessors.append(acc)
        return len(self.accessors) - 1

    def floats(self, rows, kind):
        return self.add([v for r in rows for v in r], "f", kind, 5126, len(rows))

    def indices(self, idx):
        return self.add(idx, "H", "SCALAR", 5123, len(idx))

    def doc(self, meshes, materials=None, extra=None, uri=None):
        d = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": list(range(len(meshes)))}],
             "nodes": [{"mesh": i} for i in range(len(meshes))], "meshes": meshes,
             "buffers": [{"byteLength": len(self.bin)}], "bufferViews": self.views, "accessors": self.accessors}
        if uri:
            d["buffers"][0]["uri"] = uri
        if materials:
            d["materials"] = materials
        d.update(extra or {})
        return d


def engine(v):
    return [v[0], v[1], -v[2]]


def cube():
    positions, normals, uvs, indices = [], [], [], []
    for axis in range(3):
        for sign in (-1.0, 1.0):
            n = [0.0, 0.0, 0.0]
            n[axis] = sign
            u, v = [(1, 2), (2, 0), (0, 1)][axis]
            base = len(positions)
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis], p[u], p[v] = sign, float(a), float(b * sign)
                positions.append(p)
                normals.append(n)
                uvs.append([(a + 1) / 2.0, (b + 1) / 2.0])
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    return positions, normals, uvs, indices


def quad(x):
    return [[x, 0.0, 0.0], [x + 1, 0.0, 0.0], [x + 1, 1.0, 0.5], [x, 1.0, 0.5]], [0, 1, 2, 0, 2, 3]


def glb(doc, binary):
    text = json.dumps(doc).encode()
    text += b" " * (-len(text) % 4)
    binary += b"\0" * (-len(binary) % 4)
    body = struct.pack("<I4s", len(text), b"JSON") + text + struct.pack("<I4s", len(binary), b"BIN\0") + binary
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def write(folder):
    expected = {}
    # The cube, its buffer in a file beside it.
    b = Builder()
    pos, nrm, uv, idx = cube()
    attrs = {"POSITION": b.floats(pos, "VEC3"), "NORMAL": b.floats(nrm, "VEC3"), "TEXCOORD_0": b.floats(uv, "VEC2")}
    ind = b.indices(idx)
    with open(os.path.join(folder, "cube.bin"), "wb") as f:
        f.write(b.bin)
    with open(os.path.join(folder, "cube.gltf"), "w") as f:
        json.dump(b.doc([{"name": "cube", "primitives": [{"attributes": attrs, "indices": ind}]}], uri="cube.bin"), f)
    expected["cube"] = {"materials": 1, "positions": [engine(p) for p in pos], "normals": [engine(n) for n in nrm],
                        "uvs": uv, "elements": [{"material": 0, "tris": 12, "first": 0, "indices": idx}]}
    # Two quads of two materials in one binary file.
    b = Builder()
    prims, positions, elements = [], [], []
    for m, x in ((0, 0.0), (1, 2.0)):
        p, i = quad(x)
        base = len(positions)
        prims.append({"attributes": {"POSITION": b.floats(p, "VEC3")}, "indices": b.indices(i), "material": m})
        positions += p
        elements.append({"material": m, "tris": 2, "first": 0, "indices": [base + k for k in i]})
    materials = [{"name": "red", "pbrMetallicRoughness": {"baseColorFactor": [1.0, 0.0, 0.0, 1.0]}},
                 {"name": "glass", "alphaMode": "BLEND", "doubleSided": True,
                  "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}]
    extra = {"textures": [{"source": 0}], "images": [{"uri": "glass.png"}]}
    with open(os.path.join(folder, "quads.glb"), "wb") as f:
        f.write(glb(b.doc([{"name": "quads", "primitives": prims}], materials, extra), b.bin))
    expected["quads"] = {"materials": 2, "positions": [engine(p) for p in positions], "elements": elements,
                         "material_names": ["mat/red", "mat/glass"], "flags": [0, 1], "textures": ["", "tex/glass"],
                         "colors": [[1.0, 0.0, 0.0, 1.0], [1.0, 1.0, 1.0, 1.0]]}
    # 66,000 vertices: the first 65,535 (21,845 triangles) and the rest (155 triangles) drawn without indices.
    b = Builder()
    count = 66000
    pos = [[float(k % 1000), float(k // 1000), float(k % 7)] for k in range(count)]
    acc = b.floats(pos, "VEC3")
    with open(os.path.join(folder, "big.gltf"), "w") as f:
        data = "data:application/octet-stream;base64," + base64.b64encode(b.bin).decode()
        json.dump(b.doc([{"name": "big", "primitives": [{"attributes": {"POSITION": acc}}]}], uri=data), f)
    expected["big"] = {"materials": 1, "vertex_count": count, "probe": [[k, engine(pos[k])] for k in
                                                                         (0, 65534, 65535, 65999)],
                       "elements": [{"material": 0, "tris": 21845, "first": 0, "indices": []},
                                    {"material": 0, "tris": 155, "first": 65535, "indices": []}]}
    # Skinned quads: 46 joints in the first palette, 14 in the second.
    b = Builder()
    pos, joints, weights, idx = [], [], [], []
    for q in range(30):
        p, i = quad(float(q))
        pos += p
        joints += [[2 * q, 2 * q + 1, 0, 0]] * 4
        weights += [[0.75, 0.25, 0.0, 0.0]] * 4
        idx += [4 * q + k for k in i]
    attrs = {"POSITION": b.floats(pos, "VEC3"), "WEIGHTS_0": b.floats(weights, "VEC4"),
             "JOINTS_0": b.add([j for r in joints for j in r], "B", "VEC4", 5121, len(joints))}
    ind = b.indices(idx)
    with open(os.path.join(folder, "skin.bin"), "wb") as f:
        f.write(b.bin)
    with open(os.path.join(folder, "skin.gltf"), "w") as f:
        json.dump(b.doc([{"name": "skin", "primitives": [{"attributes": attrs, "indices": ind}]}], uri="skin.bin"), f)
    local = [[j - (46 if v >= 23 * 4 else 0) for j in joints[v][:2]] + [0, 0] for v in range(len(joints))]
    expected["skin"] = {"positions": [engine(p) for p in pos], "bone_bytes": local, "weights": weights,
                        "elements": [{"material": 0, "tris": 46, "first": 0, "indices": idx[:138],
                                      "bones": list(range(46))},
                                     {"material": 0, "tris": 14, "first": 0, "indices": idx[138:],
                                      "bones": list(range(46, 60))}]}
    # A buffer outside the folder (the file exists, one level up).
    b = Builder()
    acc = b.floats([[0.0, 0.0, 0.0]] * 3, "VEC3")
    os.makedirs(os.path.join(folder, "models"))
    with open(os.path.join(folder, "outside.bin"), "wb") as f:
        f.write(b.bin)
    with open(os.path.join(folder, "models", "escape.gltf"), "w") as f:
        json.dump(b.doc([{"name": "escape", "primitives": [{"attributes": {"POSITION": acc}}]}],
                        uri="../outside.bin"), f)
    # Skinned primitives of fewer than three indices write no element.
    for name, with_quad in (("short", False), ("short2", True)):
        b = Builder()
        prims = []
        shapes = [([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0]], [0, 1])]
        if with_quad:
            shapes.append(quad(3.0))
        for p, i in shapes:
            attrs = {"POSITION": b.floats(p, "VEC3"), "WEIGHTS_0": b.floats([[1.0, 0.0, 0.0, 0.0]] * len(p), "VEC4"),
                     "JOINTS_0": b.add([0, 0, 0, 0] * len(p), "B", "VEC4", 5121, len(p))}
            prims.append({"attributes": attrs, "indices": b.indices(i)})
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            data = "data:application/octet-stream;base64," + base64.b64encode(b.bin).decode()
            json.dump(b.doc([{"name": name, "primitives": prims}], uri=data), f)
    expected["short2"] = {"elements": [{"material": 0, "tris": 2, "first": 0, "indices": [0, 1, 2, 0, 2, 3],
                                        "bones": [0]}]}
    # glTF 1.0: names as keys, the version in the asset.
    triangle = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    old = {"asset": {"version": "1.0"}, "scene": "s", "scenes": {"s": {"nodes": ["n"]}},
           "nodes": {"n": {"meshes": ["m"]}},
           "meshes": {"m": {"primitives": [{"attributes": {"POSITION": "a"}, "mode": 4}]}},
           "accessors": {"a": {"bufferView": "v", "byteOffset": 0, "componentType": 5126, "count": 3,
                               "type": "VEC3"}},
           "bufferViews": {"v": {"buffer": "b", "byteOffset": 0, "byteLength": len(triangle)}},
           "buffers": {"b": {"byteLength": len(triangle),
                             "uri": "data:application/octet-stream;base64," + base64.b64encode(triangle).decode()}}}
    with open(os.path.join(folder, "gltf1.gltf"), "w") as f:
        json.dump(old, f)
    with open(os.path.join(folder, "expected.json"), "w") as f:
        json.dump(expected, f)


if __name__ == "__main__":
    write_folder(sys.argv[1], __file__, write)
