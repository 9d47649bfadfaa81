#!/usr/bin/env python3
"""Lays out "StaticMesh2" records (payload version 20) from the format's rules, with the "VMGR" and "VMSH" blocks of
make_mesh_fixtures.py, and writes the first values of the sway's two additive sequences worked out from their
rules: "sequences.txt" holds lines "c <2 x fraction>" for the creation sequence and "g <x> <z> <r>" for the gust
sequence.

Usage: make_staticmesh_fixtures.py <folder>     (or --seeds <folder> for the fuzz seeds)
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(os.path.dirname(HERE)))

from fixture_folder import run  # noqa: E402
import make_material_fixtures as materials  # noqa: E402
import make_mesh_fixtures as meshes  # noqa: E402
import make_gltf_fixtures as gltf  # noqa: E402

import base64  # noqa: E402
import json  # noqa: E402
import math  # noqa: E402

VERSION = 20
PLAIN = materials.record(materials.plain())
SPHERE = (0.0, 1.0, 0.0, 2.0)
BOX = (-1.0, 0.0, -1.0, 1.0, 3.0, 1.0)


def record(payload, version=VERSION):
    header = struct.pack("<III4BI", 16 + len(payload), materials.name_hash("StaticMesh2"), 0, version, 0, 0, 0,
                         len(payload))
    return header + payload


def payload(group, mesh, proxy=None, has_proxy=None, sphere=SPHERE, box=BOX, vis=250.0):
    out = struct.pack("<I4f6ff", 0xCAFEF00D, *sphere, *box, vis) + group
    out += struct.pack("<I", (0 if proxy is None else 1) if has_proxy is None else has_proxy)
    if proxy is not None:
        out += proxy[0]
    out += mesh
    if proxy is not None:
        out += proxy[1]
    return out


def records():
    one = meshes.group([PLAIN, PLAIN])  # the main mesh names materials 0 and 1
    main = meshes.mesh()
    bad_mesh = meshes.meshes()["stride_zero"]
    out = {
        "plain": record(payload(one, main)),
        "proxy": record(payload(one, main, proxy=(one, main))),
        # A proxy whose mesh is refused leaves the main mesh as it is.
        "bad_proxy": record(payload(one, main, proxy=(one, bad_mesh))),
        # A damaged main mesh is carried by a proxy that loads.
        "bad_main_with_proxy": record(payload(one, bad_mesh, proxy=(one, main))),
        "bad_main": record(payload(one, bad_mesh)),
        "damaged_group": record(payload(b"VMXR" + one[4:], main)),
        # A group of no materials; a group of one material while the mesh's element 1 names material 1.
        "empty_group": record(payload(meshes.group([]), main)),
        "material_past_group": record(payload(meshes.group([PLAIN]), main)),
        # Without a proxy the record ends after the main mesh: what follows is not read.
        "trailing": record(payload(one, main) + meshes.NEXT),
        "cut_in_bounds": record(payload(one, main)[:30]),
        "version_21": record(payload(one, main), version=21),
        "inverted_box": record(payload(one, main, box=(1.0, 0.0, 0.0, 0.0, 1.0, 1.0))),
    }
    return out


def next_word(s):
    s &= 0xFFFFFFFF
    return ((2 * s) | 1) & 0xFFFFFFFF if s & 0x70000000 else (2 * s) & 0xFFFFFFFF


def fraction(v):
    return (v % 10000) / 10000.0


def sequences(n=64):
    lines = []
    a, b, c = 0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE
    for _ in range(n):
        lines.append("c %.6f" % (2.0 * fraction(b)))
        a, b, c = b, c, next_word(a + b + c)
    a, b, c = 0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE
    for _ in range(n):
        a2 = next_word(a + b + c)
        x = 2.0 * fraction(b) - 1.0
        b2 = next_word(b + c + a2)
        z = 2.0 * fraction(c) - 1.0
        c2 = next_word(c + a2 + b2)
        a, b, c = a2, b2, c2
        lines.append("g %.6f %.6f %.6f" % (x, z, fraction(a)))
    return "\n".join(lines) + "\n"


# The converter's model: two triangles of one mesh; the proxy: one triangle.
ROCK = [[0.0, 0.0, 0.0], [2.0, 0.0, 0.0], [0.0, 4.0, 2.0], [1.0, 1.0, -1.0]]
ROCK_PROXY = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]


def model(positions, indices):
    b = gltf.Builder()
    prim = {"attributes": {"POSITION": b.floats(positions, "VEC3")}, "indices": b.indices(indices)}
    d = b.doc([{"primitives": [prim]}], uri="data:application/octet-stream;base64," +
              base64.b64encode(b.bin).decode())
    return json.dumps(d)


def rock_bounds():
    """The box and sphere the converter must write: in the engine's frame (z mirrored), the box around the
    vertices and the sphere about its centre through the farthest vertex."""
    pts = [gltf.engine(p) for p in ROCK]
    lo = [min(p[k] for p in pts) for k in range(3)]
    hi = [max(p[k] for p in pts) for k in range(3)]
    c = [(lo[k] + hi[k]) / 2 for k in range(3)]
    r = max(math.sqrt(sum((p[k] - c[k]) ** 2 for k in range(3))) for p in pts)
    return c + [r] + lo + hi


def write(folder):
    with open(os.path.join(folder, "rock.gltf"), "w") as f:
        f.write(model(ROCK, [0, 1, 2, 0, 2, 3]))
    with open(os.path.join(folder, "rock-proxy.gltf"), "w") as f:
        f.write(model(ROCK_PROXY, [0, 1, 2]))
    with open(os.path.join(folder, "rock.tc"), "w") as f:
        f.write('StaticMesh2 {\n    model = "rock.gltf"\n    proxy = "rock-proxy.gltf"\n    vis_distance = 300\n}\n')
    with open(os.path.join(folder, "rock.bounds"), "w") as f:
        f.write(" ".join("%.7g" % v for v in rock_bounds()) + "\n")
    for name, data in records().items():
        with open(os.path.join(folder, name + ".sm2"), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "sequences.txt"), "w") as f:
        f.write(sequences())


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    for name in ("plain", "proxy", "bad_proxy", "trailing"):
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(records()[name])


if __name__ == "__main__":
    run(__file__, write, write_seeds)
