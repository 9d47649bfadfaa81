#!/usr/bin/python3
"""Writes the skinned glTF 2.0 fixtures of the skeleton writer into the folder given as the first argument, with
the transforms the engine must compute from them in expected.json. Everything here follows glTF's own rules
(numpy, float64): a node's local matrix is T R S (or its column-major "matrix"), a node's world matrix is its
parent's world times its local, a joint's skinning matrix is its world matrix times its inverse bind matrix.
The engine frame mirrors z: an engine matrix is S M S with S = diag(1, 1, -1, 1).

    chain.gltf   three joints root > mid > tip, each along glTF's -z (the engine's +z), buffer in chain.bin;
                 no description
    hand.gltf    a node "armature" (not a joint) above the joints wrist > palm > {thumb1 > thumb2, index1 >
                 index2, middle1}, listed in the skin out of order (children before parents); middle1 given by
                 a matrix; hand.tc beside it with labels, mirrors, aliases and locators; a skinned mesh of one
                 triangle per joint, in the skin's order, whose bone palette must name the skeleton's bones

For each model expected.json holds the bone order the writer must give (parents first, the skin's order kept
where it allows), and per joint its parent, length (the z coordinate of the first child bone's origin in the
joint's frame), labels, the bind pose's model matrices and, for a posed frame given as new local rotations,
the posed local matrices relative to the parent joint, the model matrices and the skinning matrices (all in the
engine frame, row by row).
"""
import base64
import json
import math
import os
import struct
import sys

import numpy as np

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
from fixture_folder import write_folder  # noqa: E402

MIRROR = np.diag([1.0, 1.0, -1.0, 1.0])


def quat(axis, degrees):
    a = np.array(axis, dtype=float)
    a /= np.linalg.norm(a)
    h = math.radians(degrees) / 2
    return [*(a * math.sin(h)), math.cos(h)]


def trs(node):
    if "matrix" in node:
        return np.array(node["matrix"], dtype=float).reshape(4, 4).T
    x, y, z, w = node.get("rotation", [0, 0, 0, 1])
    r = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                  [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                  [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = np.eye(4)
    m[:3, :3] = r @ np.diag(node.get("scale", [1, 1, 1]))
    m[:3, 3] = node.get("translation", [0, 0, 0])
    return m


def worlds(nodes):
    parent = {c: i for i, n in enumerate(nodes) for c in n.get("children", [])}
    out = {}

    def world(i):
        if i not in out:
            out[i] = (world(parent[i]) if i in parent else np.eye(4)) @ trs(nodes[i])
        return out[i]
    for i in range(len(nodes)):
        world(i)
    return out, parent


def engine(m):
    return [float(v) for v in (MIRROR @ m @ MIRROR).reshape(16)]


def model(name, nodes, joints, pose, buffer_file=None, with_mesh=False):
    """nodes: glTF nodes; joints: node indices in skin order; pose: node index -> quaternion of the posed frame."""
    bind_world, parent = worlds(nodes)
    inverse = [np.linalg.inv(bind_world[j]) for j in joints]
    blob = b"".join(struct.pack("<16f", *m.T.reshape(16)) for m in inverse)
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [i for i in range(len(nodes)) if i not in
                                                                          parent]}],
           "nodes": nodes, "skins": [{"joints": joints, "inverseBindMatrices": 0}],
           "accessors": [{"bufferView": 0, "componentType": 5126, "count": len(joints), "type": "MAT4"}],
           "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(blob)}],
           "buffers": [{"byteLength": len(blob)}]}
    if with_mesh:
        # One triangle per joint, in the skin's order, wholly on that joint (JOINTS_0 are skin indices).
        k = len(joints)
        views = [struct.pack("<%df" % (9 * k), *[float(v) for t in range(k) for c in range(3)
                                                 for v in (t, c % 2, c // 2)]),
                 bytes([t if c == 0 else 0 for t in range(k) for _ in range(3) for c in range(4)]),
                 struct.pack("<%df" % (12 * k), *[1.0 if c == 0 else 0.0 for _ in range(3 * k) for c in range(4)])]
        for data, (kind, component) in zip(views, (("VEC3", 5126), ("VEC4", 5121), ("VEC4", 5126))):
            doc["bufferViews"].append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)})
            doc["accessors"].append({"bufferView": len(doc["bufferViews"]) - 1, "componentType": component,
                                     "count": 3 * k, "type": kind})
            blob += data + b"\0" * (-len(data) % 4)
        doc["accessors"][1]["min"] = [0.0, 0.0, 0.0]
        doc["accessors"][1]["max"] = [float(k - 1), 1.0, 1.0]
        doc["buffers"][0]["byteLength"] = len(blob)
        doc["meshes"] = [{"name": name, "primitives": [{"attributes": {"POSITION": 1, "JOINTS_0": 2,
                                                                         "WEIGHTS_0": 3}}]}]
        doc["nodes"] = nodes + [{"name": name + "-mesh", "mesh": 0, "skin": 0}]
        doc["scenes"][0]["nodes"].append(len(nodes))
    if buffer_file:
        doc["buffers"][0]["uri"] = buffer_file
    else:
        doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(blob).decode()

    # The posed frame: the same nodes with the new rotations.
    posed = [dict(n) for n in nodes]
    for j, q in pose.items():
        posed[j]["rotation"] = q
    posed_world, _ = worlds(posed)

    def parent_joint(j):
        p = parent.get(j)
        while p is not None and p not in joints:
            p = parent.get(p)
        return p

    # Parents first, keeping the skin's order where it allows.
    order = []
    while len(order) < len(joints):
        for j in joints:
            if j not in order and (parent_joint(j) is None or parent_joint(j) in order):
                order.append(j)
    bones = {}
    for k, j in enumerate(joints):
        pj = parent_joint(j)
        first_child = next((c for c in order if parent_joint(c) == j), None)
        length = 0.0
        if first_child is not None:
            # The child's origin in the joint's frame, z taken in the engine frame.
            local = np.linalg.inv(bind_world[j]) @ bind_world[first_child]
            length = float((MIRROR @ local @ MIRROR)[2, 3])
        local_posed = (np.linalg.inv(posed_world[pj]) if pj is not None else np.eye(4)) @ posed_world[j]
        bones[nodes[j]["name"]] = {
            "parent": nodes[pj]["name"] if pj is not None else "",
            "length": length,
            "bind_full": engine(bind_world[j]),
            "inv_bind": engine(inverse[k]),
            "pose_local": engine(local_posed),
            "pose_full": engine(posed_world[j]),
            "pose_skin": engine(posed_world[j] @ inverse[k]),
        }
    out = {"order": [nodes[j]["name"] for j in order], "bones": bones}
    if with_mesh:
        # The bone palette of the one element: each triangle's joint as the skeleton's bone index.
        out["mesh_palette"] = [order.index(j) for j in joints]
    return doc, blob, out


def chain():
    nodes = [{"name": "root", "translation": [0.0, 1.0, 0.0], "rotation": quat([0, 1, 0], 30), "children": [1]},
             {"name": "mid", "translation": [0.0, 0.0, -2.0], "rotation": quat([1, 0, 0], -20), "children": [2]},
             {"name": "tip", "translation": [0.0, 0.0, -1.5], "scale": [1.0, 1.0, 1.0]}]
    pose = {0: quat([0, 0, 1], 45), 1: quat([1, 1, 0], 60), 2: quat([0, 1, 0], -35)}
    return nodes, [0, 1, 2], pose


def hand():
    middle = np.eye(4)
    middle[:3, :3] = trs({"rotation": quat([0, 1, 0], -15)})[:3, :3]
    middle[:3, 3] = [0.0, 0.1, -1.0]
    nodes = [{"name": "armature", "translation": [0.5, 0.0, 0.25], "rotation": quat([0, 1, 0], 90), "children": [1]},
             {"name": "wrist", "translation": [0.0, 1.0, 0.0], "children": [2]},
             {"name": "palm", "translation": [0.0, 0.0, -0.8], "rotation": quat([1, 0, 0], 10),
              "children": [3, 5, 7]},
             {"name": "thumb1", "translation": [0.4, 0.0, -0.3], "rotation": quat([0, 1, 0], 40), "children": [4]},
             {"name": "thumb2", "translation": [0.0, 0.0, -0.4]},
             {"name": "index1", "translation": [0.2, 0.0, -1.0], "children": [6]},
             {"name": "index2", "translation": [0.0, 0.0, -0.5], "rotation": quat([1, 0, 0], -30)},
             {"name": "middle1", "matrix": [float(v) for v in middle.T.reshape(16)]}]
    joints = [6, 2, 1, 4, 3, 5, 7]
    pose = {1: quat([0, 0, 1], 20), 2: quat([1, 0, 0], 35), 3: quat([0, 1, 1], 50), 5: quat([1, 0, 0], -45),
            6: quat([0, 1, 0], 25)}
    return nodes, joints, pose


DESCRIPTION = """// Labels, mirrors, aliases and locators of the hand.
MeshSkeleton {
    bone { name = "wrist" label = "Wrist" }
    bone { name = "thumb1" label = "Thumb" mirror = "index1" }
    bone { name = "index1" label = "Index" mirror = "thumb1" }
    alias { name = "pointer" bone = "index1" }
    alias { name = "palm" bone = "wrist" }
    locator { name = "ring" bone = "index2" offset = "0 0.25 -0.5" rotation = "30 -45 60" }
    locator { name = "floor" offset = "1 2 3" }
}
"""


def write(folder):
    expected = {}
    nodes, joints, pose = chain()
    doc, blob, expected["chain"] = model("chain", nodes, joints, pose, buffer_file="chain.bin")
    with open(os.path.join(folder, "chain.bin"), "wb") as f:
        f.write(blob)
    with open(os.path.join(folder, "chain.gltf"), "w") as f:
        json.dump(doc, f)
    nodes, joints, pose = hand()
    doc, blob, expected["hand"] = model("hand", nodes, joints, pose, with_mesh=True)
    with open(os.path.join(folder, "hand.gltf"), "w") as f:
        json.dump(doc, f)
    with open(os.path.join(folder, "hand.tc"), "w") as f:
        f.write(DESCRIPTION)
    with open(os.path.join(folder, "expected.json"), "w") as f:
        json.dump(expected, f, indent=1)


if __name__ == "__main__":
    write_folder(sys.argv[1], os.path.abspath(__file__), write)
