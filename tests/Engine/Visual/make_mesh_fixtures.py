#!/usr/bin/python3
"""Writes the triangle-mesh and material-group block fixtures into the folder given as the first argument (and,
with --seeds, the fuzz seeds into the folder given after it), laid out field by field from the rules of the
blocks (little-endian):

    "VMSH": "VMSH"; f32 pivot x, y, z; u32 descriptor count E (0 to 8); E x 4 descriptor bytes; f32 scale;
        u32 vertex data size S; u32 stride; u32 vertex count; u32 position offset; u32 reserved; S bytes of
        vertices; u32 element count M; M elements; u32 morph map count K; u32 morph data size T; u32 morph
        stride; T bytes of morph data only when K is not 0.
    element: u32 material index; u32 triangle count; u32 first vertex; u32 sort-group count G (0 to 8);
        G x (u16 first triangle, u16 triangle count); u32 index count I; I x u16; u32 bone count B (0 to 64);
        B x u32.
    "VMGR": "VMGR"; u32 material count; that many "VMAT" records.

Each mesh fixture is <name>.vmsh, each group <name>.vmgr; every file ends with the four bytes "NEXT", which a
loader must leave as the next thing to read (except where a size passes the end). The expected dump of the
main mesh is main.dump.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
sys.path.insert(0, HERE)
from fixture_folder import write_folder  # noqa: E402
import make_material_fixtures as materials  # noqa: E402  (the "VMAT" records laid out from their table)

NEXT = b"NEXT"

# The main mesh: four vertices of position and normal (stride 24), two elements.
POSITIONS = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (1.0, 1.0, 0.0)]
NORMALS = [(0.0, 0.0, -1.0)] * 4


def element(material=0, tris=0, first=0, groups=(), indices=(), bones=(), group_count=None, index_count=None,
            bone_count=None):
    out = struct.pack("<IIII", material, tris, first, len(groups) if group_count is None else group_count)
    out += b"".join(struct.pack("<HH", *g) for g in groups)
    out += struct.pack("<I", len(indices) if index_count is None else index_count)
    out += struct.pack("<%dH" % len(indices), *indices)
    out += struct.pack("<I", len(bones) if bone_count is None else bone_count)
    out += struct.pack("<%dI" % len(bones), *bones)
    return out


MAIN_ELEMENTS = [dict(material=0, tris=2, groups=[(0, 1), (1, 1)], indices=[0, 1, 2, 2, 1, 3], bones=[0, 1]),
                 dict(material=1, tris=1, first=1, bones=[2])]


def mesh(**change):
    m = dict(tag=b"VMSH", pivot=(1.0, 0.0, 0.0), descriptors=[(0, 2, 0, 0), (12, 2, 3, 0)], scale=2.0,
             stride=24, count=4, position=0, reserved=0xDEADBEEF, vertices=None, size=None,
             elements=[element(**e) for e in MAIN_ELEMENTS], element_count=None, morph=(0, 99, 0, b""),
             descriptor_count=None)
    m.update(change)
    if m["vertices"] is None:
        m["vertices"] = b"".join(struct.pack("<3f3f", *p, *n) for p, n in zip(POSITIONS, NORMALS))
    out = m["tag"] + struct.pack("<3f", *m["pivot"])
    out += struct.pack("<I", len(m["descriptors"]) if m["descriptor_count"] is None else m["descriptor_count"])
    out += b"".join(struct.pack("<4B", *d) for d in m["descriptors"])
    size = len(m["vertices"]) if m["size"] is None else m["size"]
    out += struct.pack("<f5I", m["scale"], size, m["stride"], m["count"], m["position"], m["reserved"])
    out += m["vertices"]
    out += struct.pack("<I", len(m["elements"]) if m["element_count"] is None else m["element_count"])
    out += b"".join(m["elements"])
    k, t, stride, data = m["morph"]
    out += struct.pack("<3I", k, t, stride) + data
    return out


def main_dump():
    lines = ["  0 morph-maps", "  3 tris, 4 vertices, 2 element(s) :"]
    for i, e in enumerate(MAIN_ELEMENTS):
        lines += ["    [%u] : %u tris  %u bones" % (i, e["tris"], len(e["bones"])), "      material :",
                  "      #%u" % e["material"], "      bones    :" + "".join(" %u" % b for b in e["bones"])]
    return "\n".join(lines) + "\n"


def meshes():
    out = {"main": mesh()}
    out["hsmv"] = mesh(tag=b"HSMV")
    out["zero_elements"] = mesh(elements=[])
    out["morph"] = mesh(morph=(2, 2 * 4 * 8, 8, bytes(range(64))))
    # Bones 0, 5 and 7 for a skeleton of three parts.
    out["bones"] = mesh(elements=[element(tris=2, indices=[0, 1, 2, 2, 1, 3], bones=[0, 5]),
                                  element(tris=1, first=1, bones=[7, 1])])
    # Three elements naming materials 0, 1 and 2.
    out["three_materials"] = mesh(elements=[element(material=i, tris=1, first=0) for i in range(3)])
    # Refused blocks: each breaks one rule.
    out["stride_zero"] = mesh(stride=0, size=0, vertices=b"")
    out["position_past_stride"] = mesh(position=16)
    out["size_not_count_by_stride"] = mesh(count=3)
    out["nine_descriptors"] = mesh(descriptors=[(0, 2, 0, 0)] * 9)
    out["nine_sort_groups"] = mesh(elements=[element(tris=2, indices=[0, 1, 2, 2, 1, 3], groups=[(0, 1)] * 9)])
    out["bones_past_palette"] = mesh(elements=[element(tris=1, bones=list(range(65)))])
    out["index_past_vertices"] = mesh(elements=[element(tris=1, indices=[0, 1, 4])])
    out["indices_not_three_per_triangle"] = mesh(elements=[element(tris=2, indices=[0, 1, 2])])
    out["non_indexed_past_vertices"] = mesh(elements=[element(tris=1, first=2)])
    out["sort_group_past_triangles"] = mesh(elements=[element(tris=2, indices=[0, 1, 2, 2, 1, 3],
                                                              groups=[(1, 2)])])
    out["morph_size_wrong"] = mesh(morph=(1, 30, 8, bytes(30)))
    return out


# Sizes that pass the end: no "NEXT" is read after them.
CUT = {"vertex_size_past_end": lambda: mesh(size=0xFFFFFFF0, count=0x0AAAAAAA, stride=24)[:-4],
       "elements_past_end": lambda: mesh(element_count=1000)}


def group(records, count=None):
    return b"VMGR" + struct.pack("<I", len(records) if count is None else count) + b"".join(records)


def groups():
    plain = materials.record(materials.plain())
    sorting = materials.record(materials.plain(flags=8))
    broken = materials.record(materials.plain(variables=[], ))
    broken = broken[:-40]  # cut inside slot 0's texgen trailer: the read fails
    return {"two": group([plain, sorting]), "one": group([plain]), "empty": group([]),
            "third_fails": group([plain, plain, broken]), "wrong_tag": b"VMXR" + group([plain])[4:],
            "count_past_end": group([plain], count=1000)}


def write(folder):
    for name, data in meshes().items():
        with open(os.path.join(folder, name + ".vmsh"), "wb") as f:
            f.write(data + NEXT)
    for name, make in CUT.items():
        with open(os.path.join(folder, name + ".vmsh"), "wb") as f:
            f.write(make())
    for name, data in groups().items():
        with open(os.path.join(folder, name + ".vmgr"), "wb") as f:
            f.write(data + NEXT)
    with open(os.path.join(folder, "main.dump"), "w") as f:
        f.write(main_dump())


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    m, g = meshes(), groups()
    for name in ("main", "morph", "bones", "index_past_vertices"):
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(g["two"] + m[name])


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--seeds":
        write_seeds(sys.argv[2])
    else:
        write_folder(sys.argv[1], __file__, write)


if __name__ == "__main__":
    main()
