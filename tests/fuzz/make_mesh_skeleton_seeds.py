#!/usr/bin/python3
# Writes the seed inputs of fuzz_mesh_skeleton into corpus/mesh_skeleton, laid out from the format's rules
# (little-endian): the name table (u32 bytes, u32 count, names NUL-terminated and padded to 4 bytes), u32 N
# bones of 148 bytes (name, label, parent, mirror, length, inverse bind and bind as 16 floats column by
# column), u32 A aliases (name index, bone), u32 L locators of 32 bytes (name, bone or -2, three offsets,
# three angles). A chain, a branching skeleton stored children first, one whose parents form a cycle, a
# truncated one, and a whole record (a 20-byte header, version 5) for the raw reading.
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import seed_corpus  # noqa: E402

IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def names(table):
    area = b"".join(n.encode() + b"\0" * (4 - len(n) % 4) for n in table)
    return struct.pack("<II", len(area), len(table)) + area


def payload(table, bones, aliases=(), locators=()):
    out = names(table) + struct.pack("<I", len(bones))
    for name, label, parent, mirror, z in bones:
        bind = IDENTITY[:]
        bind[14] = z  # column 3, row 2: the translation's z
        inverse = IDENTITY[:]
        out += struct.pack("<IIiif", name, label, parent, mirror, z) + struct.pack("<16f", *inverse)
        out += struct.pack("<16f", *bind)
    out += struct.pack("<I", len(aliases)) + b"".join(struct.pack("<II", *a) for a in aliases)
    out += struct.pack("<I", len(locators))
    for name, bone, t, r in locators:
        out += struct.pack("<Ii3f3f", name, bone, *t, *r)
    return out


chain = payload(["root", "mid", "tip", ""], [(0, 3, -1, -1, 1.0), (1, 3, 0, 2, 2.0), (2, 3, 1, 1, 0.0)],
                [(1, 2)], [(0, 2, (0, 0, 1), (0.5, 0, 0)), (2, -2, (1, 2, 3), (0, 0, 0))])
branching = payload(["tip", "root", "left", "right", "alias"],
                    [(0, 4, 2, -1, 0.0), (1, 9, -1, -1, 1.0), (2, 2, 1, 3, 1.0), (3, 3, 1, 2, 1.0)],
                    [(4, 3)], [(4, 1, (0, 1, 0), (0, 1.5, 0))])
cycle = payload(["a", "b", "c"], [(0, 0, 2, -1, 0.0), (1, 1, 0, -1, 0.0), (2, 2, 1, -1, 0.0)])
seed_corpus.write("mesh_skeleton", {
    "chain.bin": chain,
    "branching.bin": branching,
    "cycle.bin": cycle,
    "empty.bin": payload([], []),
    "truncated.bin": chain[:-7],
    "record_v5.bin": seed_corpus.record(5, branching),
})
