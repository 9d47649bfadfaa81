#!/usr/bin/python3
"""The picture one additive particle of an effects-atlas image should leave, from the pages ImageMagick drew and the
atlas text alone: the particle's quad covers the whole picture, one texel a pixel, and what additive blending adds to
the background is the vertex colour times the image's picture, which is the opacity of its cell (the build draws every
shape as its opacity). The rules of the drawing:

- The corners: the quad's corner (-x, +y), which takes the cell's top left, lies at the particle's position
  - (-x) right - y up, that is at the bottom right of the screen when right is the screen's right: the picture
  shows turned half round.
- D3D9's pixel centres: pixel i of the quad's 64 (whose left edge lies on the picture's left edge) lies at i / 64 of
  its width, halfway between two texels (with the half turn, 63 - i and 64 - i), so bilinear filtering averages the
  2 x 2 texels around it; a texel outside the page wraps round to its other side (D3D9's default addressing).
- The vertex colour's bytes (truncated), times the texel in the shader, rounded to the frame's bytes; added to the
  background's bytes and held at 255.

Usage: effects_page_ref.py PAGE-DIR ATLAS IMAGE RRGGBB BACKGROUND-RRGGBB OUT-PNG
  PAGE-DIR  the folder of the pages' PNG files, each named as the last part of its page's name
Prints the image's page and its cell in texels (left top width height)."""
import os
import sys

import numpy as np
from PIL import Image


def cell_of(atlas_text, name):
    """The image's page name and its corners (u0, v0, u1, v1), or None."""
    pages = []
    for line in atlas_text.splitlines():
        f = line.split()
        if len(f) == 2 and f[0] == "page":
            pages.append(f[1])
        elif len(f) == 7 and f[0] == "image" and f[1] == name:
            return int(f[2]), [float(v) for v in f[3:]], pages
    return None


def main(args):
    page_dir, atlas, image, colour, background, out_png = args
    with open(atlas, encoding="utf-8") as f:
        found = cell_of(f.read(), image)
    if found is None:
        print("no image %s in %s" % (image, atlas), file=sys.stderr)
        return 1
    index, (u0, v0, u1, v1), pages = found
    page_name = pages[index]
    page = np.asarray(Image.open(os.path.join(page_dir, page_name.split("/")[-1] + ".png")).convert("RGBA"),
                      dtype=np.float64)
    height, width = page.shape[0], page.shape[1]
    left, top = int(round(u0 * width)), int(round(v0 * height))
    w, h = int(round((u1 - u0) * width)), int(round((v1 - v0) * height))
    opacity = page[:, :, 3] / 255.0
    rows = np.mod(np.arange(top - 1, top + h + 1), height)
    cols = np.mod(np.arange(left - 1, left + w + 1), width)
    block = opacity[np.ix_(rows, cols)]
    # corners[t] averages texels t - 1 and t (t from 0 to the cell's size); screen pixel i takes corners[64 - i].
    corners = (block[:-1, :-1] + block[1:, :-1] + block[:-1, 1:] + block[1:, 1:]) / 4.0
    picture = corners[::-1, ::-1][:h, :w]
    colour_bytes = [int(colour[k:k + 2], 16) for k in (0, 2, 4)]
    back = [int(background[k:k + 2], 16) for k in (0, 2, 4)]
    out = np.zeros((h, w, 3), dtype=np.int64)
    for k in range(3):
        src = np.floor(np.float32(picture) * np.float32(colour_bytes[k] / 255.0) * 255.0 + 0.5).astype(np.int64)
        out[:, :, k] = np.minimum(back[k] + src, 255)
    Image.fromarray(out.astype(np.uint8), "RGB").save(out_png)
    print(page_name, left, top, w, h)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
