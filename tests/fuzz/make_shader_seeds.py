#!/usr/bin/python3
"""Writes the seed corpus of the shader translator's fuzz target into corpus/shaders beside this script:
shader byte code written token by token from D3D9's encoding rules (tests/tools/d3d9_records.py), one
program of each shader model, one with a constant table (laid out as the documented D3DXSHADER structures),
one with texbem, and shader model 1 code with relatively addressed registers (bit 13): a vs_1_1 source,
which reads a0.x and has no address token, and destinations, which shader model 1 does not have.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'tools'))
from d3d9_records import *  # noqa: E402,F403
import seed_corpus  # noqa: E402


def ctab(version_token, name, first, count):
    """A CTAB comment of one float4 array: header (28 bytes), one constant info (20), its type info (16), the
    name, the creator and the target texts."""
    info, typeinfo, strings = 28, 48, 64
    texts = name.encode() + b'\0'
    creator = strings + len(texts)
    texts += b'seed\0'
    target = strings + len(texts)
    texts += ('%s_%d_%d' % ('vs' if version_token >> 16 == 0xFFFE else 'ps', version_token >> 8 & 0xFF,
                            version_token & 0xFF)).encode() + b'\0'
    body = struct.pack('<7I', 28, creator, version_token, 1, info, 0, target)
    body += struct.pack('<IHHHHII', strings, 2, first, count, 0, typeinfo, 0)
    body += struct.pack('<6HI', 1, 3, 1, 4, count, 0, 0)
    body += texts
    body = b'CTAB' + body + b'\0' * (-len(body) % 4)
    dwords = list(struct.unpack('<%dI' % (len(body) // 4), body))
    return [0xFFFE | len(dwords) << 16] + dwords


# Bit 13 of a register token: relative addressing.
RELATIVE = 0x2000


def main():
    vs11, ps11, vs20 = version('vs', 1, 1), version('ps', 1, 1), version('vs', 2, 0)
    seeds = {
        'vs_1_1.bin': [version('vs', 1, 1)] + dcl(POSITION, 0, dst(INPUT, 0), False)
        + ins(M4X4, [dst(RASTOUT, 0), src(INPUT, 0), src(CONST, 3)], False) + [END],
        'ps_1_1_texbem.bin': [version('ps', 1, 1)] + ins(TEX, [dst(TEXTURE, 0)], False)
        + ins(TEXBEM, [dst(TEXTURE, 1), src(TEXTURE, 0)], False)
        + ins(MUL, [dst(TEMP, 0), src(TEXTURE, 1), src(CONST, 1)], False) + [END],
        'ps_2_0.bin': [version('ps', 2, 0)] + dcl(0, 0, dst(TEXTURE, 0, 'xy'), True) + dcl_sampler(TEX_2D, 0)
        + ins(TEXLD, [dst(TEMP, 0), src(TEXTURE, 0), src(SAMPLER, 0)], True)
        + ins(MOV, [dst(COLOROUT, 0), src(TEMP, 0)], True) + [END],
        'vs_2_0_relative.bin': [vs20] + ctab(vs20, 'bones', 20, 8) + dcl(POSITION, 0, dst(INPUT, 0), True)
        + ins(MOVA, [dst(ADDR, 0, 'x'), src(INPUT, 0, 'x')], True)
        + ins(DP4, [dst(TEMP, 0, 'x'), src(INPUT, 0), src(CONST, 20, relative=True), address()], True)
        + ins(MOV, [dst(RASTOUT, 0), src(TEMP, 0)], True) + [END],
        'ps_3_0.bin': [version('ps', 3, 0)] + def_(0, [1.0, 0.5, 0.0, 1.0])
        + dcl(TEXCOORD, 0, dst(INPUT, 0), True) + dcl_sampler(TEX_CUBE, 1)
        + ins(TEXLD, [dst(TEMP, 0), src(INPUT, 0), src(SAMPLER, 1)], True)
        + ins(MUL, [dst(COLOROUT, 0), src(TEMP, 0), src(CONST, 0)], True) + [END],
        'vs_1_1_relative.bin': [vs11] + ctab(vs11, 'bones', 3, 4) + dcl(POSITION, 0, dst(INPUT, 0), False)
        + ins(MOV, [dst(ADDR, 0, 'x'), src(INPUT, 0, 'x')], False)
        + ins(MOV, [dst(RASTOUT, 0), src(CONST, 3, relative=True)], False) + [END],
        'ps_1_1_relative_source.bin': [ps11] + ins(MOV, [dst(TEMP, 0), src(CONST, 0, relative=True)], False) + [END],
        # Register 81 after a relatively addressed destination: a parser that counts an address token for
        # it reads out of step and takes the register token of 81 for a def (opcode 81).
        'ps_1_1_relative_destination.bin': [ps11] + ins(TEX, [dst(TEXTURE, 0) | RELATIVE], False)
        + ins(TEX, [dst(TEXTURE, 81)], False) + [END],
        'vs_1_1_relative_destination.bin': [vs11] + ins(MOV, [dst(TEMP, 0) | RELATIVE, src(INPUT, 0)], False)
        + ins(MOV, [dst(TEMP, 81), src(INPUT, 0)], False) + [END],
    }
    seed_corpus.write('shaders', {name: struct.pack('<%dI' % len(tokens), *tokens) for name, tokens in seeds.items()})


if __name__ == '__main__':
    main()
