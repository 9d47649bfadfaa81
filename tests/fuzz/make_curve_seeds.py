#!/usr/bin/python3
"""Writes the seed corpus of the curve reader's fuzz target into corpus/curve beside this script: curve
streams written field by field from the stream's layout ("CRV1", a part count, then per part a user
value, a tag and the payload of bounds, element count and elements, all little-endian).
"""
import math
import struct

import seed_corpus



def f32s(*values):
    return struct.pack('<%df' % len(values), *values)


def part(tag, sphere, elements, user_value=0):
    return struct.pack('<I', user_value) + tag + f32s(*sphere) + struct.pack('<I', len(elements)) + b''.join(
        f32s(*e) for e in elements)


def curve(*parts):
    return b'CRV1' + struct.pack('<I', len(parts)) + b''.join(parts)


def linear(points):
    knots, d = [], 0.0
    for i, p in enumerate(points):
        if i:
            d += math.dist(p, points[i - 1])
        knots.append((*p, d))
    return knots


def bezier(points):
    # Power-basis coefficients of each cubic (points 3j .. 3j + 3); end distances from a fine polyline.
    segments, end = [], 0.0
    for j in range((len(points) - 1) // 3):
        p0, p1, p2, p3 = points[3 * j:3 * j + 4]
        c0 = p0
        c1 = tuple(3 * (b - a) for a, b in zip(p0, p1))
        c2 = tuple(3 * (a - 2 * b + c) for a, b, c in zip(p0, p1, p2))
        c3 = tuple(3 * (b - c) - a + d for a, b, c, d in zip(p0, p1, p2, p3))
        at = lambda u: tuple(((z * u + y) * u + x) * u + w for w, x, y, z in zip(c0, c1, c2, c3))
        end += sum(math.dist(at(i / 256), at((i + 1) / 256)) for i in range(256))
        segments.append((*c0, *c1, *c2, *c3, end))
    return segments


def polyline(points):
    knots = []
    for (x, y, z, d) in linear(points):
        knots.append((x, y, z, 0.0, 0.1, 0.0, 1.0, 0.0, 0.0, d))
    return knots


SEEDS = {
    'three_kinds.crv': curve(
        part(b'LINR', (1.5, 0, 0, 1.6), linear([(0, 0, 0), (3, 0, 0)]), 7),
        part(b'POLY', (4, 1, 0, 1.5), polyline([(3, 0, 0), (4, 1, 0), (5, 2, 0)]), 0xDEADBEEF),
        part(b'BEZR', (6, 3, 0, 2.5), bezier([(5, 2, 0), (6, 2, 0), (7, 3, 0), (7, 4, 0),
                                              (7, 5, 0), (6, 6, 0), (5, 6, 0)]), 3)),
    'bezier_loop.crv': curve(part(b'BEZR', (0, 0, 0, 2), bezier([(1, 0, 0), (1, 1, 0), (-1, 1, 0), (-1, 0, 0),
                                                                 (-1, -1, 0), (1, -1, 0), (1, 0, 0)]))),
    'empty.crv': curve(),
    # Lengths far beyond the coefficients': every closest-point query takes the bounded number of samples.
    'bezier_far.crv': curve(part(b'BEZR', (1, 0, 0, 2), [(0, 0, 0, 1, 1, 0, 0, -1, 0, 0, 0, 0, 1e23),
                                                        (1, 0, 0, 1, -1, 0, 0, 1, 0, 0, 0, 0, 2e23)])),
    # Refused: end distances that go down, and a record with an unknown tag.
    'bezier_going_down.crv': curve(part(b'BEZR', (0, 0, 0, 1e30), [(0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2.7e23),
                                                                    (1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0)])),
    'unknown_tag.crv': curve(part(b'SPLN', (0, 0, 0, 1), [])),
}

seed_corpus.write('curve', SEEDS)
