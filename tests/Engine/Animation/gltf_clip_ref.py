#!/usr/bin/python3
"""The reference of the glTF clip converter: re-samples the animations of a glTF 2.0 model under glTF's own
interpolation rules and the engine's frame rule, with the standard library only.

    gltf_clip_ref.py <folder>                          writes the fixtures and their expected.txt there
    gltf_clip_ref.py --evaluate <model> <out> <motive> writes the expected lines of any model to out
    gltf_clip_ref.py --seeds <folder>                  writes the fuzz seeds there

glTF 2.0's own interpolation rules: LINEAR translations interpolate linearly and LINEAR rotations
spherically (the shorter way round); STEP holds a key's value until the next key's time; CUBICSPLINE is the
Hermite spline over (in-tangent, value, out-tangent) triples with the tangents scaled by the key interval, a
rotation normalised afterwards; before the first key and after the last the end values hold. A joint property
that is not animated keeps its rest value (the node's, or that of its matrix with the scale taken out). The
converter samples a cubic spline at RATE keys per second from its first key to its last, both included, and
interpolates between the samples; that is what the expected values of cubic splines follow. The engine frame:
positions (x, y, -z), rotations (-x, -y, z, w). A joint's pose is relative to its parent joint: the matrix M
of the nodes between them (or above it) takes its translation t to M t and its rotation q to r(M) q, r(M) the
rotation of M's unit columns. Clip time 0 is the earliest key of the animation's converted
channels (translations and rotations of the skin's joints).

Lines of an evaluation, for a model tag and each animation a:
    <tag>.joint.<i>.<name> <parent joint index or -1>   the skin's joints
    <tag>.<a>.duration D                                the clip's length
    <tag>.<a>.travel x y z                              the motive joint's translation at D less that at 0
    <tag>.<a>.<k>.<joint> qx qy qz qw tx ty tz          the pose at D (k + 0.5) / 100, k = 0..99

Fixtures: clips.gltf with its buffer clips.bin and the same model as clips.glb: joints hips > spine > arm (rest
given by a matrix with scale) and hips > leg, the non-joint node "prop", and the non-joints "armature" above hips
and "socket" between spine and arm, whose transforms count into the joint below them (as a skeleton folds them
into its bone); animations "linear" (also keying the
scale of "spine" and the translation of "prop", which the converter skips), "step" and "cubic"; expected lines
under the tags "clips" and, for a cubic rate of 10, "rate10". damaged/ holds models the converter must refuse.
"""
import base64
import copy
import json
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
from fixture_folder import run  # noqa: E402

SAMPLES = 100
RATE = 30
STEP_GAP = 1e-4


# ---- reading ----

def read_model(path):
    """The JSON document and its buffers' bytes."""
    with open(path, 'rb') as f:
        data = f.read()
    chunk = None
    if data[:4] == b'glTF':
        length = struct.unpack_from('<I', data, 12)[0]
        doc = json.loads(data[20:20 + length])
        at = 20 + length
        if at + 8 <= len(data):
            size = struct.unpack_from('<I', data, at)[0]
            chunk = data[at + 8:at + 8 + size]
    else:
        doc = json.loads(data)
    buffers = []
    for b in doc.get('buffers', []):
        uri = b.get('uri')
        if uri is None:
            buffers.append(chunk)
        elif uri.startswith('data:'):
            buffers.append(base64.b64decode(uri.split(',', 1)[1]))
        else:
            with open(os.path.join(os.path.dirname(path), uri), 'rb') as f:
                buffers.append(f.read())
    return doc, buffers


WIDTH = {'SCALAR': 1, 'VEC3': 3, 'VEC4': 4}


def floats(doc, buffers, index):
    a = doc['accessors'][index]
    view = doc['bufferViews'][a['bufferView']]
    width = WIDTH[a['type']]
    stride = view.get('byteStride', 4 * width)
    start = view.get('byteOffset', 0) + a.get('byteOffset', 0)
    data = buffers[view['buffer']]
    return [struct.unpack_from('<%df' % width, data, start + i * stride) for i in range(a['count'])]


def local(node):
    """The node's local matrix, rows of four."""
    if 'matrix' in node:
        m = node['matrix']
        return [[m[4 * c + r] for c in range(4)] for r in range(4)]
    x, y, z, w = node.get('rotation', (0, 0, 0, 1))
    s = node.get('scale', (1, 1, 1))
    t = node.get('translation', (0, 0, 0))
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    return [[r[i][0] * s[0], r[i][1] * s[1], r[i][2] * s[2], t[i]] for i in range(3)] + [[0, 0, 0, 1]]


def product(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def columns(rows):
    return [rows[r][c] for c in range(4) for r in range(4)]


def quat_mul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw, aw * bw - ax * bx - ay * by - az * bz)


def rest(node):
    if 'matrix' in node:
        m = node['matrix']  # column by column
        cols = [m[4 * c:4 * c + 3] for c in range(3)]
        cols = [[v / math.sqrt(sum(x * x for x in col)) for v in col] for col in cols]
        e = [[cols[c][r] for c in range(3)] for r in range(3)]  # e[r][c]
        w = math.sqrt(max(0.0, 1 + e[0][0] + e[1][1] + e[2][2])) / 2
        x = math.copysign(math.sqrt(max(0.0, 1 + e[0][0] - e[1][1] - e[2][2])) / 2, e[2][1] - e[1][2])
        y = math.copysign(math.sqrt(max(0.0, 1 - e[0][0] + e[1][1] - e[2][2])) / 2, e[0][2] - e[2][0])
        z = math.copysign(math.sqrt(max(0.0, 1 - e[0][0] - e[1][1] + e[2][2])) / 2, e[1][0] - e[0][1])
        return tuple(m[12:15]), (x, y, z, w)
    return tuple(node.get('translation', (0, 0, 0))), tuple(node.get('rotation', (0, 0, 0, 1)))


# ---- interpolation ----

def lerp(a, b, u):
    return tuple(x + u * (y - x) for x, y in zip(a, b))


def normalised(q):
    n = math.sqrt(sum(c * c for c in q))
    return tuple(c / n for c in q)


def slerp(a, b, u):
    a, b = normalised(a), normalised(b)
    d = sum(x * y for x, y in zip(a, b))
    if d < 0:
        b, d = tuple(-c for c in b), -d
    if d > 1 - 1e-12:
        return normalised(lerp(a, b, u))
    theta = math.acos(min(1.0, d))
    wa, wb = math.sin((1 - u) * theta) / math.sin(theta), math.sin(u * theta) / math.sin(theta)
    return tuple(wa * x + wb * y for x, y in zip(a, b))


def segment(times, t):
    """k with times[k] <= t < times[k + 1], or None outside the keys (the end values hold)."""
    if t <= times[0] or t >= times[-1]:
        return None
    k = 0
    while times[k + 1] <= t:
        k += 1
    return k


def interpolate(times, values, t, rotation):
    k = segment(times, t)
    if k is None:
        return values[0] if t <= times[0] else values[-1]
    u = (t - times[k]) / (times[k + 1] - times[k])
    return (slerp if rotation else lerp)(values[k], values[k + 1], u)


def hermite(times, triples, t, rotation):
    if len(times) == 1:
        return triples[0][1]
    k = segment(times, t)
    if k is None:
        v = triples[0][1] if t <= times[0] else triples[-1][1]
    else:
        dt = times[k + 1] - times[k]
        s = (t - times[k]) / dt
        p0, m0 = triples[k][1], triples[k][2]
        p1, m1 = triples[k + 1][1], triples[k + 1][0]
        v = tuple((2 * s ** 3 - 3 * s ** 2 + 1) * a + (s ** 3 - 2 * s ** 2 + s) * dt * b +
                  (-2 * s ** 3 + 3 * s ** 2) * c + (s ** 3 - s ** 2) * dt * d
                  for a, b, c, d in zip(p0, m0, p1, m1))
    return normalised(v) if rotation else v


class Curve:
    def __init__(self, doc, buffers, sampler, rotation, rate):
        self.times = [t[0] for t in floats(doc, buffers, sampler['input'])]
        values = floats(doc, buffers, sampler['output'])
        self.kind = sampler.get('interpolation', 'LINEAR')
        self.rotation = rotation
        if self.kind == 'CUBICSPLINE':
            triples = [values[3 * k:3 * k + 3] for k in range(len(self.times))]
            first, last = self.times[0], self.times[-1]
            n = max(1, math.ceil((last - first) * rate - 1e-6))
            samples = [first + (last - first) * i / n for i in range(n)] + [last]
            if len(self.times) == 1:
                samples = [first]
            self.sample_times = samples
            self.samples = [hermite(self.times, triples, s, rotation) for s in samples]
        else:
            self.values = values

    def at(self, t):
        if self.kind == 'STEP':
            k = 0
            while k + 1 < len(self.times) and self.times[k + 1] <= t:
                k += 1
            for key in self.times[1:]:
                assert not (key - 2 * STEP_GAP < t < key), 'a sample in the step pair at %g' % key
            return self.values[k]
        if self.kind == 'CUBICSPLINE':
            return interpolate(self.sample_times, self.samples, t, self.rotation)
        return interpolate(self.times, self.values, t, self.rotation)


def engine_position(p):
    return (p[0], p[1], -p[2])


def engine_rotation(q):
    return (-q[0], -q[1], q[2], q[3])


# ---- evaluation ----

def skin_joints(doc):
    joints = doc['skins'][0]['joints']
    parent = {c: n for n, node in enumerate(doc['nodes']) for c in node.get('children', [])}

    def parent_joint(j):
        n = parent.get(joints[j])
        while n is not None and n not in joints:
            n = parent.get(n)
        return -1 if n is None else joints.index(n)
    return joints, [parent_joint(j) for j in range(len(joints))]


def folds(doc, joints):
    """Per joint node: the matrix of the nodes between it and its parent joint (or above it) and its rotation."""
    nodes = doc['nodes']
    parent = {c: n for n, node in enumerate(nodes) for c in node.get('children', [])}
    out = {}
    for j in joints:
        m = [[float(i == k) for k in range(4)] for i in range(4)]
        n = parent.get(j)
        while n is not None and n not in joints:
            m = product(local(nodes[n]), m)
            n = parent.get(n)
        out[j] = (m, rest({'matrix': columns(m)})[1])
    return out


def evaluate(doc, buffers, tag, motive, rate=RATE):
    nodes = doc['nodes']
    joints, parents = skin_joints(doc)
    fold = folds(doc, joints)
    lines = ['%s.joint.%d.%s %d' % (tag, j, nodes[n]['name'], parents[j]) for j, n in enumerate(joints)]
    for a in doc.get('animations', []):
        curves = {}
        for ch in a['channels']:
            node, path = ch['target'].get('node'), ch['target']['path']
            if node in joints and path in ('translation', 'rotation'):
                curves[(node, path)] = Curve(doc, buffers, a['samplers'][ch['sampler']], path == 'rotation', rate)
        start = min((c.times[0] for c in curves.values()), default=0.0)
        duration = max((c.times[-1] - start for c in curves.values()), default=0.0)
        name = '%s.%s' % (tag, a['name'])
        lines.append('%s.duration %r' % (name, duration))

        def pose(n, t):
            t_rest, r_rest = rest(nodes[n])
            tr = curves[(n, 'translation')].at(t + start) if (n, 'translation') in curves else t_rest
            rot = curves[(n, 'rotation')].at(t + start) if (n, 'rotation') in curves else r_rest
            m, q = fold[n]
            tr = tuple(sum(m[i][k] * v for k, v in enumerate(tuple(tr) + (1.0,))) for i in range(3))
            return engine_rotation(quat_mul(q, rot)), engine_position(tr)
        m = next(n for n in joints if nodes[n]['name'] == motive)
        travel = [e - s for e, s in zip(pose(m, duration)[1], pose(m, 0.0)[1])]
        lines.append('%s.travel %r %r %r' % (name, *travel))
        for k in range(SAMPLES):
            t = duration * (k + 0.5) / SAMPLES
            for n in joints:
                q, p = pose(n, t)
                lines.append('%s.%d.%s %s' % (name, k, nodes[n]['name'], ' '.join(repr(v) for v in q + p)))
    return lines


# ---- fixtures ----

def axis_angle(axis, angle):
    n = math.sqrt(sum(c * c for c in axis))
    return tuple(c / n * math.sin(angle / 2) for c in axis) + (math.cos(angle / 2),)


class Blob:
    def __init__(self):
        self.data = bytearray()
        self.views, self.accessors = [], []

    def add(self, values, gltf_type):
        """values: tuples of floats; returns the accessor index."""
        offset = len(self.data)
        for v in values:
            self.data += struct.pack('<%df' % len(v), *v)
        self.views.append({'buffer': 0, 'byteOffset': offset, 'byteLength': len(self.data) - offset})
        acc = {'bufferView': len(self.views) - 1, 'componentType': 5126, 'count': len(values), 'type': gltf_type}
        if gltf_type == 'SCALAR':
            acc['min'], acc['max'] = [min(v[0] for v in values)], [max(v[0] for v in values)]
        self.accessors.append(acc)
        return len(self.accessors) - 1


def sampler(blob, times, values, interpolation='LINEAR'):
    width = len(values[0])
    return {'input': blob.add([(t,) for t in times], 'SCALAR'),
            'output': blob.add(values, 'VEC3' if width == 3 else 'VEC4'), 'interpolation': interpolation}


def animation(name, entries):
    """entries: (node, path, sampler)."""
    return {'name': name, 'samplers': [s for _, _, s in entries],
            'channels': [{'sampler': i, 'target': {'node': n, 'path': p}} for i, (n, p, _) in enumerate(entries)]}


def arm_matrix():
    """Rotation by 50 degrees about (1, 2, 2) with the scale (2, 0.5, 1), translation (0.3, 0.4, -0.2); column by
    column."""
    x, y, z, w = axis_angle((1, 2, 2), math.radians(50))
    r = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
         [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
         [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    scale = (2.0, 0.5, 1.0)
    cols = [[r[row][c] * scale[c] for row in range(3)] + [0.0] for c in range(3)]
    return cols[0] + cols[1] + cols[2] + [0.3, 0.4, -0.2, 1.0]


def clips_model():
    blob = Blob()
    nodes = [
        {'name': 'hips', 'translation': [0, 1, 0], 'children': [1, 3]},
        {'name': 'spine', 'translation': [0, 0.5, 0.1], 'rotation': list(axis_angle((1, 0, 0), 0.2)),
         'children': [6]},
        {'name': 'arm', 'matrix': arm_matrix()},
        {'name': 'leg', 'translation': [0.2, -0.5, 0], 'rotation': list(axis_angle((0, 1, 1), -0.7))},
        {'name': 'prop', 'translation': [1, 0, 0]},
        # Not joints: one above the skeleton, one between spine and arm.
        {'name': 'armature', 'translation': [0.5, 0, -0.25], 'rotation': list(axis_angle((0, 1, 0), 0.6)),
         'children': [0]},
        {'name': 'socket', 'translation': [0.1, 0.3, 0], 'rotation': list(axis_angle((0, 0, 1), -0.5)),
         'children': [2]},
    ]
    q = [axis_angle((0, 1, 0), a) for a in (0.0, 1.0, 2.5)]
    # A key stored with the opposite sign: the shorter way round still leads to it.
    q.append(tuple(-c for c in axis_angle((1, 1, 0), 0.4)))
    linear = animation('linear', [
        (0, 'translation', sampler(blob, [0.5, 0.75, 1.25, 2.0], [(0, 1, 0), (0.3, 1.1, -0.4), (0.5, 1, -1.2),
                                                               (0.5, 0.9, -2.0)])),
        (1, 'rotation', sampler(blob, [0.6, 1.0, 1.5, 1.8], q)),
        (1, 'scale', sampler(blob, [0.5, 1.0], [(1, 1, 1), (2, 2, 2)])),
        (4, 'translation', sampler(blob, [0.5, 1.0], [(1, 0, 0), (2, 0, 0)])),
    ])
    step = animation('step', [
        (0, 'translation', sampler(blob, [0.0, 0.3, 0.55, 0.9], [(0, 1, 0), (0, 1.2, -0.3), (0.1, 1.0, -0.6),
                                                               (0.2, 1.1, -0.9)], 'STEP')),
        (3, 'rotation', sampler(blob, [0.1, 0.35, 0.8], [axis_angle((1, 0, 0), a) for a in (0.0, 0.6, -0.4)],
                                'STEP')),
    ])
    # Cubic splines: value keys with arbitrary tangents (per second).
    ct = [0.0, 0.4, 1.1]
    tv = [((0, 0, 0), (0, 1, 0), (0.5, 0, -1)), ((1, 0.5, 0), (0.4, 1.2, -0.5), (1, -0.5, 0)),
          ((0, 0, -2), (0.6, 1.0, -1.5), (0, 0, 0))]
    qv = [axis_angle((0, 0, 1), a) for a in (0.0, 0.9, 1.6)]
    qt = [((0.1, 0.0, 0.3, -0.1), qv[0], (0.0, 0.2, 0.5, 0.0)), ((0.0, 0.1, 0.4, -0.2), qv[1], (0.2, 0.0, 0.3, -0.2)),
          ((0.0, 0.0, 0.2, -0.1), qv[2], (0.0, 0.0, 0.0, 0.0))]
    cubic = animation('cubic', [
        (0, 'translation', sampler(blob, ct, [v for triple in tv for v in triple], 'CUBICSPLINE')),
        (1, 'rotation', sampler(blob, [0.2, 0.9], [v for triple in qt[:2] for v in triple], 'CUBICSPLINE')),
        (3, 'rotation', sampler(blob, ct, [v for triple in qt for v in triple], 'CUBICSPLINE')),
    ])
    # Spare accessors the damaged models point samplers at: decreasing times, and five times.
    blob.add([(0.5,), (0.2,), (0.9,)], 'SCALAR')
    blob.add([(0.0,), (0.1,), (0.2,), (0.3,), (0.4,)], 'SCALAR')
    doc = {'asset': {'version': '2.0'}, 'scene': 0, 'scenes': [{'nodes': [5, 4]}], 'nodes': nodes,
           'skins': [{'joints': [0, 1, 2, 3]}], 'animations': [linear, step, cubic],
           'accessors': blob.accessors, 'bufferViews': blob.views,
           'buffers': [{'byteLength': len(blob.data), 'uri': 'clips.bin'}]}
    return doc, bytes(blob.data)


def glb(doc, data):
    doc = copy.deepcopy(doc)
    del doc['buffers'][0]['uri']
    text = json.dumps(doc).encode()
    text += b' ' * (-len(text) % 4)
    data += b'\0' * (-len(data) % 4)
    body = struct.pack('<I4s', len(text), b'JSON') + text + struct.pack('<I4s', len(data), b'BIN\0') + data
    return struct.pack('<4sII', b'glTF', 2, 12 + len(body)) + body


def inline(doc, data):
    doc = copy.deepcopy(doc)
    doc['buffers'][0]['uri'] = 'data:application/octet-stream;base64,' + base64.b64encode(data).decode()
    return doc


def damaged(doc, data):
    """name -> a damaged copy of the model (buffers inline unless the damage is in the buffer's reference)."""
    spare_decreasing, spare_five = len(doc['accessors']) - 2, len(doc['accessors']) - 1

    def edit(change):
        d = inline(doc, data)
        change(d)
        return d

    def rename(i, name):
        return lambda d: d['nodes'][i].update(name=name)

    def sampler_of(anim, s, **kw):
        return lambda d: d['animations'][anim]['samplers'][s].update(**kw)

    return {
        'no_skin': edit(lambda d: d.pop('skins')),
        'unnamed_joint': edit(rename(1, '')),
        'duplicate_joint': edit(rename(3, 'spine')),
        'cycle': edit(lambda d: d['nodes'][2].update(children=[5])),
        'two_parents': edit(lambda d: d['nodes'][4].update(children=[3])),
        'child_past_nodes': edit(lambda d: d['nodes'][4].update(children=[9])),
        'accessor_past_buffer': edit(lambda d: d['accessors'][0].update(count=4000)),
        'view_past_buffer': edit(lambda d: d['bufferViews'][1].update(byteOffset=100000)),
        'times_decreasing': edit(sampler_of(0, 0, input=spare_decreasing)),
        'count_mismatch': edit(sampler_of(0, 0, input=spare_five)),
        'times_of_vectors': edit(sampler_of(0, 0, input=1)),
        'unknown_interpolation': edit(sampler_of(0, 0, interpolation='QUADRATIC')),
        'keyed_twice': edit(lambda d: d['animations'][1]['channels'].append(
            copy.deepcopy(d['animations'][1]['channels'][0]))),
        'missing_sampler': edit(lambda d: d['animations'][1]['channels'][0].update(sampler=7)),
        'unnamed_animation': edit(lambda d: d['animations'][2].update(name='')),
        'duplicate_animation': edit(lambda d: d['animations'][2].update(name='step')),
        'long_name': edit(lambda d: d['animations'][2].update(name='a_clip_name_of_thirty_letters')),
        'outside_uri': dict(copy.deepcopy(doc), buffers=[{'byteLength': len(data), 'uri': '../clips.bin'}]),
        'missing_file': dict(copy.deepcopy(doc), buffers=[{'byteLength': len(data), 'uri': 'nothere.bin'}]),
        'short_buffer': dict(inline(doc, data), buffers=[{'byteLength': len(data) + 64, 'uri': inline(
            doc, data)['buffers'][0]['uri']}]),
    }


def write(folder):
    doc, data = clips_model()
    with open(os.path.join(folder, 'clips.gltf'), 'w') as f:
        json.dump(doc, f, indent=1)
    with open(os.path.join(folder, 'clips.bin'), 'wb') as f:
        f.write(data)
    with open(os.path.join(folder, 'clips.glb'), 'wb') as f:
        f.write(glb(doc, data))
    os.makedirs(os.path.join(folder, 'damaged'))
    for name, d in damaged(doc, data).items():
        with open(os.path.join(folder, 'damaged', name + '.gltf'), 'w') as f:
            json.dump(d, f)
    with open(os.path.join(folder, 'damaged', 'not_json.gltf'), 'w') as f:
        f.write('{"asset": {"version": "2.0"}, "nodes": [')
    with open(os.path.join(folder, 'damaged', 'truncated.glb'), 'wb') as f:
        f.write(glb(doc, data)[:200])
    # A transform beyond the floats the keys hold.
    far = inline(doc, data)
    far['nodes'][5]['translation'] = [0.5, 0, 12345.5]
    with open(os.path.join(folder, 'damaged', 'not_finite.gltf'), 'w') as f:
        f.write(json.dumps(far).replace('12345.5', '1e300'))
    buffers = [data]
    lines = evaluate(doc, buffers, 'clips', 'hips') + evaluate(doc, buffers, 'rate10', 'hips', rate=10)
    with open(os.path.join(folder, 'expected.txt'), 'w') as f:
        f.write('\n'.join(lines) + '\n')


def write_seeds(folder):
    """Small models for the fuzz target: the fixture model inline as JSON, as GLB, and two damaged ones."""
    os.makedirs(folder, exist_ok=True)
    doc, data = clips_model()
    with open(os.path.join(folder, 'clips.gltf'), 'w') as f:
        json.dump(inline(doc, data), f, separators=(',', ':'))
    with open(os.path.join(folder, 'clips.glb'), 'wb') as f:
        f.write(glb(doc, data))
    bad = damaged(doc, data)
    for name in ('cycle', 'accessor_past_buffer'):
        with open(os.path.join(folder, name + '.gltf'), 'w') as f:
            json.dump(bad[name], f, separators=(',', ':'))


def main():
    if len(sys.argv) == 5 and sys.argv[1] == '--evaluate':
        doc, buffers = read_model(sys.argv[2])
        with open(sys.argv[3], 'w') as f:
            f.write('\n'.join(evaluate(doc, buffers, 'model', sys.argv[4])) + '\n')
        return
    run(os.path.abspath(__file__), write, write_seeds)


if __name__ == '__main__':
    main()
