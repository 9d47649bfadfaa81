#!/usr/bin/python3
"""Reads the 8-bit PNG files the captures and the build's interface pictures are (grey, RGB or RGBA, with or without
alpha, not interlaced) with the standard library alone, and probes them: pixels, colour counts in boxes and the
connected regions of a colour.

Usage as a program: png_probe.py FILE X Y prints the pixel's r g b a.
"""
import struct
import sys
import zlib

CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


class Image:
    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def pixel(self, x, y):
        """(r, g, b, a) at (x, y), the top row 0."""
        row = self.rows[y]
        return tuple(row[4 * x:4 * x + 4])


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s is not a PNG file" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace:
        raise ValueError("%s: only 8-bit, non-interlaced grey, RGB and RGBA files are read" % path)
    n = CHANNELS[colour]
    raw = zlib.decompress(b"".join(idat))
    stride = width * n
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        if kind == 2:
            line = bytearray((v + p) & 255 for v, p in zip(line, previous))
        for i in range(stride if kind in (1, 3, 4) else 0):
            a = line[i - n] if i >= n else 0
            b = previous[i]
            c = previous[i - n] if i >= n else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                line[i] = (line[i] + _paeth(a, b, c)) & 255
        previous = line
        if n == 4:
            rows.append(bytes(line))
            continue
        rgba = bytearray(width * 4)
        for x in range(width):
            p = line[x * n:x * n + n]
            if n == 1:
                rgba[4 * x:4 * x + 4] = bytes((p[0], p[0], p[0], 255))
            elif n == 2:
                rgba[4 * x:4 * x + 4] = bytes((p[0], p[0], p[0], p[1]))
            elif n == 3:
                rgba[4 * x:4 * x + 4] = bytes((p[0], p[1], p[2], 255))
            else:
                rgba[4 * x:4 * x + 4] = p
        rows.append(rgba)
    return Image(width, height, rows)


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
