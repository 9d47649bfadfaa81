#!/usr/bin/python3
"""Runs of the game's omni, cone, cylinder and area presets computed from the rules of their simulation, in float32
scalars with one rounding per operation: the generator and the omni and cone placements of system_ref.py
(tests/Engine/Particles), the cylinder placement (the up_axis frame turned by the host's rotation at each call) and
the point placement (still, at j times the offset), the area placement (one start point and direction per call, the rectangle along the host's axes of the last
refresh),
the emission schedule (restart, single shot, timer, k + 1 events spread along the travelled path or at the origin in
host space, a full container passing the step's remaining events, a burst below one running none), the cone's axes
taken at the end of each emitting step, then per particle the motion, ageing, death at the maximum age, removal
(swap with the last, or the later records moved down with keep_particle_order) and the preset's envelopes in member
order (three- and four-point colour, velocity damping 1 - dt / J, two-point scale and rotation, attraction to the system's
position of the step, two- and three-point alpha, two-point colour, three-point rotation, colour by depth along the
view (0, 0, 1), the ground plane with its bounce or kill and its event log).

The configuration comes from the variant files themselves, read by a small parser of the text form.

Usage:
  preset_ref.py run <preset> <out file> <run time ms> <steps> <dt> <path> <checkpoints> <file>...
      <preset> "hitsplash", "fire", "fireball", "cannonshotsmoke" (omni), "fireballshot", "breathblow",
      "firebreath", "cannonshothit", "footsteppuff" (cone), "cannonshotexplode", "treasuresparkles",
      "zombifierbarrier", "levelend" (cylinder), "env" (area), "shockwave" or "treasureui" (point),
      "holespawndebris" or "holespawndust" (omni),
      optionally followed by "@<step>:<ground>,..." (before that step the manager's ground height becomes <ground>
      and the system is started again; step 0: the height at activate and the first start); <path>
      the host's place at step i: "line:x,y,z" (i times the vector), "circle:r,w,h" (r cos(w i), h, r sin(w i)) or
      "orbit:r,w,h,s" (the circle, the host turned by s i radians about Y). Per file: "scenario <file as given>",
      "host <x y z, then the world X, Y and Z axes>" per step, "count <alive after each step>", then per checkpoint
      (steps done, comma separated) "checkpoint <n>" and its "particle" lines (pos x3, vel x3, rgba x4, size x2, age,
      age_rate, frame, rotation, scale x2, sign), "event <step> <event name> <owner uid> <x y z>" per ground
      collision event in firing order (the owner uid is OWNER_UID), "end".
  preset_ref.py picture <preset> <out png> <run time ms> <steps> <dt> <path> <file> <cell RRGGBBAA>
                <background RRGGBB> <pixels> <world width> <camera x> <camera y>
      the picture the particle renderer draws of the run's particles after <steps> steps: camera-facing quads
      (turned quads as two triangles) of a flat-coloured texture cell, additive (ONE, ONE) in array order over the background, through
      an orthographic camera looking along +Z (world width over the picture's pixels; pixel centres on whole
      coordinates, corners held in 1/256 of a pixel, left and top edges inside).
"""
import math
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Engine", "Particles"))
import system_ref  # noqa: E402
from system_ref import F, Color3, Envelope2, Random, add, mul, sub, safe_normalized  # noqa: E402,F401

EPS = F(1e-6)
DEG = F(0.017453289)
KINDS = {"fireballshot": "cone", "breathblow": "cone", "firebreath": "cone", "cannonshothit": "cone",
         "footsteppuff": "cone", "cannonshotexplode": "cylinder", "env": "area", "treasuresparkles": "cylinder",
         "zombifierbarrier": "cylinder", "levelend": "cylinder", "shockwave": "point", "treasureui": "point",
         "magicmirrordust": "point_cloud", "poisonfog": "point_cloud"}
# The particle camera's forward axis in the tests' runs and pictures.
VIEW = [F(0), F(0), F(1)]
# The owner uid the tests give the systems whose ground events they log.
OWNER_UID = 4242
CYLINDER_FRAMES = {"X": ([F(1), F(0), F(0)], [F(0), F(-1), F(0)], [F(0), F(0), F(1)]),
                   "Y": ([F(0), F(1), F(0)], [F(0), F(0), F(1)], [F(1), F(0), F(0)]),
                   "Z": ([F(0), F(0), F(1)], [F(0), F(1), F(0)], [F(1), F(0), F(0)])}


# ---- the text form ----

def parse_tc(text):
    """Nodes as dicts: attributes by name (first wins), child nodes under "/name" (the first of the name) and all
    child nodes of a name in order under "//name"."""
    text = re.sub(r"//[^\n]*", "", text)
    tokens = re.findall(r'"[^"]*"|#[0-9A-Fa-f]{8}|[{}=]|[^\s{}=]+', text)
    root, stack, i = {}, [], 0
    node = root
    while i < len(tokens):
        t = tokens[i]
        if t == "}":
            node = stack.pop()
            i += 1
        elif i + 1 < len(tokens) and tokens[i + 1] == "{":
            child = {}
            node.setdefault("/" + t, child)
            node.setdefault("//" + t, []).append(child)
            stack.append(node)
            node = child
            i += 2
        elif i + 2 < len(tokens) and tokens[i + 1] == "=":
            v = tokens[i + 2]
            if v.startswith('"'):
                value = v[1:-1]
            elif v.startswith("#"):
                rgba = int(v[1:], 16)
                value = ((rgba & 0xFF) << 24) | (rgba >> 8)
            elif v in ("true", "false"):
                value = v == "true"
            else:
                value = float(v)
            node.setdefault(t, value)
            i += 3
        else:
            raise ValueError("unexpected token " + t)
    return root


def get(node, path, default):
    for part in path.split(".")[:-1]:
        node = node.get("/" + part, {})
    return node.get(path.split(".")[-1], default)


def config(path, preset):
    with open(path) as f:
        tree = parse_tc(f.read())
    ps = tree["/particle_system"]
    kind = KINDS.get(preset, "omni")
    em = ps.get("/" + kind + "_emitter", {})
    e = dict(rate=get(em, "rate", 100.0), burst=get(em, "burst_count", 1.0),
             single_shot=get(em, "single_shot", False),
             life_min=get(em, "particle_life_time.min", 2.0), life_max=get(em, "particle_life_time.max", 2.0),
             size_x=get(em, "particle_size.x", 1.0), size_y=get(em, "particle_size.y", 1.0),
             deviation=get(em, "particle_size_deviation", 0.0), color=get(em, "initial_particle_color", 0xFFFFFFFF),
             acceleration=tuple(get(em, "initial_particle_acceleration." + a, 0.0) for a in "xyz"),
             random_rotation=get(em, "random_rotation", False), random_frame=get(em, "random_image_frame", False),
             min_velocity=get(em, "particle_min_velocity", 0.0), max_velocity=get(em, "particle_max_velocity", 10.0),
             offset=get(em, "particle_offset", 0.0), capacity=int(get(ps, "max_particle_count", 1024)),
             host_space=get(ps, "host_space", False), keep_order=get(ps, "keep_particle_order", False),
             kind=kind, angle=get(em, "cone.angle", 30.0))
    if kind == "cylinder":
        e.update(min_velocity=get(em, "initial_particle_velocity.min", 0.0),
                 max_velocity=get(em, "initial_particle_velocity.max", 10.0),
                 radial=get(em, "initial_particle_velocity.radial_direction", True),
                 radius=get(em, "shape.radius", 1.0), height=get(em, "shape.height", 1.0),
                 # "none" keeps the frame of construction, the Y frame.
                 frame=CYLINDER_FRAMES.get(get(em, "shape.up_axis", "Y"), CYLINDER_FRAMES["Y"]))
    elif kind == "point":
        e.update(point_offset=[F(get(em, "initial_particle_offset." + a, 0.0)) for a in "xyz"])
    elif kind == "point_cloud":
        shape = em.get("/shape", {})
        points = [([F(get(pt, "position." + a, 0.0)) for a in "xyz"],
                   [F(get(pt, "normal." + a, 1.0 if a == "y" else 0.0)) for a in "xyz"])
                  for pt in shape.get("//point", [])[:256]]
        e.update(min_velocity=get(em, "initial_particle_velocity.min", 0.0),
                 max_velocity=get(em, "initial_particle_velocity.max", 10.0),
                 offset_min=get(em, "particle_offset.min_value", 0.0),
                 offset_max=get(em, "particle_offset.max_value", 0.0),
                 direction=[F(get(em, "particle_offset.direction." + a, 1.0 if a == "y" else 0.0)) for a in "xyz"],
                 points=points)
    elif kind == "area":
        e.update(min_velocity=get(em, "initial_velocity.min_value", 0.0),
                 max_velocity=get(em, "initial_velocity.max_value", 0.0),
                 angle=get(em, "initial_velocity.angle", 30.0),
                 width=get(em, "area.width", 1.0), height=get(em, "area.height", 1.0))
    c = ps.get("/color_envelope_3pt", {})
    d = ps.get("/lin_velocity_damping_envelope_2pt", {})
    s = ps.get("/scale_envelope_2pt", {})
    effectors = [Color3(get(c, "duration", 2.0), get(c, "fadeout_duration", 0.5),
                        get(c, "initial_color", 0xFF000000), get(c, "peak_color", 0xFFFFFFFF),
                        get(c, "final_color", 0xFF000000))]
    scale = Envelope2("scale", get(s, "duration", 2.0), get(s, "initial_value", 1.0), get(s, "final_value", 0.0))
    r = ps.get("/rotation_envelope_2pt", {})
    rotation = Envelope2("rotation", get(r, "duration", 2.0), get(r, "initial_value", 1.0), get(r, "final_value", 0.0))
    if preset == "fireballshot":
        effectors += [scale]
    elif preset == "firebreath":
        effectors += [scale, rotation]
    elif preset == "hitsplash":
        effectors += [Damping(get(d, "duration", 2.0), get(d, "initial_value", 1.0), get(d, "final_value", 0.0)),
                      scale]
    elif preset == "fireball":
        a = ps.get("/attraction_a_effector", {})
        effectors += [scale, rotation, Attraction(get(a, "acceleration_k", 1.0))]
    elif preset == "cannonshotexplode":
        effectors += [Damping(get(d, "duration", 2.0), get(d, "initial_value", 1.0), get(d, "final_value", 0.0)),
                      scale]
    elif preset in ("treasuresparkles", "shockwave"):
        effectors += [scale]
    elif preset == "treasureui":
        c4 = ps.get("/color_envelope_4pt", {})
        effectors = [Color4(*(get(c4, k, v) for k, v in COLOR4)), rotation]
    elif preset == "zombifierbarrier":
        effectors += [rotation]
    elif preset == "levelend":
        b = ps.get("/color_by_depth", {})
        effectors += [DepthColor(*(get(b, plane + "." + k, v) for plane, k, v in DEPTH_PLANES))]
    if preset == "pandatrail":
        effectors += [rotation, scale]
    if preset in ("poisoned", "magicmirrordust", "poisonfog"):
        a3, c2 = ps.get("/alpha_envelope_3pt", {}), ps.get("/color_envelope_2pt", {})
        alpha3 = Envelope3("alpha", *(get(a3, k, v) for k, v in ENVELOPE3))
        effectors = {
            "poisoned": [alpha3, rotation, scale],
            "magicmirrordust": [alpha3, scale, rotation],
            "poisonfog": [alpha3, rotation, Color2(get(c2, "duration", 2.0), get(c2, "initial_color", 0xFFFFFFFF),
                                                   get(c2, "final_color", 0xFF000000))],
        }[preset]
    if preset in ("env", "cannonshothit", "footsteppuff", "cannonshotsmoke", "holespawndebris", "holespawndust"):
        a3, a2 = ps.get("/alpha_envelope_3pt", {}), ps.get("/alpha_envelope_2pt", {})
        alpha3 = Envelope3("alpha", *(get(a3, k, v) for k, v in ENVELOPE3))
        g = ps.get("/ground_collision_effector", {})
        ground = Ground(get(g, "collision_event", ""), get(g, "ground_y", 0.0), get(g, "restitution", 1.0),
                        get(g, "kill_particle", False))
        r3 = ps.get("/rotation_envelope_3pt", {})
        c2 = ps.get("/color_envelope_2pt", {})
        effectors = {
            "env": [rotation, alpha3],
            "cannonshothit": [ground, scale, alpha3, rotation],
            "holespawndebris": [ground, alpha3, rotation],
            "holespawndust": [alpha3, Color2(get(c2, "duration", 2.0), get(c2, "initial_color", 0xFFFFFFFF),
                                             get(c2, "final_color", 0xFF000000)), rotation],
            "footsteppuff": [alpha3, ground, Envelope3("rotation", *(get(r3, k, v) for k, v in ENVELOPE3))],
            "cannonshotsmoke": [scale, Alpha2(get(a2, "duration", 2.0), get(a2, "initial_value", 1.0),
                                              get(a2, "final_value", 0.0)),
                                Color2(get(c2, "duration", 2.0), get(c2, "initial_color", 0xFFFFFFFF),
                                       get(c2, "final_color", 0xFF000000))],
        }[preset]
    return e, effectors


# ---- the preset ----

ENVELOPE3 = (("duration", 2.0), ("fadeout_duration", 0.5), ("initial_value", 1.0), ("peak_value", 1.0),
             ("final_value", 0.0))


class Envelope3:
    """alpha (clamped) or rotation (degrees to radians) over the age: rise to the peak, fall to the final value."""

    def __init__(self, kind, duration, fadeout, initial, peak, final):
        factor = DEG if kind == "rotation" else F(1)
        self.kind = kind
        self.initial, self.peak, self.final = (F(F(v) * factor) for v in (initial, peak, final))
        self.duration = F(duration)
        self.peak_time = F(F(duration) - F(fadeout))
        self.rise = system_ref.slope(F(self.peak - self.initial), self.peak_time)
        self.fall = system_ref.slope(F(self.final - self.peak), F(fadeout))

    def apply(self, p, ctx):
        if p.age < self.peak_time:
            v = F(self.initial + F(p.age * self.rise))
        elif p.age < self.duration:
            v = F(self.peak + F(F(p.age - self.peak_time) * self.fall))
        else:
            v = self.final
        if self.kind == "rotation":
            p.rotation = v
        else:
            p.color[3] = system_ref.clamp01(v)


COLOR4 = (("duration", 2.0), ("fadein_duration", 0.5), ("fadeout_duration", 0.5), ("initial_color", 0xFF000000),
          ("peak1_color", 0xFFFFFFFF), ("peak2_color", 0xFFFFFFFF), ("final_color", 0xFF000000))


class Color4:
    """red, green and blue rising to peak1 over the fade-in, moving to peak2 until duration - fadeout, then falling
    towards the final colour for at most one second; a zero-length segment holds its start; alpha clamped."""

    def __init__(self, duration, fadein, fadeout, initial, peak1, peak2, final):
        i, self.peak1, self.peak2, f = (system_ref.channels(int(c)) for c in (initial, peak1, peak2, final))
        self.initial = i
        self.fadein = F(fadein)
        self.fall_start = F(F(duration) - F(fadeout))
        slope = system_ref.slope
        self.rise = [slope(F(b - a), self.fadein) for a, b in zip(i, self.peak1)]
        self.middle = [slope(F(b - a), F(self.fall_start - self.fadein)) for a, b in zip(self.peak1, self.peak2)]
        self.fall = [slope(F(b - a), F(fadeout)) for a, b in zip(self.peak2, f)]

    def apply(self, p, ctx):
        clamp = system_ref.clamp01
        if p.age < self.fadein:
            p.color[:3] = [clamp(F(a + F(p.age * r))) for a, r in zip(self.initial, self.rise)]
        elif p.age > self.fall_start:
            t = F(p.age - self.fall_start)
            t = F(1) if t > F(1) else t
            p.color[:3] = [clamp(F(a + F(t * r))) for a, r in zip(self.peak2, self.fall)]
        else:
            t = F(p.age - self.fadein)
            p.color[:3] = [clamp(F(a + F(t * r))) for a, r in zip(self.peak1, self.middle)]
        p.color[3] = clamp(p.color[3])


DEPTH_PLANES = (("near_plane", "offset", -1.0), ("near_plane", "color", 0xFFFFFFFF), ("near_plane", "alpha", 1.0),
                ("far_plane", "offset", 1.0), ("far_plane", "color", 0xFF000000), ("far_plane", "alpha", 0.0))


class DepthColor(system_ref.ColorByDepth):
    """colour by depth along the view from the system's position (the stored position in host space)."""

    def apply(self, p, ctx):
        if ctx["host_space"]:
            ctx = dict(ctx, system=[F(0)] * 3)
        super().apply(p, ctx)


class Alpha2(Envelope2):
    """alpha over the age, clamped."""

    def __init__(self, duration, initial, final):
        super().__init__("alpha", duration, initial, final)

    def apply(self, p, ctx):
        v = F(self.initial + F(p.age * self.slope)) if p.age < self.duration else self.final
        p.color[3] = system_ref.clamp01(v)


class Color2:
    """red, green and blue from the initial towards the final colour over the duration, then held; alpha kept."""

    def __init__(self, duration, initial, final):
        self.initial = system_ref.channels(int(initial))
        self.delta = [F(b - a) for a, b in zip(self.initial, system_ref.channels(int(final)))]
        self.inverse = F(F(1) / F(duration)) if F(duration) > EPS else F(1e30)

    def apply(self, p, ctx):
        t = F(p.age * self.inverse)
        t = t if t < F(1) else F(1)
        p.color[:3] = [system_ref.clamp01(F(i + F(t * d))) for i, d in zip(self.initial, self.delta)]


class Ground:
    """Below the plane (the manager's height taken at activate and start; the configured one in host space): killed,
    or bounced (x and z times the restitution, y reversed and times it); either way the event, when named, is
    logged with the system's position."""

    def __init__(self, event, ground_y, restitution, kill):
        self.event, self.ground_y, self.restitution, self.kill = event, F(ground_y), F(restitution), kill
        self.world_ground_y = F(0)

    def apply(self, p, ctx):
        ground = self.ground_y if ctx["host_space"] else self.world_ground_y
        if not F(p.position[1] - ground) < F(0):
            return
        if self.kill:
            p.dead = True
        else:
            r = self.restitution
            p.velocity = [F(p.velocity[0] * r), F(F(-p.velocity[1]) * r), F(p.velocity[2] * r)]
        if self.event:
            ctx["events"].append((ctx["step"], self.event, OWNER_UID, list(ctx["system"])))


def turn(axes, v):
    """The host's rotation (its world axes as columns) applied to v, row by row."""
    X, Y, Z = axes
    return [F(F(F(X[i] * v[0]) + F(Y[i] * v[1])) + F(Z[i] * v[2])) for i in range(3)]

class Damping:
    """velocity x (1 - dt / J), J the envelope's value at the age; J = 0 keeps the velocity."""

    def __init__(self, duration, initial, final):
        self.env = Envelope2("damping", duration, initial, final)

    def apply(self, p, ctx):
        e = self.env
        j = F(e.initial + F(p.age * e.slope)) if p.age < e.duration else e.final
        if j != F(0):
            k = F(F(1) - F(ctx["dt"] / j))
            p.velocity = mul(p.velocity, k)


class Attraction:
    """acceleration = k times the way to the system (the host's origin in host space), zero within 1e-6 of it."""

    def __init__(self, k):
        self.k = F(k)

    def apply(self, p, ctx):
        d = sub(ctx["target"], p.position)
        p.acceleration = mul(d, self.k) if system_ref.length(d) > EPS else [F(0)] * 3


class Preset(system_ref.System):
    """axes: the host's world axes as the cone and the area took them at activate and start."""

    def __init__(self, e, effectors, run_time, axes):
        super().__init__(e["kind"], e, effectors, axes, run_time)
        self.run_time = run_time
        self.host_axes = axes
        self.events = []
        self.step = 0
        if e["kind"] == "area":
            self.cone_tan = F(math.tan(float(F(F(e["angle"]) * DEG))))

    def restart_at(self, ground):
        """start() again with the manager's ground height: the generator reseeded, old particles killed when
        autokill_old_particles (the default), the next step restarting the schedule."""
        self.random = Random(self.run_time)
        self.restart = True
        self.particles = []
        for fx in self.effectors:
            if isinstance(fx, Ground):
                fx.world_ground_y = F(ground)

    def emit(self, origin, count):
        if self.kind == "point":
            return self.emit_point(origin, count)
        if self.kind == "cylinder":
            return self.emit_cylinder(origin, count)
        if self.kind == "area":
            return self.emit_area(origin, count)
        if self.kind == "point_cloud":
            return self.emit_point_cloud(origin, count)
        return super().emit(origin, count)

    def emit_point_cloud(self, origin, count):
        """on a random point of the cloud turned and scaled by the host's axes (R), pushed off it along R times the
        unit offset direction, flying along R times its normal; an empty cloud emits nothing and refuses nothing."""
        e, r = self.e, self.random
        points = e["points"]
        if not points:
            return True
        X, Y, Z = self.host_axes

        def turned(v):
            return add(add(mul(X, v[0]), mul(Y, v[1])), mul(Z, v[2]))

        w = turned(safe_normalized(e["direction"]))
        velocity_span = F(F(e["max_velocity"]) - F(e["min_velocity"]))
        offset_span = F(F(e["offset_max"]) - F(e["offset_min"]))
        for _ in range(count):
            p = self.begin()
            if p is None:
                return False
            at, normal = points[r.next() % len(points)]
            speed = F(F(e["min_velocity"]) + F(r.uniform() * velocity_span))
            offset = F(F(e["offset_min"]) + F(r.uniform() * offset_span))
            self.finish(p)  # size with its draw, then acceleration, rotation, frame and colour as every kind
            p.position = add(add(turned(at), origin), mul(w, offset))
            p.velocity = mul(turned(normal), speed)
        return True

    def emit_cylinder(self, origin, count):
        e, r = self.e, self.random
        up, side1, side2 = (turn(self.host_axes, v) for v in e["frame"])
        for _ in range(count):
            p = self.begin()
            if p is None:
                return False
            s1 = F(F(2) * r.uniform() - F(1))
            s2 = F(F(2) * r.uniform() - F(1))
            n = safe_normalized(add(mul(side2, s1), mul(side1, s2)))
            h = F(r.uniform() * F(e["height"]))
            speed = F(F(e["min_velocity"]) + F(r.uniform() * self.speed_range))
            p.position = add(add(origin, mul(n, F(e["radius"]))), mul(up, h))
            p.velocity = mul(n, speed) if e["radial"] else mul(e["frame"][0], speed)
            self.finish(p)
        return True

    def emit_point(self, origin, count):
        """still at origin + j x offset, j from 1 in the call (a single shot's calls hold one particle each)."""
        for j in range(1, count + 1):
            p = self.begin()
            if p is None:
                return False
            p.position = add(origin, mul(self.e["point_offset"], F(j)))
            p.velocity = [F(0)] * 3
            self.finish(p)
        return True

    def emit_area(self, origin, count):
        e, r = self.e, self.random
        X, Y, Z = self.axes
        b = F(e["size_y"])
        s1 = F(F(2) * r.uniform() - F(1))
        s2 = F(F(2) * r.uniform() - F(1))
        u = r.uniform()
        n = safe_normalized(add(mul(X, s1), mul(Y, s2)))
        t = F(F(u * self.cone_tan) * b)
        start = add(add(origin, mul(Z, b)), mul(n, t))
        direction = safe_normalized(sub(start, origin))
        length = system_ref.length(direction)
        spacing = F(F(F(0.02) * F(e["size_x"])) / length) if length > F(0) else F(0)
        width, height = F(e["width"]), F(e["height"])
        for k in range(count):
            p = self.begin()
            if p is None:
                return False
            speed = F(F(e["min_velocity"]) + F(r.uniform() * self.speed_range))
            size_only = dict(e, random_rotation=False, random_frame=False)
            self.e = size_only
            self.finish(p)  # the size and its draw; the rotation and frame draws come after the place
            self.e = e
            w = F(F(width * F(-0.5)) + F(r.uniform() * width))
            h = F(F(height * F(-0.5)) + F(r.uniform() * height))
            p.position = add(add(start, mul(X, w)), mul(Y, h))
            p.velocity = mul(direction, speed)
            p.rotation = F(r.uniform() * F(6.283184)) if e["random_rotation"] else F(0)
            p.frame = F(r.next() & 15) if e["random_frame"] else F(0)
            tt = F(F(k) * spacing)
            half = F(F(F(0.5) * tt) * tt)
            p.position = add(p.position, add(mul(p.velocity, tt), mul(p.acceleration, half)))
            p.velocity = add(p.velocity, mul(p.acceleration, tt))
            p.age = F(p.age + F(p.age_rate * tt))
        return True

    def simulate(self, dt, host, axes):
        self.step += 1
        self.host_axes = axes
        e = self.e
        emit = True
        if self.restart:
            self.previous = list(host)
            self.timer = F(0)
            self.restart = False
        elif e["single_shot"]:
            emit = False
        if emit:
            self.timer = F(self.timer - dt)
            origin = [F(0)] * 3 if e["host_space"] else list(self.previous)
            burst = min(int(F(e["burst"])), e["capacity"]) if F(e["burst"]) >= F(1) else 0
            if e["single_shot"]:
                for _ in range(burst):
                    self.emit(origin, 1)
            elif self.timer < F(-1e-6) and F(e["rate"]) >= F(0) and np.isfinite(F(e["rate"])):
                events = F(abs(F(self.timer / self.interval)))
                if events <= F(2147483646.0):
                    steps = int(events) + 1
                    step = [F(0)] * 3 if e["host_space"] else [F(x / F(steps)) for x in sub(host, self.previous)]
                    # A burst below one runs no event; a full container passes the step's remaining events.
                    if not burst:
                        self.timer = F(float(self.timer) + steps * float(self.interval))
                    for k in range(steps if burst else 0):
                        if not self.timer < F(-1e-6):
                            break
                        if not self.emit(origin, burst):
                            self.timer = F(float(self.timer) + (steps - k) * float(self.interval))
                            break
                        self.timer = F(self.timer + self.interval)
                        origin = add(origin, step)
                    if self.timer < F(-1e-6):
                        self.timer = F(0)
            self.previous = list(host)
        # The cone takes the host's axes at the end of every emitting step, a spent single shot's too.
        self.axes = axes
        ctx = {"dt": dt, "target": [F(0)] * 3 if e["host_space"] else list(host), "host_space": e["host_space"],
               "system": list(host), "events": self.events, "step": self.step, "view": VIEW}
        half = F(F(F(0.5) * dt) * dt)
        i = 0
        while i < len(self.particles):
            p = self.particles[i]
            p.position = add(p.position, add(mul(p.velocity, dt), mul(p.acceleration, half)))
            p.velocity = add(p.velocity, mul(p.acceleration, dt))
            p.age = F(p.age + F(p.age_rate * dt))
            if p.age >= F(e["life_max"]):
                if e["keep_order"]:
                    self.particles.pop(i)
                else:
                    last = self.particles.pop()
                    if i < len(self.particles):
                        self.particles[i] = last
                continue
            p.dead = False
            for fx in self.effectors:
                fx.apply(p, ctx)
            # A particle the ground killed has had the later steps; it goes now.
            if p.dead:
                if e["keep_order"]:
                    self.particles.pop(i)
                else:
                    last = self.particles.pop()
                    if i < len(self.particles):
                        self.particles[i] = last
                continue
            i += 1


def values(p):
    return p.position + p.velocity + p.color + p.size + [p.age, p.age_rate, p.frame, p.rotation] + p.scale + [p.sign]


def hosts(path_spec, steps):
    """The host's place and world axes (X, Y, Z) at each step."""
    kind, numbers = path_spec.split(":")
    v = [float(x) for x in numbers.split(",")]
    still = ([F(1), F(0), F(0)], [F(0), F(1), F(0)], [F(0), F(0), F(1)])
    if kind == "line":
        return [([F(F(i) * F(m)) for m in v], still) for i in range(steps)]
    if kind == "circle":
        r, w, h = v
        return [([F(r * np.cos(w * i)), F(h), F(r * np.sin(w * i))], still) for i in range(steps)]
    r, w, h, spin = v[:4]
    k = F(v[4]) if len(v) > 4 else F(1)  # "scaled:r,w,h,s,k": the orbit with its axes k long
    out = []
    for i in range(steps):
        c, s = F(np.cos(spin * i)), F(np.sin(spin * i))
        out.append(([F(r * np.cos(w * i)), F(h), F(r * np.sin(w * i))],
                    ([F(c * k), F(0), F(F(-s) * k)], [F(0), k, F(0)], [F(s * k), F(0), F(c * k)])))
    return out


def run(preset_kind, path, run_time, steps, dt, path_spec, checkpoint=None):
    preset_kind, _, restart_spec = preset_kind.partition("@")
    restarts = {}
    for item in filter(None, restart_spec.split(",")):
        step, ground = item.split(":")
        restarts[int(step)] = float(ground)
    e, effectors = config(path, preset_kind)
    frames = hosts(path_spec, steps)
    preset = Preset(e, effectors, run_time, frames[0][1])
    preset.restart_at(restarts.get(0, 0.0))
    places = [f[0] for f in frames]
    counts, states = [], {}
    for i in range(steps):
        if i in restarts and i > 0:
            # start() takes the host's axes as they are before the step.
            preset.axes = frames[i][1]
            preset.restart_at(restarts[i])
        preset.simulate(dt, places[i], frames[i][1])
        counts.append(len(preset.particles))
        if checkpoint and i + 1 in checkpoint:
            states[i + 1] = [values(p) for p in preset.particles]
    return preset, places, counts, states, preset.events


def main_run(args):
    kind, out_path, run_time, steps, dt, path_spec = args[0], args[1], int(args[2]), int(args[3]), F(args[4]), args[5]
    checkpoints = [int(c) for c in args[6].split(",")]
    with open(out_path, "w") as out:
        for path in args[7:]:
            _, places, counts, states, events = run(kind, path, run_time, steps, dt, path_spec, checkpoints)
            out.write("scenario " + path + "\n")
            for h, axes in hosts(path_spec, steps):
                flat = list(h) + [x for axis in axes for x in axis]
                out.write("host " + " ".join(repr(float(x)) for x in flat) + "\n")
            out.write("count " + " ".join(str(c) for c in counts) + "\n")
            for n in checkpoints:
                out.write(f"checkpoint {n}\n")
                for v in states[n]:
                    out.write("particle " + " ".join(repr(float(x)) for x in v) + "\n")
            for step, name, uid, where in events:
                out.write(f"event {step} {name} {uid} " + " ".join(repr(float(x)) for x in where) + "\n")
            out.write("end\n")


def turned_quad(p, angle, x, y, cx, cy, s, pixels):
    """The pixels a turned particle's two triangles cover: its corners (-x, y) and (x, y) turned by the angle, then
    scaled, as the renderer builds them, in 1/256 of a pixel; a pixel centre on an edge belongs to the triangle when
    the edge is a top or a left one. None when no pixel is covered."""
    cs, sn = np.cos(angle), np.sin(angle)
    sx, sy = F(p.size[0]), F(p.size[1])
    xc, xs, yc, ys = F(sx * cs), F(sx * sn), F(sy * cs), F(sy * sn)
    u0, v0 = F(F(F(-xc) - ys) * p.scale[0]), F(F(F(-xs) + yc) * p.scale[1])
    u1, v1 = F(F(xc - ys) * p.scale[0]), F(F(xs + yc) * p.scale[1])
    cx32, cy32 = F(x), F(y)
    world = [(F(cx32 - u0), F(cy32 - v0)), (F(cx32 - u1), F(cy32 - v1)), (F(cx32 + u0), F(cy32 + v0)),
             (F(cx32 + u1), F(cy32 + v1))]
    corners = [(int(np.round(((float(wx) - cx) / s + pixels / 2) * 256.0)),
                int(np.round((pixels / 2 - (float(wy) - cy) / s) * 256.0))) for wx, wy in world]
    xs_, ys_ = [c[0] for c in corners], [c[1] for c in corners]
    c0, c1 = max(0, min(xs_) // 256), min(pixels - 1, max(xs_) // 256 + 1)
    r0, r1 = max(0, min(ys_) // 256), min(pixels - 1, max(ys_) // 256 + 1)
    if c0 > c1 or r0 > r1:
        return None
    px = (np.arange(c0, c1 + 1, dtype=np.int64) * 256)[None, :]
    py = (np.arange(r0, r1 + 1, dtype=np.int64) * 256)[:, None]
    mask = np.zeros((r1 - r0 + 1, c1 - c0 + 1), dtype=bool)
    for a, b, c in ((corners[0], corners[1], corners[2]), (corners[0], corners[2], corners[3])):
        cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
        if cross == 0:
            continue
        if cross < 0:
            b, c = c, b
        inside = np.ones_like(mask)
        for e0, e1 in ((a, b), (b, c), (c, a)):
            dx, dy = e1[0] - e0[0], e1[1] - e0[1]
            f = dx * (py - e0[1]) - dy * (px - e0[0])
            top_left = (dy == 0 and dx > 0) or dy < 0
            inside &= (f > 0) | ((f == 0) & top_left)
        mask |= inside
    if not mask.any():
        return None
    rows = np.zeros(pixels, dtype=bool)
    cols = np.zeros(pixels, dtype=bool)
    rows[r0:r1 + 1] = True
    cols[c0:c1 + 1] = True
    return rows, cols, mask


def main_picture(args):
    from PIL import Image

    kind, out_png, run_time, steps, dt, path_spec = args[0], args[1], int(args[2]), int(args[3]), F(args[4]), args[5]
    path, cell, background = args[6], int(args[7], 16), int(args[8], 16)
    pixels, width, cx, cy = int(args[9]), float(args[10]), float(args[11]), float(args[12])
    preset, places, _, _, _ = run(kind, path, run_time, steps, dt, path_spec)
    host = places[-1]
    texel = [(cell >> 24) & 255, (cell >> 16) & 255, (cell >> 8) & 255]
    image = np.zeros((pixels, pixels, 3), dtype=np.int64)
    image[:, :] = [(background >> 16) & 255, (background >> 8) & 255, background & 255]
    s = width / pixels
    centres = np.arange(pixels, dtype=np.float64)
    for p in preset.particles:
        x, y = float(p.position[0]), float(p.position[1])
        if preset.e["host_space"]:
            x, y = x + float(host[0]), y + float(host[1])
        angle = F(p.rotation * p.sign)
        if angle != F(0):
            covered = turned_quad(p, angle, x, y, cx, cy, s, pixels)
            if covered is None:
                continue
            rows, cols, mask = covered
        else:
            sx, sy = float(F(p.size[0] * p.scale[0])), float(F(p.size[1] * p.scale[1]))
            left, right = (x - sx - cx) / s + pixels / 2, (x + sx - cx) / s + pixels / 2
            top, bottom = pixels / 2 - (y + sy - cy) / s, pixels / 2 - (y - sy - cy) / s
            # The rasteriser holds the corners in 1/256 of a pixel.
            left, right, top, bottom = (np.round(v * 256.0) / 256.0 for v in (left, right, top, bottom))
            cols = (centres >= left) & (centres < right)
            rows = (centres >= top) & (centres < bottom)
            if not cols.any() or not rows.any():
                continue
            mask = np.ones((int(rows.sum()), int(cols.sum())), dtype=bool)
        # The vertex colour's bytes (truncated), times the texel in the shader, to the frame's bytes (rounded).
        src = []
        for k in range(3):
            c = min(max(float(p.color[k]), 0.0), 1.0)
            byte = int(F(F(c) * F(255)))
            v = F(F(F(texel[k]) / F(255)) * F(F(byte) / F(255)))
            src.append(int(np.floor(float(v) * 255.0 + 0.5)))
        region = image[np.ix_(rows, cols)]
        region[mask] += np.array(src, dtype=np.int64)
        np.minimum(region, 255, out=region)
        image[np.ix_(rows, cols)] = region
    Image.fromarray(image.astype(np.uint8), "RGB").save(out_png)


if __name__ == "__main__":
    if sys.argv[1] == "run":
        main_run(sys.argv[2:])
    else:
        main_picture(sys.argv[2:])
