#!/usr/bin/python3
"""Expected colour targets after Direct3D 9 draws, computed from D3D9's rasterisation rules alone
(standard library only).

Usage: d3d9_raster.py CASES.json OUT_DIR

CASES.json holds {"cases": [case, ...]}; each case is
  {"name": "fan", "width": 64, "height": 64, "clear": 0xAARRGGBB, "draws": [draw, ...]}
and each draw
  {"type": 1..6 (D3DPRIMITIVETYPE), "cull": 1 | 2 | 3 (D3DCULL, default 3), "fill": 2 | 3 (D3DFILL, default 3),
   "blend": "none" | "add", "vertices": [[x, y, colour], ...]}
with x and y in pixels of the target (D3D's screen space: pixel centres at integer coordinates, y down)
and the colour either 0xAARRGGBB or ["decl", TYPE, HEX_BYTES]: the bytes of a D3DDECLTYPE read as D3D9
reads a colour input (missing components 0, alpha 1). Each case becomes OUT_DIR/<name>.png, RGBA with 8
bits a channel, top row first, for an X8R8G8B8 target (alpha 255).

The rules:
- A pixel belongs to a triangle when its centre lies inside it; a centre on an edge belongs to it only
  for a top edge (horizontal, the triangle below it) or a left edge (the triangle to its right), so
  triangles that share an edge cover each pixel once.
- Colours are interpolated linearly at pixel centres (Gouraud) and stored rounded to 8 bits.
- Culling: D3DCULL_CW (2) drops triangles whose vertices run clockwise on the screen, D3DCULL_CCW (3)
  counter-clockwise ones; in a strip every second triangle counts with its first two vertices swapped.
- Lines (and the edges of wireframe triangles) run horizontally, vertically or at 45 degrees between
  pixel centres and cover the pixels whose centres they pass, without their last one; the colour is
  that of the line's first vertex (the script's lines are one colour). Points cover the pixel of
  their centre.
- GL snaps vertices to a sub-pixel grid of its own, so the script refuses a scene whose sloped triangle
  edge passes within 1/128 pixel of a pixel centre (edges two triangles of a draw share excepted): there
  D3D9's rule and GL's rounding may disagree.
- Blending "add" adds the source to the target, saturating; "none" replaces it.
"""
import struct
import sys
from fractions import Fraction

sys.path.insert(0, __file__.rsplit("/", 1)[0])
from ref_images import png, write_cases  # noqa: E402


def half(bits):
    sign = -1.0 if bits & 0x8000 else 1.0
    exponent = (bits >> 10) & 0x1F
    mantissa = bits & 0x3FF
    if exponent == 0:
        return sign * mantissa * 2.0 ** -24
    return sign * (1 + mantissa / 1024.0) * 2.0 ** (exponent - 15)


# D3DDECLTYPE -> the four components a vertex program reads, from the element's bytes.
def decl_colour(kind, data):
    b = bytes.fromhex(data)
    if kind == "FLOAT1":
        v = list(struct.unpack("<f", b[:4]))
    elif kind == "FLOAT2":
        v = list(struct.unpack("<2f", b[:8]))
    elif kind == "FLOAT3":
        v = list(struct.unpack("<3f", b[:12]))
    elif kind == "FLOAT4":
        v = list(struct.unpack("<4f", b[:16]))
    elif kind == "D3DCOLOR":  # bytes B, G, R, A
        v = [b[2] / 255.0, b[1] / 255.0, b[0] / 255.0, b[3] / 255.0]
    elif kind == "UBYTE4":
        v = [float(x) for x in b[:4]]
    elif kind == "UBYTE4N":
        v = [x / 255.0 for x in b[:4]]
    elif kind in ("SHORT2", "SHORT4"):
        n = 2 if kind == "SHORT2" else 4
        v = [float(x) for x in struct.unpack("<%dh" % n, b[:2 * n])]
    elif kind in ("SHORT2N", "SHORT4N"):
        n = 2 if kind == "SHORT2N" else 4
        v = [max(x / 32767.0, -1.0) for x in struct.unpack("<%dh" % n, b[:2 * n])]
    elif kind in ("USHORT2N", "USHORT4N"):
        n = 2 if kind == "USHORT2N" else 4
        v = [x / 65535.0 for x in struct.unpack("<%dH" % n, b[:2 * n])]
    elif kind in ("FLOAT16_2", "FLOAT16_4"):
        n = 2 if kind == "FLOAT16_2" else 4
        v = [half(x) for x in struct.unpack("<%dH" % n, b[:2 * n])]
    else:
        raise SystemExit("unknown declaration type %s" % kind)
    v = v + [0.0, 0.0, 0.0, 1.0][len(v):]
    return [min(max(c, 0.0), 1.0) for c in v[:3]]  # colour outputs are clamped


def colour_of(c):
    if isinstance(c, list):
        return decl_colour(c[1], c[2])
    return [((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0]


def triangles(kind, vertices):
    """The triangles of a list, strip or fan, each with the order that decides its winding."""
    if kind == 4:
        return [vertices[i:i + 3] for i in range(0, len(vertices) - 2, 3)]
    if kind == 5:
        return [[vertices[i + 1], vertices[i], vertices[i + 2]] if i % 2 else vertices[i:i + 3]
                for i in range(len(vertices) - 2)]
    if kind == 6:
        return [[vertices[0], vertices[i], vertices[i + 1]] for i in range(1, len(vertices) - 1)]
    raise SystemExit("primitive type %d has no triangles" % kind)


def edge(a, b, x, y):
    return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])


def top_left(a, b):
    # For a clockwise triangle (on the screen, y down): a top edge runs right, a left edge runs up.
    dx, dy = b[0] - a[0], b[1] - a[1]
    return (dy == 0 and dx > 0) or dy < 0


def fill_triangle(tri, plot, cull, shared, attributes=None):
    """Plots the pixels of a triangle with its vertices' attributes (their colours unless given a function
    of a vertex) interpolated at each pixel centre."""
    p = [(Fraction(v[0]), Fraction(v[1])) for v in tri]
    area = edge(p[0], p[1], p[2][0], p[2][1])
    if area == 0:
        return
    clockwise = area > 0
    if (cull == 2 and clockwise) or (cull == 3 and not clockwise):
        return
    order = [0, 1, 2] if clockwise else [0, 2, 1]
    q = [p[i] for i in order]
    colours = [attributes(tri[i]) if attributes else colour_of(tri[i][2]) for i in order]
    area = abs(area)
    for i in range(3):
        a, b = q[i], q[(i + 1) % 3]
        if a[0] == b[0] or a[1] == b[1] or (b, a) in shared:
            continue
        length = ((float(b[0] - a[0])) ** 2 + float(b[1] - a[1]) ** 2) ** 0.5
        for y in range(int(min(a[1], b[1])), int(max(a[1], b[1])) + 1):
            for x in range(int(min(a[0], b[0])), int(max(a[0], b[0])) + 1):
                if abs(float(edge(a, b, x, y))) / length < 1.0 / 128:
                    raise SystemExit("the edge %s-%s passes within 1/128 pixel of the centre (%d, %d)" %
                                     (tuple(map(float, a)), tuple(map(float, b)), x, y))
    xs = [v[0] for v in q]
    ys = [v[1] for v in q]
    for y in range(max(0, int(min(ys)) - 1), int(max(ys)) + 2):
        for x in range(max(0, int(min(xs)) - 1), int(max(xs)) + 2):
            weights = []
            inside = True
            for i in range(3):
                a, b = q[(i + 1) % 3], q[(i + 2) % 3]
                e = edge(a, b, x, y)
                if e < 0 or (e == 0 and not top_left(a, b)):
                    inside = False
                    break
                weights.append(e / area)
            if inside:
                plot(x, y, [sum(float(weights[i]) * colours[i][c] for i in range(3)) for c in range(len(colours[0]))])


def shared_edges(kind, vertices):
    """The edges that two triangles of a draw share, both ways round: they cover each pixel once whichever
    way a tie goes."""
    counts = {}
    for tri in triangles(kind, vertices):
        p = [(Fraction(v[0]), Fraction(v[1])) for v in tri]
        for i in range(3):
            key = frozenset((p[i], p[(i + 1) % 3]))
            counts[key] = counts.get(key, 0) + 1
    shared = set()
    for key, n in counts.items():
        if n > 1:
            a, b = tuple(key)
            shared.update({(a, b), (b, a)})
    return shared


def line(a, b, plot):
    x0, y0, x1, y1 = a[0], a[1], b[0], b[1]
    dx, dy = x1 - x0, y1 - y0
    if any(int(v) != v for v in (x0, y0, x1, y1)) or not (dx == 0 or dy == 0 or abs(dx) == abs(dy)):
        raise SystemExit("line %r-%r is not axis-aligned or diagonal between pixel centres" % (a, b))
    steps = int(max(abs(dx), abs(dy)))
    sx, sy = (dx > 0) - (dx < 0), (dy > 0) - (dy < 0)
    colour = colour_of(a[2])
    for i in range(steps):
        plot(int(x0) + i * sx, int(y0) + i * sy, colour)


def run(case):
    width, height = case["width"], case["height"]
    clear = case.get("clear", 0xFF000000)
    target = [[colour_of(clear) for _ in range(width)] for _ in range(height)]
    for draw in case["draws"]:
        blend = draw.get("blend", "none")

        def plot(x, y, colour):
            if 0 <= x < width and 0 <= y < height:
                if blend == "add":
                    target[y][x] = [min(1.0, target[y][x][c] + colour[c]) for c in range(3)]
                else:
                    target[y][x] = colour

        kind, vertices, cull = draw["type"], draw["vertices"], draw.get("cull", 3)
        if kind == 1:
            for v in vertices:
                plot(int(v[0]), int(v[1]), colour_of(v[2]))
        elif kind == 2:
            for i in range(0, len(vertices) - 1, 2):
                line(vertices[i], vertices[i + 1], plot)
        elif kind == 3:
            for i in range(len(vertices) - 1):
                line(vertices[i], vertices[i + 1], plot)
        elif draw.get("fill", 3) == 2:
            for tri in triangles(kind, vertices):
                p = [(Fraction(v[0]), Fraction(v[1])) for v in tri]
                area = edge(p[0], p[1], p[2][0], p[2][1])
                if area == 0 or (cull == 2 and area > 0) or (cull == 3 and area < 0):
                    continue
                covered = set()
                for i in range(3):
                    line(tri[i], tri[(i + 1) % 3], lambda x, y, c: covered.add((x, y)))
                for x, y in sorted(covered):
                    plot(x, y, colour_of(tri[0][2]))
        else:
            shared = shared_edges(kind, vertices)
            for tri in triangles(kind, vertices):
                fill_triangle(tri, plot, cull, shared)
    rows = []
    for row in target:
        rows.append([v for px in row for v in (int(px[0] * 255 + 0.5), int(px[1] * 255 + 0.5),
                                                int(px[2] * 255 + 0.5), 255)])
    return rows


def main():
    write_cases(lambda case: png(case["width"], case["height"], run(case)), __doc__)


if __name__ == "__main__":
    main()
