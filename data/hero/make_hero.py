#!/usr/bin/python3
"""Writes the demo hero as a glTF 2.0 model (one .gltf file, its buffer inline) to the path given first, and, when a
second path is given, the hero's body there: the same skeleton with one skinned box mesh per joint (each mesh node
named after its joint; the material "hero", which the converters name "mat/hero"), the model of the multi-mesh
"hero/body".

The hero is a skeleton of 18 named joints under "root", the node that carries the root motion, with a box per
bone (from the joint towards its first child, or a short stub at the ends of the chains), every vertex weighted
fully to its bone, for the mesh converter. Rest rotations are the identity; the hero stands on the origin and
faces glTF's -Z, which is the engine's +Z (forward).

Seven animations, keyed from closed forms (times are multiples of 1/32 s, which floats hold exactly): five poses
    idle       2 s loop: breathing in the spine and chest, a slow sway of the head; the root stays
    walk       1 s loop: the root travels WALK_STRIDE along -Z per cycle, legs and arms swing, the pelvis bobs
    run        0.75 s loop: the same gait with RUN_STRIDE per cycle and larger swings
    melee      0.75 s: a swing of the right arm with a turn of the chest, the arm keyed as a cubic spline
    fall_down  1.25 s: the body tips backwards onto the ground; the head's nod snaps in steps (STEP keys)
and the two hit reactions of the Additive layer, changes to a pose rather than poses (see hit_reaction):
    take_damage1  0.4 s: a stagger backwards
    take_damage2  0.35 s: a flinch with the arms up
Only the standard library is used.
"""
import base64
import json
import math
import struct
import sys

WALK_STRIDE = 1.4
RUN_STRIDE = 2.4
TICK = 1.0 / 32

# name, parent, rest translation relative to the parent (glTF frame)
JOINTS = [
    ("root", None, (0.0, 0.0, 0.0)),
    ("pelvis", "root", (0.0, 0.95, 0.0)),
    ("spine", "pelvis", (0.0, 0.12, 0.0)),
    ("chest", "spine", (0.0, 0.22, 0.0)),
    ("neck", "chest", (0.0, 0.22, 0.0)),
    ("head", "neck", (0.0, 0.1, 0.0)),
    ("upperarm_l", "chest", (0.2, 0.18, 0.0)),
    ("forearm_l", "upperarm_l", (0.0, -0.28, 0.0)),
    ("hand_l", "forearm_l", (0.0, -0.25, 0.0)),
    ("upperarm_r", "chest", (-0.2, 0.18, 0.0)),
    ("forearm_r", "upperarm_r", (0.0, -0.28, 0.0)),
    ("hand_r", "forearm_r", (0.0, -0.25, 0.0)),
    ("thigh_l", "pelvis", (0.1, -0.05, 0.0)),
    ("shin_l", "thigh_l", (0.0, -0.42, 0.0)),
    ("foot_l", "shin_l", (0.0, -0.43, 0.0)),
    ("thigh_r", "pelvis", (-0.1, -0.05, 0.0)),
    ("shin_r", "thigh_r", (0.0, -0.42, 0.0)),
    ("foot_r", "shin_r", (0.0, -0.43, 0.0)),
]
INDEX = {name: i for i, (name, _, _) in enumerate(JOINTS)}


def axis_angle(axis, angle):
    x, y, z = axis
    n = math.sqrt(x * x + y * y + z * z)
    s = math.sin(angle / 2) / n
    return (x * s, y * s, z * s, math.cos(angle / 2))


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def rx(angle):
    return axis_angle((1, 0, 0), angle)


def times(duration):
    return [k * TICK for k in range(round(duration / TICK) + 1)]


def gait(duration, stride, swing, bob):
    """Translation and rotation curves of a walking or running cycle: name -> (path, function of time)."""
    w = 2 * math.pi / duration
    rest_pelvis = JOINTS[INDEX["pelvis"]][2]
    return {
        ("root", "translation"): lambda t: (0.0, 0.0, -stride * t / duration),
        ("pelvis", "translation"): lambda t: (0.0, rest_pelvis[1] + bob * math.cos(2 * w * t), 0.0),
        ("thigh_l", "rotation"): lambda t: rx(swing * math.sin(w * t)),
        ("thigh_r", "rotation"): lambda t: rx(-swing * math.sin(w * t)),
        ("shin_l", "rotation"): lambda t: rx(-0.6 * swing * (1 - math.cos(w * t))),
        ("shin_r", "rotation"): lambda t: rx(-0.6 * swing * (1 + math.cos(w * t))),
        ("upperarm_l", "rotation"): lambda t: rx(-0.7 * swing * math.sin(w * t)),
        ("upperarm_r", "rotation"): lambda t: rx(0.7 * swing * math.sin(w * t)),
        ("chest", "rotation"): lambda t: axis_angle((0, 1, 0), 0.1 * swing * math.sin(w * t)),
    }


def idle():
    w = 2 * math.pi / 2.0
    return 2.0, {
        ("spine", "rotation"): lambda t: rx(0.03 * math.sin(w * t)),
        ("chest", "rotation"): lambda t: rx(0.05 * math.sin(w * t)),
        ("head", "rotation"): lambda t: axis_angle((0, 1, 0), 0.15 * math.sin(w * t)),
    }


def fall_down():
    d = 1.25

    def tip(t):
        return min(t / d, 1.0) ** 2

    return d, {
        ("root", "translation"): lambda t: (0.0, 0.0, 0.5 * tip(t)),
        ("root", "rotation"): lambda t: rx(-math.pi / 2 * tip(t)),
        ("thigh_l", "rotation"): lambda t: rx(0.5 * tip(t)),
        ("thigh_r", "rotation"): lambda t: rx(0.4 * tip(t)),
        ("upperarm_l", "rotation"): lambda t: axis_angle((0, 0, 1), 1.2 * tip(t)),
        ("upperarm_r", "rotation"): lambda t: axis_angle((0, 0, 1), -1.2 * tip(t)),
    }


# The hit reactions, played on a character's Additive layer: the layer composes each keyed joint's transform before
# the pose's own, so these clips hold changes, not poses. Every joint is keyed, with no translation and, but for
# the joints the reaction moves, the identity rotation; each reaction rises and falls back to nothing over its
# length (a sine's arch), so the pose under it is left as it was.
HIT_D = (0.4, 0.35)


def hit_reaction(moves, duration):
    def arch(t):
        return math.sin(math.pi * t / duration)

    curves = {}
    for name, _, _ in JOINTS:
        curves[(name, "translation")] = lambda t: (0.0, 0.0, 0.0)
        axis, angle = moves.get(name, ((1, 0, 0), 0.0))
        curves[(name, "rotation")] = (lambda axis, angle: lambda t: axis_angle(axis, angle * arch(t)))(axis, angle)
    return duration, curves


def take_damage1():
    """A stagger backwards: the spine, the chest and the head bend back, the arms open."""
    return hit_reaction({"spine": ((1, 0, 0), -0.2), "chest": ((1, 0, 0), -0.25), "head": ((1, 0, 0), -0.3),
                         "upperarm_l": ((0, 0, 1), 0.5), "upperarm_r": ((0, 0, 1), -0.5)}, HIT_D[0])


def take_damage2():
    """A flinch: the chest turns aside, the arms come up before it, the head ducks."""
    return hit_reaction({"chest": ((0, 1, 0), 0.35), "head": ((1, 0, 0), 0.25),
                         "upperarm_l": ((1, 0, 0), -0.7), "upperarm_r": ((1, 0, 0), -0.7),
                         "forearm_l": ((1, 0, 0), -0.5), "forearm_r": ((1, 0, 0), -0.5)}, HIT_D[1])


# The melee swing of the right arm: a rotation about an axis through the shoulder whose angle follows
# a(t) = A (3 u^2 - 2 u^3), u = t / D; keyed as a cubic spline of the quaternion's components with their
# derivatives as tangents at every tick.
MELEE_D = 0.75
MELEE_AXIS = (1.0, 0.3, -0.4)
MELEE_A = 2.2


def melee_angle(t):
    u = t / MELEE_D
    return MELEE_A * (3 * u * u - 2 * u * u * u), MELEE_A * (6 * u - 6 * u * u) / MELEE_D


def melee():
    return MELEE_D, {
        ("chest", "rotation"): lambda t: axis_angle((0, 1, 0), -0.5 * math.sin(math.pi * t / MELEE_D)),
        ("forearm_r", "rotation"): lambda t: rx(-0.8 * math.sin(math.pi * t / MELEE_D)),
    }


def melee_arm_keys():
    n = math.sqrt(sum(c * c for c in MELEE_AXIS))
    axis = [c / n for c in MELEE_AXIS]
    out = []
    for t in times(MELEE_D):
        a, da = melee_angle(t)
        q = [c * math.sin(a / 2) for c in axis] + [math.cos(a / 2)]
        dq = [c * math.cos(a / 2) * da / 2 for c in axis] + [-math.sin(a / 2) * da / 2]
        out.append((t, dq, q, dq))
    return out


# The head's nod while falling: held values that change every quarter of the fall.
FALL_NOD = [(0.0, 0.0), (0.3125, 0.3), (0.625, 0.6), (0.9375, 0.2)]


class Buffer:
    def __init__(self):
        self.data = bytearray()
        self.views = []
        self.accessors = []

    def add(self, fmt, values, gltf_type, component, count, target=None, bounds=False):
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        self.data += struct.pack("<" + fmt * (len(values)), *values)
        view = {"buffer": 0, "byteOffset": offset, "byteLength": len(self.data) - offset}
        if target:
            view["target"] = target
        self.views.append(view)
        acc = {"bufferView": len(self.views) - 1, "componentType": component, "count": count, "type": gltf_type}
        if bounds:
            width = len(values) // count
            acc["min"] = [min(values[i::width]) for i in range(width)]
            acc["max"] = [max(values[i::width]) for i in range(width)]
        self.accessors.append(acc)
        return len(self.accessors) - 1


def world_positions():
    out = []
    for name, parent, t in JOINTS:
        base = out[INDEX[parent]] if parent else (0.0, 0.0, 0.0)
        out.append(tuple(b + c for b, c in zip(base, t)))
    return out


def boxes(buf, bones=None):
    """A box per bone (of the given bones, every bone by default), from the joint to its first child (a 0.1 stub
    for a chain's end), half width 0.04."""
    world = world_positions()
    first_child = {}
    for i, (_, parent, _) in enumerate(JOINTS):
        if parent and INDEX[parent] not in first_child:
            first_child[INDEX[parent]] = i
    shapes = []
    for b in (range(len(JOINTS)) if bones is None else bones):
        start = world[b]
        end = world[first_child[b]] if b in first_child else (start[0], start[1] - 0.1, start[2])
        lo = [min(s, e) - 0.04 for s, e in zip(start, end)]
        hi = [max(s, e) + 0.04 for s, e in zip(start, end)]
        shapes.append((lo, hi, b))
    return box_mesh(buf, shapes)


def box_mesh(buf, shapes):
    """The attributes and indices of a mesh of boxes, each given as (lo, hi, joint) and weighted fully to its
    joint."""
    positions, normals, joints, weights, indices = [], [], [], [], []
    for lo, hi, joint in shapes:
        for axis in range(3):
            for sign in (-1, 1):
                n = [0.0, 0.0, 0.0]
                n[axis] = float(sign)
                u, v = [(1, 2), (2, 0), (0, 1)][axis]
                first = len(positions) // 3
                for cu, cv in ((0, 0), (1, 0), (1, 1), (0, 1)):
                    p = [0.0, 0.0, 0.0]
                    p[axis] = hi[axis] if sign > 0 else lo[axis]
                    p[u] = hi[u] if cu else lo[u]
                    p[v] = hi[v] if cv else lo[v]
                    positions += p
                    normals += n
                    joints += [joint, 0, 0, 0]
                    weights += [1.0, 0.0, 0.0, 0.0]
                # The corners run counter-clockwise seen from outside for sign > 0; the triangles are stored
                # clockwise seen from outside: the converter keeps the order while it turns z around, and the
                # engine's front faces run clockwise on the screen.
                quad = [0, 2, 1, 0, 3, 2] if sign > 0 else [0, 1, 2, 0, 2, 3]
                indices += [first + q for q in quad]
    count = len(positions) // 3
    return {
        "POSITION": buf.add("f", positions, "VEC3", 5126, count, 34962, bounds=True),
        "NORMAL": buf.add("f", normals, "VEC3", 5126, count, 34962),
        "JOINTS_0": buf.add("H", joints, "VEC4", 5123, count, 34962),
        "WEIGHTS_0": buf.add("f", weights, "VEC4", 5126, count, 34962),
    }, buf.add("H", indices, "SCALAR", 5123, len(indices), 34963)


def check_loop(name, duration, curves):
    """A looping clip ends where it starts, but for the root's travel."""
    for (joint, path), f in curves.items():
        if (joint, path) != ("root", "translation"):
            assert all(abs(a - b) < 1e-9 for a, b in zip(f(0.0), f(duration))), (name, joint, path)


def animation(buf, name, duration, curves, extra=()):
    samplers, channels = [], []
    for (joint, path), f in sorted(curves.items(), key=lambda kv: (INDEX[kv[0][0]], kv[0][1])):
        ts = times(duration)
        values = [c for t in ts for c in f(t)]
        width = len(values) // len(ts)
        samplers.append({"input": buf.add("f", ts, "SCALAR", 5126, len(ts), bounds=True),
                         "output": buf.add("f", values, "VEC3" if width == 3 else "VEC4", 5126, len(ts)),
                         "interpolation": "LINEAR"})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": INDEX[joint], "path": path}})
    for joint, path, interpolation, ts, values, gltf_type in extra:
        samplers.append({"input": buf.add("f", ts, "SCALAR", 5126, len(ts), bounds=True),
                         "output": buf.add("f", values, gltf_type, 5126, len(values) // (3 if gltf_type == "VEC3"
                                                                                         else 4)),
                         "interpolation": interpolation})
        channels.append({"sampler": len(samplers) - 1, "target": {"node": INDEX[joint], "path": path}})
    return {"name": name, "samplers": samplers, "channels": channels}


def build():
    buf = Buffer()
    attributes, indices = boxes(buf)
    world = world_positions()
    inverse = []
    for p in world:
        inverse += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1]
    ibm = buf.add("f", inverse, "MAT4", 5126, len(JOINTS))
    nodes = []
    for i, (name, _, t) in enumerate(JOINTS):
        node = {"name": name, "translation": list(t)}
        children = [c for c, (_, parent, _) in enumerate(JOINTS) if parent == name]
        if children:
            node["children"] = children
        nodes.append(node)
    nodes.append({"name": "hero", "mesh": 0, "skin": 0})
    arm = melee_arm_keys()
    arm_values = [c for _, a, q, b in arm for c in a + q + b]
    nod_times = [t for t, _ in FALL_NOD]
    nod_values = [c for _, a in FALL_NOD for c in rx(a)]
    for name, (duration, curves) in (("idle", idle()), ("walk", (1.0, gait(1.0, WALK_STRIDE, 0.45, 0.02))),
                                     ("run", (0.75, gait(0.75, RUN_STRIDE, 0.8, 0.04)))):
        check_loop(name, duration, curves)
    clips = [
        animation(buf, "idle", *idle()),
        animation(buf, "walk", 1.0, gait(1.0, WALK_STRIDE, 0.45, 0.02)),
        animation(buf, "run", 0.75, gait(0.75, RUN_STRIDE, 0.8, 0.04)),
        animation(buf, "melee", *melee(),
                  extra=[("upperarm_r", "rotation", "CUBICSPLINE", [t for t, _, _, _ in arm], arm_values, "VEC4")]),
        animation(buf, "fall_down", *fall_down(),
                  extra=[("head", "rotation", "STEP", nod_times, nod_values, "VEC4")]),
        animation(buf, "take_damage1", *take_damage1()),
        animation(buf, "take_damage2", *take_damage2()),
    ]
    doc = {
        "asset": {"version": "2.0", "generator": "data/hero/make_hero.py"},
        "scene": 0,
        "scenes": [{"nodes": [0, len(JOINTS)]}],
        "nodes": nodes,
        "meshes": [{"name": "hero", "primitives": [{"attributes": attributes, "indices": indices}]}],
        "skins": [{"name": "hero", "joints": list(range(len(JOINTS))), "inverseBindMatrices": ibm, "skeleton": 0}],
        "animations": clips,
        "accessors": buf.accessors,
        "bufferViews": buf.views,
        "buffers": [{"byteLength": len(buf.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode()}],
    }
    return doc


def skeleton_nodes(buf):
    """The joint nodes and the skin over them (inverse binds at the rest pose)."""
    inverse = []
    for p in world_positions():
        inverse += [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p[0], -p[1], -p[2], 1]
    ibm = buf.add("f", inverse, "MAT4", 5126, len(JOINTS))
    nodes = []
    for name, _, t in JOINTS:
        node = {"name": name, "translation": list(t)}
        children = [c for c, (_, parent, _) in enumerate(JOINTS) if parent == name]
        if children:
            node["children"] = children
        nodes.append(node)
    return nodes, {"name": "hero", "joints": list(range(len(JOINTS))), "inverseBindMatrices": ibm, "skeleton": 0}


def build_body():
    buf = Buffer()
    nodes, skin = skeleton_nodes(buf)
    meshes = []
    for b, (name, _, _) in enumerate(JOINTS):
        attributes, indices = boxes(buf, [b])
        meshes.append({"name": name + "_box", "primitives": [{"attributes": attributes, "indices": indices,
                                                               "material": 0}]})
        nodes.append({"name": name, "mesh": b, "skin": 0})
    return {
        "asset": {"version": "2.0", "generator": "data/hero/make_hero.py"},
        "scene": 0,
        "scenes": [{"nodes": [0] + list(range(len(JOINTS), 2 * len(JOINTS)))}],
        "nodes": nodes,
        "meshes": meshes,
        "materials": [{"name": "hero", "pbrMetallicRoughness": {"baseColorFactor": [0.8, 0.7, 0.5, 1.0]}}],
        "skins": [skin],
        "accessors": buf.accessors,
        "bufferViews": buf.views,
        "buffers": [{"byteLength": len(buf.data),
                     "uri": "data:application/octet-stream;base64," + base64.b64encode(bytes(buf.data)).decode()}],
    }


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: make_hero.py <output.gltf> [<body.gltf>]")
    with open(sys.argv[1], "w") as f:
        json.dump(build(), f, indent=1)
        f.write("\n")
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w") as f:
            json.dump(build_body(), f, indent=1)
            f.write("\n")


if __name__ == "__main__":
    main()
