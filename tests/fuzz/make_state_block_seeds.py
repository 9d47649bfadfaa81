#!/usr/bin/python3
"""Writes the seed corpus of the state-block loader's fuzz target into corpus/state_blocks beside this script.
Each seed is a selector byte (bit 0: a big-endian stream) and a compiled record written from its layout: the
20-byte record header (record size = 16 + payload, class key, name index, version 11, method 0, flags 0,
reserved 0, payload length), the render class "DX9 ", u32 N and N {u32 state, u32 value}, u32 M and M stage
groups {u16 stage, u16 K, K {u32 state, u32 value}}.
"""
import struct

import seed_corpus


def record(payload):
    # The header is little-endian whatever the stream's order; the states follow the stream's.
    return seed_corpus.record(11, payload)


def states(render, groups, order='<', render_class=b'DX9 '):
    out = render_class + struct.pack(order + 'I', len(render))
    out += b''.join(struct.pack(order + 'II', s, v) for s, v in render)
    out += struct.pack(order + 'I', len(groups))
    for stage, items in groups:
        out += struct.pack(order + 'HH', stage, len(items)) + b''.join(struct.pack(order + 'II', s, v) for s, v in items)
    return out


SEEDS = {
    'empty.bin': b'\0' + record(states([], [])),
    'blend.bin': b'\0' + record(states([(27, 1), (19, 5), (20, 6), (22, 1)], [(0, [(1, 3), (6, 2)]), (3, [])])),
    'big.bin': b'\1' + record(states([(137, 0)], [(1, [(5, 1)])], '>')),
    'other_class.bin': b'\0' + record(states([(22, 1)], [], render_class=b'GL  ')),
    'count_past_end.bin': b'\0' + record(states([(22, 1)], []))[:-4] + struct.pack('<I', 0x10000000),
}

if __name__ == '__main__':
    seed_corpus.write('state_blocks', SEEDS)
