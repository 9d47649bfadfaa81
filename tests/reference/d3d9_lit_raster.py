#!/usr/bin/python3
"""Expected pictures of static meshes drawn through the base pipeline's programs: lit by the ambient colour, the
point lights and the sun with a specular term, the irradiance and the fog; bent by the wind sway; colour-corrected
by a hue, saturation and value. Worked out from the lighting, sway and colour rules alone, on the rasteriser of
d3d9_mesh_raster.py (coverage, depth, perspective-correct interpolation, bilinear textures, blending).

Usage: d3d9_lit_raster.py CASES.json OUT_DIR

The cases are those of d3d9_mesh_raster.py; a draw may further hold:
  "hsv": [hue in degrees, saturation, value]   the colour matrix of that colour correction
  "sway": {"gust_time", "gust_duration", "from_dir": [x, y, z], "to_dir": [x, y, z], "phase_time", "period",
           "amplitude" (radians), "inv_height", "min_height"}   a node's sway state
  "lit": {"ambient": [r, g, b], "points": [{"position": [x, y, z], "colour": [r, g, b], "range", "near"}, ...],
          "sun": {"direction": [x, y, z], "colour": [r, g, b]}, "diffuse_specular": [x, y, z],
          "specular": [r, g, b], "specular_level", "irradiance": grey (0..1), "irradiance_scale",
          "fog": {"colour": [r, g, b], "min", "max"}}
and the glTF of a lit draw carries normals.

The rules:
- Sway: t = gust_time / gust_duration (1 when the duration is at most 1e-6) clamped to 0..1; the two rotations
  looking along from_dir and to_dir with up +Y (right = up x forward, up' = forward x right, columns right, up',
  forward) as unit quaternions, the second negated when their dot product is negative, blended by slerp (linearly
  when 1 - dot <= 1e-6); D = the blend's forward axis with y = 0, normalised. s = sin(2 pi phase_time / period) x
  amplitude (0 when the period is at most 1e-6); P = (inv_height, 1 - cos s, sin s, min_height x inv_height).
  A model-space position (x, y, z) bends by b = saturate(y P.x - P.w): x += D.x b y P.z, z += D.z b y P.z,
  y -= b y P.y.
- Colour correction: with U = value x saturation x cos h and W = value x saturation x sin h, the rows
  (0.299 V + 0.701 U + 0.168 W, 0.587 V - 0.587 U + 0.330 W, 0.114 V - 0.114 U - 0.497 W),
  (0.299 V - 0.299 U - 0.328 W, 0.587 V + 0.413 U + 0.035 W, 0.114 V - 0.114 U + 0.292 W),
  (0.299 V - 0.300 U + 1.25 W, 0.587 V - 0.588 U - 1.05 W, 0.114 V + 0.886 U - 0.203 W), V = value, applied to
  texture x colour x draw colour.
- Lighting, per vertex (in world space, normals through the inverse transpose of the world): the ambient plus,
  per point light, colour x saturate((range - d) / (range - near)) x max(0, n . l), with d the distance to the
  light and l the unit vector toward it; per pixel, with N the interpolated normal normalised: that plus the grey
  irradiance x its scale plus the sun colour x diffuse_specular.x x max(0, N . -sun), times the surface colour;
  plus sun colour x diffuse_specular.y x specular x specular_level x max(1e-6, R . -view)^diffuse_specular.z with
  R the sun direction reflected about N and view the camera's direction.
- Fog: f = saturate((w - min) / max(max - min, 1e-6)) over the clip w (the view depth), interpolated per vertex;
  the colour goes to the fog colour by f, or to black for additive blending.
"""
import json
import math
import os
import sys

import numpy as np

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import d3d9_mesh_raster as raster  # noqa: E402


def load_gltf_normals(path):
    """The normals of load_gltf's triangles, (T, 3, 3) in the engine frame."""
    with open(path) as f:
        doc = json.load(f)
    buffers = raster._buffers(doc, os.path.dirname(path), None)
    normals = []
    for mesh in doc["meshes"]:
        for p in mesh["primitives"]:
            n = raster._accessor(doc, buffers, p["attributes"]["NORMAL"]) * np.array([1.0, 1.0, -1.0])
            if "indices" in p:
                idx = raster._accessor(doc, buffers, p["indices"]).astype(np.int64).reshape(-1, 3)
            else:
                idx = np.arange(len(n)).reshape(-1, 3)
            normals.append(n[idx])
    return np.concatenate(normals)


def _unit(v):
    v = np.asarray(v, dtype=np.float64)
    n = np.linalg.norm(v)
    return v / n if n > 1e-6 else v


def _look_quaternion(direction):
    """(w, x, y, z) of the rotation whose columns are right, up', forward for forward = direction, up +Y."""
    f = _unit(direction)
    r = _unit(np.cross([0.0, 1.0, 0.0], f))
    u = _unit(np.cross(f, r))
    m = np.column_stack([r, u, f])
    w = math.sqrt(max(0.0, 1.0 + m[0, 0] + m[1, 1] + m[2, 2])) / 2.0
    x = math.copysign(math.sqrt(max(0.0, 1.0 + m[0, 0] - m[1, 1] - m[2, 2])) / 2.0, m[2, 1] - m[1, 2])
    y = math.copysign(math.sqrt(max(0.0, 1.0 - m[0, 0] + m[1, 1] - m[2, 2])) / 2.0, m[0, 2] - m[2, 0])
    z = math.copysign(math.sqrt(max(0.0, 1.0 - m[0, 0] - m[1, 1] + m[2, 2])) / 2.0, m[1, 0] - m[0, 1])
    return np.array([w, x, y, z])


def sway_variables(state):
    """(P, D) of a sway state."""
    duration = state["gust_duration"]
    t = 1.0 if duration <= 1e-6 else state["gust_time"] / duration
    t = min(max(t, 0.0), 1.0)
    q1, q2 = _look_quaternion(state["from_dir"]), _look_quaternion(state["to_dir"])
    d = float(q1.dot(q2))
    if d < 0:
        d, q2 = -d, -q2
    if 1.0 - d <= 1e-6:
        w1, w2 = 1.0 - t, t
    else:
        theta = max(math.acos(min(d, 1.0)), 1e-6)
        w1, w2 = math.sin((1 - t) * theta) / math.sin(theta), math.sin(t * theta) / math.sin(theta)
    w, x, y, z = w1 * q1 + w2 * q2
    forward = np.array([2 * (x * z + w * y), 0.0, 1 - 2 * (x * x + y * y)])
    direction = _unit(forward)
    period = state["period"]
    s = 0.0 if period <= 1e-6 else math.sin(state["phase_time"] / period * 2 * math.pi) * state["amplitude"]
    inv_height = state["inv_height"]
    return np.array([inv_height, 1 - math.cos(s), math.sin(s), state["min_height"] * inv_height]), direction


def bend(positions, param, direction):
    """Model-space positions (..., 3) bent by the wind."""
    p = positions.copy()
    y = positions[..., 1]
    b = np.clip(y * param[0] - param[3], 0.0, 1.0)
    swing = b * y * param[2]
    p[..., 0] += direction[0] * swing
    p[..., 2] += direction[2] * swing
    p[..., 1] -= b * y * param[1]
    return p


def hsv_matrix(hue, saturation, value):
    h = math.radians(hue)
    u, w, v = value * saturation * math.cos(h), value * saturation * math.sin(h), value
    return np.array([[0.299 * v + 0.701 * u + 0.168 * w, 0.587 * v - 0.587 * u + 0.330 * w,
                      0.114 * v - 0.114 * u - 0.497 * w],
                     [0.299 * v - 0.299 * u - 0.328 * w, 0.587 * v + 0.413 * u + 0.035 * w,
                      0.114 * v - 0.114 * u + 0.292 * w],
                     [0.299 * v - 0.300 * u + 1.25 * w, 0.587 * v - 0.588 * u - 1.05 * w,
                      0.114 * v + 0.886 * u - 0.203 * w]])


def _vertex_light(lit, world_positions, normals):
    light = np.tile(np.asarray(lit.get("ambient", [0.0, 0.0, 0.0]), dtype=np.float64), (len(normals), 1))
    n = normals / np.linalg.norm(normals, axis=1)[:, None]
    for point in lit.get("points", []):
        to_light = np.asarray(point["position"], dtype=np.float64) - world_positions
        d = np.linalg.norm(to_light, axis=1)
        lambert = np.maximum(0.0, (n * to_light).sum(axis=1) / d)
        span = point["range"] - point["near"]
        falloff = np.clip((point["range"] - d) / span, 0.0, 1.0) if abs(span) > 1e-6 else np.zeros_like(d)
        light += np.outer(lambert * falloff, np.asarray(point["colour"], dtype=np.float64))
    return light


def draw_mesh(target, camera, draw):
    positions, uvs = raster.load_gltf(draw["gltf"])
    lit = draw.get("lit")
    normals = load_gltf_normals(draw["gltf"]) if lit else np.zeros_like(positions)
    if "sway" in draw:
        param, direction = sway_variables(draw["sway"])
        positions = bend(positions, param, direction)
    world = raster.world_matrix(draw)
    normal_matrix = np.linalg.inv(world[:3, :3]).T
    view, proj = raster.camera_matrices(camera)
    clip_from_object = proj @ view @ world
    texture = raster.load_texture(draw["texture"])
    colour = np.asarray(draw.get("colour", [1.0] * 4)) * np.asarray(draw.get("draw_colour", [1.0] * 4))
    matrix = hsv_matrix(*draw["hsv"]) if "hsv" in draw else None
    additive = draw.get("blend", "opaque") == "additive"
    eye = np.asarray(camera["position"], dtype=np.float64)
    view_dir = _unit(np.asarray(camera["target"], dtype=np.float64) - eye)

    def surface(values):
        c = raster._sample(texture, values[:, 0:2]) * colour
        if matrix is not None:
            c = np.concatenate([c[:, :3] @ matrix.T, c[:, 3:4]], axis=1)
        return c

    def fragment(values):
        c = surface(values)
        if not lit:
            return np.clip(c, 0.0, 1.0)
        n = values[:, 3:6] / np.linalg.norm(values[:, 3:6], axis=1)[:, None]
        sun = _unit(lit["sun"]["direction"])
        sun_colour = np.asarray(lit["sun"]["colour"], dtype=np.float64)
        ds = lit.get("diffuse_specular", [1.0, 1.0, 0.0])
        light = values[:, 6:9] + lit.get("irradiance", 0.0) * lit.get("irradiance_scale", 0.0)
        light = light + np.outer(np.maximum(0.0, -(n @ sun)), sun_colour * ds[0])
        rgb = c[:, :3] * light
        reflected = sun - 2.0 * (n @ sun)[:, None] * n
        highlight = np.maximum(1e-6, -(reflected @ view_dir)) ** ds[2]
        specular = sun_colour * ds[1] * np.asarray(lit.get("specular", [1.0, 1.0, 1.0])) * lit.get(
            "specular_level", 0.0)
        rgb = rgb + np.outer(highlight, specular)
        fog_colour = np.zeros(3) if additive else np.asarray(lit["fog"]["colour"], dtype=np.float64)
        f = np.clip(values[:, 2], 0.0, 1.0)[:, None]
        rgb = f * fog_colour + (1 - f) * rgb
        return np.clip(np.concatenate([rgb, c[:, 3:4]], axis=1), 0.0, 1.0)

    fog = lit.get("fog", {"min": 0.0, "max": 1.0}) if lit else {"min": 0.0, "max": 1.0}
    for t in range(len(positions)):
        corners = np.concatenate([positions[t], np.ones((3, 1))], axis=1)
        clip = (clip_from_object @ corners.T).T
        if (clip[:, 3] <= 0).any():
            raise ValueError("a vertex behind the camera")
        inv_w = 1.0 / clip[:, 3]
        screen = np.empty((3, 3))
        screen[:, 0] = (clip[:, 0] * inv_w + 1.0) * target.width / 2.0
        screen[:, 1] = (1.0 - clip[:, 1] * inv_w) * target.height / 2.0
        screen[:, 2] = clip[:, 2] * inv_w
        world_normals = (normal_matrix @ normals[t].T).T
        fog_factor = (clip[:, 3] - fog["min"]) / max(fog["max"] - fog["min"], 1e-6)
        if lit:
            vertex_light = _vertex_light(lit, (world @ corners.T).T[:, :3], world_normals)
        else:
            vertex_light = np.zeros((3, 3))
        values = np.concatenate([uvs[t], fog_factor[:, None], world_normals, vertex_light], axis=1)
        raster._triangle(target, screen, values * inv_w[:, None], inv_w, texture, None, draw, fragment)


def main(argv):
    with open(argv[1]) as f:
        cases = json.load(f)["cases"]
    os.makedirs(argv[2], exist_ok=True)
    for case in cases:
        target = raster.Target(case["width"], case["height"], case.get("clear", [0, 0, 0]))
        for draw in case["draws"]:
            draw_mesh(target, case["camera"], draw)
        target.write_ppm(os.path.join(argv[2], case["name"] + ".ppm"))


if __name__ == "__main__":
    main(sys.argv)
