#!/usr/bin/python3
"""The spawn-point tests' expected values, laid out from the "SpawnPointSet2" format's rules with struct
(little-endian), independently of the engine's code.

Payload (after the 20-byte record header, which the tests add): name table (u32 text size, u32 name count, each
name NUL-terminated and padded with NULs to (len & ~3) + 4 bytes), u32 record count, then per record u32 id,
u32 name, u32 type, f32 period, f32 squared visibility distance, 3 f32 position, 4 f32 orientation, f32 priority
offset, u32 flags, u32 class, subclass, label, script, behaviour (name indices), then the number, boolean and
string variables, each a u32 count and 12-byte entries {u32 name hash, u32 name index, value}. Names go into
the table in order of first use: name, class, subclass, label, script, behaviour, then the variable names (and
string values) in order. The name hash is lookup2 over signed bytes, initial value 0.

Prints sections "@@ <name>" each followed by its text:
  worked      the hex payload of the worked example (one Once record, squared distance 900, one number
              variable "gold" = 25), and on its own line the byte size of that one record
  scenario    the hex payload of the harness's set "spawns" (below)
  dump        the dump of "spawns" by its documented lines
  short       hex payloads cut short of what their counts say, one per line "<what> <hex>"

Usage: spawn_ref.py
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'reference'))
from string_hash_table import lookup2  # noqa: E402

NO_STRING = 0xFFFFFFFF
SpawnPointSetVersion = 8


def h(text):
    return lookup2(text.encode('latin-1'))


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def f32(v):
    return struct.pack('<f', float(v))


def f32_round(v):
    return struct.unpack('<f', struct.pack('<f', float(v)))[0]


class Names:
    def __init__(self):
        self.names = []

    def add(self, name):
        if name is None:
            return NO_STRING
        if name not in self.names:
            self.names.append(name)
        return self.names.index(name)

    def table(self):
        body = b''
        for n in self.names:
            raw = n.encode()
            body += raw + b'\0' * (4 - len(raw) % 4)
        return u32(len(body)) + u32(len(self.names)) + body


def record(names, r):
    out = u32(r.get('id', 0)) + u32(names.add(r.get('name')))
    out += u32(1 if r.get('type') == 'Periodic' else 0)
    out += f32(r.get('period', 0)) + f32(r.get('vis', 0))
    for v in r.get('position', (0, 0, 0)):
        out += f32(v)
    for v in r.get('orientation', (0, 0, 0, 1)):
        out += f32(v)
    out += f32(r.get('priority', 0)) + u32(1 if r.get('hidden') else 0)
    for key in ('class', 'subclass', 'label', 'script', 'behaviour'):
        out += u32(names.add(r.get(key)))
    numbers = r.get('numbers', [])
    out += u32(len(numbers))
    for name, value in numbers:
        out += u32(h(name)) + u32(names.add(name)) + f32(value)
    booleans = r.get('booleans', [])
    out += u32(len(booleans))
    for name, value in booleans:
        out += u32(h(name)) + u32(names.add(name)) + u32(1 if value else 0)
    strings = r.get('strings', [])
    out += u32(len(strings))
    for name, value in strings:
        index = names.add(name)
        out += u32(h(name)) + u32(index) + u32(names.add(value))
    return out


def payload(records):
    names = Names()
    body = [record(names, r) for r in records]
    return names.table() + u32(len(records)) + b''.join(body), body


WORKED = [{'id': 1, 'name': 'coin', 'vis': 900, 'class': 'Probe', 'subclass': 'plain', 'numbers': [('gold', 25)]}]

FORTY = 'abcdefghijklmnopqrstuvwxyz0123456789ABCD'
SCENARIO = [
    {'id': 0x10, 'name': 'edge', 'vis': 100, 'position': (10, 0, 0), 'priority': 2.75, 'hidden': True,
     'class': 'Probe', 'subclass': 'plain', 'label': 'edge-label', 'script': 'on_spawn', 'behaviour': 'guard',
     'numbers': [('gold', 25)], 'booleans': [('armed', True)]},
    {'id': 0x11, 'name': 'periodic', 'type': 'Periodic', 'period': -5, 'vis': 1.0e6, 'class': 'Probe',
     'subclass': 'plain'},
    {'id': 0x12, 'name': 'short', 'type': 'Periodic', 'period': 0.0005, 'vis': 1, 'position': (500, 0, 0),
     'class': 'Probe', 'subclass': 'plain'},
    {'id': 0x13, 'name': 'long', 'period': 2000, 'vis': 1, 'position': (-500, 0, 0), 'priority': -1.5,
     'class': 'Probe', 'subclass': 'plain'},
    {'id': 0x14, 'name': 'many', 'vis': 4, 'position': (1000, 0, 0), 'class': 'Probe', 'subclass': 'plain',
     'numbers': [('n%d' % i, i) for i in range(20)], 'strings': [('long', FORTY), ('none', None)]},
]


def dump(set_name, records):
    lines = ['%s:' % set_name]
    for i, r in enumerate(records):
        pos = r.get('position', (0, 0, 0))
        numbers, booleans, strings = r.get('numbers', []), r.get('booleans', []), r.get('strings', [])
        lines += ['  [%u]' % i,
                  '    name/id   : "%s" [%08X]' % (r.get('name') or '', r.get('id', 0)),
                  '    type      : %s' % ('Periodic' if r.get('type') == 'Periodic' else 'Once'),
                  '    period    : %.2fs' % f32_round(r.get('period', 0)),
                  '    vis.dist  : %.2f' % f32_round(math.sqrt(f32_round(r.get('vis', 0)))),
                  '    vis.prio  : %i' % int(r.get('priority', 0)),
                  '    position  : { %.2f %.2f %.2f }' % tuple(f32_round(v) for v in pos)]
        for key, label in (('class', 'class    '), ('subclass', 'subclass '), ('label', 'label    '),
                           ('script', 'script   '), ('behaviour', 'behaviour')):
            lines.append('    %s : "%s"' % (label, r.get(key) or ''))
        lines.append('    actor vars (%u)' % (len(numbers) + len(booleans) + len(strings)))
        lines.append('      number (%u)' % len(numbers))
        lines += ['        %s = %f' % (n, f32_round(v)) for n, v in numbers]
        lines.append('      bool (%u)' % len(booleans))
        lines += ['        %s = %s' % (n, 'true' if v else 'false') for n, v in booleans]
        lines.append('      string (%u)' % len(strings))
        lines += ['        %s = "%s"' % (n, v or '') for n, v in strings]
    return '\n'.join(lines)


def short_cases():
    whole, _ = payload(WORKED)
    names = Names()
    record(names, WORKED[0])
    table = len(names.table())
    cases = [('table', whole[:table - 2]),
             ('record-count', whole[:table + 2]),
             ('record', whole[:table + 4 + 50]),
             ('number-array', whole[:table + 4 + 80 + 6])]
    # A record count far beyond the bytes, and a variable count far beyond them.
    cases.append(('huge-records', whole[:table] + u32(0x10000000) + whole[table + 4:]))
    cases.append(('huge-vars', whole[:table + 4 + 76] + u32(0x7FFFFFFF) + whole[table + 4 + 80:]))
    return cases


def main():
    worked, body = payload(WORKED)
    print('@@ worked')
    print(worked.hex())
    print(len(body[0]))
    print('@@ scenario')
    print(payload(SCENARIO)[0].hex())
    print('@@ dump')
    print(dump('spawns', SCENARIO))
    print('@@ short')
    for what, data in short_cases():
        print(what, data.hex())


if __name__ == '__main__':
    main()
