#!/usr/bin/python3
"""Writes the bodies of the game's character kinds into the folder given first, as glTF 2.0 models over the demo
hero's skeleton (hero/make_hero.py), so that every kind plays the hero's clips but wears a shape and colours of
its own. For each body <name> the script writes <name>.gltf (the joints, the skin and one skinned mesh node per
shape, every vertex weighted fully to its joint) and <name>-mesh.tc, the multi-mesh's description naming the
skeleton and adding the skin "ghost" (the same materials pale blue and half see-through, which a dead character
wears while it fades):

    panda     the companion: a round white body with black arms, legs and round ears        skeleton "hero"
    skeleton  the enemy: thin bone-white limbs, a rib cage of bars, a skull                 skeleton "hero"
    rabbit    the small rabbit: a brown body, long upright ears and a white tail            skeleton "hero"
    rat       the small rat: a grey body leaning forward, a long snout and a long tail      skeleton "hero"
    wizard    the boss: a violet robe down to the feet, a tall pointed hat, pale hands      skeleton "wizard"
    bigrabbit the big rabbit: a broad dark-brown body, long ears, a white tail              skeleton "hero"
    bat       the bat: a small black body with violet wings along its arms                  skeleton "hero"
    tree      the scary tree: a bark trunk, a leafy crown, glowing eyes, branch arms        skeleton "hero"

The wizard's skeleton is the hero's with one more joint, "r_palm", below the right hand, from which it hurls its
missiles; for it the script writes wizard.tc too, the labels the skeleton writer reads beside the model, with the
feet's other names "l_foot" and "r_foot" as the hero's.
Boxes are given in the model's rest space (glTF frame: the body faces -Z). Only the standard library is used.

Usage: make_bodies.py <folder>
"""
import base64
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hero"))
import make_hero  # noqa: E402

HERO_JOINTS = list(make_hero.JOINTS)
WIZARD_JOINTS = HERO_JOINTS + [("r_palm", "hand_r", (0.0, -0.12, 0.0))]

# Colours (linear RGB as the materials take them).
WHITE = (0.92, 0.92, 0.9)
BLACK = (0.08, 0.08, 0.1)
BONE = (0.86, 0.84, 0.72)
BROWN = (0.55, 0.36, 0.2)
GREY = (0.45, 0.45, 0.48)
PINK = (0.9, 0.6, 0.6)
VIOLET = (0.35, 0.12, 0.55)
PALE = (0.9, 0.8, 0.7)
GOLD = (0.95, 0.75, 0.2)
DARK_BROWN = (0.35, 0.22, 0.12)
DUSK = (0.3, 0.15, 0.3)
BARK = (0.4, 0.28, 0.15)
LEAVES = (0.15, 0.45, 0.12)
GLOW = (1.0, 0.85, 0.1)


def use(joints):
    make_hero.JOINTS = joints
    make_hero.INDEX = {name: i for i, (name, _, _) in enumerate(joints)}


def bone_box(world, child, joint, half, extra=0.0):
    """The box of a bone from its joint to its first child (or a stub of `extra` below a chain's end)."""
    start = world[joint]
    end = world[child[joint]] if joint in child else (start[0], start[1] - extra, start[2])
    lo = tuple(min(s, e) - half for s, e in zip(start, end))
    hi = tuple(max(s, e) + half for s, e in zip(start, end))
    return lo, hi


def around(p, half):
    return tuple(c - h for c, h in zip(p, half)), tuple(c + h for c, h in zip(p, half))


def shapes(kind, world, index):
    """(node name, joint, material, [(lo, hi) boxes]) of a body."""
    child = {}
    for i, (_, parent, _) in enumerate(make_hero.JOINTS):
        if parent and index[parent] not in child:
            child[index[parent]] = i

    def limb(name, half, extra=0.1):
        return bone_box(world, child, index[name], half, extra)

    def at(name, dx=0.0, dy=0.0, dz=0.0):
        p = world[index[name]]
        return (p[0] + dx, p[1] + dy, p[2] + dz)

    out = []
    limbs = ["upperarm_l", "forearm_l", "hand_l", "upperarm_r", "forearm_r", "hand_r", "thigh_l", "shin_l",
             "foot_l", "thigh_r", "shin_r", "foot_r"]
    if kind == "panda":
        out.append(("belly", "spine", "fur", [around(at("spine", dy=0.1), (0.26, 0.3, 0.22))]))
        out.append(("head", "head", "fur", [around(at("head", dy=0.14), (0.18, 0.16, 0.16))]))
        out.append(("ears", "head", "patch", [around(at("head", 0.15, 0.3), (0.06, 0.06, 0.04)),
                                               around(at("head", -0.15, 0.3), (0.06, 0.06, 0.04))]))
        for name in limbs:
            out.append((name, name, "patch", [limb(name, 0.09)]))
    elif kind == "skeleton":
        out.append(("spine", "spine", "bone", [limb("spine", 0.03), limb("chest", 0.03)]))
        out.append(("ribs", "chest", "bone", [around(at("chest", dy=y), (0.16, 0.015, 0.1)) for y in
                                              (0.0, 0.07, 0.14)]))
        out.append(("pelvis", "pelvis", "bone", [around(at("pelvis"), (0.14, 0.04, 0.07))]))
        out.append(("skull", "head", "bone", [around(at("head", dy=0.12), (0.11, 0.12, 0.12))]))
        for name in limbs:
            out.append((name, name, "bone", [limb(name, 0.022)]))
    elif kind == "rabbit":
        out.append(("body", "spine", "fur", [around(at("spine", dy=0.08), (0.2, 0.28, 0.18))]))
        out.append(("head", "head", "fur", [around(at("head", dy=0.12), (0.13, 0.13, 0.13))]))
        out.append(("ears", "head", "fur", [around(at("head", 0.07, 0.42), (0.035, 0.18, 0.02)),
                                             around(at("head", -0.07, 0.42), (0.035, 0.18, 0.02))]))
        out.append(("tail", "pelvis", "tail", [around(at("pelvis", dz=0.22), (0.07, 0.07, 0.07))]))
        for name in limbs:
            out.append((name, name, "fur", [limb(name, 0.06)]))
    elif kind == "rat":
        out.append(("body", "spine", "fur", [around(at("spine", dy=0.05, dz=-0.08), (0.18, 0.24, 0.26))]))
        out.append(("head", "head", "fur", [around(at("head", dy=0.08), (0.1, 0.1, 0.12))]))
        out.append(("snout", "head", "skin", [around(at("head", dy=0.05, dz=-0.2), (0.04, 0.04, 0.1))]))
        out.append(("tail", "pelvis", "skin", [around(at("pelvis", dy=-0.3, dz=0.45), (0.02, 0.02, 0.4))]))
        for name in limbs:
            out.append((name, name, "fur", [limb(name, 0.05)]))
    elif kind == "bigrabbit":
        out.append(("body", "spine", "fur", [around(at("spine", dy=0.05), (0.34, 0.4, 0.3))]))
        out.append(("head", "head", "fur", [around(at("head", dy=0.14), (0.18, 0.17, 0.17))]))
        out.append(("ears", "head", "fur", [around(at("head", 0.1, 0.5), (0.05, 0.22, 0.03)),
                                             around(at("head", -0.1, 0.5), (0.05, 0.22, 0.03))]))
        out.append(("tail", "pelvis", "tail", [around(at("pelvis", dz=0.32), (0.1, 0.1, 0.1))]))
        for name in limbs:
            out.append((name, name, "fur", [limb(name, 0.1)]))
    elif kind == "bat":
        out.append(("body", "chest", "skin", [around(at("chest", dy=0.05), (0.1, 0.18, 0.1))]))
        out.append(("head", "head", "skin", [around(at("head", dy=0.08), (0.08, 0.08, 0.08))]))
        out.append(("ears", "head", "skin", [around(at("head", 0.05, 0.2), (0.02, 0.06, 0.02)),
                                              around(at("head", -0.05, 0.2), (0.02, 0.06, 0.02))]))
        for side, sign in (("l", 1), ("r", -1)):
            for name in ("upperarm_" + side, "forearm_" + side):
                out.append((name, name, "wing", [limb(name, 0.03)]))
            out.append(("wing_" + side, "upperarm_" + side, "wing",
                        [around(at("upperarm_" + side, sign * 0.4, -0.1), (0.4, 0.25, 0.01))]))
    elif kind == "tree":
        out.append(("trunk", "spine", "bark", [around(at("spine", dy=-0.2), (0.22, 0.75, 0.22))]))
        out.append(("crown", "head", "leaves", [around(at("head", dy=0.3), (0.5, 0.4, 0.5)),
                                                around(at("head", dy=0.75), (0.3, 0.2, 0.3))]))
        out.append(("eyes", "head", "glow", [around(at("head", 0.08, -0.15, -0.23), (0.04, 0.03, 0.01)),
                                             around(at("head", -0.08, -0.15, -0.23), (0.04, 0.03, 0.01))]))
        for name in ("upperarm_l", "forearm_l", "hand_l", "upperarm_r", "forearm_r", "hand_r"):
            out.append((name, name, "bark", [limb(name, 0.06)]))
    elif kind == "wizard":
        out.append(("robe", "pelvis", "robe", [around(at("pelvis", dy=-0.45), (0.3, 0.5, 0.26)),
                                               around(at("spine", dy=0.2), (0.22, 0.3, 0.16))]))
        out.append(("head", "head", "skin", [around(at("head", dy=0.11), (0.1, 0.11, 0.1))]))
        out.append(("hat", "head", "robe", [around(at("head", dy=0.26), (0.24, 0.03, 0.24)),
                                            around(at("head", dy=0.38), (0.12, 0.1, 0.12)),
                                            around(at("head", dy=0.56), (0.07, 0.09, 0.07)),
                                            around(at("head", dy=0.7), (0.03, 0.06, 0.03))]))
        out.append(("band", "head", "trim", [around(at("head", dy=0.3), (0.125, 0.02, 0.125))]))
        for name in ("upperarm_l", "forearm_l", "upperarm_r", "forearm_r"):
            out.append((name, name, "robe", [limb(name, 0.07)]))
        for name in ("hand_l", "hand_r"):
            out.append((name, name, "skin", [limb(name, 0.05)]))
        out.append(("orb", "r_palm", "trim", [around(at("r_palm", dy=-0.05), (0.06, 0.06, 0.06))]))
    return out


MATERIALS = {
    "panda": {"fur": WHITE, "patch": BLACK},
    "skeleton": {"bone": BONE},
    "rabbit": {"fur": BROWN, "tail": WHITE},
    "rat": {"fur": GREY, "skin": PINK},
    "wizard": {"robe": VIOLET, "skin": PALE, "trim": GOLD},
    "bigrabbit": {"fur": DARK_BROWN, "tail": WHITE},
    "bat": {"skin": BLACK, "wing": DUSK},
    "tree": {"bark": BARK, "leaves": LEAVES, "glow": GLOW},
}
SKELETON = {"panda": "hero", "skeleton": "hero", "rabbit": "hero", "rat": "hero", "wizard": "wizard",
            "bigrabbit": "hero", "bat": "hero", "tree": "hero"}


def body(kind):
    use(WIZARD_JOINTS if SKELETON[kind] == "wizard" else HERO_JOINTS)
    buf = make_hero.Buffer()
    nodes, skin = make_hero.skeleton_nodes(buf)
    skin["name"] = SKELETON[kind]
    joint_count = len(make_hero.JOINTS)
    world = make_hero.world_positions()
    index = make_hero.INDEX
    material_names = list(MATERIALS[kind])
    meshes = []
    for name, joint, material, boxes in shapes(kind, world, index):
        attributes, indices = make_hero.box_mesh(buf, [(lo, hi, index[joint]) for lo, hi in boxes])
        meshes.append({"name": name, "primitives": [{"attributes": attributes, "indices": indices,
                                                      "material": material_names.index(material)}]})
        nodes.append({"name": name, "mesh": len(meshes) - 1, "skin": 0})
    materials = [{"name": kind + "-" + m, "pbrMetallicRoughness": {"baseColorFactor": list(MATERIALS[kind][m]) +
                                                                    [1.0]}} for m in material_names]
    return {
        "asset": {"version": "2.0", "generator": "data/characters/make_bodies.py"},
        "scene": 0,
        "scenes": [{"nodes": [0] + list(range(joint_count, len(nodes)))}],
        "nodes": nodes,
        "meshes": meshes,
        "materials": materials,
        "skins": [skin],
        "accessors": buf.accessors,
        "bufferViews": buf.views,
        "buffers": [{"byteLength": len(buf.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode()}],
    }


def description(kind):
    lines = ["MultiMesh2 {", '    model = "%s.gltf"' % kind, '    skeleton = "%s"' % SKELETON[kind],
             '    skin_name = "default"', "    skin {", '        name = "ghost"']
    for m in MATERIALS[kind]:
        lines += ['        material {',
                  '            name = "mat/%s-%s" class = "skinned" lighting = "PerVertex" blending = "Alpha"'
                  % (kind, m),
                  '            reflection = "None" morphing = "None" bump = "None" detail = "None"',
                  '            diffuse_alpha = "Opacity" color = "0.7 0.85 1 0.5"',
                  '            variable { name = "VP__DIFFUSE_SPECULAR" kind = "VP" value = "1 1 1 0" }',
                  '        }']
    lines += ["    }", "}"]
    return "\n".join(lines) + "\n"


def wizard_labels():
    lines = ["MeshSkeleton {"]
    for name, _, _ in WIZARD_JOINTS:
        lines.append('    bone { name = "%s" label = "%s" }' % (name, name))
    # The feet's other names, by which the mission finds the foot of a footstep, as the hero's skeleton has them.
    lines.append('    alias { name = "l_foot" bone = "foot_l" }')
    lines.append('    alias { name = "r_foot" bone = "foot_r" }')
    lines.append('    locator { name = "weapon1" bone = "hand_r" offset = "0 -0.08 0" rotation = "0 0 0" }')
    lines.append('    locator { name = "weapon2" bone = "hand_l" offset = "0 -0.08 0" rotation = "0 0 0" }')
    lines.append("}")
    return "\n".join(lines) + "\n"


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_bodies.py <folder>")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for kind in MATERIALS:
        with open(os.path.join(folder, kind + ".gltf"), "w") as f:
            json.dump(body(kind), f, indent=1)
            f.write("\n")
        with open(os.path.join(folder, kind + "-mesh.tc"), "w") as f:
            f.write(description(kind))
    with open(os.path.join(folder, "wizard.tc"), "w") as f:
        f.write(wizard_labels())


if __name__ == "__main__":
    main()
