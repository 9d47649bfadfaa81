#!/usr/bin/env python3
"""The decoration kind's tests' expected values, laid out from the documented rules, independently of the engine.

Prints sections "@@ <name>" each followed by its text:
  outputs  the first 100 outputs of the generator every decoration shares, one per line as 8 hexadecimal digits:
           three 32-bit words s0, s1, s2 start as ABCDABCD, DEADBEAF, BEBEBEBE; a draw returns s1, then
           t = s0 + s1 + s2, s0 = s1, s1 = s2, s2 = 2t, its bit 0 set when t has any of the bits 70000000 (all
           arithmetic modulo 2^32)
  phases   the start phases in seconds those outputs give, (r mod 10000) / 10000, one per line as %.4f

Usage: decoration_ref.py
"""
import sys

M = 0xFFFFFFFF


def section(name, text):
    print('@@ ' + name)
    sys.stdout.write(text)


def generator():
    s0, s1, s2 = 0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE
    while True:
        out = s1
        t = (s0 + s1 + s2) & M
        s0, s1 = s1, s2
        s2 = ((t << 1) & M) | (1 if t & 0x70000000 else 0)
        yield out


draw = generator()
outputs = [next(draw) for _ in range(100)]
section('outputs', ''.join('%08X\n' % r for r in outputs))
section('phases', ''.join('%.4f\n' % ((r % 10000) / 10000.0) for r in outputs))
