#!/usr/bin/python3
"""Writes the demo level's models into the folder given as the first argument, as glTF 2.0 files (JSON with a
base64 buffer; positions and normals VEC3 and texture coordinates VEC2 as floats, unsigned-short indices; the faces
are described counter-clockwise seen from outside and stored clockwise, as the engine's front faces run), each
with one material whose base colour texture is the image of the same name beside it (the build makes the PNG
images with ImageMagick; the mesh converter keeps only their names, as "tex/<name>").

    ground.gltf   a square of 80 x 80 units at y = 0 facing up, in 20 x 20 cells, its texture once every 4 units
    rock.gltf     a boulder: a box of 1.6 x 1 x 1.2 with its top corners drawn in, standing on y = 0
    plant.gltf    a reed: a four-sided spike 0.3 wide and 2 high standing on y = 0, with two blades beside it
    ground.obj    the ground's triangles as a Wavefront OBJ file for the level's clip mesh (ground-clip.tc): in
                  the engine's frame (z turned around, as the mesh converter turns it) and in the stored order,
                  so that each face's (b - a) x (c - a) points up, all of them of the material "ground"

Usage: make_level_models.py <folder>
"""
import base64
import json
import os
import struct
import sys


def normal(a, b, c):
    u = [b[i] - a[i] for i in range(3)]
    v = [c[i] - a[i] for i in range(3)]
    n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
    length = sum(x * x for x in n) ** 0.5 or 1.0
    return [x / length for x in n]


class Mesh:
    def __init__(self):
        self.positions, self.normals, self.uvs, self.indices = [], [], [], []

    def triangle(self, a, b, c, uva, uvb, uvc):
        """One flat triangle, counter-clockwise seen from its front."""
        n = normal(a, b, c)
        base = len(self.positions)
        for p, t in ((a, uva), (b, uvb), (c, uvc)):
            self.positions.append(list(p))
            self.normals.append(n)
            self.uvs.append(list(t))
        # Stored clockwise seen from the front: the converter keeps the order while it turns z around, and the
        # engine's front faces run clockwise on the screen.
        self.indices += [base, base + 2, base + 1]

    def quad(self, a, b, c, d, uv_scale=1.0):
        """a, b, c, d counter-clockwise seen from the front."""
        s = uv_scale
        self.triangle(a, b, c, (0, s), (s, s), (s, 0))
        self.triangle(a, c, d, (0, s), (s, 0), (0, 0))

    def obj(self, material):
        """The stored triangles in the engine's frame, each with its own three vertices."""
        corners = (self.positions[i] for i in self.indices)
        lines = ["v %r %r %r" % (float(x), float(y), float(-z)) for x, y, z in corners]
        lines.append("usemtl %s" % material)
        lines += ["f %d %d %d" % (t + 1, t + 2, t + 3) for t in range(0, len(self.indices), 3)]
        return "\n".join(lines) + "\n"

    def gltf(self, image):
        data = b"".join(struct.pack("<3f", *p) for p in self.positions)
        normals_at = len(data)
        data += b"".join(struct.pack("<3f", *n) for n in self.normals)
        uv_at = len(data)
        data += b"".join(struct.pack("<2f", *t) for t in self.uvs)
        index_at = len(data)
        data += struct.pack("<%dH" % len(self.indices), *self.indices)
        data += b"\0" * (-len(data) % 4)
        views = [{"buffer": 0, "byteOffset": 0, "byteLength": normals_at},
                 {"buffer": 0, "byteOffset": normals_at, "byteLength": uv_at - normals_at},
                 {"buffer": 0, "byteOffset": uv_at, "byteLength": index_at - uv_at},
                 {"buffer": 0, "byteOffset": index_at, "byteLength": 2 * len(self.indices)}]
        n = len(self.positions)
        accessors = [{"bufferView": 0, "componentType": 5126, "count": n, "type": "VEC3",
                      "min": [min(p[i] for p in self.positions) for i in range(3)],
                      "max": [max(p[i] for p in self.positions) for i in range(3)]},
                     {"bufferView": 1, "componentType": 5126, "count": n, "type": "VEC3"},
                     {"bufferView": 2, "componentType": 5126, "count": n, "type": "VEC2"},
                     {"bufferView": 3, "componentType": 5123, "count": len(self.indices), "type": "SCALAR"}]
        uri = "data:application/octet-stream;base64," + base64.b64encode(data).decode()
        return {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                "nodes": [{"name": image, "mesh": 0}],
                "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2},
                                            "indices": 3, "material": 0}]}],
                "materials": [{"name": image, "pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
                "textures": [{"source": 0}], "images": [{"name": image, "uri": image + ".png"}],
                "buffers": [{"byteLength": len(data), "uri": uri}], "bufferViews": views, "accessors": accessors}


def ground():
    """A grid of 20 x 20 squares, so that the per-vertex fog and light vary across it; its edges lie in the fog."""
    m = Mesh()
    h, n = 40.0, 20
    step = 2 * h / n
    for i in range(n):
        for j in range(n):
            x0, z0 = -h + i * step, -h + j * step
            x1, z1 = x0 + step, z0 + step
            uv = [(x / 4.0, z / 4.0) for x, z in ((x0, z1), (x1, z1), (x1, z0), (x0, z0))]
            a, b, c, d = (x0, 0, z1), (x1, 0, z1), (x1, 0, z0), (x0, 0, z0)
            m.triangle(a, b, c, uv[0], uv[1], uv[2])
            m.triangle(a, c, d, uv[0], uv[2], uv[3])
    return m


def box(m, lo, hi, inset=0.0):
    """A box whose top face is drawn in by inset on every side."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    b = [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]
    t = [(x0 + inset, y1, z0 + inset), (x1 - inset, y1, z0 + inset), (x1 - inset, y1, z1 - inset),
         (x0 + inset, y1, z1 - inset)]
    m.quad(t[3], t[2], t[1], t[0])  # top, facing +y
    m.quad(b[0], b[1], b[2], b[3])  # bottom, facing -y
    for i in range(4):
        j = (i + 1) % 4
        m.quad(b[j], b[i], t[i], t[j])  # the sides, facing out


def rock():
    m = Mesh()
    box(m, (-0.8, 0.0, -0.6), (0.8, 1.0, 0.6), inset=0.25)
    return m


def plant():
    m = Mesh()
    r, h = 0.15, 2.0
    base = [(-r, 0, -r), (r, 0, -r), (r, 0, r), (-r, 0, r)]
    for i in range(4):
        j = (i + 1) % 4
        m.triangle(base[j], base[i], (0, h, 0), (1, 1), (0, 1), (0.5, 0))
    # Two blades, each drawn from both sides.
    for (x, z), lean in (((0.35, 0.1), 0.5), ((-0.3, -0.2), -0.4)):
        a, b, c = (x - 0.08, 0, z), (x + 0.08, 0, z), (x + lean, 1.3, z)
        m.triangle(a, b, c, (0, 1), (1, 1), (0.5, 0))
        m.triangle(b, a, c, (1, 1), (0, 1), (0.5, 0))
    return m


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, mesh in (("ground", ground()), ("rock", rock()), ("plant", plant())):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(mesh.gltf(name), f)
    with open(os.path.join(folder, "ground.obj"), "w") as f:
        f.write(ground().obj("ground"))


if __name__ == "__main__":
    main(sys.argv[1])
