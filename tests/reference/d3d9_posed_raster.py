#!/usr/bin/python3
"""Expected pictures of glTF models at a pose, drawn through Direct3D 9: the model is posed by the rules of glTF
2.0 alone (node hierarchy, skins, linear blend skinning) and rasterised by d3d9_mesh_raster.py's rules.

Usage: d3d9_posed_raster.py CASES.json OUT_DIR

The cases are those of d3d9_mesh_raster.py; a draw may carry "pose": {node name: degrees, ...}, which replaces
the rotation of each named node by the turn about +Z by the angle (+X towards +Y), its translation and scale
kept, and the "lit" object of d3d9_lit_raster.py, which lights the posed model by that script's rules (the
posed triangles and normals are written as a model of their own, <case name>-posed<draw>.gltf in OUT_DIR,
for it).
The rules:
- A node's local transform is its matrix, or translation x rotation x scale; its global transform is its
  parent's global x its local, from the roots of the default scene.
- A mesh node without a skin draws its positions through its global transform.
- A mesh node with a skin draws each vertex v as sum over its four influences of weight x global(joint) x
  inverse bind(joint) x v (the node's own transform is not used); the weights are taken as the file stores them.
  Its normal n goes through the same sum of the matrices' upper 3 x 3 parts; a node without a skin turns its
  normals by the inverse transpose of its global transform's upper 3 x 3 part.
- Then the engine frame: (x, y, z) becomes (x, y, -z); triangles keep their order.
"""
import base64
import json
import math
import os
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import d3d9_lit_raster as lit_raster  # noqa: E402
import d3d9_mesh_raster as raster  # noqa: E402


def _quaternion(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def _local(node, pose):
    if "matrix" in node:
        m = np.array(node["matrix"], dtype=np.float64).reshape(4, 4).T
        if node.get("name") in pose:
            raise ValueError("a posed node must give translation, rotation and scale")
        return m
    t = np.identity(4)
    t[:3, 3] = node.get("translation", [0.0, 0.0, 0.0])
    r = np.identity(4)
    if node.get("name") in pose:
        a = math.radians(pose[node["name"]])
        r[:2, :2] = [[math.cos(a), -math.sin(a)], [math.sin(a), math.cos(a)]]
    else:
        r[:3, :3] = _quaternion(node.get("rotation", [0.0, 0.0, 0.0, 1.0]))
    s = np.diag(list(node.get("scale", [1.0, 1.0, 1.0])) + [1.0])
    return t @ r @ s


def _globals(doc, pose):
    out = {}

    def visit(index, parent):
        out[index] = parent @ _local(doc["nodes"][index], pose)
        for child in doc["nodes"][index].get("children", []):
            visit(child, out[index])

    for root in doc["scenes"][doc.get("scene", 0)]["nodes"]:
        visit(root, np.identity(4))
    return out


def posed_triangles(path, pose):
    """The triangles of every mesh node of the default scene at the pose, in the glTF frame: positions (T, 3, 3),
    normals (T, 3, 3; zero without normals) and texture coordinates (T, 3, 2)."""
    with open(path) as f:
        doc = json.load(f)
    buffers = raster._buffers(doc, os.path.dirname(path), None)
    glob = _globals(doc, pose)
    positions, normals, uvs = [], [], []
    for index in sorted(glob):
        node = doc["nodes"][index]
        if "mesh" not in node:
            continue
        if "skin" in node:
            skin = doc["skins"][node["skin"]]
            ibm = raster._accessor(doc, buffers, skin["inverseBindMatrices"]).reshape(-1, 4, 4).transpose(0, 2, 1)
            joints = [glob[j] @ ibm[k] for k, j in enumerate(skin["joints"])]
        for p in doc["meshes"][node["mesh"]]["primitives"]:
            attributes = p["attributes"]
            pos = raster._accessor(doc, buffers, attributes["POSITION"])
            nor = raster._accessor(doc, buffers, attributes["NORMAL"]) if "NORMAL" in attributes else 0 * pos
            homogeneous = np.concatenate([pos, np.ones((len(pos), 1))], axis=1)
            if "skin" in node:
                which = raster._accessor(doc, buffers, attributes["JOINTS_0"]).astype(np.int64)
                weight = raster._accessor(doc, buffers, attributes["WEIGHTS_0"])
                placed, turned = np.zeros_like(homogeneous), np.zeros_like(nor)
                for v in range(len(pos)):
                    for k in range(4):
                        m = joints[which[v, k]]
                        placed[v] += weight[v, k] * (m @ homogeneous[v])
                        turned[v] += weight[v, k] * (m[:3, :3] @ nor[v])
            else:
                placed = (glob[index] @ homogeneous.T).T
                turned = (np.linalg.inv(glob[index][:3, :3]).T @ nor.T).T
            uv = raster._accessor(doc, buffers, attributes["TEXCOORD_0"])
            idx = raster._accessor(doc, buffers, p["indices"]).astype(np.int64).reshape(-1, 3)
            positions.append(placed[:, :3][idx])
            normals.append(turned[idx])
            uvs.append(uv[idx])
    return np.concatenate(positions), np.concatenate(normals), np.concatenate(uvs)


def write_model(path, positions, normals, uvs):
    """The triangles as a glTF model of one mesh without indices (a base64 buffer of floats)."""
    arrays = [positions.reshape(-1, 3), normals.reshape(-1, 3), uvs.reshape(-1, 2)]
    data, views, accessors = b"", [], []
    for a, kind in zip(arrays, ("VEC3", "VEC3", "VEC2")):
        chunk = a.astype("<f4").tobytes()
        views.append({"buffer": 0, "byteOffset": len(data), "byteLength": len(chunk)})
        accessors.append({"bufferView": len(views) - 1, "componentType": 5126, "count": len(a), "type": kind})
        data += chunk
    doc = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
           "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_0": 2}}]}],
           "buffers": [{"byteLength": len(data),
                        "uri": "data:application/octet-stream;base64," + base64.b64encode(data).decode()}],
           "bufferViews": views, "accessors": accessors}
    with open(path, "w") as f:
        json.dump(doc, f)


def draw_posed(target, camera, draw, baked_path):
    positions, normals, uvs = posed_triangles(draw["gltf"], draw.get("pose", {}))
    if "lit" not in draw:
        raster.draw_triangles(target, camera, draw, positions * np.array([1.0, 1.0, -1.0]), uvs)
        return
    write_model(baked_path, positions, normals, uvs)
    lit_raster.draw_mesh(target, camera, dict(draw, gltf=baked_path))


def main(argv):
    with open(argv[1]) as f:
        cases = json.load(f)["cases"]
    os.makedirs(argv[2], exist_ok=True)
    for case in cases:
        target = raster.Target(case["width"], case["height"], case.get("clear", [0, 0, 0]))
        for k, draw in enumerate(case["draws"]):
            draw_posed(target, case["camera"], draw, os.path.join(argv[2], "%s-posed%d.gltf" % (case["name"], k)))
        target.write_ppm(os.path.join(argv[2], case["name"] + ".ppm"))


if __name__ == "__main__":
    main(sys.argv)
