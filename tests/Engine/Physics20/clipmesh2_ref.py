#!/usr/bin/python3
# Reference "ClipMesh2" payloads (version 1), laid out field by field with struct from the format's
# rules, and the text the resource's dump gives for each. Little-endian throughout.
#   name table: u32 bytes, u32 count, each name NUL-terminated and padded to (len & ~3) + 4 bytes
#   u32 T, T x (u32 mask, u32 shift, u32 third, u32 name index)
#   u32 M, M x (u32 name index, u32 tag word)
#   f32 extra, u32 V, V x 3 f32, u32 N, N x 3 u32, N x u8
# Usage: clipmesh2_ref.py case out.bin out.txt
#        clipmesh2_ref.py --probes case out.txt  (per probe x z: the triangle below, its material and every tag's value)
#        clipmesh2_ref.py --tc level.tc out.bin   (the payload the writer makes from a description)
import os
import re
import struct
import sys

CASES = {
    "level": {
        "names": ["Surface", "solid", "Water", "ladder", "stone", "mud"],
        # mask, shift, third word, name index (99: no such name)
        "tags": [(0x30, 4, 7, 0), (0x1, 0, 0, 1), (0x2, 1, 0, 2), (0x8, 3, 0, 3), (0x300, 8, 0, 99)],
        "materials": [(4, 0x25), (5, 0x0A), (99, 0x3FF)],
        "extra": 0.5,
        "vertices": [(1, 2, 3), (0, 0, 0), (1, 0, 0), (0, 0, 1)],
        "triangles": [(0, 1, 2), (1, 2, 3)],
        "tri_materials": [0, 1],
    },
    # Five floor squares of 2 x 2 side by side along x at y = 0, each of its own material: the three-bit
    # "FootStep" (1 to 4 and none), the one-bit "Ground" and the two-bit "DecalType" (0 to 3).
    "footstep": {
        "names": ["FootStep", "Ground", "DecalType", "grass", "grass-dark", "wood", "stone", "rock"],
        "tags": [(0x70, 4, 0, 0), (0x1, 0, 0, 1), (0x6, 1, 0, 2)],
        "materials": [(3, 0x11), (4, 0x23), (5, 0x30), (6, 0x45), (7, 0x05)],
        "extra": 0.0,
        "vertices": [(x, 0, z) for i in range(5) for x, z in ((2 * i, -1), (2 * i, 1), (2 * i + 2, 1), (2 * i + 2, -1))],
        "triangles": [t for i in range(5) for t in ((4 * i, 4 * i + 1, 4 * i + 2), (4 * i, 4 * i + 2, 4 * i + 3))],
        "tri_materials": [i for i in range(5) for _ in range(2)],
        "probes": [(0.5, -0.5), (1.5, 0.2), (3.2, 0.1), (5.0, -0.7), (7.5, 0.9), (9.5, 0.0), (12.0, 0.0)],
    },
    "empty": {"names": [], "tags": [], "materials": [], "extra": 0.0, "vertices": [], "triangles": [],
              "tri_materials": []},
    "bad_index": {"names": [], "tags": [], "materials": [], "extra": 0.0,
                  "vertices": [(0, 0, 0), (1, 0, 0), (0, 0, 1)], "triangles": [(0, 1, 2), (2, 1, 3)],
                  "tri_materials": [0, 0]},
}

# The same floor one unit below the origin, the wood square under it (a foot at the origin stands on wood).
CASES["footstep-under"] = dict(CASES["footstep"],
                               vertices=[(x - 5, y - 1, z) for x, y, z in CASES["footstep"]["vertices"]],
                               probes=[(x - 5, z) for x, z in CASES["footstep"]["probes"]])


def payload(c):
    area = b""
    for n in c["names"]:
        raw = n.encode()
        area += raw + b"\0" * ((len(raw) & ~3) + 4 - len(raw))
    out = struct.pack("<II", len(area), len(c["names"])) + area
    out += struct.pack("<I", len(c["tags"]))
    for t in c["tags"]:
        out += struct.pack("<4I", *t)
    out += struct.pack("<I", len(c["materials"]))
    for m in c["materials"]:
        out += struct.pack("<2I", *m)
    out += struct.pack("<f", c["extra"])
    out += struct.pack("<I", len(c["vertices"]))
    for v in c["vertices"]:
        out += struct.pack("<3f", *v)
    out += struct.pack("<I", len(c["triangles"]))
    for t in c["triangles"]:
        out += struct.pack("<3I", *t)
    out += bytes(c["tri_materials"])
    return out


def thousands(n):
    return "{:,}".format(n).replace(",", "'")


def dump(name, c):
    names = c["names"]
    name_of = lambda i: names[i] if i < len(names) else "(null)"
    v, n = len(c["vertices"]), len(c["triangles"])
    text = name + "\n"
    text += "  geometry (%s bytes) :\n" % thousands(13 * n + 12 * v)
    text += "    vertex count = %s\n" % thousands(v)
    text += "    tri.count    = %s\n" % thousands(n)
    text += "      tags:\n"
    for mask, shift, _, ni in c["tags"]:
        k = bin(mask).count("1")
        text += '        "%s"  - %s\n' % (name_of(ni), "0..%d" % (2 ** k - 1) if k > 1 else "yes/no")
    text += "      materials:\n"
    for i, (ni, word) in enumerate(c["materials"]):
        text += '        [%d] "%s"  tags:\n' % (i, name_of(ni))
        for mask, shift, _, tni in c["tags"]:
            value = (word & mask) >> (shift & 31)
            shown = str(value) if bin(mask).count("1") > 1 else ("yes" if value else "no")
            text += "          %-12s = %s\n" % (name_of(tni), shown)
    return text


def parse_tc(text):
    """The blocks of the description's subset: name { key = value ... } nested, values texts or numbers."""
    tokens = re.findall(r'"[^"]*"|[{}=]|[^\s{}="]+', text)
    pos = 0

    def block():
        nonlocal pos
        attrs, children = {}, []
        while pos < len(tokens) and tokens[pos] != "}":
            name = tokens[pos]
            pos += 1
            if tokens[pos] == "=":
                value = tokens[pos + 1]
                attrs[name] = value[1:-1] if value.startswith('"') else float(value)
                pos += 2
            else:
                pos += 1  # {
                child = block()
                pos += 1  # }
                children.append((name, child))
        return attrs, children

    return dict(block()[1])["ClipMesh2"]


def case_from_tc(path):
    attrs, children = parse_tc(open(path).read())
    names, tags, materials = [], [], []

    def index(name):
        if name not in names:
            names.append(name)
        return names.index(name)

    for kind, (a, _) in children:
        if kind == "tag":
            tags.append((int(a["mask"], 0), int(a.get("shift", "0"), 0), int(a.get("third", "0"), 0), index(a["name"])))
    material_names = [a["name"] for kind, (a, _) in children if kind == "material"]
    words = [int(a.get("tags", "0"), 0) for kind, (a, _) in children if kind == "material"]
    materials = [(index(n), w) for n, w in zip(material_names, words)]
    vertices, triangles, tri_materials, current = [], [], [], 0
    obj = open(os.path.join(os.path.dirname(path), attrs["mesh"])).read()
    for line in obj.splitlines():
        f = line.split()
        if not f:
            continue
        if f[0] == "v":
            vertices.append(tuple(float(x) for x in f[1:4]))
        elif f[0] == "usemtl":
            current = material_names.index(f[1])
        elif f[0] == "f":
            c = [int(x.split("/")[0]) for x in f[1:]]
            c = [i - 1 if i > 0 else len(vertices) + i for i in c]
            for k in range(1, len(c) - 1):
                triangles.append((c[0], c[k], c[k + 1]))
                tri_materials.append(current)
    return {"names": names, "tags": tags, "materials": materials, "extra": attrs.get("extra", 0.0),
            "vertices": vertices, "triangles": triangles, "tri_materials": tri_materials}


def inside(p, a, b, c):
    """Whether (x, z) p lies in the triangle a b c seen from above (edges included)."""
    def side(u, v):
        return (v[0] - u[0]) * (p[1] - u[2]) - (v[2] - u[2]) * (p[0] - u[0])
    s = [side(a, b), side(b, c), side(c, a)]
    return all(x >= 0 for x in s) or all(x <= 0 for x in s)


def probes(c):
    """Per probe: x z, then the first triangle below (-1 for none), its material and each tag's value."""
    lines = []
    for x, z in c["probes"]:
        found = -1
        for i, (a, b, t) in enumerate(c["triangles"]):
            if inside((x, z), c["vertices"][a], c["vertices"][b], c["vertices"][t]):
                found = i
                break
        material = c["tri_materials"][found] if found >= 0 else -1
        values = [(c["materials"][material][1] & mask) >> (shift & 31) if material >= 0 else 0
                  for mask, shift, _, _ in c["tags"]]
        lines.append("%g %g %d %d %s" % (x, z, found, material, " ".join(str(v) for v in values)))
    return "\n".join(lines) + "\n"


if __name__ == "__main__" and sys.argv[1] == "--probes":
    with open(sys.argv[3], "w") as f:
        f.write(probes(CASES[sys.argv[2]]))
elif __name__ == "__main__" and sys.argv[1] == "--tc":
    with open(sys.argv[3], "wb") as f:
        f.write(payload(case_from_tc(sys.argv[2])))
elif __name__ == "__main__":
    case = CASES[sys.argv[1]]
    with open(sys.argv[2], "wb") as f:
        f.write(payload(case))
    with open(sys.argv[3], "w") as f:
        f.write(dump(sys.argv[1], case))
