#!/usr/bin/python3
"""Writes the forest's props into the folder given as the first argument, as glTF 2.0 files made with the demo
level's model writer (level/make_level_models.py), each naming the image of its own name as its texture. Every
model stands on its own centre (the physical box of its prototype around the origin).

The props the hero can drag are multi-meshes over a one-bone skeleton that carries their grab points, the locators
"grab" (their z axis points out of the face the hero takes hold of); for each the script writes the model with the
skin of its bone "root", the skeleton's description beside it (<name>.tc, for the skeleton writer) and the
multi-mesh's description (<name>-mesh.tc, naming the skeleton "forest/<name>-skel"):

    crate.gltf      a wooden crate, a cube of side 1 with inset planks; grab points on its +z and -z faces
    log1.gltf       a log lying along x, 1.6 long and 0.4 thick; grab points on its two long sides (+z, -z)
    stone1.gltf     a rounded stone of 0.7; grab points on its +z and -z faces

and, as plain static meshes, the stumps the hero can break:

    stump1.gltf     a stump 0.6 wide and 0.5 high, its cut ring on top
    stump2.gltf     a lower, wider stump 0.8 wide and 0.36 high

and the gate beside Forest Path and the lever that opens it, which stand on y = 0 (decorations with no body):

    gate.gltf       a shut wooden gate 3 wide and 2 high along x: two posts and four bars between them
    lever.gltf      a lever 1.35 high: a block of a base, a thin upright handle and a knob on top

and the pale flat stones that mark Old Grove's way on the grass, which lie on y = 0:

    waystone.gltf   a slab 0.8 wide, 0.6 deep and 0.05 high, its top drawn in

Usage: make_props.py <folder>
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "level"))
from make_level_models import Mesh, box  # noqa: E402


def crate():
    m = Mesh()
    box(m, (-0.5, -0.5, -0.5), (0.5, 0.5, 0.5), inset=0.06)
    return m, 0.5


def log1():
    m = Mesh()
    box(m, (-0.8, -0.2, -0.2), (0.8, 0.2, 0.2), inset=0.05)
    return m, 0.2


def stone1():
    m = Mesh()
    box(m, (-0.35, -0.35, -0.35), (0.35, 0.35, 0.35), inset=0.12)
    return m, 0.35


def stump1():
    m = Mesh()
    box(m, (-0.3, -0.25, -0.3), (0.3, 0.25, 0.3), inset=0.08)
    box(m, (-0.2, 0.25, -0.2), (0.2, 0.27, 0.2))  # the cut ring
    return m


def stump2():
    m = Mesh()
    box(m, (-0.4, -0.18, -0.4), (0.4, 0.18, 0.4), inset=0.1)
    return m


def gate():
    m = Mesh()
    for x in (-1.5, 1.5):
        box(m, (x - 0.15, 0.0, -0.15), (x + 0.15, 2.2, 0.15), inset=0.04)  # the posts
    for y in (0.3, 0.8, 1.3, 1.8):
        box(m, (-1.35, y, -0.06), (1.35, y + 0.22, 0.06))  # the bars
    return m


def lever():
    m = Mesh()
    box(m, (-0.3, 0.0, -0.2), (0.3, 0.25, 0.2), inset=0.04)  # the base
    box(m, (-0.05, 0.25, -0.05), (0.05, 1.15, 0.05))  # the handle
    box(m, (-0.12, 1.15, -0.12), (0.12, 1.35, 0.12))  # its knob
    return m


def waystone():
    m = Mesh()
    box(m, (-0.4, 0.0, -0.3), (0.4, 0.05, 0.3), inset=0.06)
    return m


def with_skeleton(gltf):
    """The model with a joint node "root" at the origin and the skin of that one joint (no mesh is skinned)."""
    gltf["nodes"].append({"name": "root"})
    gltf["scenes"][0]["nodes"].append(len(gltf["nodes"]) - 1)
    gltf["skins"] = [{"joints": [len(gltf["nodes"]) - 1]}]
    return gltf


def skeleton_description(name, face):
    return ("// The skeleton of the forest prop \"%s\": its bone \"root\" and the grab points, the locators \"grab\" on "
            "its\n// +z and -z faces, each with its z axis out of the face.\n"
            "MeshSkeleton {\n"
            "    bone { name = \"root\" label = \"root\" }\n"
            "    locator { name = \"grab\" offset = \"0 0 %r\" rotation = \"0 0 0\" }\n"
            "    locator { name = \"grab\" offset = \"0 0 %r\" rotation = \"0 180 0\" }\n"
            "}\n" % (name, face, -face))


def mesh_description(name):
    return ("// The forest prop \"%s\" as a multi-mesh over its skeleton, which carries its grab points.\n"
            "MultiMesh2 {\n"
            "    model = \"%s.gltf\"\n"
            "    skeleton = \"forest/%s-skel\"\n"
            "}\n" % (name, name, name))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, (mesh, face) in (("crate", crate()), ("log1", log1()), ("stone1", stone1())):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(with_skeleton(mesh.gltf(name)), f)
        with open(os.path.join(folder, name + ".tc"), "w") as f:
            f.write(skeleton_description(name, face))
        with open(os.path.join(folder, name + "-mesh.tc"), "w") as f:
            f.write(mesh_description(name))
    for name, mesh in (("stump1", stump1()), ("stump2", stump2()), ("gate", gate()), ("lever", lever()),
                       ("waystone", waystone())):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(mesh.gltf(name), f)


if __name__ == "__main__":
    main(sys.argv[1])
