#!/usr/bin/python3
"""Lays out "AudioScene" (version 2) and "AudioBufferSet" (version 1) payloads from the formats' rules with
struct, independently of the engine and its writers, and writes each case as <case>.payload into the folder
given (made when missing).

Name table: u32 bytes of the names, u32 count, each name NUL-terminated and zero-padded to a multiple of 4.
AudioScene: names; u32 A, A x (u32 name, u32 type, u32 axis, 3 f32 position, 3 f32 size); u32 M, M x (u32
name, u32 type, u32 axis, 3 f32 position, 4 f32 rotation, 3 f32 extents); little-endian.
AudioBufferSet: names; u32 N, N x (u32 name, u32 id, u32 K, K x u32 buffer name); every word after the name
table in the given byte order (the header and the name table are little-endian in both)."""
import os
import struct
import sys


def names(table):
    body = b''
    for n in table:
        raw = n.encode()
        body += raw + b'\0' * (4 - len(raw) % 4)
    return struct.pack('<II', len(body), len(table)) + body


def scene(table, ambients, music):
    out = names(table) + struct.pack('<I', len(ambients))
    for name, kind, axis, pos, size in ambients:
        out += struct.pack('<III3f3f', name, kind, axis, *pos, *size)
    out += struct.pack('<I', len(music))
    for name, kind, axis, pos, rot, ext in music:
        out += struct.pack('<III3f4f3f', name, kind, axis, *pos, *rot, *ext)
    return out


def buffer_set(table, entries, order='<'):
    out = names(table) + struct.pack(order + 'I', len(entries))
    for name, ident, buffers in entries:
        out += struct.pack(order + 'III', name, ident, len(buffers))
        out += b''.join(struct.pack(order + 'I', b) for b in buffers)
    return out


# The writer's test description (a_AudioSceneTest.cpp) laid out by hand: names in order of first use.
LEVEL = scene(['amb--wind', 'music/theme.ogg', 'amb--water'],
              [(0, 1, 0, (1.0, 2.0, 3.0), (10.0, 0.0, 0.0)),
               (2, 2, 2, (-4.5, 0.0, 8.0), (10.0, 5.0, 2.0)),
               (0, 0, 0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0))],
              [(1, 2, 0, (0.0, 1.0, 0.0), (0.0, 0.0, 0.70710677, 0.70710677), (50.0, 3.0, 4.0)),
               (1, 0, 4, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), (0.0, 0.0, 0.0))])

SETS_TABLE = ['steps', 'step-1', 'step-2', 'step-3', 'quiet']
SETS_ENTRIES = [(0, 0x00C0FFEE, [1, 2, 3]), (4, 7, []), (0, 0xFFFFFFFF, [2])]

CASES = {
    'level': LEVEL,
    'empty_scene': scene([], [], []),
    # Name index 5 of a table of one name: a null name, for one record of each kind.
    'bad_index_scene': scene(['amb--wind'], [(5, 1, 0, (0.0, 0.0, 0.0), (1.0, 0.0, 0.0))],
                             [(1, 1, 0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0, 1.0), (5.0, 0.0, 0.0))]),
    'sets': buffer_set(SETS_TABLE, SETS_ENTRIES),
    'sets_big_endian': buffer_set(SETS_TABLE, SETS_ENTRIES, '>'),
    'empty_set': buffer_set([], []),
    'bad_index_set': buffer_set(['a'], [(3, 1, [0, 9])]),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for case, payload in CASES.items():
        with open(os.path.join(out, case + '.payload'), 'wb') as f:
            f.write(payload)


if __name__ == '__main__':
    main()
