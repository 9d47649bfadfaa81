#!/usr/bin/python3
"""Reads the 8-bit PNG files the captures and the build's interface pictures are (grey, RGB or RGBA, with or without
alpha) through Pillow, and probes them: pixels, colour counts in boxes and the connected regions of a colour.

Usage as a program: png_probe.py FILE X Y prints the pixel's r g b a.
"""
import sys

from PIL import Image as PILImage

# Pillow's modes of the 8-bit grey, grey with alpha, RGB and RGBA files.
MODES = ("L", "LA", "RGB", "RGBA")


class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        """(r, g, b, a) at (x, y), the top row 0."""
        row = self.rows[y]
        return tuple(row[4 * x:4 * x + 4])


def read(path):
    """The PNG file at path as RGBA rows, decoded by Pillow; grey is spread over the three colours and a missing
    alpha reads 255."""
    with PILImage.open(path) as picture:
        if picture.format != "PNG":
            raise ValueError("%s is not a PNG file" % path)
        if picture.mode not in MODES:
            raise ValueError("%s: only 8-bit grey, RGB and RGBA files are read (it is %s)" % (path, picture.mode))
        width, height = picture.size
        data = picture.convert("RGBA").tobytes()
    stride = width * 4
    return Image(width, height, [data[y * stride:(y + 1) * stride] for y in range(height)])


def near(p, c, tolerance):
    return all(abs(p[i] - c[i]) <= tolerance for i in range(3))


def count_in_box(image, box, colour, tolerance):
    """The pixels of the box (x0, y0, x1, y1; x1 and y1 excluded, clipped to the image) within tolerance of colour."""
    x0, y0, x1, y1 = (max(0, int(box[0])), max(0, int(box[1])), min(image.width, int(box[2])),
                      min(image.height, int(box[3])))
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if near(image.pixel(x, y), colour, tolerance))


def blobs(image, colours, tolerance, min_area):
    """The connected regions (4-neighbours) of at least min_area pixels within tolerance of any of the colours, as
    bounding boxes (x0, y0, x1, y1) with x1 and y1 excluded, top to bottom."""
    w, h = image.width, image.height
    # The colours' boxes of tolerance, tested on each row's bytes.
    boxes = [tuple((c[i] - tolerance, c[i] + tolerance) for i in range(3)) for c in colours]
    mask = []
    for row in image.rows:
        line = [False] * w
        for x in range(w):
            r, g, b = row[4 * x], row[4 * x + 1], row[4 * x + 2]
            for (r0, r1), (g0, g1), (b0, b1) in boxes:
                if r0 <= r <= r1 and g0 <= g <= g1 and b0 <= b <= b1:
                    line[x] = True
                    break
        mask.append(line)
    seen = [[False] * w for _ in range(h)]
    found = []
    for y in range(h):
        for x in range(w):
            if not mask[y][x] or seen[y][x]:
                continue
            stack, area, box = [(x, y)], 0, [x, y, x + 1, y + 1]
            seen[y][x] = True
            while stack:
                cx, cy = stack.pop()
                area += 1
                box = [min(box[0], cx), min(box[1], cy), max(box[2], cx + 1), max(box[3], cy + 1)]
                for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if 0 <= nx < w and 0 <= ny < h and mask[ny][nx] and not seen[ny][nx]:
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            if area >= min_area:
                found.append(tuple(box))
    return found


if __name__ == "__main__":
    image = read(sys.argv[1])
    print(*image.pixel(int(sys.argv[2]), int(sys.argv[3])))
