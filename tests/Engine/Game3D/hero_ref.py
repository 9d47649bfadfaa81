#!/usr/bin/python3
"""Prints the rest-pose world position of every joint of the glTF model given first, one line per joint:
"<name> <x> <y> <z>" in the engine's frame (glTF positions (x, y, z) become (x, y, -z)).

A node's world transform is its parent's times its own local T R S (glTF's node rule); only the standard library
is used, and the transforms are taken from the model as glTF defines them, not from the engine's readers.
"""
import json
import sys


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def local(node):
    if "matrix" in node:
        m = node["matrix"]  # column-major
        return [[m[c * 4 + r] for c in range(4)] for r in range(4)]
    tx, ty, tz = node.get("translation", [0.0, 0.0, 0.0])
    x, y, z, w = node.get("rotation", [0.0, 0.0, 0.0, 1.0])
    sx, sy, sz = node.get("scale", [1.0, 1.0, 1.0])
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    s = (sx, sy, sz)
    return [[r[i][0] * s[0], r[i][1] * s[1], r[i][2] * s[2], (tx, ty, tz)[i]] for i in range(3)] + [[0, 0, 0, 1]]


def main():
    doc = json.load(open(sys.argv[1]))
    nodes = doc["nodes"]
    parent = {}
    for i, n in enumerate(nodes):
        for c in n.get("children", []):
            parent[c] = i
    world = {}

    def world_of(i):
        if i not in world:
            own = local(nodes[i])
            world[i] = mat_mul(world_of(parent[i]), own) if i in parent else own
        return world[i]

    for j in doc["skins"][0]["joints"]:
        m = world_of(j)
        print("%s %.9g %.9g %.9g" % (nodes[j]["name"], m[0][3], m[1][3], -m[2][3]))


if __name__ == "__main__":
    main()
