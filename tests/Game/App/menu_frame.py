#!/usr/bin/python3
# Counts the menu buttons in a captured frame: the connected regions (4-neighbours) of at least MIN_AREA pixels whose
# colour lies within 2/255 per channel of the menu skin's flat button pictures, "ui/menu_button" #3050a0 and
# "ui/menu_button_over" #5078d0 (data/CMakeLists.txt). Prints the count, then the pixels of the build string's box
# (x from 1% of the height to the width, y from 1% to 3% of the height) brighter than 20/255 in any channel, and the
# brightest channel value among them.
# Usage: menu_frame.py frame.png
import sys
from PIL import Image

BUTTON_COLOURS = [(0x30, 0x50, 0xA0), (0x50, 0x78, 0xD0)]
TOLERANCE = 2
MIN_AREA = 400


def near(p, c):
    return all(abs(p[i] - c[i]) <= TOLERANCE for i in range(3))


def main():
    image = Image.open(sys.argv[1]).convert("RGB")
    w, h = image.size
    px = image.load()
    mask = [[any(near(px[x, y], c) for c in BUTTON_COLOURS) for x in range(w)] for y in range(h)]
    seen = [[False] * w for _ in range(h)]
    blobs = 0
    for y in range(h):
        for x in range(w):
            if not mask[y][x] or seen[y][x]:
                continue
            stack, area = [(x, y)], 0
            seen[y][x] = True
            while stack:
                cx, cy = stack.pop()
                area += 1
                for nx, ny in ((cx + 1, cy), (cx - 1, cy), (cx, cy + 1), (cx, cy - 1)):
                    if 0 <= nx < w and 0 <= ny < h and mask[ny][nx] and not seen[ny][nx]:
                        seen[ny][nx] = True
                        stack.append((nx, ny))
            if area >= MIN_AREA:
                blobs += 1
    lit = [max(px[x, y]) for y in range(int(0.01 * h), int(0.03 * h) + 1) for x in range(int(0.01 * h), w)]
    lit = [v for v in lit if v > 20]
    print(blobs, len(lit), max(lit) if lit else 0)


main()
