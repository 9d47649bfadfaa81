#!/usr/bin/env python3
"""Lays out "StaticScene2" records (payload version 22) field by field from the format's tables, writes the
"StaticMesh2" record "rock.sm2" the scenes place (make_staticmesh_fixtures.py), and the transforms of the six
rotation orders computed with numpy as T x R3 x R2 x R1 x S ("orders.txt": one line of 16 numbers, row by row,
per object of "orders.ss2").

Usage: make_staticscene_fixtures.py <folder>          the fixtures
       make_staticscene_fixtures.py --seeds <folder>  the fuzz seeds
       make_staticscene_fixtures.py --expected <folder>  the dumps the loader must write, as text files
"""
import itertools
import os
import random
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(os.path.dirname(HERE)))

from fixture_folder import run  # noqa: E402
import make_material_fixtures as materials  # noqa: E402
import make_staticmesh_fixtures as staticmesh  # noqa: E402

VERSION = 22
OBJ_SWAY, OBJ_CASTER, OBJ_RECEIVER, OBJ_QUASI = 0x1, 0x2, 0x4, 0x8
BB_ROTATED, BB_UPRIGHT, BB_WAVING, BB_LIT, BB_HEADING = 0x01, 0x02, 0x04, 0x08, 0x10


def f32(v):
    return float(np.float32(v))


def record(payload, version=VERSION):
    header = struct.pack("<III4BI", 16 + len(payload), materials.name_hash("StaticScene2"), 0, version, 0, 0, 0,
                         len(payload))
    return header + payload


class Scene:
    """The fields of one resource, each table a list of dicts; pack() lays them out, dump() writes the text the
    loader's dump writes, both from the format's tables."""

    def __init__(self, names=(), flags=0, cull=500.0):
        self.names = list(names)
        self.flags = flags
        self.cull = cull
        self.corrections = []
        self.objects = []
        self.billboards = []
        self.ambient = (0.25, 0.25, 0.25)
        self.lights = []
        self.fog = ((1.0, 1.0, 0.0), (0.5, 0.5, 1.0), 0.0, 0.0)
        self.points = []

    def obj(self, mesh, pos=(0, 0, 0), angles=(0, 0, 0), scale=(1, 1, 1), order=(0, 1, 2), flags=0, priority=0.0,
            vis=10000.0, sway=(0.1, 15.0, 2.0, 5.0), cc=0xFFFF):
        self.objects.append(dict(mesh=mesh, pos=pos, angles=angles, scale=scale, order=order, flags=flags,
                                 priority=priority, vis=vis, sway=sway, cc=cc))

    def bb(self, texture, pos=(0, 0, 0), pivot=0.0, size=(1.0, 1.0), extent_z=0.0, rotation=0.0,
           color=(255, 255, 255, 255), blending=2, overbright=1, uv1=(0.0, 0.0), uv2=(1.0, 1.0), waving=(2.0, 0.1),
           flags=0, priority=0.0):
        self.billboards.append(dict(texture=texture, pos=pos, pivot=pivot, size=size, extent_z=extent_z,
                                    rotation=rotation, color=color, blending=blending, overbright=overbright,
                                    uv1=uv1, uv2=uv2, waving=waving, flags=flags, priority=priority))

    def light(self, kind, color=(1, 1, 1, 1), range_=100.0, pos=(0, 0, 0), direction=(0, -1, 0)):
        self.lights.append(dict(kind=kind, color=color, range=range_, pos=pos, dir=direction))

    def pack(self, counts=None):
        """counts: stated counts that replace the real ones by table name (for damaged records)."""
        counts = counts or {}
        out = materials.name_table(self.names) + struct.pack("<If", self.flags, self.cull)
        out += struct.pack("<I", counts.get("cc", len(self.corrections)))
        for c in self.corrections:
            out += struct.pack("<HhHH", *c)
        out += struct.pack("<I", counts.get("obj", len(self.objects)))
        for o in self.objects:
            out += struct.pack("<II3f3f3f4BIffffffH6x", o["mesh"], 0xDEADBEEF, *o["pos"], *o["angles"], *o["scale"],
                               *o["order"], 0xEE, o["flags"], o["priority"], o["vis"], *o["sway"], o["cc"])
        out += struct.pack("<I", counts.get("bb", len(self.billboards)))
        for b in self.billboards:
            out += struct.pack("<3ffffffII4BBB2x2f2fffIf", *b["pos"], b["pivot"], *b["size"], b["extent_z"],
                               b["rotation"], 0x5A5A5A5A, b["texture"], *b["color"], b["blending"], b["overbright"],
                               *b["uv1"], *b["uv2"], *b["waving"], b["flags"], b["priority"])
        out += struct.pack("<3f", *self.ambient)
        out += struct.pack("<I", counts.get("light", len(self.lights)))
        for li in self.lights:
            out += struct.pack("<I4ff3f3f", li["kind"], *li["color"], li["range"], *li["pos"], *li["dir"])
        c1, c2, lo, hi = self.fog
        out += struct.pack("<3f3fff", *c1, *c2, lo, hi)
        out += struct.pack("<I", counts.get("lp", len(self.points)))
        for p in self.points:
            out += struct.pack("<3f4B", *p[0], *p[1])
        return out

    def name(self, i):
        return self.names[i] if i < len(self.names) else ""

    def dump(self, resource):
        def v3(v):
            return "{%f, %f, %f}" % tuple(f32(x) for x in v)

        yn = lambda on, no: "YES" if on else no  # noqa: E731
        lines = ['  [VisualStaticScene] "%s":' % resource, "    %u objects:" % len(self.objects)]
        for i, o in enumerate(self.objects):
            lines += ['      [%u]  "%s"' % (i, self.name(o["mesh"])),
                      "      position        : " + v3(o["pos"]),
                      "      rotation        : " + v3(o["angles"]),
                      "      scale           : " + v3(o["scale"]),
                      "      priority        : %i" % whole(o["priority"]),
                      "      max.vis-dist    : %f" % f32(o["vis"]),
                      "      shadow-caster   : %s" % yn(o["flags"] & OBJ_CASTER, "no"),
                      "      shadow-receiver : %s" % yn(o["flags"] & OBJ_RECEIVER, "no"),
                      "      quasi-trans     : %s" % yn(o["flags"] & OBJ_QUASI, "no"),
                      "      sway",
                      "        enabled       : %s" % yn(o["flags"] & OBJ_SWAY, "no"),
                      "        min.height    : %.3f" % f32(o["sway"][0])]
        lines.append("    %u billboards:" % len(self.billboards))
        blend = {1: "Opaque", 2: "Alpha", 4: "Additive"}
        over = {1: "x1", 2: "x2", 4: "x4"}
        for i, b in enumerate(self.billboards):
            lines += ["      [%u]" % i,
                      "      position     : " + v3(b["pos"]),
                      "      extents      : {%f, %f}" % (f32(b["size"][0]), f32(b["size"][1])),
                      "      pivot        : %f" % f32(b["pivot"]),
                      "      lit          : %s" % yn(b["flags"] & BB_LIT, "NO"),
                      "      blending     : %s" % blend.get(b["blending"], "<unknown>"),
                      "      overbright   : %s" % over.get(b["overbright"], "<unknown>"),
                      "      waving",
                      "        enabled    : %s" % yn(b["flags"] & BB_WAVING, "NO"),
                      "        period     : %.1f" % f32(b["waving"][0]),
                      "        magnitude  : %.1f" % f32(b["waving"][1]),
                      '      texture      : "%s" {%.2f,%.2f}-{%.2f,%.2f}' % (
                          self.name(b["texture"]), f32(b["uv1"][0]), f32(b["uv1"][1]), f32(b["uv2"][0]),
                          f32(b["uv2"][1]))]
        lines.append("    %u lights:" % len(self.lights))
        for i, li in enumerate(self.lights):
            lines += ["      [%u]" % i,
                      "      type         : %s" % ("Distant" if li["kind"] == 1 else "Point"),
                      "      color        : {%.2f, %.2f, %.2f, %.2f}" % tuple(f32(c) for c in li["color"]),
                      "      position     : " + v3(li["pos"]),
                      "      direction    : " + v3(li["dir"]),
                      "      range        : %.3f" % f32(li["range"])]
        c1, c2, lo, hi = self.fog
        lines += ["    fog:",
                  "      min.distance     : %.1f" % f32(lo),
                  "      max.distance     : %.1f" % f32(hi),
                  "      color1           : { %.2f %.2f %.2f }" % tuple(f32(c) for c in c1),
                  "      color2           : { %.2f %.2f %.2f }" % tuple(f32(c) for c in c2)]
        size = "{:,}".format(16 * len(self.points)).replace(",", "'")
        lines.append("    %u light-points (data-size= %s) :" % (len(self.points), size))
        for i, (pos, raw) in enumerate(self.points):
            lines.append("      [%05u]  { %.3f  %.3f  %.3f }   %02X %02X %02X %02X" % (
                (i,) + tuple(f32(c) for c in pos) + tuple(raw)))
        return "\n".join(lines) + "\n"


def whole(priority):
    """The priority truncated toward zero, saturated to 32 bits; NaN gives 0."""
    v = f32(priority)
    if v != v:
        return 0
    return max(-2 ** 31, min(2 ** 31 - 1, int(v)))


def extremes():
    """Priorities beyond the 32-bit range and not a number."""
    s = Scene(["rock"])
    for priority in (3.0e9, -3.0e9, float("nan"), 2147483520.0):
        s.obj(0, priority=priority)
    return s


def full():
    """Every table, with the cases of the build: a missing mesh and a name index past the table, both orders of
    the suggested transforms, a correction index past its table, rotation-order bytes above 2, billboards whose
    own flags the scene's upright and lit flags override, unknown blending and overbright values, two distant
    lights, two point lights and a light of another type."""
    s = Scene(["rock", "grass", "nomesh"], flags=0x18 | 0x01, cull=250.0)
    s.corrections = [(7, -30, 4096, 8192), (0, 45, 16384, 4096)]
    s.obj(0, pos=(1, 2, 3), angles=(0.1, 0.2, 0.3), scale=(2, 2, 2), order=(2, 1, 0), flags=OBJ_SWAY | OBJ_CASTER,
          priority=5.7, vis=300.0, sway=(0.25, 12.0, 3.0, 6.0), cc=0)
    s.obj(2, pos=(9, 9, 9))
    s.obj(0, pos=(-4, 0, 2), angles=(0.4, -0.5, 0.6), scale=(1, 1, 1.5), order=(0, 1, 2),
          flags=OBJ_RECEIVER | OBJ_QUASI, priority=-3.5, vis=100.0)
    s.obj(0, pos=(0, 1, 0), angles=(0.7, 0.8, 0.9), order=(3, 1, 9), cc=5)
    s.obj(99, pos=(5, 5, 5))
    s.bb(1, pos=(2, 0, 1), pivot=-0.5, size=(1.5, 0.75), extent_z=0.25, rotation=0.5, color=(255, 128, 0, 51),
         blending=2, overbright=2, uv1=(0.25, 0.5), uv2=(0.75, 1.0), priority=-1.2)
    s.bb(1, pos=(-2, 0, 1), size=(2.0, 3.0), blending=4, overbright=4, waving=(1.5, 0.3),
         flags=BB_ROTATED | BB_UPRIGHT | BB_WAVING | BB_LIT | BB_HEADING, priority=2.9)
    s.bb(7, blending=9, overbright=3)
    s.ambient = (0.2, 0.3, 0.4)
    s.light(1, color=(0.9, 0.8, 0.7, 1.0), direction=(0, -1, 0))
    s.light(2, color=(1.0, 0.5, 0.25, 1.0), range_=40.0, pos=(3, 4, 5))
    s.light(1, color=(0.1, 0.2, 0.3, 0.5), direction=(1, -2, 2))
    s.light(7, color=(1, 1, 1, 1), pos=(8, 8, 8))
    s.light(2, color=(0.5, 0.5, 1.0, 1.0), range_=2000.0, pos=(-1, -2, -3))
    s.fog = ((0.6, 0.7, 0.8), (0.3, 0.35, 0.4), 10.0, 90.0)
    s.points = [((1.5, 2.25, -3.125), (0x12, 0x34, 0x56, 0x78)), ((0, 0, 0), (0, 0, 0, 0)),
                ((-100, 200, 300.5), (0xFF, 0x01, 0x80, 0x7F))]
    return s


def plain():
    """No scene flags, one billboard without flags, one mesh, no lights and no fog."""
    s = Scene(["rock", "grass"], flags=0, cull=80.0)
    s.obj(0, pos=(0, 0, -5))
    s.bb(1, pos=(1, 0, -5))
    return s


def points(n):
    s = Scene()
    rnd = random.Random(1000)
    s.points = [((rnd.uniform(-50, 50), rnd.uniform(0, 10), rnd.uniform(-50, 50)),
                 tuple(rnd.randrange(256) for _ in range(4))) for _ in range(n)]
    return s


ORDERS = list(itertools.permutations((0, 1, 2)))


def orders():
    """One object per rotation order, with random angles, scales and positions."""
    s = Scene(["rock"])
    rnd = random.Random(69)
    for order in ORDERS:
        s.obj(0, pos=tuple(rnd.uniform(-20, 20) for _ in range(3)),
              angles=tuple(rnd.uniform(-3.1, 3.1) for _ in range(3)),
              scale=tuple(rnd.uniform(0.5, 2.5) for _ in range(3)), order=order)
    return s


def rotation(axis, a):
    c, s = np.cos(a), np.sin(a)
    m = np.eye(4)
    if axis == 0:
        m[1:3, 1:3] = [[c, -s], [s, c]]
    elif axis == 1:
        m[0, 0], m[0, 2], m[2, 0], m[2, 2] = c, s, -s, c
    else:
        m[0:2, 0:2] = [[c, -s], [s, c]]
    return m


def transform(o):
    angles = [f32(a) for a in o["angles"]]
    t = np.eye(4)
    t[0:3, 3] = [f32(p) for p in o["pos"]]
    s = np.diag([f32(o["scale"][0]), f32(o["scale"][1]), f32(o["scale"][2]), 1.0])
    r1, r2, r3 = (rotation(axis, angles[axis]) for axis in o["order"])
    return t @ r3 @ r2 @ r1 @ s


def scenes():
    return {"full": full(), "plain": plain(), "points1000": points(1000), "orders": orders(), "extremes": extremes()}


def records():
    s = scenes()
    f = s["full"]
    packed = f.pack()
    out = {name: record(scene.pack()) for name, scene in s.items()}
    out["version_21"] = record(packed, version=21)
    # Counts whose records would run past the end, one per table, and a huge one that would overflow 32 bits.
    for table in ("cc", "obj", "bb", "light", "lp"):
        out["overlong_" + table] = record(f.pack({table: 1000}))
    out["huge_objects"] = record(f.pack({"obj": 0x40000000}))
    # Cut inside the fixed fields: before the flags, in the ambient colour, in the fog.
    names = len(materials.name_table(f.names))
    out["cut_before_flags"] = record(packed[:names + 2])
    ambient_at = names + 8 + 4 + 8 * len(f.corrections) + 4 + 84 * len(f.objects) + 4 + 80 * len(f.billboards)
    out["cut_in_ambient"] = record(packed[:ambient_at + 6])
    fog_at = ambient_at + 12 + 4 + 48 * len(f.lights)
    out["cut_in_fog"] = record(packed[:fog_at + 20])
    # A name table whose count disagrees with its names.
    out["bad_names"] = record(struct.pack("<II", 8, 3) + b"rock\0\0\0\0" + packed[names:])
    return out


def write(folder):
    for name, data in records().items():
        with open(os.path.join(folder, name + ".ss2"), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "rock.sm2"), "wb") as f:
        f.write(staticmesh.records()["plain"])
    with open(os.path.join(folder, "orders.txt"), "w") as f:
        for o in orders().objects:
            f.write(" ".join("%.9g" % v for v in transform(o).flatten()) + "\n")


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    s = scenes()
    for name in ("full", "plain"):
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(record(s[name].pack()))
    with open(os.path.join(folder, "overlong.bin"), "wb") as f:
        f.write(record(s["full"].pack({"bb": 1000})))


def write_expected(folder):
    os.makedirs(folder, exist_ok=True)
    for name, scene in scenes().items():
        if name == "orders":
            continue
        with open(os.path.join(folder, name + ".dump"), "w") as f:
            f.write(scene.dump(name))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--expected":
        write_expected(sys.argv[2])
    else:
        run(__file__, write, write_seeds)
