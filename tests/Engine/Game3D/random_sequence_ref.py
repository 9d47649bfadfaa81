#!/usr/bin/env python3
"""Expected values of a random sequence, modelled from the documented generator, independently of the engine.

The generator has three 32-bit words, at first 0xABCDABCD, 0xDEADBEAF and 0xBEBEBEBE, and the last value given,
0 after "Create". A draw for n: n = 0 gives 0 and changes nothing; otherwise m = (n + 1) mod 2^32 and, until the
candidate differs from the last value: sum = s0 + s1 + s2 (mod 2^32); candidate = s1 mod m (s1 itself for
m = 0); s0, s1, s2 = s1, s2, (2 sum + c) mod 2^32 with c = 1 when any of bits 28 to 30 of sum is set.

Prints one line per case "<n> <count>: <values...>", each case drawn from a fresh generator.

Usage: random_sequence_ref.py
"""

M = 1 << 32
CASES = [(1, 12), (2, 16), (5, 16), (9, 20), (100, 12), (65535, 8), (4294967294, 6), (4294967295, 6)]


class Sequence:
    def __init__(self):
        self.s = [0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE]
        self.last = 0

    def draw(self, n):
        if n == 0:
            return 0
        m = (n + 1) % M
        while True:
            s0, s1, s2 = self.s
            total = (s0 + s1 + s2) % M
            candidate = s1 % m if m else s1
            carry = 1 if total & (0b111 << 28) else 0
            self.s = [s1, s2, (2 * total + carry) % M]
            if candidate != self.last:
                break
        self.last = candidate
        return candidate


for n, count in CASES:
    seq = Sequence()
    print("%d %d: %s" % (n, count, " ".join(str(seq.draw(n)) for _ in range(count))))
