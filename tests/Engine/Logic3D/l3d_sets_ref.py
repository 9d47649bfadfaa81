#!/usr/bin/python3
"""Reference payloads of the level-logic sets, laid out field by field from the formats' rules with struct
(little-endian): "TriggerSet2" (version 5), "MarkerSet2" (version 5) and "GraphSet2" (version 4), each after
its 20-byte record header, which the tests add. The fixtures "triggers", "markers" and "graphs" hold what
sets/*.tc describe; the others are cases the loader tests need. Curves are one linear part ("CRV1", part
count, user value, "LINR", bounding sphere, knot count, knots of x, y, z and distance), computed in float32:
knot distances are the running sum of the straight steps, the sphere is centred on the points' box with the
radius to the farthest point.

Usage: l3d_sets_ref.py <folder>   writes <name>.payload for every case."""
import os
import struct
import sys

import numpy as np

NO_STRING = 0xFFFFFFFF
F = np.float32


def u32(v):
    return struct.pack('<I', v & 0xFFFFFFFF)


def f32(v):
    return struct.pack('<f', float(v))


def name_table(names):
    body = b''
    for n in names:
        raw = n.encode()
        body += raw + b'\0' * (4 - len(raw) % 4)
    return u32(len(body)) + u32(len(names)) + body


class Names:
    """Each name once, in order of first use."""

    def __init__(self):
        self.names = []

    def add(self, name):
        if name is None:
            return NO_STRING
        if name not in self.names:
            self.names.append(name)
        return self.names.index(name)


TYPES = {'int': 1, 'float': 2, 'bool': 3, 'string': 4}


def var(names, name, kind, value):
    out = u32(names.add(name)) + u32(TYPES[kind])
    if kind == 'int':
        return out + struct.pack('<i', value)
    if kind == 'float':
        return out + f32(value)
    if kind == 'bool':
        return out + u32(1 if value else 0)
    return out + u32(names.add(value))


def raw_var(name_index, type_code, bits):
    return u32(name_index) + u32(type_code) + u32(bits)


ACTIONS = ['None', 'GameEvent', 'GameVarInc', 'GameVarDec', 'GameVarSet', 'GameVarClear', 'ActorEvent0',
           'ActorSetTag', 'ActorClearTag', 'Script']


def trigger(names, t):
    """A 184-byte entry; t holds the fields by name (codes may be given raw as numbers)."""
    out = u32(names.add(t.get('name')))
    out += b''.join(f32(v) for v in t.get('position', (0, 0, 0)))
    out += b''.join(f32(v) for v in t.get('scale', (1, 1, 1)))
    out += b''.join(f32(v) for v in t.get('orientation', (0, 0, 0, 1)))
    out += struct.pack('<i', t.get('enter_value', 0)) + u32(names.add(t.get('enter_string')))
    out += struct.pack('<i', t.get('leave_value', 0)) + u32(names.add(t.get('leave_string')))
    shape = t.get('shape', 'Sphere')
    out += u32({'Sphere': 0, 'Box': 1}.get(shape, shape))
    for key in ('enter', 'leave'):
        action = t.get(key, 'None')
        out += u32(ACTIONS.index(action) if isinstance(action, str) else action)
    out += u32((1 if t.get('auto_reactivate') else 0) | (2 if t.get('activate_on_spawn') else 0))
    out += u32(t.get('actor_tags', 0))
    out += u32(names.add(t.get('target')))
    variables = t.get('vars', [])
    out += u32(t.get('var_count', len(variables)))
    slots = b''.join(var(names, *v) for v in variables)
    out += slots + b'\0' * (8 * 12 - len(slots))
    assert len(out) == 184
    return out


def trigger_set(triggers):
    names = Names()
    entries = b''.join(trigger(names, t) for t in triggers)
    return name_table(names.names) + u32(len(triggers)) + entries


def marker(names, m):
    out = u32(names.add(m.get('name'))) + u32(m.get('id', 0)) + u32(names.add(m.get('group')))
    out += b''.join(f32(v) for v in m.get('position', (0, 0, 0)))
    out += b''.join(f32(v) for v in m.get('orientation', (0, 0, 0, 1)))
    out += b''.join(f32(v) for v in m.get('extent', (0, 0, 0)))
    variables = m.get('vars', [])
    return out + u32(len(variables)) + b''.join(var(names, *v) for v in variables)


def marker_set(markers):
    names = Names()
    body = b''.join(marker(names, m) for m in markers)
    return name_table(names.names) + u32(len(markers)) + body


def linear_curve(points, signature=b'CRV1'):
    p = [tuple(F(c) for c in point) for point in points]
    lo = [min(q[k] for q in p) for k in range(3)]
    hi = [max(q[k] for q in p) for k in range(3)]
    centre = [F((lo[k] + hi[k]) * F(0.5)) for k in range(3)]
    radius_sq = F(0)
    for q in p:
        d = [F(q[k] - centre[k]) for k in range(3)]
        s = F(F(F(d[0] * d[0]) + F(d[1] * d[1])) + F(d[2] * d[2]))
        radius_sq = max(radius_sq, s)
    out = signature + u32(1) + u32(0) + b'LINR' + b''.join(f32(c) for c in centre) + f32(np.sqrt(radius_sq))
    out += u32(len(p))
    distance = F(0)
    for i, q in enumerate(p):
        if i:
            d = [F(q[k] - p[i - 1][k]) for k in range(3)]
            distance = F(distance + np.sqrt(F(F(F(d[0] * d[0]) + F(d[1] * d[1])) + F(d[2] * d[2]))))
        out += b''.join(f32(c) for c in q) + f32(distance)
    return out


def graph(index, g):
    """A graph body after its name index; edges are (from, to, points); in/out lists follow the edges unless
    g['lists'] gives them raw."""
    edges = g.get('edges', [])
    nodes = g.get('nodes', max([max(e[0], e[1]) + 1 for e in edges], default=0))
    out = u32(index) + u32(g.get('id', 0)) + name_table(g.get('labels', []))
    curves = edges[:g.get('curves', len(edges))]
    out += u32(len(curves)) + b''.join(linear_curve(e[2], *e[3:]) for e in curves)
    out += u32(len(edges)) + b''.join(u32(e[0]) + u32(e[1]) for e in edges)
    out += u32(nodes)
    for n in range(nodes):
        ins, outs = g['lists'][n] if 'lists' in g else (
            [i for i, e in enumerate(edges) if e[1] == n], [i for i, e in enumerate(edges) if e[0] == n])
        out += u32(len(ins)) + b''.join(u32(i) for i in ins) + u32(len(outs)) + b''.join(u32(i) for i in outs)
    return out


def graph_set(graphs, names=None):
    names = names if names is not None else [g['name'] for g in graphs]
    return name_table(names) + u32(len(graphs)) + b''.join(graph(i, g) for i, g in enumerate(graphs))


# ---- the fixtures of sets/*.tc ----

TRIGGERS = [
    {'name': 'door', 'position': (1.5, 0, -2), 'scale': (2, 3, 0.5), 'orientation': (0, 0.70710677, 0, 0.70710677),
     'shape': 'Box', 'enter': 'GameEvent', 'enter_value': 3, 'enter_string': 'opened', 'leave': 'GameVarSet',
     'leave_value': -2, 'leave_string': 'closed', 'auto_reactivate': True, 'activate_on_spawn': True,
     'actor_tags': 0x80000005, 'target': 'gate',
     'vars': [('hp', 'int', -5), ('speed', 'float', 2.5), ('open', 'bool', True), ('who', 'string', 'boss')]},
    {'name': 'pit', 'position': (0, -10, 0), 'scale': (8, 8, 8), 'enter': 'Script', 'enter_string': 'on_pit',
     'vars': [('hp', 'int', 7), ('gate', 'string', 'door')]},
    {'leave': 'ActorClearTag', 'leave_value': 16},
]

MARKERS = [
    {'name': 'spawn-1', 'id': 0x10, 'group': 'spawns', 'position': (1, 2, 3), 'extent': (1, 1, 1),
     'vars': [('kind', 'string', 'boss'), ('count', 'int', 3)]},
    {'name': 'spawn-2', 'id': 0x11, 'group': 'spawns', 'position': (-4, 0, 8.25),
     'orientation': (0, 0.70710677, 0, 0.70710677), 'extent': (0.5, 2, 0.5)},
    {'name': 'exit', 'id': 0xFFFFFFFF, 'position': (100, 0.5, -7), 'vars': [('open', 'bool', False),
                                                                             ('delay', 'float', 0.25)]},
    {'name': 'empty-group', 'id': 1, 'group': ''},
]

GRAPHS = [
    {'name': 'patrol', 'id': 7, 'labels': ['a', 'b'],
     'edges': [(0, 1, [(0, 0, 0), (10, 0, 0)]), (1, 2, [(10, 0, 0), (10, 0, 5), (13, 0, 9)])]},
    {'name': 'race', 'id': 0x20, 'edges': [(1, 0, [(5, 0, 0), (0, 0, 0)]), (1, 2, [(5, 0, 0), (10, 0, 0)])]},
    {'name': 'lonely', 'id': 1, 'nodes': 1},
]

# ---- cases of the loader tests ----

DIAMOND = {'name': 'diamond', 'edges': [(0, 1, [(0, 0, 0), (10, 0, 10)]), (0, 2, [(0, 0, 0), (10, 0, -10)]),
                                        (1, 3, [(10, 0, 10), (20, 0, 0)]), (2, 3, [(10, 0, -10), (20, 0, 0)])]}
PARALLEL = {'name': 'parallel', 'edges': [(0, 1, [(0, 0, 0), (10, 0, 0)]), (2, 3, [(0, 0, 5), (10, 0, 5)])]}
# Nodes 7 and 123 joined by one edge in front of the camera; the others, isolated, sit at the origin.
LABELS = {'name': 'labels', 'nodes': 124, 'edges': [(7, 123, [(-2, 0, 10), (2, 0, 10)])]}

CASES = {
    'triggers': trigger_set(TRIGGERS),
    'markers': marker_set(MARKERS),
    'graphs': graph_set(GRAPHS),
    'odd_codes': trigger_set([{'name': 'odd', 'shape': 2, 'enter': 10, 'leave': 9}]),
    'nine_vars': trigger_set([{'name': 'ok'}, {'name': 'many', 'var_count': 9}]),
    'markers_fewer': marker_set([{'name': 'only', 'id': 5, 'vars': [('x', 'int', 1)]}]),
    'diamond': graph_set([DIAMOND]),
    'parallel': graph_set([PARALLEL]),
    'labels': graph_set([LABELS]),
    'bad_edge_index': graph_set([{'name': 'bad', 'edges': [(0, 1, [(0, 0, 0), (1, 0, 0)])],
                                  'lists': [([], [0]), ([1], [])]}]),
    'bad_node_index': graph_set([{'name': 'bad', 'nodes': 2, 'edges': [(0, 5, [(0, 0, 0), (1, 0, 0)])],
                                  'lists': [([], [0]), ([], [])]}]),
    'bad_curve': graph_set([{'name': 'bad', 'edges': [(0, 1, [(0, 0, 0), (1, 0, 0)], b'CRV2')]}]),
    'gap': graph_set([{'name': 'gap', 'edges': [(0, 1, [(0, 0, 0), (1, 0, 0)]), (1, 2, [(5, 0, 0), (6, 0, 0)])]}]),
    'fewer_curves': graph_set([{'name': 'bad', 'curves': 1, 'edges': [(0, 1, [(0, 0, 0), (1, 0, 0)]),
                                                                       (1, 2, [(1, 0, 0), (2, 0, 0)])]}]),
    # For a stream that declares big-endian order: only the variable count (and the empty name table's two zero
    # words) follow the stream's order, every other field stays little-endian.
    'markers_big_endian_count': name_table([]) + u32(1) + u32(NO_STRING) + u32(0x10) + u32(NO_STRING) +
    b''.join(f32(v) for v in (1, 2, 3, 0, 0, 0, 1, 0, 0, 0)) + struct.pack('>I', 1) + raw_var(NO_STRING, 1, 5),
    'more_names': graph_set([{'name': 'one'}], names=['one', 'two', 'three']),
}


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, payload in CASES.items():
        with open(os.path.join(folder, name + '.payload'), 'wb') as f:
            f.write(payload)


if __name__ == '__main__':
    main()
