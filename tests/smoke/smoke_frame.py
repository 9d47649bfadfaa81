#!/usr/bin/python3
"""The smoke test's frame: the expected image of the placeholder scene, and the comparison of a captured
frame with it (the standard library, and Pillow through the end-to-end checks' PNG reader).

  smoke_frame.py reference SCENE.json OUT.png
      the frame the scene should leave in an X8R8G8B8 back buffer, from D3D9's rules alone: the clear
      colour; the triangle's vertices (pixels of the target, D3D's pixel centres at integer coordinates,
      taken as the 32-bit floats the program reads) rasterised at pixel centres with Gouraud colours by
      tests/reference/d3d9_raster.py; the quad's pixels [left, left + width) x [top, top + height) the
      texels of the scene's PNG (found beside SCENE.json) one for one, as point sampling of a quad
      mapped 1:1 reads them. Alpha is 255 throughout.
  smoke_frame.py compare ACTUAL.png EXPECTED.png OUT_DIR [TOLERANCE]
      passes (exit 0) when both images have the same size and every channel of every pixel is within
      TOLERANCE (default 2) of the expected one; otherwise exit 1, naming the first differing pixel and
      the count, with OUT_DIR/frame-actual.png (a copy of the capture) and OUT_DIR/frame-diff.png
      (differing pixels magenta, the others the expected image dimmed) kept.
  smoke_frame.py compare-over-level ACTUAL.png EXPECTED.png SCENE.json OUT_DIR
      the same comparison where the program draws its demo level behind the triangle and the quad: only the
      pixels whose centres lie at least MARGIN pixels inside the triangle or the quad are compared (the post
      effect's bloom reaches less far than that), and of the pixels farther than MARGIN from both, at least
      LEVEL_SHARE must differ from the expected image (the clear colour there) by more than LEVEL_DELTA: the
      level covered the frame. On a failure OUT_DIR/frame-diff.png marks the differing compared pixels magenta
      and the level's unchanged pixels cyan.
  smoke_frame.py off-by PNG OUT.png X Y DELTA
      a copy of the image whose pixel (X, Y) has DELTA added to its red channel (kept within 0 to 255,
      subtracted where adding would overflow): the reference the comparer must refuse.

PNG files read: 8-bit grey (with or without alpha), RGB or RGBA; any other kind ends the program with a message.
"""
import json
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "reference"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import d3d9_raster  # noqa: E402
import png_probe  # noqa: E402


def read_png(path):
    """(width, height, rows of RGBA values as lists, which off-by changes), read by the end-to-end checks' reader;
    a file it cannot read ends the program with its reason."""
    try:
        image = png_probe.read(path)
    except ValueError as error:
        raise SystemExit(str(error))
    except OSError as error:
        raise SystemExit("%s: %s" % (path, error))
    return image.width, image.height, [list(row) for row in image.rows]


def write_png(path, width, height, rows):
    with open(path, "wb") as f:
        f.write(d3d9_raster.png(width, height, rows))


def as_f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def reference(scene_path, out_path):
    with open(scene_path) as f:
        scene = json.load(f)
    width, height = scene["frame"]["width"], scene["frame"]["height"]
    vertices = [[as_f32(v["x"]), as_f32(v["y"]), int(v["colour"], 16)] for v in scene["triangle"]]
    # The device culls counter-clockwise triangles (its default); the scene's triangle runs clockwise.
    case = {"width": width, "height": height, "clear": int(scene["clear"], 16),
            "draws": [{"type": 4, "cull": 3, "fill": 3, "blend": "none", "vertices": vertices}]}
    rows = d3d9_raster.run(case)
    quad = scene["quad"]
    tw, th, texels = read_png(os.path.join(os.path.dirname(os.path.abspath(scene_path)), quad["image"]))
    if (tw, th) != (quad["width"], quad["height"]):
        raise SystemExit("%s is %d x %d, the quad %d x %d" % (quad["image"], tw, th, quad["width"], quad["height"]))
    left, top = quad["left"], quad["top"]
    for y in range(th):
        for x in range(tw):
            px, py = left + x, top + y
            if 0 <= px < width and 0 <= py < height:
                rows[py][px * 4:px * 4 + 4] = texels[y][x * 4:x * 4 + 3] + [255]
    write_png(out_path, width, height, rows)
    return 0


def compare(actual_path, expected_path, out_dir, tolerance=2):
    aw, ah, actual = read_png(actual_path)
    ew, eh, expected = read_png(expected_path)
    os.makedirs(out_dir, exist_ok=True)
    kept_actual = os.path.join(out_dir, "frame-actual.png")
    if (aw, ah) != (ew, eh):
        shutil.copyfile(actual_path, kept_actual)
        print("frame: %d x %d, expected %d x %d; actual %s" % (aw, ah, ew, eh, kept_actual))
        return 1
    differing, first, worst = 0, None, 0
    diff = []
    for y in range(eh):
        row = []
        for x in range(ew):
            a, e = actual[y][x * 4:x * 4 + 4], expected[y][x * 4:x * 4 + 4]
            delta = max(abs(a[i] - e[i]) for i in range(4))
            if delta > tolerance:
                differing += 1
                worst = max(worst, delta)
                first = first or (x, y, a, e)
                row += [255, 0, 255, 255]
            else:
                row += [e[0] // 3, e[1] // 3, e[2] // 3, 255]
        diff.append(row)
    if not differing:
        print("frame matches within %d/255" % tolerance)
        return 0
    shutil.copyfile(actual_path, kept_actual)
    diff_path = os.path.join(out_dir, "frame-diff.png")
    write_png(diff_path, ew, eh, diff)
    x, y, a, e = first
    print("frame: %d pixels differ by more than %d (up to %d), first at (%d, %d): %s against %s; actual %s, diff %s" %
          (differing, tolerance, worst, x, y, ",".join(map(str, a)), ",".join(map(str, e)), kept_actual, diff_path))
    return 1


MARGIN = 16
LEVEL_SHARE = 0.3
LEVEL_DELTA = 8


def overlay_depths(scene):
    """Per pixel, how far (in pixels) its centre lies inside the triangle or the quad: positive inside, negative
    outside (the distance to the nearer edge line, an under-estimate of the distance outside near corners)."""
    width, height = scene["frame"]["width"], scene["frame"]["height"]
    corners = [(as_f32(v["x"]), as_f32(v["y"])) for v in scene["triangle"]]
    edges = []
    for i in range(3):
        (x0, y0), (x1, y1), (x2, y2) = corners[i], corners[(i + 1) % 3], corners[(i + 2) % 3]
        nx, ny = y1 - y0, x0 - x1
        length = (nx * nx + ny * ny) ** 0.5
        # The normal pointing towards the third corner.
        sign = 1.0 if (x2 - x0) * nx + (y2 - y0) * ny > 0 else -1.0
        edges.append((sign * nx / length, sign * ny / length, x0, y0))
    quad = scene["quad"]
    left, top = quad["left"], quad["top"]
    right, bottom = left + quad["width"] - 1, top + quad["height"] - 1
    depths = []
    for y in range(height):
        row = []
        for x in range(width):
            tri = min(nx * (x - x0) + ny * (y - y0) for nx, ny, x0, y0 in edges)
            rect = min(x - left + 0.5, right + 0.5 - x, y - top + 0.5, bottom + 0.5 - y)
            row.append(max(tri, rect))
        depths.append(row)
    return depths


def compare_over_level(actual_path, expected_path, scene_path, out_dir, tolerance=2):
    with open(scene_path) as f:
        scene = json.load(f)
    aw, ah, actual = read_png(actual_path)
    ew, eh, expected = read_png(expected_path)
    os.makedirs(out_dir, exist_ok=True)
    kept_actual = os.path.join(out_dir, "frame-actual.png")
    if (aw, ah) != (ew, eh) or (ew, eh) != (scene["frame"]["width"], scene["frame"]["height"]):
        shutil.copyfile(actual_path, kept_actual)
        print("frame: %d x %d, expected %d x %d; actual %s" % (aw, ah, ew, eh, kept_actual))
        return 1
    depths = overlay_depths(scene)
    differing, first, worst, level, level_changed = 0, None, 0, 0, 0
    diff = []
    for y in range(eh):
        row = []
        for x in range(ew):
            a, e = actual[y][x * 4:x * 4 + 4], expected[y][x * 4:x * 4 + 4]
            delta = max(abs(a[i] - e[i]) for i in range(4))
            depth = depths[y][x]
            if depth >= MARGIN and delta > tolerance:
                differing += 1
                worst = max(worst, delta)
                first = first or (x, y, a, e)
                row += [255, 0, 255, 255]
            elif depth <= -MARGIN:
                level += 1
                level_changed += delta > LEVEL_DELTA
                row += [a[0], a[1], a[2], 255] if delta > LEVEL_DELTA else [0, 255, 255, 255]
            else:
                row += [e[0] // 3, e[1] // 3, e[2] // 3, 255]
        diff.append(row)
    covered = level_changed / level if level else 0.0
    if not differing and covered >= LEVEL_SHARE:
        print("the triangle and the quad match within %d/255; the level covers %.0f %% of the rest" %
              (tolerance, 100 * covered))
        return 0
    shutil.copyfile(actual_path, kept_actual)
    diff_path = os.path.join(out_dir, "frame-diff.png")
    write_png(diff_path, ew, eh, diff)
    if differing:
        x, y, a, e = first
        print("frame: %d pixels of the triangle and the quad differ by more than %d (up to %d), first at (%d, %d): "
              "%s against %s; actual %s, diff %s" % (differing, tolerance, worst, x, y, ",".join(map(str, a)),
                                                     ",".join(map(str, e)), kept_actual, diff_path))
    if covered < LEVEL_SHARE:
        print("frame: the level changed only %.1f %% of the pixels around the triangle and the quad (at least "
              "%.0f %% expected); actual %s, diff %s" % (100 * covered, 100 * LEVEL_SHARE, kept_actual, diff_path))
    return 1


def off_by(path, out_path, x, y, delta):
    width, height, rows = read_png(path)
    red = rows[y][x * 4]
    rows[y][x * 4] = red + delta if red + delta <= 255 else red - delta
    write_png(out_path, width, height, rows)
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "reference":
        return reference(argv[2], argv[3])
    if len(argv) in (5, 6) and argv[1] == "compare":
        return compare(argv[2], argv[3], argv[4], int(argv[5]) if len(argv) == 6 else 2)
    if len(argv) == 6 and argv[1] == "compare-over-level":
        return compare_over_level(argv[2], argv[3], argv[4], argv[5])
    if len(argv) == 7 and argv[1] == "off-by":
        return off_by(argv[2], argv[3], int(argv[4]), int(argv[5]), int(argv[6]))
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
