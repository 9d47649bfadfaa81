#!/usr/bin/python3
"""Writes the multi-mesh fixtures into the folder given as the first argument (and, with --seeds, the fuzz
seeds into the folder given after it).

MultiMesh2 records (<name>.mm2), laid out field by field from the record's table: the 20-byte resource header
(u32 record size = 16 + payload, u32 class key, u32 name index, u8 version 28, u8 method 0, u8 flags 0, u8 0,
u32 payload size), then the name table (u32 bytes B, u32 count N, N names each padded with zeros to the next
multiple of 4); u32 S, S x ("VMGR" block, u32 name index); u32 has proxy group [, "VMGR" block]; u32 P,
P x (u32 name, u32 label, u32 parent (0xFFFFFFFF root), 3 f32 pivot, "VMSH" block, i32 has proxy mesh
[, "VMSH" block]); 4 f32 sphere; 6 f32 box; u32 skeleton name; u32 M, M x u32 morph name; u32 flags.
The expected dumps of the loaded records are <name>.dump, written from the dump's rules.

glTF 2.0 models for the converter (JSON with a base64 buffer):
    parts.gltf        a node "root" (no mesh, translation (0, 0, 2)) over "body" (mesh "body_mesh", translation
                      (0, 1, 0), two quads of the materials "skin" and "cloth") over "arm" (mesh "arm_mesh",
                      translation (1, 0, 0), one quad of "cloth")
    parts.tc          parts.gltf with the proxies of parts-proxy.gltf, the skeleton "skel/parts", the default
                      skin "plain" and a skin "blue" that replaces "mat/cloth"
    parts-proxy.gltf  nodes "body" and "arm" (the same places), one triangle each, material "proxy"
    creature.gltf     one skinned node "creature" (joints "hip" and "spine") whose mesh has three morph targets
                      named "smile", "blink" and "frown"
parts_layout.mm2 is the record the converter must write for parts.gltf alone, laid out here from the model
(positions through the node transforms into model space, then (x, y, -z); stride 32: position, normal
(0, 0, 0) without normals, texture coordinates; indices per primitive from the first vertex of the part);
its materials are placeholders of the same count (the materials are the material writer's concern).
"""
import base64
import json
import math
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
sys.path.insert(0, HERE)
from fixture_folder import run  # noqa: E402
import make_material_fixtures as materials  # noqa: E402  (the "VMAT" records laid out from their table)
import make_mesh_fixtures as meshes  # noqa: E402  (the "VMSH" and "VMGR" blocks laid out from their tables)
import make_gltf_fixtures  # noqa: E402  (glTF accessors over one buffer)

NONE = 0xFFFFFFFF
VERSION = 28
PLAIN = materials.record(materials.plain())


def names_block(names):
    return materials.name_table(names)


def record(payload, version=VERSION):
    header = struct.pack("<III4BI", 16 + len(payload), materials.name_hash("MultiMesh2"), 0, version, 0, 0, 0,
                         len(payload))
    return header + payload


def part(name, label, parent, pivot, mesh, proxy=None, has_proxy=None):
    out = struct.pack("<III3f", name, label, parent, *pivot) + mesh
    flag = (1 if proxy is not None else 0) if has_proxy is None else has_proxy
    out += struct.pack("<i", flag)
    return out + (proxy or b"")


def payload(names, skins, parts, proxy_group=None, sphere=(0.5, 0.5, 0.0, 1.0), box=(0, 0, 0, 1, 1, 0),
            skeleton=NONE, morphs=(), flags=0, skin_count=None, part_count=None, morph_count=None):
    out = names_block(names)
    out += struct.pack("<I", len(skins) if skin_count is None else skin_count)
    for group, name in skins:
        out += group + struct.pack("<I", name)
    out += struct.pack("<I", 0 if proxy_group is None else 1) + (proxy_group or b"")
    out += struct.pack("<I", len(parts) if part_count is None else part_count) + b"".join(parts)
    out += struct.pack("<4f", *sphere) + struct.pack("<6f", *box)
    out += struct.pack("<I", skeleton)
    out += struct.pack("<I", len(morphs) if morph_count is None else morph_count)
    out += struct.pack("<%dI" % len(morphs), *morphs) + struct.pack("<I", flags)
    return out


# The dump, from its rules: the main mesh of make_mesh_fixtures (3 triangles, 4 vertices, two elements of
# materials 0 and 1) is bound to a one-material group, so the binding stops at element 1 and the mesh dumps
# the material indices.
def mesh_dump(morph_maps=0):
    lines = ["    %u morph-maps" % morph_maps, "    3 tris, 4 vertices, 2 element(s) :"]
    for i, e in enumerate(meshes.MAIN_ELEMENTS):
        lines += ["      [%u] : %u tris  %u bones" % (i, e["tris"], len(e["bones"])), "        material :",
                  "        #%u" % e["material"], "        bones    :" + "".join(" %u" % b for b in e["bones"])]
    return lines


def dump(name, parts, skins, morphs, skinned=False, sphere=(0.5, 0.5, 0.0, 1.0)):
    """parts: (name, label, parent index or -1, parent name, pivot, morph maps, has proxy)"""
    lines = ['"%s" (%u parts):' % (name, len(parts))]
    for i, (pname, label, parent, parent_name, pivot, maps, proxy) in enumerate(parts):
        lines.append("  skinned : %s" % ("yes" if skinned else "no"))
        lines.append('  part [%02u] "%s" (%s) :' % (i, pname, label))
        lines.append("    pivot  : {%.3f %.3f %.3f}" % pivot)
        lines.append('   bound   : (%.3f %.3f %.3f), %.3f ' % sphere + '    parent : %i "%s"' % (parent, parent_name))
        lines.append("  mesh:")
        lines += mesh_dump(maps)
        if proxy:
            lines.append("  proxy-mesh:")
            lines += mesh_dump()
    lines.append("  skins (%u) :" % len(skins))
    lines += ['    [%02u] "%s"' % (i, s) for i, s in enumerate(skins)]
    first_maps = parts[0][5] if parts else 0
    lines.append("  morphs (%u) :" % first_maps)
    for i in range(first_maps):
        lines.append('    [%02u] "%s"' % (i, morphs[i] if i < len(morphs) else "<non-existing morph>"))
    return "\n".join(lines) + "\n"


def records():
    one = meshes.group([PLAIN])
    main = meshes.mesh()
    morph3 = meshes.mesh(morph=(3, 3 * 4 * 8, 8, bytes(96)))
    out, dumps = {}, {}
    # One part, one skin, no proxies, M = 0.
    names = ["default", "body", "torso"]
    out["one_part"] = payload(names, [(one, 0)], [part(1, 2, NONE, (1.0, 2.0, 3.0), main)])
    dumps["one_part"] = dump("one_part", [("body", "torso", -1, "<none>", (1.0, 2.0, 3.0), 0, False)], ["default"],
                             [])
    # A name index equal to N: no text.
    out["null_name"] = payload(names, [(one, 3)], [part(3, 2, NONE, (0, 0, 0), main)], skeleton=3)
    dumps["null_name"] = dump("null_name", [("(null)", "torso", -1, "<none>", (0, 0, 0), 0, False)], ["(null)"], [])
    # Skinned, two parts, the second under the first; the skeleton named.
    names = ["default", "hip", "leg", "skel/legs"]
    out["skinned"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 1, 0), main), part(2, 2, 0, (0, 0.5, 0), main)],
                             skeleton=3, flags=1, sphere=(0.0, 1.0, 0.0, 2.5))
    dumps["skinned"] = dump("skinned", [("hip", "hip", -1, "<none>", (0, 1, 0), 0, False),
                                        ("leg", "leg", 0, "hip", (0, 0.5, 0), 0, False)], ["default"], [], True,
                            (0.0, 1.0, 0.0, 2.5))
    # Three morph maps in the first part's mesh, two morph names.
    names = ["default", "face", "smile", "blink", "red"]
    out["morphs"] = payload(names, [(one, 0), (one, 4)], [part(1, 1, NONE, (0, 0, 0), morph3)], morphs=[2, 3])
    dumps["morphs"] = dump("morphs", [("face", "face", -1, "<none>", (0, 0, 0), 3, False)], ["default", "red"],
                           ["smile", "blink"])
    # A proxy group and a proxy mesh on the second part only.
    names = ["default", "a", "b"]
    out["proxy"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main),
                                               part(2, 2, 0, (0, 0, 0), main, proxy=main)], proxy_group=one)
    dumps["proxy"] = dump("proxy", [("a", "a", -1, "<none>", (0, 0, 0), 0, False),
                                    ("b", "b", 0, "a", (0, 0, 0), 0, True)], ["default"], [])
    # An inverted box: reported, stored, loaded.
    out["inverted_box"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main)], box=(0, 0, 0, -1, 1, 1))

    # Refused records, each breaking one rule.
    bad = {}
    bad["no_skin"] = payload(names, [], [part(1, 1, NONE, (0, 0, 0), main)])
    bad["parent_past_count"] = payload(names, [(one, 0)], [part(1, 1, 1, (0, 0, 0), main)])
    bad["parent_cycle"] = payload(names, [(one, 0)], [part(1, 1, 1, (0, 0, 0), main), part(2, 2, 0, (0, 0, 0), main)])
    bad["parent_self"] = payload(names, [(one, 0)], [part(1, 1, 0, (0, 0, 0), main)])
    bad["proxy_without_group"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main, proxy=main)])
    bad["skins_past_end"] = payload(names, [(one, 0)], [], skin_count=100000)
    bad["parts_past_end"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main)], part_count=0x40000000)
    bad["morphs_past_end"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main)], morph_count=0x40000001)
    bad["damaged_group"] = payload(names, [(b"VMXR" + one[4:], 0)], [part(1, 1, NONE, (0, 0, 0), main)])
    bad["damaged_mesh"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), meshes.meshes()["stride_zero"])])
    bad["damaged_proxy_mesh"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main,
                                                                 proxy=meshes.meshes()["hsmv"])], proxy_group=one)
    bad["cut_before_flags"] = out["one_part"][:-4]
    bad["damaged_names"] = struct.pack("<II", 1000, 3) + out["one_part"][8:]
    rec = {k: record(v) for k, v in out.items()}
    rec.update({k: record(v) for k, v in bad.items()})
    rec["version_27"] = record(out["one_part"], version=27)
    return rec, dumps, sorted(list(bad) + ["version_27"])


# ---- glTF models ----

class Doc(make_gltf_fixtures.Builder):
    def __init__(self):
        super().__init__()
        self.nodes, self.meshes, self.materials = [], [], []

    def json(self, roots, extra=None):
        d = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": roots}], "nodes": self.nodes,
             "meshes": self.meshes, "accessors": self.accessors, "bufferViews": self.views,
             "buffers": [{"byteLength": len(self.bin),
                          "uri": "data:application/octet-stream;base64," + base64.b64encode(self.bin).decode()}]}
        if self.materials:
            d["materials"] = self.materials
        d.update(extra or {})
        return d


def quad(x0, y0):
    return [[x0, y0, 0.0], [x0 + 1, y0, 0.0], [x0 + 1, y0 + 1, 0.0], [x0, y0 + 1, 0.0]], [0, 1, 2, 0, 2, 3]


# The parts model: (node name, mesh name, translation, [(positions, indices, material)]), nesting below.
ROOT_T = [0.0, 0.0, 2.0]
BODY = ("body", "body_mesh", [0.0, 1.0, 0.0], [quad(0.0, 0.0) + (0,), quad(2.0, 0.0) + (1,)])
ARM = ("arm", "arm_mesh", [1.0, 0.0, 0.0], [quad(0.0, -1.0) + (1,)])


def parts_model():
    d = Doc()
    d.materials = [{"name": "skin", "pbrMetallicRoughness": {"baseColorFactor": [1.0, 0.8, 0.6, 1.0]}},
                   {"name": "cloth", "pbrMetallicRoughness": {"baseColorFactor": [0.2, 0.6, 0.2, 1.0]}}]
    for name, mesh, t, prims in (BODY, ARM):
        d.meshes.append({"name": mesh, "primitives": [
            {"attributes": {"POSITION": d.floats(p, "VEC3")}, "indices": d.add(i, "H", "SCALAR", 5123, len(i)),
             "material": m} for p, i, m in prims]})
        d.nodes.append({"name": name, "mesh": len(d.meshes) - 1, "translation": t})
    d.nodes[0]["children"] = [1]
    d.nodes.append({"name": "root", "translation": ROOT_T, "children": [0]})
    return d.json([2])


def proxy_model():
    d = Doc()
    d.materials = [{"name": "proxy"}]
    tri = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]
    for name, t in (("body", [0.0, 1.0, 2.0]), ("arm", [1.0, 1.0, 2.0])):
        d.meshes.append({"name": name + "_proxy", "primitives": [
            {"attributes": {"POSITION": d.floats(tri, "VEC3")}, "material": 0}]})
        d.nodes.append({"name": name, "mesh": len(d.meshes) - 1, "translation": t})
    return d.json([0, 1])


def creature_model():
    d = Doc()
    pos, idx = quad(0.0, 0.0)
    joints = [[0, 1, 0, 0]] * 4
    weights = [[0.5, 0.5, 0.0, 0.0]] * 4
    targets = [{"POSITION": d.floats([[0.0, 0.0, 0.1 * (k + 1)]] * 4, "VEC3")} for k in range(3)]
    d.meshes.append({"name": "creature_mesh", "extras": {"targetNames": ["smile", "blink", "frown"]},
                     "primitives": [{"attributes": {"POSITION": d.floats(pos, "VEC3"),
                                                    "JOINTS_0": d.add([j for r in joints for j in r], "B", "VEC4",
                                                                      5121, 4),
                                                    "WEIGHTS_0": d.floats(weights, "VEC4")},
                                     "indices": d.indices(idx), "targets": targets}]})
    d.nodes = [{"name": "creature", "mesh": 0, "skin": 0}, {"name": "hip", "children": [2]},
               {"name": "spine", "translation": [0.0, 1.0, 0.0]}]
    return d.json([0, 1], {"skins": [{"joints": [1, 2]}]})


PARTS_TC = """MultiMesh2 {
    model = "parts.gltf"
    proxy = "parts-proxy.gltf"
    skeleton = "skel/parts"
    skin_name = "plain"
    skin {
        name = "blue"
        material {
            name = "mat/cloth" class = "base" lighting = "PerVertex" blending = "Opaque" reflection = "None"
            morphing = "None" bump = "None" detail = "None" diffuse_alpha = "Opacity" color = "0 0 1 1"
        }
    }
}
"""


def engine(p):
    return [p[0], p[1], -p[2]]


def parts_layout():
    """The record for parts.gltf alone, from the model: model-space positions, bounds, parts."""
    names, parts, every = ["default"], [], []

    def text(t):
        if t not in names:
            names.append(t)
        return names.index(t)

    placed = []
    for k, (name, mesh, t, prims) in enumerate((BODY, ARM)):
        origin = [ROOT_T[c] + t[c] + (BODY[2][c] if k == 1 else 0.0) for c in range(3)]
        vertices, elements = b"", []
        count = 0
        for p, i, m in prims:
            base = count
            for v in p:
                at = engine([v[c] + origin[c] for c in range(3)])
                every.append(at)
                vertices += struct.pack("<8f", *at, 0.0, 0.0, 0.0, 0.0, 0.0)
                count += 1
            elements.append(meshes.element(material=m, tris=len(i) // 3, indices=[base + x for x in i]))
        block = b"VMSH" + struct.pack("<3f", 0, 0, 0) + struct.pack("<I", 3)
        block += bytes([0, 2, 0, 0, 12, 2, 3, 0, 24, 1, 5, 0])
        block += struct.pack("<f5I", 1.0, len(vertices), 32, count, 0, 0) + vertices
        block += struct.pack("<I", len(elements)) + b"".join(elements) + struct.pack("<3I", 0, 0, 0)
        placed.append((text(name), text(mesh), NONE if k == 0 else 0, engine(origin), block))
    parts = [part(n, lbl, par, piv, blk) for n, lbl, par, piv, blk in placed]
    lo = [min(p[c] for p in every) for c in range(3)]
    hi = [max(p[c] for p in every) for c in range(3)]
    centre = [(lo[c] + hi[c]) / 2 for c in range(3)]
    radius = max(math.sqrt(sum((p[c] - centre[c]) ** 2 for c in range(3))) for p in every)
    group = meshes.group([PLAIN, PLAIN])
    return record(payload(names, [(group, 0)], parts, sphere=centre + [radius], box=lo + hi))


# Records of the scene-node tests (node_<name>.mm2), each with the main mesh (bones 0 to 2) in every part:
#   rigid    parts base (root, pivot (0, 0, 0)) > arm (pivot (1, 0, 0)) > hand (pivot (2, 0, 0)); the skeleton
#            name "skel/none"; skins "default" and "red"; sphere (1, 2, 3) radius 2; box (0, 0, 0)-(2, 4, 6)
#   skinned  parts hip (root) and leg (under hip), skinned, the skeleton "skel/legs"; one skin
#   bound    rigid parts root (root), mid (under root) and free (under mid, pivot (0, 1, 0)), the skeleton
#            "skel/chain"; one skin
#   257      257 rigid root parts; 257_skinned the same with the skinned flag
# and the records of the draws, whose part meshes have one element of material 0 (two triangles, pivot at the
# origin, scale 1), so that every part draws once, and whose materials are unlit:
#   draw_rigid    rigid parts base > arm (pivot (1, 0, 0)) > hand (pivot (2, 0, 0)), the skeleton name "skel/none";
#                 skins "default" (colour 1 0.5 0.25 1) and "blue" (0.25 0.5 1 1); a proxy group (colour
#                 0 1 0 1) and a proxy mesh on the arm only
#   draw_skinned  skinned parts hip (bones 0 and 1) and leg (bones 1 and 2, under hip), the skeleton
#                 "skel/legs", one skin of the class "skinned"
#   draw_bound    rigid parts root, mid (under root) and free (under mid, pivot (0, 1, 0)) of the skeleton
#                 "skel/chain"; one skin; the proxy group of draw_rigid and a proxy mesh on mid only
#   draw_one_skin the rigid parts of draw_rigid with the skin "default" alone
def coloured(colour, rp_class="base"):
    m = materials.plain(names=["mat/plain", rp_class, "VP__DIFFUSE_SPECULAR"])
    m["tex_factor"] = colour
    m["key"][0] = 32  # unlit, as the base pipeline's variants are
    return meshes.group([materials.record(m)])


def draw_mesh(bones=()):
    return meshes.mesh(pivot=(0.0, 0.0, 0.0), scale=1.0,
                       elements=[meshes.element(tris=2, indices=[0, 1, 2, 2, 1, 3], bones=list(bones))])


def draw_records():
    default, blue = coloured([1.0, 0.5, 0.25, 1.0]), coloured([0.25, 0.5, 1.0, 1.0])
    out = {}
    names = ["default", "base", "arm", "hand", "skel/none", "blue"]
    chain = [part(1, 1, NONE, (0, 0, 0), draw_mesh()), part(2, 2, 0, (1, 0, 0), draw_mesh(), proxy=draw_mesh()),
             part(3, 3, 1, (2, 0, 0), draw_mesh())]
    out["draw_rigid"] = payload(names, [(default, 0), (blue, 5)], chain, proxy_group=coloured([0.0, 1.0, 0.0, 1.0]),
                                skeleton=4)
    out["draw_one_skin"] = payload(names, [(default, 0)], chain, proxy_group=coloured([0.0, 1.0, 0.0, 1.0]),
                                   skeleton=4)
    names = ["default", "hip", "leg", "skel/legs"]
    out["draw_skinned"] = payload(names, [(coloured([1.0, 1.0, 1.0, 1.0], "skinned"), 0)],
                                  [part(1, 1, NONE, (0, 0, 0), draw_mesh([0, 1])),
                                   part(2, 2, 0, (0, 0, 0), draw_mesh([1, 2]))], skeleton=3, flags=1)
    names = ["default", "root", "mid", "free", "skel/chain"]
    out["draw_bound"] = payload(names, [(default, 0)], [part(1, 1, NONE, (0, 0, 0), draw_mesh()),
                                                        part(2, 2, 0, (0, 0, 0), draw_mesh(), proxy=draw_mesh()),
                                                        part(3, 3, 1, (0, 1, 0), draw_mesh())],
                                proxy_group=coloured([0.0, 1.0, 0.0, 1.0]), skeleton=4)
    return out


def node_records():
    one = meshes.group([PLAIN])
    main = meshes.mesh()
    out = {}
    names = ["default", "base", "arm", "hand", "skel/none", "red"]
    out["rigid"] = payload(names, [(one, 0), (one, 5)],
                           [part(1, 1, NONE, (0, 0, 0), main), part(2, 2, 0, (1, 0, 0), main),
                            part(3, 3, 1, (2, 0, 0), main)], skeleton=4, sphere=(1, 2, 3, 2), box=(0, 0, 0, 2, 4, 6))
    names = ["default", "hip", "leg", "skel/legs"]
    out["skinned"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main), part(2, 2, 0, (0, 0, 0), main)],
                             skeleton=3, flags=1)
    names = ["default", "root", "mid", "free", "skel/chain"]
    out["bound"] = payload(names, [(one, 0)], [part(1, 1, NONE, (0, 0, 0), main), part(2, 2, 0, (0, 0, 0), main),
                                               part(3, 3, 1, (0, 1, 0), main)], skeleton=4)
    many = [part(1, 1, NONE, (0, 0, 0), main)] * 257
    out["257"] = payload(["default", "p"], [(one, 0)], many)
    out["257_skinned"] = payload(["default", "p"], [(one, 0)], many, flags=1)
    out.update(draw_records())
    return {"node_" + k: record(v) for k, v in out.items()}


def write(folder):
    recs, dumps, refused = records()
    recs.update(node_records())
    for name, data in recs.items():
        with open(os.path.join(folder, name + ".mm2"), "wb") as f:
            f.write(data)
    for name, text in dumps.items():
        with open(os.path.join(folder, name + ".dump"), "w") as f:
            f.write(text)
    with open(os.path.join(folder, "refused.txt"), "w") as f:
        f.write("\n".join(refused) + "\n")
    for name, doc in (("parts", parts_model()), ("parts-proxy", proxy_model()), ("creature", creature_model())):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(doc, f)
    with open(os.path.join(folder, "parts.tc"), "w") as f:
        f.write(PARTS_TC)
    with open(os.path.join(folder, "parts_layout.mm2"), "wb") as f:
        f.write(parts_layout())


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    recs, _, _ = records()
    for name in ("one_part", "skinned", "morphs", "proxy", "parent_cycle", "damaged_mesh"):
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(recs[name])
    with open(os.path.join(folder, "parts_layout.bin"), "wb") as f:
        f.write(parts_layout())


if __name__ == "__main__":
    run(__file__, write, write_seeds)
