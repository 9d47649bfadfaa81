#!/usr/bin/python3
"""Writes the seed corpus of the shader-record loaders' fuzz target into corpus/shader_records beside this
script. Each seed is a selector byte (bits 0-1 the class: 0 declaration, 1 vertex program, 2 fragment shader; bit 2
a big-endian stream) and a compiled record written from its layout: the 20-byte record header (record size
= 16 + payload, class key, name index, version 11, method 0, flags 0, reserved 0, payload length), the
render class "DX9 " and the data (8-byte D3DVERTEXELEMENT9 records, or 32-bit shader tokens).
"""
import struct

import seed_corpus


def record(payload, version=11):
    # The header is little-endian whatever the stream's order; the data follows the stream's.
    return seed_corpus.record(version, payload)


def elements(items, order='<'):
    return b''.join(struct.pack(order + 'HHBBBB', *e) for e in items)


def tokens(items, order='<'):
    return struct.pack(order + '%dI' % len(items), *items)


DECL = [(0, 0, 2, 0, 0, 0), (0, 12, 4, 0, 10, 0), (0xFF, 0, 17, 0, 0, 0)]
VS = [0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A, 0x900F0001, 0x00000014, 0x800F0009,
      0x90E40000, 0xA0E40003, 0x00000001, 0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF]
PS = [0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF]
COMMENTED = [0xFFFE0101, 0x0002FFFE, 0x0000FFFF, 0x12345678, 0x0000FFFF]

SEEDS = {
    'decl.bin': bytes([0]) + record(b'DX9 ' + elements(DECL)),
    'decl_big.bin': bytes([4]) + record(b'DX9 ' + elements(DECL, '>')),
    'decl_no_end.bin': bytes([0]) + record(b'DX9 ' + elements(DECL[:2])),
    'vprog.bin': bytes([1]) + record(b'DX9 ' + tokens(VS)),
    'vprog_comment.bin': bytes([1]) + record(b'DX9 ' + tokens(COMMENTED)),
    'vprog_big.bin': bytes([5]) + record(b'DX9 ' + tokens(VS, '>')),
    'fshader.bin': bytes([2]) + record(b'DX9 ' + tokens(PS)),
    'fshader_v10.bin': bytes([2]) + record(b'DX9 ' + tokens(PS), version=10),
    'fshader_dx8.bin': bytes([2]) + record(b'DX8 ' + tokens(PS)),
}

seed_corpus.write('shader_records', SEEDS)
