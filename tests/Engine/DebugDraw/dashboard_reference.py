#!/usr/bin/python3
"""The expected frame of the dashboard's two-page menu (DashboardTestSupport.h), composed from the menu's layout
rules, Direct3D 9's rasterisation of the rectangles and lines, alpha blending, and the 7x13 glyphs as pcf2bdf gives
them (dd_font_reference.py).

Usage: dashboard_reference.py 7x13.pcf.gz width height out.png mask.txt

Layout: each open page is a column at (x, y), the first at (10, 10). Over its entries, s, t and v are the longest
shortcut text, entry text (3 more for page links) and current item; W = (v + s + t) * 7 + (10 if v else 0) + 20,
H = 10 per separator and 18 per other entry. The background spans (x - 6, y - 10) to (x + W + 6, y + H + 6); rows
start at y + 1: a row's fill spans (x, row - 1) to (x + W, row + 15), the selected one outlined from (x - 1, row - 2)
to (x + W, row + 15); dividers run from row to row + 15 at xt - 5 and xv - 5 with xt = x + 7s + 11 and
xv = xt + 7t + 10; a separator advances 8 pixels, a row 18. The next column starts 12 pixels right of W, its y the
top of the link row that opened it. Colours: the components times 255, truncated.

Drawing follows DbgDraw's batches: every fill, then every line, then every text. Fills cover the pixels whose
centres lie in [x0, x1) x [y0, y1); a line covers its first pixel up to, not including, its last. The pixels at the
ends of lines, where rasterisers may differ, are listed in mask.txt ("column row" lines) to be left out.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "reference"))

import dd_font_reference  # noqa: E402
import ref_images  # noqa: E402

CLEAR = (0x20, 0x20, 0x20)
COLOURS = [(0, 0, 0, 0.5), (0.1, 0.1, 0.2, 0.5), (0.3, 0.3, 0.3, 0.5), (0.5, 0.4, 0.1, 0.5), (0.1, 0.1, 0.1, 0.5),
           (0.7, 0.5, 0, 0.7), (1.0, 0.7, 0, 1.0), (0.9, 0.9, 0.85, 1.0), (0.6, 0.6, 0.45, 1.0)]

# kind, label, group, shown text, items, value, shortcut text
MENU = [
    ("command", "run", "<root>", "Run", [], 0, "ctrl+R"),
    ("separator", "", "<root>", "", [], 0, ""),
    ("link", "Sub", "<root>", "Sub", [], 0, ""),
    ("toggle", "god", "<root>", "God mode", ["no", "yes"], 0, ""),
    ("choice", "sky", "Sub", "Sky", ["sun", "fog"], 0, ""),
    ("command", "go", "Sub", "Go", [], 0, ""),
]
PAGES = ["<root>", "Sub"]
SELECTED = "sky"


def colour(i):
    r, g, b, a = COLOURS[i]
    return tuple(int(c * 255) for c in (r, g, b)) + (int(a * 255),)


def item(e):
    items, value = e[4], e[5]
    return items[value] if 0 <= value < len(items) else ""


def layout():
    """The fills, lines and texts of the menu in drawing order."""
    fills, lines, texts = [], [], []
    x, y = 10, 10
    for n, page in enumerate(PAGES):
        entries = [e for e in MENU if e[2] == page]
        last = n == len(PAGES) - 1
        s = max(len(e[6]) for e in entries)
        t = max(len(e[3]) + (3 if e[0] == "link" else 0) for e in entries)
        v = max(len(item(e)) for e in entries)
        w = (v + s + t) * 7 + (10 if v else 0) + 20
        h = sum(10 if e[0] == "separator" else 18 for e in entries)
        fills.append((x - 6, y - 10, x + w + 6, y + h + 6, colour(1 if last else 0)))
        xt = x + s * 7 + 11
        xv = xt + t * 7 + 10
        next_y, row = y, y + 1
        for e in entries:
            selected = e[1] == SELECTED
            if e[0] != "separator":
                fills.append((x, row - 1, x + w, row + 15, colour(3 if selected else 2)))
            if selected:
                l, tp, r, b = x - 1, row - 2, x + w, row + 15
                for seg in ((l, tp, r, tp), (r, tp, r, b), (r, b, l, b), (l, b, l, tp)):
                    lines.append(seg + (colour(5),))
            if not last and e[1] == PAGES[n + 1]:
                next_y = row - 1
            if e[0] == "separator":
                row += 8
                continue
            texts.append((x + 1, row, e[6], colour(6)))
            lines.append((xt - 5, row, xt - 5, row + 15, colour(4)))
            texts.append((xt, row, e[3] + ("..." if e[0] == "link" else ""), colour(7)))
            if v:
                lines.append((xv - 5, row, xv - 5, row + 15, colour(4)))
                texts.append((xv, row, item(e), colour(8)))
            row += 18
        x, y = x + w + 12, next_y
    return fills, lines, texts


def main():
    font, width, height, target, mask_path = sys.argv[1:6]
    width, height = int(width), int(height)
    pixels = [[list(CLEAR) for _ in range(width)] for _ in range(height)]

    def blend(px, py, c):
        if 0 <= px < width and 0 <= py < height:
            a = c[3] / 255.0
            p = pixels[py][px]
            for k in range(3):
                p[k] = round(c[k] * a + p[k] * (1 - a))

    fills, lines, texts = layout()
    for x0, y0, x1, y1, c in fills:
        for py in range(y0, y1):
            for px in range(x0, x1):
                blend(px, py, c)
    mask = set()
    for x0, y0, x1, y1, c in lines:
        dx, dy = (x1 > x0) - (x1 < x0), (y1 > y0) - (y1 < y0)
        for i in range(max(abs(x1 - x0), abs(y1 - y0))):
            blend(x0 + i * dx, y0 + i * dy, c)
        mask.update({(x0, y0), (x1, y1)})
    table, ascent, cell = dd_font_reference.load(font)
    for x, y, text, c in texts:
        for px, py in dd_font_reference.lit_pixels(table, ascent, cell, 13, 0, x, y, text):
            blend(px, py, c)
    rows = [[v for p in row for v in (p[0], p[1], p[2], 255)] for row in pixels]
    with open(target, "wb") as f:
        f.write(ref_images.png(width, height, rows))
    with open(mask_path, "w") as f:
        for px, py in sorted(mask):
            f.write(f"{px} {py}\n")


if __name__ == "__main__":
    main()
