#!/usr/bin/env python3
"""The actor kinds' tests' expected values, laid out from the documented rules, independently of the engine's code.

Prints sections "@@ <name>" each followed by its text:
  order    the subclass names "k00" to "k39", one line "<name> <hash>" each (the name hash: lookup2 over signed
           bytes, initial value 0, as 8 hexadecimal digits), in the order of a prototype table: ascending by the
           hash taken as an unsigned 32-bit number

Usage: kind_ref.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'reference'))
from string_hash_table import lookup2  # noqa: E402


def section(name, text):
    print('@@ ' + name)
    sys.stdout.write(text)


names = ['k%02d' % i for i in range(40)]
hashes = {n: lookup2(n.encode('latin-1')) for n in names}
ordered = sorted(names, key=lambda n: hashes[n])
section('order', ''.join('%s %08X\n' % (n, hashes[n]) for n in ordered))
