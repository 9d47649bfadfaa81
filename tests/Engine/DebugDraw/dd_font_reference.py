#!/usr/bin/python3
"""The pixels a fixed-cell debug text lights, from the font's BDF form as pcf2bdf writes it (no FreeType).

Usage: dd_font_reference.py font.pcf.gz cell_height glyph_top x y text out.txt

A cell is the glyph box placed glyph_top rows below the cell's top with its baseline FONT_ASCENT rows below the
box's top; each glyph's BBX (width, height, x offset, y offset from the baseline) places its bitmap rows in it.
The text's first cell covers the screen pixels from column x + 1 and row y (its corners at x + 0.5 and y - 0.5 in
Direct3D 9's pixel-centre convention), each next cell one cell width further right. Writes one "column row" line
per lit pixel.
"""
import subprocess
import sys


def glyphs(bdf_text):
    out, ascent, width = {}, None, None
    lines = iter(bdf_text.splitlines())
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "FONT_ASCENT":
            ascent = int(words[1])
        elif words[0] == "FONTBOUNDINGBOX":
            width = int(words[1])
        elif words[0] == "ENCODING":
            code = int(words[1])
        elif words[0] == "BBX":
            bbx = [int(w) for w in words[1:5]]
        elif words[0] == "BITMAP":
            rows = []
            for row in lines:
                if row.startswith("ENDCHAR"):
                    break
                rows.append(int(row, 16))
            out[code] = (bbx, rows)
    return out, ascent, width


def lit_pixels(table, ascent, width, cell_height, glyph_top, x, y, text):
    """The (column, row) screen pixels the text lights with its first cell at (x, y)."""
    lit = []
    for i, ch in enumerate(text):
        code = ord(ch)
        if not 33 <= code <= 126 or code not in table:
            continue
        (w, h, xoff, yoff), rows = table[code]
        bytes_per_row = (w + 7) // 8
        top = glyph_top + ascent - (yoff + h)  # the bitmap's first row inside the cell
        for r, bits in enumerate(rows):
            for c in range(w):
                if bits & (1 << (8 * bytes_per_row - 1 - c)):
                    cx, cy = xoff + c, top + r
                    if 0 <= cx < width and 0 <= cy < cell_height:
                        lit.append((x + 1 + i * width + cx, y + cy))
    return lit


def load(font):
    """The glyph table, FONT_ASCENT and cell width of the font as pcf2bdf gives it."""
    bdf = subprocess.run(["pcf2bdf", font], check=True, capture_output=True, text=True).stdout
    return glyphs(bdf)


def main():
    font, cell_height, glyph_top, x, y, text, target = sys.argv[1:8]
    table, ascent, width = load(font)
    lit = lit_pixels(table, ascent, width, int(cell_height), int(glyph_top), int(x), int(y), text)
    with open(target, "w") as f:
        for px, py in lit:
            f.write(f"{px} {py}\n")


if __name__ == "__main__":
    main()
