#!/usr/bin/python3
"""Expected pictures of billboards drawn through Direct3D 9: each quad's corners are placed in the world from
the camera's axes by the billboard rules, then drawn by the mesh rasteriser (d3d9_mesh_raster.py) with culling
off and depth writes off.

Usage: d3d9_billboard_raster.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case becomes OUT_DIR/<name>.ppm:
  {"name": ..., "width": W, "height": H, "clear": [r, g, b], "camera": (as the mesh rasteriser's),
   "texture": PNG path, "quads": [quad, ...]}
and each quad, in order:
  {"centre": [x, y, z], "size": [w, h], "upright": bool, "colour": [r, g, b, a] (0-255, the vertex colour),
   "blend": "alpha" | "additive"}

The rules:
- Camera axes: F = normalise(target - position), R = up x F with up as near +Y as it can be, U = F x R.
- A quad's corner (x, y) (x = -w/2 or w/2, y = h/2 or -h/2) lies at centre + x A + y B: camera-facing
  A = R, B = U; upright A = (-R.x, 0, -R.z) / |(R.x, R.z)|, B = (0, 1, 0).
- Texture coordinates of the whole-texture frame: the corner x = -w/2 takes u = 1, x = w/2 takes u = 0;
  the top corners v = 0, the bottom ones v = 1.
- Colour: texture x vertex colour; blending as the mesh rasteriser's.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import d3d9_mesh_raster as raster  # noqa: E402


def camera_axes(camera):
    position = np.asarray(camera["position"], dtype=np.float64)
    forward = np.asarray(camera["target"], dtype=np.float64) - position
    forward /= np.linalg.norm(forward)
    right = np.cross([0.0, 1.0, 0.0], forward)
    right /= np.linalg.norm(right)
    up = np.cross(forward, right)
    return right, up, forward


def quad_triangles(camera, quad):
    right, up, _ = camera_axes(camera)
    if quad.get("upright"):
        k = 1.0 / np.hypot(right[0], right[2])
        a = np.array([-right[0] * k, 0.0, -right[2] * k])
        b = np.array([0.0, 1.0, 0.0])
    else:
        a, b = right, up
    w, h = quad["size"]
    centre = np.asarray(quad["centre"], dtype=np.float64)
    corners = [(-w / 2, h / 2, 1.0, 0.0), (w / 2, h / 2, 0.0, 0.0), (w / 2, -h / 2, 0.0, 1.0),
               (-w / 2, -h / 2, 1.0, 1.0)]
    order = [0, 1, 2, 0, 2, 3]
    positions = np.array([centre + corners[i][0] * a + corners[i][1] * b for i in order]).reshape(2, 3, 3)
    uvs = np.array([corners[i][2:] for i in order]).reshape(2, 3, 2)
    return positions, uvs


def render_case(case):
    target = raster.Target(case["width"], case["height"], case["clear"])
    for index, quad in enumerate(case["quads"]):
        geometry = quad_triangles(case["camera"], quad)
        raster.load_gltf = lambda path, geometry=geometry: geometry
        draw = {"gltf": "quad%d" % index, "texture": case["texture"], "draw_colour": [c / 255.0 for c in quad["colour"]],
                "blend": quad["blend"], "z_write": False, "cull": "none"}
        raster.draw_mesh(target, case["camera"], draw)
    return target


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1]) as f:
        cases = json.load(f)["cases"]
    for case in cases:
        render_case(case).write_ppm(os.path.join(argv[2], case["name"] + ".ppm"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
