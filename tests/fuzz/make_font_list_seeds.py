#!/usr/bin/python3
"""Writes the seed corpus of the font-list loader's fuzz target into corpus/font_list beside this script:
"Font10" payloads laid out from the format's rules, well-formed and damaged."""
import struct

import seed_corpus


def names(*texts):
    body = b''.join(t.encode() + b'\0' * (4 - len(t) % 4) for t in texts)
    return struct.pack('<II', len(body), len(texts)) + body


def font(name, glyphs, pairs, glyph_count=None, pair_count=None):
    out = struct.pack('<I7i', name, 16, 10, 0, 0, 12, 3, 1)
    out += struct.pack('<I', len(glyphs) if glyph_count is None else glyph_count)
    for code, texture, adv in glyphs:
        out += struct.pack('<HIiii4f', code, texture, 1, -10, adv, 0, 0, 0.5, 0.5)
    out += struct.pack('<I', len(pairs) if pair_count is None else pair_count)
    for a, b, k in pairs:
        out += struct.pack('<HHi', a, b, k)
    return out


GLYPHS = [(65, 2, 10), (86, 2, 10), (32, 2, 5)]
PAIRS = [(65, 86, -3), (86, 65, -2), (65, 86, 4)]
SEEDS = {
    'two_fonts': names('f.normal', 'f.big', 'f/page0') + struct.pack('<I', 2) + font(0, GLYPHS, PAIRS) +
                 font(1, GLYPHS[:1], []),
    'empty': names() + struct.pack('<I', 0),
    'bad_name_index': names('f.normal', 'f/page0') + struct.pack('<I', 1) + font(9, GLYPHS, PAIRS),
    'bad_texture_index': names('f.normal', 'f/page0') + struct.pack('<I', 1) + font(0, [(65, 5, 1)], []),
    'glyph_count_too_big': names('f.normal') + struct.pack('<I', 1) + font(0, GLYPHS, [], glyph_count=1 << 30),
    'pair_count_too_big': names('f.normal') + struct.pack('<I', 1) + font(0, [], PAIRS, pair_count=1 << 29),
}

seed_corpus.write('font_list', {name + '.bin': payload for name, payload in SEEDS.items()})
