#!/usr/bin/python3
"""Writes the models of the multi-mesh pictures into the folder given as the first argument: glTF 2.0 files (JSON
with a base64 buffer), the package tool's descriptions of them, and a texture made by ImageMagick as a PNG (which
the reference rasteriser reads) and an uncompressed DDS without mipmaps (which the engine loads). Every face looks
at the engine's camera (glTF +Z, the engine's -Z) and runs clockwise on the screen, as the engine's front faces
do. Every model has the one material "paint" without a texture, of base colour white (the figure's tan, 0.8 0.7 0.5).

    arm-rigid.gltf    an arm of three parts in a chain along +X: nodes "upper" (at the origin) > "lower" (at
                      (1, 0, 0) in its parent) > "hand" (at (1, 0, 0) in its parent), each with a mesh of its own,
                      a strip from x = 0 to 1 and y = -0.25 to 0.25 in the node's frame
    arm-skinned.gltf  the same arm as one skinned mesh: the joints "upper", "lower" and "hand" placed like the
                      nodes above, the three strips in model space, every vertex following its strip's joint alone
    figure.gltf       one skinned half tube about the y axis, of radius 0.4 and from y = 0 to 3.5 in rows 0.25
                      apart, bulging towards the camera: columns at the angles -60, -30, 0, 30 and 60 degrees, the
                      vertex at angle a at (0.4 sin a, y, 0.4 cos a - 0.4) with the normal (sin a, 0, cos a); on the
                      chain of joints "hip" (origin) > "spine" > "chest" > "head" (each 1 above its parent); every
                      vertex blends the joints whose weight exp(-((y - y_joint - 0.5) / 0.6)^2) is above 0.02 (one
                      to four of them), normalised
    <model>-mm.tc     the description of the model for the "MultiMesh2" writer: the skeleton "skel/<model>"
                      (none for the rigid arm), and a second skin "unlit" whose "mat/paint" is unlit, white and
                      textured with "tex/plasma", of the class "base" or "skinned"; the figure's has a third skin
                      "lit", the same lit per vertex with the specular colour 1 1 1, the specular level 0.8 and
                      VP__DIFFUSE_SPECULAR 1 0.6 12 0 (diffuse 1, specular 0.6, exponent 12) (not <model>.tc,
                      which the skeleton writer would read as the skeleton's description)
    plasma.png/.dds   32 x 32, ImageMagick's plasma with seed 7, opaque
    white.png         8 x 8 opaque white, the base package's "def-white" that an untextured material draws with

Texture coordinates span each model's box: u = (x - x_min) / width, v = (y_max - y) / height in model space.
"""
import json
import math
import os
import subprocess
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
sys.path.insert(0, HERE)
from fixture_folder import write_folder  # noqa: E402
from make_multimesh_fixtures import Doc  # noqa: E402  (glTF documents over one buffer)

PAINT = [{"name": "paint", "pbrMetallicRoughness": {"baseColorFactor": [1.0, 1.0, 1.0, 1.0]}}]
TAN_PAINT = [{"name": "paint", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.7, 0.5, 1.0]}}]
ARM_JOINTS = ("upper", "lower", "hand")
FIGURE_JOINTS = ("hip", "spine", "chest", "head")


def strip(xs, ys, box):
    """A grid over the columns xs and rows ys (both rising): positions, texture coordinates over box (x0, y0, x1,
    y1) and indices, two triangles a cell, clockwise on the engine's screen."""
    positions, uvs = [], []
    for y in ys:
        for x in xs:
            positions.append([x, y, 0.0])
            uvs.append([(x - box[0]) / (box[2] - box[0]), (box[3] - y) / (box[3] - box[1])])
    indices, n = [], len(xs)
    for r in range(len(ys) - 1):
        for c in range(n - 1):
            bl, br, tl, tr = r * n + c, r * n + c + 1, (r + 1) * n + c, (r + 1) * n + c + 1
            indices += [bl, tr, br, bl, tl, tr]
    return positions, uvs, indices


def primitive(d, positions, uvs, indices, joints=None, weights=None, normals=None):
    attributes = {"POSITION": d.floats(positions, "VEC3"), "TEXCOORD_0": d.floats(uvs, "VEC2")}
    if normals is not None:
        attributes["NORMAL"] = d.floats(normals, "VEC3")
    if joints is not None:
        attributes["JOINTS_0"] = d.add([j for row in joints for j in row], "B", "VEC4", 5121, len(joints))
        attributes["WEIGHTS_0"] = d.floats(weights, "VEC4")
    return {"attributes": attributes, "indices": d.indices(indices), "material": 0}


def chain(names, step, first=0):
    """Joint nodes numbered from first, each a child of the one before, at step from its parent (the first at the
    origin)."""
    nodes = []
    for k, name in enumerate(names):
        node = {"name": name}
        if k:
            node["translation"] = step
        if k + 1 < len(names):
            node["children"] = [first + k + 1]
        nodes.append(node)
    return nodes


def skin(d, first, count, origins):
    """A skin over the joint nodes first .. first + count - 1 whose model-space origins are origins: the inverse
    bind matrices are translations by -origin (column-major)."""
    ibm = [[1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -o[0], -o[1], -o[2], 1] for o in origins]
    return {"joints": list(range(first, first + count)), "inverseBindMatrices": d.floats(ibm, "MAT4")}


ARM_BOX = (0.0, -0.25, 3.0, 0.25)


def arm_rigid():
    d = Doc()
    d.materials = PAINT
    d.nodes = chain(ARM_JOINTS, [1.0, 0.0, 0.0])
    for k, node in enumerate(d.nodes):
        # Each strip in its node's frame; its texture coordinates from its place along the whole arm.
        p, t, i = strip([float(k), k + 0.5, k + 1.0], [-0.25, 0.25], ARM_BOX)
        d.meshes.append({"name": node["name"] + "_mesh",
                         "primitives": [primitive(d, [[x - k, y, z] for x, y, z in p], t, i)]})
        node["mesh"] = k
    return d.json([0])


def arm_skinned():
    d = Doc()
    d.materials = PAINT
    positions, uvs, indices, joints, weights = [], [], [], [], []
    for k in range(3):
        p, t, i = strip([float(k), k + 0.5, k + 1.0], [-0.25, 0.25], ARM_BOX)
        indices += [len(positions) + v for v in i]
        positions += p
        uvs += t
        joints += [[k, 0, 0, 0]] * len(p)
        weights += [[1.0, 0.0, 0.0, 0.0]] * len(p)
    d.meshes.append({"name": "arm_mesh", "primitives": [primitive(d, positions, uvs, indices, joints, weights)]})
    d.nodes = [{"name": "arm", "mesh": 0, "skin": 0}] + chain(ARM_JOINTS, [1.0, 0.0, 0.0], 1)
    return d.json([0, 1], {"skins": [skin(d, 1, 3, [[float(k), 0.0, 0.0] for k in range(3)])]})


def figure_weights(y):
    raw = [math.exp(-(((y - k - 0.5) / 0.6) ** 2)) for k in range(len(FIGURE_JOINTS))]
    kept = [(k, w) for k, w in enumerate(raw) if w > 0.02]
    total = sum(w for _, w in kept)
    joints = [k for k, _ in kept] + [0] * (4 - len(kept))
    weights = [w / total for _, w in kept] + [0.0] * (4 - len(kept))
    return joints, weights


def figure():
    d = Doc()
    d.materials = TAN_PAINT
    rows = [0.25 * r for r in range(15)]
    angles = [math.radians(a) for a in (-60, -30, 0, 30, 60)]
    p, t, i = strip([0.4 * math.sin(a) for a in angles], rows, (-0.4 * math.sin(angles[-1]), 0.0,
                                                                 0.4 * math.sin(angles[-1]), 3.5))
    for k, v in enumerate(p):
        v[2] = 0.4 * math.cos(angles[k % len(angles)]) - 0.4
    normals = [[math.sin(angles[k % len(angles)]), 0.0, math.cos(angles[k % len(angles)])] for k in range(len(p))]
    blend = [figure_weights(v[1]) for v in p]
    d.meshes.append({"name": "figure_mesh", "primitives": [primitive(d, p, t, i, [j for j, _ in blend],
                                                                     [w for _, w in blend], normals)]})
    d.nodes = [{"name": "figure", "mesh": 0, "skin": 0}] + chain(FIGURE_JOINTS, [0.0, 1.0, 0.0], 1)
    return d.json([0, 1], {"skins": [skin(d, 1, 4, [[0.0, float(k), 0.0] for k in range(4)])]})


def skin_block(name, rp_class, lighting, extra, diffuse_specular):
    return ("    skin {\n        name = \"%s\"\n        material {\n"
            "            name = \"mat/paint\" class = \"%s\" lighting = \"%s\" blending = \"Opaque\"\n"
            "            reflection = \"None\" morphing = \"None\" bump = \"None\" detail = \"None\"\n"
            "            diffuse_alpha = \"Opacity\" color = \"1 1 1 1\" texture { slot = 0 name = \"tex/plasma\" }%s\n"
            "            variable { name = \"VP__DIFFUSE_SPECULAR\" kind = \"VP\" value = \"%s\" }\n"
            "        }\n    }\n") % (name, rp_class, lighting, extra, diffuse_specular)


def description(model, skinned, lit):
    rp_class = "skinned" if skinned else "base"
    out = "MultiMesh2 {\n    model = \"%s.gltf\"\n" % model
    if skinned:
        out += '    skeleton = "skel/%s"\n' % model
    out += skin_block("unlit", rp_class, "None", "", "1 1 1 0")
    if lit:
        out += skin_block("lit", rp_class, "PerVertex", ' specular = "1 1 1" specular_level = 0.8', "1 0.6 12 0")
    return out + "}\n"


def write(folder):
    for name, doc, skinned, lit in (("arm-rigid", arm_rigid(), False, False),
                                    ("arm-skinned", arm_skinned(), True, False), ("figure", figure(), True, True)):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(doc, f)
        with open(os.path.join(folder, name + "-mm.tc"), "w") as f:
            f.write(description(name, skinned, lit))
    png = os.path.join(folder, "plasma.png")
    subprocess.run(["convert", "-size", "32x32", "-seed", "7", "plasma:", "-alpha", "off", "PNG24:" + png],
                   check=True)
    subprocess.run(["convert", png, "-alpha", "set", "-define", "dds:compression=none", "-define", "dds:mipmaps=0",
                    os.path.join(folder, "plasma.dds")], check=True)
    subprocess.run(["convert", "-size", "8x8", "xc:#ffffff", "-alpha", "off", "PNG24:" + os.path.join(folder, "white.png")],
                   check=True)


if __name__ == "__main__":
    write_folder(sys.argv[1], __file__, write)
