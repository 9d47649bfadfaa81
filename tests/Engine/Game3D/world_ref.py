#!/usr/bin/env python3
"""The world tests' expected values, laid out from the documented rules, independently of the engine's code.

Prints sections "@@ <name>" each followed by its text:
  hash <text>        the name hash (lookup2 over signed bytes, initial value 0) of each name the tests use
  capacity           the slot count of a variable table after each of 100 insertions of one name for owners
                     1..100, by the documented insertion rule (home slot = name hash & (capacity - 1), probe to
                     the end, grow when running off the end with more than 3/4 of the slots taken, else probe
                     from slot 0, grow when no slot is free)
  dump_number, dump_boolean, dump_string, dump_empty
                     the dumps of the scenario below (indent 2, owner 7; the empty one for owner 8)
  many_owners        the scenario of many owners of two names (below, after the first one): the number table's
                     final slot count, then the number dumps of owners 300 and 801 (indent 0)
  script_names       lines of a script file, each "<line>\t<name>": the function name the documented patterns
                     take from it (the assignment pattern first, then the definition pattern, both ignoring case,
                     matched by Python's re), "-" when neither matches

Scenario (a fresh store): registered "speed" (number), "alive" (boolean), "label" (string); owner 7 gets
speed = 2.5 and the unregistered "secret" = -1.25, alive = true and the unregistered "flag" = false, label =
"abcdefghijklmnopqrstuvwxyz0123456789ABCD" (kept as its first 27 characters) and the unregistered "note" =
"n"; owner 9 gets speed = 4 (not printed for owner 7).

Many owners (a fresh store, "speed" registered): owners 2..801 in turn get speed = owner / 2 and energy = 1;
then the odd owners get energy = owner / 1000 (overwrites), and owners 300 and 801 get the unregistered
"secret" = -owner.

Usage: world_ref.py
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'reference'))
from string_hash_table import lookup2  # noqa: E402


def h(text):
    return lookup2(text.encode('latin-1'))


M64 = (1 << 64) - 1


def home_of(key, cap):
    """The home slot of a (name hash, owner) key: 64 owners in a row (owner // 64) share a block of 64 slots, the
    owner's six lowest bits pick the slot in it; the block is the low word of the 64-bit finaliser over
    (owner // 64) << 32 | hash, times 64."""
    x = ((key[1] >> 6) << 32) | key[0]
    x ^= x >> 33
    x = (x * 0xFF51AFD7ED558CCD) & M64
    x ^= x >> 33
    x = (x * 0xC4CEB9FE1A85EC53) & M64
    x ^= x >> 33
    return ((((x & 0xFFFFFFFF) << 6) & 0xFFFFFFFF) | (key[1] & 63)) & (cap - 1)


class Table:
    """An open-addressing table keyed by (name hash, owner) with the documented rules."""

    def __init__(self):
        self.cap = 64
        self.slots = [None] * self.cap

    def count(self):
        return sum(1 for s in self.slots if s is not None)

    def _place(self, key, value):
        home = home_of(key, self.cap)
        for i in range(home, self.cap):
            if self.slots[i] is None or self.slots[i][0] == key:
                self.slots[i] = (key, value)
                return True
        if self.count() / self.cap > 0.75:
            return False
        for i in range(0, self.cap):
            if self.slots[i] is None or self.slots[i][0] == key:
                self.slots[i] = (key, value)
                return True
        return False

    def insert(self, key, value):
        for s in self.slots:
            if s is not None and s[0] == key:
                self.slots[self.slots.index(s)] = (key, value)
                return
        while not self._place(key, value):
            old = [s for s in self.slots if s is not None]
            self.cap *= 2
            self.slots = [None] * self.cap
            for k, v in old:
                # re-insertion: the first free slot from the home slot, wrapping around
                i = home_of(k, self.cap)
                while self.slots[i] is not None:
                    i = (i + 1) % self.cap
                self.slots[i] = (k, v)

    def entries(self):
        return [s for s in self.slots if s is not None]


def section(name, text):
    print('@@ ' + name)
    sys.stdout.write(text)


NAMES = ['hp', 'speed', 'energy', 'alive', 'label', 'secret', 'flag', 'note', 'Ping', 'Hit', 'Scripted', 'count', 'where',
         'who', 'Bump', 'armed']
# The actor tests: a class name, and a name of 30 characters with its first 27.
NAMES += ['Probe', 'ClassNameOfThirtyCharacters!!!', 'ClassNameOfThirtyCharacters']
section('hash', ''.join('%s %08X\n' % (n, h(n)) for n in NAMES))

t = Table()
caps = []
for uid in range(1, 101):
    t.insert((h('hp'), uid), float(uid))
    caps.append(t.cap)
section('capacity', ' '.join(str(c) for c in caps) + '\n')

registered = {h('speed'): 'speed', h('alive'): 'alive', h('label'): 'label'}
numbers, booleans, strings = Table(), Table(), Table()
numbers.insert((h('speed'), 7), 2.5)
numbers.insert((h('secret'), 7), -1.25)
numbers.insert((h('speed'), 9), 4.0)
booleans.insert((h('alive'), 7), True)
booleans.insert((h('flag'), 7), False)
strings.insert((h('label'), 7), 'abcdefghijklmnopqrstuvwxyz0123456789ABCD'[:27])
strings.insert((h('note'), 7), 'n')


def dump(table, kind, uid, fmt):
    rows = [(k, v) for k, v in table.entries() if k[1] == uid]
    out = '  %s vars (%u) :\n' % (kind, len(rows))
    for (name_hash, _), v in rows:
        if name_hash in registered:
            out += '    %-12s = %s\n' % (registered[name_hash], fmt(v))
        else:
            out += '    [%08X] = %s\n' % (name_hash, fmt(v))
    return out


section('dump_number', dump(numbers, 'number', 7, lambda v: '%3.2f' % v))
section('dump_boolean', dump(booleans, 'boolean', 7, lambda v: 'true' if v else 'false'))
section('dump_string', dump(strings, 'string', 7, lambda v: '"%s"' % v))
section('dump_empty', dump(numbers, 'number', 8, str))


many = Table()
for uid in range(2, 802):
    many.insert((h('speed'), uid), uid / 2)
    many.insert((h('energy'), uid), 1.0)
for uid in range(3, 802, 2):
    many.insert((h('energy'), uid), uid / 1000)
for uid in (300, 801):
    many.insert((h('secret'), uid), -float(uid))
registered = {h('speed'): 'speed'}
section('many_owners', '%d\n' % many.cap + ''.join(
    dump(many, 'number', uid, lambda v: '%3.2f' % v).replace('  ', '', 1).replace('\n    ', '\n  ')
    for uid in (300, 801)))


ASSIGNED = re.compile(r'\s?([a-zA-Z_]?[a-zA-Z_0-9]+)\s?\=\s?function', re.IGNORECASE)
DEFINED = re.compile(r'\s?function\s+([a-zA-Z_]?[a-zA-Z_0-9]+)', re.IGNORECASE)
SCRIPT_LINES = [
    'local x = function(a) return a end',
    'function Foo.Bar(self) end',
    'function Foo:Baz() end',
    'y = function() end function Foo.Bar() end',
    'function spawn_wave(n)',
    '  FUNCTION Loud_Name()',
    'Handlers.on_hit=function(e) end',
    'z =function() end',
    'local w = 5',
    '-- no definition here',
    'functional = 3',
    'call(function() end)',
]


def script_name(line):
    m = ASSIGNED.search(line) or DEFINED.search(line)
    return m.group(1) if m else '-'


section('script_names', ''.join('%s\t%s\n' % (line, script_name(line)) for line in SCRIPT_LINES))
