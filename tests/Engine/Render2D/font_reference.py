#!/ usr / bin / python3
"""Font references from FreeType driven directly (freetype-py), independent of the font baker.

  font_reference.py glyphs FILE PIXELS FIRST LAST
      "metrics ASCENT DESCENT HEIGHT" (whole pixels of the size metrics), then per code the face has a
      glyph for "glyph CODE ADVANCE LEFT TOP WIDTH ROWS HEX" (hinted advance, bitmap left and top bearing,
      the coverage bytes row by row, one-bit pixels as 0 or 255), then "kern FIRST SECOND AMOUNT" for every
      non-zero kerning amount between two of those codes (default mode, whole pixels).
  font_reference.py outlined FILE PIXELS STROKE FIRST LAST
      Per code the face has a glyph for, "outlined CODE ADVANCE LEFT TOP WIDTH ROWS ALPHA GREY": FreeType's
      outside border of the glyph at a radius of STROKE pixels (FT_Glyph_StrokeBorder, round caps and joins)
      rendered grey, LEFT and TOP its bearings, with the glyph's own rendered coverage f laid over the border's
      coverage b at the glyph's bearings: per pixel alpha = f + floor(((255 - f) b + 127) / 255) and grey =
      floor((255 f + floor(alpha / 2)) / alpha) (0 where alpha is 0), both as hex rows ("-" for none).
  font_reference.py layout FILE PIXELS X Y TEXT
      The pen rules of whole-pixel layout (left and top in an unbounded box, one line): per drawn glyph
      "quad CODE LEFT TOP WIDTH ROWS", the bitmap's top-left corner in pixels.
  font_reference.py compose FILE PIXELS X Y TEXT WIDTH HEIGHT BACKGROUND COLOUR OUT.png [TINT FIRST LAST]
      The picture of that layout: FreeType's bitmaps at those corners, each texel on one pixel, blended
      in drawing order over a WIDTH x HEIGHT frame of the BACKGROUND colour (0xRRGGBB) with the text COLOUR
      (0xAARRGGBB) times the coverage as alpha (source alpha, inverse source alpha); with a TINT
      (0xAARRGGBB), the characters FIRST to LAST (indices into TEXT) take it in place of COLOUR.
"""
import sys

import freetype


def face_at(path, pixels):
    face = freetype.Face(path)
    face.set_pixel_sizes(0, pixels)
    return face


def whole(value):
    return (value + 32) >> 6


def coverage(bitmap):
    rows = []
    for y in range(bitmap.rows):
        row = bitmap.buffer[y * bitmap.pitch:(y + 1) * bitmap.pitch]
        if bitmap.pixel_mode == freetype.FT_PIXEL_MODE_MONO:
            rows.append(bytes(255 if row[x >> 3] & (0x80 >> (x & 7)) else 0 for x in range(bitmap.width)))
        else:
            rows.append(bytes(row[:bitmap.width]))
    return b"".join(rows)


def glyphs(path, pixels, first, last):
    face = face_at(path, pixels)
    m = face.size
    ascent, descent, height = whole(m.ascender), -whole(m.descender), whole(m.height)
    print("metrics", ascent, descent, height)
    codes = [c for c in range(first, last + 1) if face.get_char_index(c)]
    for c in codes:
        face.load_char(chr(c))
        g = face.glyph
        data = coverage(g.bitmap).hex() or "-"
        print("glyph", c, g.advance.x >> 6, g.bitmap_left, g.bitmap_top, g.bitmap.width, g.bitmap.rows, data)
    if face.has_kerning:
        for a in codes:
            for b in codes:
                amount = whole(face.get_kerning(chr(a), chr(b)).x)
                if amount:
                    print("kern", a, b, amount)


def outlined(path, pixels, stroke, first, last):
    import ctypes
    from freetype import raw
    face = face_at(path, pixels)
    stroker = freetype.Stroker()
    stroker.set(stroke * 64, freetype.FT_STROKER_LINECAP_ROUND, freetype.FT_STROKER_LINEJOIN_ROUND, 0)
    for c in range(first, last + 1):
        if not face.get_char_index(c):
            continue
        face.load_char(chr(c), freetype.FT_LOAD_DEFAULT)
        slot = face.glyph
        advance = slot.advance.x >> 6
        glyph = slot.get_glyph()
        handle = glyph._FT_Glyph
        if raw.FT_Glyph_StrokeBorder(ctypes.byref(handle), stroker._FT_Stroker, 0, 1):
            sys.exit("no border for %d" % c)
        glyph._FT_Glyph = handle
        border = glyph.to_bitmap(freetype.FT_RENDER_MODE_NORMAL, freetype.Vector(0, 0), True)
        b_left, b_top, b = border.left, border.top, border.bitmap
        b_cov = coverage(b)
        slot.render(freetype.FT_RENDER_MODE_NORMAL)
        f_cov = coverage(slot.bitmap)
        fw, fr = slot.bitmap.width, slot.bitmap.rows
        dx, dy = slot.bitmap_left - b_left, b_top - slot.bitmap_top
        alpha, grey = bytearray(), bytearray()
        for y in range(b.rows):
            for x in range(b.width):
                fx, fy = x - dx, y - dy
                f = f_cov[fy * fw + fx] if 0 <= fx < fw and 0 <= fy < fr else 0
                a = f + ((255 - f) * b_cov[y * b.width + x] + 127) // 255
                alpha.append(a)
                grey.append((f * 255 + a // 2) // a if a else 0)
        print("outlined", c, advance, b_left, b_top, b.width, b.rows, alpha.hex() or "-", grey.hex() or "-")


def quads(path, pixels, x, y, text):
    face = face_at(path, pixels)
    ascent, descent, height = whole(face.size.ascender), -whole(face.size.descender), whole(face.size.height)
    pen_x, pen_y = int(x), int(y + ascent)
    prev = None
    for position, ch in enumerate(text):
        index = face.get_char_index(ord(ch))
        if ch == " ":
            if index:
                face.load_char(ch)
                pen_x += face.glyph.advance.x >> 6
            else:
                pen_x += height // 2
            prev = None
            continue
        if not index:
            continue
        k = whole(face.get_kerning(prev, ch).x) if prev and face.has_kerning else 0
        prev = ch
        face.load_char(ch)
        g = face.glyph
        yield (ord(ch), pen_x + k + g.bitmap_left, pen_y - g.bitmap_top, g.bitmap.width, g.bitmap.rows,
               coverage(g.bitmap), position)
        pen_x = max(pen_x, pen_x + k + (g.advance.x >> 6))


def layout(path, pixels, x, y, text):
    for code, left, top, width, rows, _, _ in quads(path, pixels, x, y, text):
        print("quad", code, left, top, width, rows)


def compose(path, pixels, x, y, text, width, height, background, colour, out, tint=None, first=0, last=-1):
    from PIL import Image
    frame = [[[(background >> 16) & 255, (background >> 8) & 255, background & 255] for _ in range(width)]
             for _ in range(height)]
    for _, left, top, w, rows, data, position in quads(path, pixels, x, y, text):
        c = tint if tint is not None and first <= position <= last else colour
        alpha = (c >> 24) / 255.0
        rgb = ((c >> 16) & 255, (c >> 8) & 255, c & 255)
        for j in range(rows):
            for i in range(w):
                px, py = left + i, top + j
                if not (0 <= px < width and 0 <= py < height):
                    continue
                a = alpha * data[j * w + i] / 255.0
                frame[py][px] = [c * a + d * (1 - a) for c, d in zip(rgb, frame[py][px])]
    image = Image.new("RGB", (width, height))
    image.putdata([tuple(int(round(c)) for c in p) for row in frame for p in row])
    image.save(out)


def main():
    if sys.argv[1] == "glyphs":
        glyphs(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif sys.argv[1] == "outlined":
        outlined(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]))
    elif sys.argv[1] == "layout":
        layout(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6])
    elif sys.argv[1] == "compose":
        a = sys.argv
        tint = (int(a[12], 16), int(a[13]), int(a[14])) if len(a) > 14 else ()
        compose(a[2], int(a[3]), float(a[4]), float(a[5]), a[6], int(a[7]), int(a[8]), int(a[9], 16), int(a[10], 16),
                a[11], *tint)
    else:
        sys.exit("unknown mode " + sys.argv[1])


if __name__ == "__main__":
    main()
