#!/ usr / bin / python3
"""The particle batch renderer's expected vertex stream, computed with numpy (float32) from the quad rules:
corners before rotation, the turn by rotation x sign and the scale, the velocity stretch and its quarter turn for
flagged frames, world corners position + offset - u right - v up, the clamped and truncated ARGB colour and the
texture cells of animated particles. Also the view-projection of the case's orthographic camera.

Writes the cases to the file named by the first argument, in lines the test reads:
  case <name> <orientation> <animated> <cols> <rows> <flag> <offset> <host> <sx> <sy> <sz> <opacity> <blending>
       <illuminated> <ir> <ig> <ib>
  camera <pos x3> <dir x3> <up x3> <side x3> <width> <height> <near> <far>
  frame <left> <top> <right> <bottom>
  particle <pos x3> <rgba x4> <size x2> <velocity x3> <frame> <rotation> <scale x2> <sign>
  viewproj <16 floats, row by row>
  vertex <x> <y> <z> <u> <v> <argb hex>
  end
"""
import sys

import numpy as np

F = np.float32


def unit(v):
    v = np.array(v, dtype=F)
    n = F(np.sqrt(np.dot(v, v)))
    return v / n if n > F(1e-6) else v


def view_projection(cam):
    pos = np.array(cam["pos"], dtype=np.float64)
    side, up, d = (np.array(unit(cam[k]), dtype=np.float64) for k in ("side", "up", "dir"))
    view = np.identity(4)
    for r, axis in enumerate((side, up, d)):
        view[r, :3] = axis
        view[r, 3] = -np.dot(axis, pos)
    w, h, near, far = cam["width"], cam["height"], cam["near"], cam["far"]
    proj = np.diag([2.0 / w, 2.0 / h, 1.0 / (far - near), 1.0])
    proj[2, 3] = -near / (far - near)
    return proj @ view


def channel(v):
    v = F(v)
    if not v > F(-0.001):
        return 0
    if v >= F(1.001):
        return 255
    return max(0, min(255, int(v * F(255))))


def frame_number(f):
    f = F(f)
    if not f > 0:
        return 0
    return min(int(f), 0xFFFFFFFF)


def vertices(case):
    cam = case["camera"]
    orient = case["orientation"]
    if orient == "horizontal":
        right, up = np.array([1, 0, 0], F), np.array([0, 0, 1], F)
    elif orient == "vertical":
        right, up = np.array([1, 0, 0], F), np.array([0, 1, 0], F)
    else:
        right, up = unit(cam["side"]), unit(cam["up"])
    offset = unit(cam["dir"]) * F(-case["offset"])
    if case["host"]:
        offset = offset + np.array(case["system"], F)
    opacity = F(case["opacity"])
    base = np.array([1, 1, 1, opacity], F)
    if case["blending"] == 4:
        base[:3] = opacity
    if case["illuminated"]:
        base[:3] *= np.array(case["illumination"], F)
    left, top, r_, b_ = (F(x) for x in case["frame"])
    cols = case["cols"] or 1
    rows = case["rows"] or 1
    du, dv = (r_ - left) / F(cols), (b_ - top) / F(rows)
    out = []
    for p in case["particles"]:
        sx0, sy0 = F(p["size"][0]), F(p["size"][1])
        scx, scy = F(p["scale"][0]), F(p["scale"][1])
        if orient == "velocity":
            d = np.array(p["velocity"], F)
            l2 = F(np.dot(d, d))
            d = d / F(np.sqrt(l2)) if l2 > F(1e-6) else np.array([0, 1, 0], F)
            e, h = F(np.dot(right, d)), F(np.dot(up, d))
            sx, sy = sx0 * scx, sy0 * scy
            c = [(e * sy - h * sx, h * sy + e * sx), (h * sx + e * sy, h * sy - e * sx),
                 (h * sx - e * sy, -h * sy - e * sx), (-e * sy - h * sx, -h * sy + e * sx)]
            if case["flag"]:
                c = [(v, -u) for u, v in c]
        else:
            a = F(p["rotation"]) * F(p["sign"])
            cs, sn = F(np.cos(a)), F(np.sin(a))
            c = [((u * cs - v * sn) * scx, (u * sn + v * cs) * scy)
                 for u, v in ((-sx0, sy0), (sx0, sy0), (sx0, -sy0), (-sx0, -sy0))]
        rgba = base * np.array(p["color"], F)
        argb = channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2])
        if case["animated"]:
            cell = frame_number(p["frame"]) % (cols * rows)
            cl = left + F(cell % cols) * du
            ct = top + F(cell // cols) * dv
            cr, cb = cl + du, ct + dv
        else:
            cl, ct, cr, cb = left, top, r_, b_
        uv = [(cl, ct), (cr, ct), (cr, cb), (cl, cb)]
        centre = np.array(p["pos"], F) + offset
        corners = [(centre - F(u) * right - F(v) * up, uv[k]) for k, (u, v) in enumerate(c)]
        for k in (0, 1, 2, 0, 2, 3):
            out.append((corners[k][0], corners[k][1], argb))
    return out


def particle(pos, color=(1, 1, 1, 1), size=(1, 1), velocity=(0, 0, 0), frame=0.0, rotation=0.0, scale=(1, 1),
             sign=1.0):
    return dict(pos=pos, color=color, size=size, velocity=velocity, frame=frame, rotation=rotation, scale=scale,
                sign=sign)

#An orthographic camera at(0, 0, -20) looking along + Z, and one looking down a slanted diagonal.
FRONT = dict(pos=(0, 0, -20), dir=(0, 0, 1), up=(0, 1, 0), side=(1, 0, 0), width=16, height=16, near=1, far=100)
SLANT = dict(pos=(6, 8, -10), dir=(-0.48, -0.64, 0.6), up=(-0.4, 0.768, 0.5), side=(0.78, 0, 0.624),
             width=20, height=12, near=0.5, far=60)


def case(name, orientation, particles, camera=FRONT, animated=False, cols=4, rows=4, flag=False, offset=0.0,
         host=False, system=(0, 0, 0), opacity=1.0, blending=2, illumination=None, frame=(0.0, 0.0, 1.0, 1.0)):
    return dict(name=name, orientation=orientation, particles=particles, camera=camera, animated=animated, cols=cols,
                rows=rows, flag=flag, offset=offset, host=host, system=system, opacity=opacity, blending=blending,
                illuminated=illumination is not None, illumination=illumination or (0, 0, 0), frame=frame)


CASES = [
    case("camera", "camera", [
        particle((1, 2, 3), color=(0.5, 1.0005, -0.0005, 0.9), size=(1, 0.5)),
        particle((-2, 0.5, 1), color=(1.001, 0.25, 0.75, 1), size=(0.5, 1.5), rotation=0.7, sign=-1,
                 scale=(1.5, 0.5)),
        particle((0, -3, 0), color=(-0.001, 2, 0.1, 0.5), size=(2, 2), rotation=2.2, sign=1, scale=(0.25, 2)),
    ], camera=SLANT, opacity=0.8, frame=(0.25, 0.5, 0.75, 1.0)),
    case("velocity", "velocity", [
        particle((0, 0, 0), size=(0.5, 2), velocity=(3, 4, 0), scale=(2, 1), rotation=1.0),
        particle((1, 1, 1), size=(1, 1), velocity=(0, 0, 0)),
        particle((2, 0, 5), size=(0.25, 1), velocity=(-1, 0.5, 2)),
        particle((0, 2, 0), size=(1, 1), velocity=(0.96, 1.28, -1.2)),  # straight at the camera
    ], camera=SLANT),
    case("velocity-flagged", "velocity", [
        particle((0, 0, 0), size=(0.5, 2), velocity=(3, 4, 0), scale=(2, 1)),
        particle((-1, 2, 0), size=(1, 0.5), velocity=(0, -2, 1)),
    ], flag=True),
    case("horizontal-cells", "horizontal", [
        particle((0, 0, 0), frame=17.9, size=(1, 0.5)),
        particle((1, 2, 3), frame=-3.0),
        particle((-1, 0, 2), frame=float("nan")),
        particle((2, 1, 0), frame=5.2, rotation=0.5),
        particle((0, 3, 0), frame=1e12),
    ], animated=True, offset=0.5, host=True, system=(10, -2, 4), frame=(0.0, 0.0, 0.5, 0.5)),
    case("vertical-additive", "vertical", [
        particle((0, 0, 0), color=(0.9, 0.5, 1, 0.6), frame=2.5),
        particle((3, -1, 2), color=(0.2, 0.8, 0.4, 1), frame=4.0, size=(0.5, 0.75)),
    ], animated=True, cols=0, rows=3, opacity=0.5, blending=4, illumination=(0.5, 1.2, 0.8),
        frame=(0.1, 0.2, 0.7, 0.8)),
]


def fmt(*values):
    return " ".join(repr(float(v)) if not isinstance(v, (bool, int, str)) else str(int(v)) if isinstance(v, bool)
                    else str(v) for v in values)


def main():
    lines = []
    for c in CASES:
        cam = c["camera"]
        lines.append("case " + fmt(c["name"], c["orientation"], c["animated"], c["cols"], c["rows"], c["flag"],
                                   c["offset"], c["host"], *c["system"], c["opacity"], c["blending"],
                                   c["illuminated"], *c["illumination"]))
        lines.append("camera " + fmt(*cam["pos"], *cam["dir"], *cam["up"], *cam["side"], cam["width"], cam["height"],
                                     cam["near"], cam["far"]))
        lines.append("frame " + fmt(*c["frame"]))
        for p in c["particles"]:
            lines.append("particle " + fmt(*p["pos"], *p["color"], *p["size"], *p["velocity"], p["frame"],
                                           p["rotation"], *p["scale"], p["sign"]))
        lines.append("viewproj " + fmt(*view_projection(cam).flatten()))
        for pos, uv, argb in vertices(c):
            lines.append("vertex %r %r %r %r %r %08X" % (float(pos[0]), float(pos[1]), float(pos[2]), float(uv[0]),
                                                          float(uv[1]), argb))
        lines.append("end")
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
