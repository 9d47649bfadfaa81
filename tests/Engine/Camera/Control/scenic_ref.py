#!/usr/bin/python3
"""Reference values of the scenic camera's tests, from its documented rules (standard library only).

Reads the demo level's data/level/camera.tc (the text configuration form: blocks "name { ... }", keys with an
optional ":kind" suffix) over the documented record defaults, walks a target along a scripted path through
both of its areas in control steps of 50 ms and writes into the folder named first the file scenic.txt of
"name numbers..." lines: "step<i>" with the camera's position, orientation (x, y, z, w), the number of area
states and, per state, its area index and its two weights. Models the Euler rotation Rz Ry Rx, the
sphere-against-oriented-box test, the blend clocks, the weight shapes, the blend by distance to the plane
through the box, the blend of the areas' placements (an unrotated area adding its weight along the other
areas' axis) and the capped move and turn.
"""
import math
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))
from fixture_folder import write_folder  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CAMERA_TC = os.path.join(HERE, '..', '..', '..', '..', 'data', 'level', 'camera.tc')
DEG = 0.017453289
EPS = 1e-6
TOL = 0.001

STEP_MS = 50.0
STEPS = 120
START = (0.0, 5.0, -10.0)


def path(k):
    """The target's position in step k (before the step)."""
    k = min(k, 104)
    return (-3.1 + 0.25 * k, 0.0, 1.0 - 0.02 * k)


# ---- the text form ----
def parse(text):
    text = re.sub(r'//[^\n]*', '', text)
    tokens = re.findall(r'"[^"]*"|[{}=]|[^\s{}=]+', text)
    pos = 0

    def block():
        nonlocal pos
        out = []
        while pos < len(tokens) and tokens[pos] != '}':
            name = tokens[pos].split(':')[0]
            pos += 1
            if tokens[pos] == '=':
                value = tokens[pos + 1].strip('"')
                pos += 2
                out.append((name, value))
            else:
                assert tokens[pos] == '{'
                pos += 1
                body = block()
                assert tokens[pos] == '}'
                pos += 1
                out.append((name, body))
        return out
    return block()


def get(body, key, default):
    for k, v in body:
        if k == key:
            return v
    return default


def number(body, key, default):
    return float(get(body, key, default))


def xyz(body, key, default):
    b = get(body, key, [])
    return tuple(number(b, c, d) for c, d in zip('xyz', default))


INTERPOLATION = {'Linear': 1, 'Square': 2, 'Bicubic': 3}
AXIS = {'X': 0, 'Y': 1, 'Z': 2, 'none': 4}


def load(path_):
    return config(get(parse(open(path_).read()), 'Config', []))


def config(root):
    """The camera's record from the body of its block: a camera file's "Config", or a level's "camera"."""
    cfg = {k: number(root, k, d) for k, d in [('player_radius', 1.0), ('lin_proportion_k', 1.0),
                                               ('max_lin_speed', 200.0), ('full_slerp_time', 0.2),
                                               ('max_ang_speed', 180.0)]}
    areas = []
    for key, a in root:
        if key != 'area':
            continue
        cam = get(a, 'camera', [])
        box = get(a, 'box', [])
        bbd = get(a, 'blend_by_distance', [])
        areas.append({
            'name': get(a, 'name', ''),
            'target_distance': number(a, 'target_distance', 10.0),
            'ti': INTERPOLATION[get(a, 'translation_interpolation', 'Bicubic')],
            'ri': INTERPOLATION[get(a, 'rotation_interpolation', 'Bicubic')],
            'time': number(get(a, 'blend', []), 'time', 1.0),
            'cam_rotation': xyz(cam, 'rotation', (0, 0, 0)),
            'offset': xyz(cam, 'offset', (0, 0, 0)),
            'center': xyz(box, 'center', (0, 0, 0)),
            'extent': xyz(box, 'extent', (10, 10, 10)),
            'box_rotation': xyz(box, 'rotation', (0, 0, 0)),
            'bbd': get(bbd, 'enabled', 'false') == 'true',
            'axis': AXIS[get(bbd, 'major_axis', 'X')],
            'bi': INTERPOLATION[get(bbd, 'interpolation', 'Bicubic')],
            'max': number(bbd, 'max_distance', 50.0),
            'min': number(bbd, 'min_distance', 5.0),
        })
    cfg['areas'] = areas
    return cfg


# ---- vectors, matrices (rows of column-vector transforms), quaternions ----
def add(a, b): return tuple(x + y for x, y in zip(a, b))
def sub(a, b): return tuple(x - y for x, y in zip(a, b))
def scale(a, s): return tuple(x * s for x in a)
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def norm(a): return math.sqrt(dot(a, a))
def mul(a, b): return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]
def apply(m, v): return tuple(dot(m[r], v) for r in range(3))
def column(m, c): return (m[0][c], m[1][c], m[2][c])


def euler(x, y, z):
    ax, ay, az = x * DEG, y * DEG, z * DEG
    cx, sx, cy, sy, cz, sz = math.cos(ax), math.sin(ax), math.cos(ay), math.sin(ay), math.cos(az), math.sin(az)
    rx = [[1, 0, 0], [0, cx, -sx], [0, sx, cx]]
    ry = [[cy, 0, sy], [0, 1, 0], [-sy, 0, cy]]
    rz = [[cz, -sz, 0], [sz, cz, 0], [0, 0, 1]]
    return mul(mul(rz, ry), rx)


def quat_of(m):
    t = 1 + m[0][0] + m[1][1] + m[2][2]
    assert t > EPS
    s = 2 * math.sqrt(t)
    return ((m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4)


def quat_matrix(q):
    x, y, z, w = q
    return [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
            [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
            [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]


def normalized4(q):
    n = norm(q)
    return scale(q, 1 / n) if n > EPS else q


def acos(c):
    return math.pi if c <= -1 else (0.0 if c >= 1 else math.acos(c))


def slerp(a, b, t):
    d = dot(a, b)
    if d < 0:
        b, d = scale(b, -1), -d
    if 1 - d > EPS:
        angle = max(acos(d), EPS)
        wa, wb = math.sin((1 - t) * angle) / math.sin(angle), math.sin(t * angle) / math.sin(angle)
    else:
        wa, wb = 1 - t, t
    return add(scale(a, wa), scale(b, wb))


def clamp(v, lo, hi):
    if v - lo <= -TOL:
        return lo
    if v - hi >= TOL:
        return hi
    return v


def shape(kind, u):
    return u if kind == 1 else (u * u if kind == 2 else u * u * (3 - 2 * u))


def touches(c, r, area):
    rot = euler(*area['box_rotation'])
    d = sub(c, area['center'])
    closest, clamped = (0.0, 0.0, 0.0), False
    for i in range(3):
        axis = column(rot, i)
        t = dot(d, axis)
        h = area['extent'][i]
        if t > h or t < -h:
            t, clamped = max(-h, min(h, t)), True
        closest = add(closest, scale(axis, t))
    return not clamped or r - norm(sub(d, closest)) >= 0


class Scenic:
    def __init__(self, cfg, position):
        self.cfg = cfg
        self.position = self.desired_position = position
        self.orientation = self.desired_orientation = (0.0, 0.0, 0.0, 1.0)
        self.states = []  # [area, time, tw, rw, entering, leaving]

    def update_areas(self, center):
        inside = set()
        for i, a in enumerate(self.cfg['areas']):
            if not touches(center, self.cfg['player_radius'], a):
                continue
            inside.add(i)
            held = [s for s in self.states if s[0] == i]
            if held:
                held[0][4], held[0][5] = True, False
            else:
                self.states.insert(0, [i, 0.0, 0.0, 0.0, True, False])
        kept = []
        for s in self.states:
            if s[0] not in inside:
                if not s[5]:
                    s[4], s[5] = False, True
                elif s[1] < EPS:
                    continue
            kept.append(s)
        self.states = kept

    def update_weights(self, center, step):
        for s in self.states:
            a = self.cfg['areas'][s[0]]
            if not s[5]:
                s[1] += step
                if s[4] and s[1] > a['time']:
                    s[1], s[4] = a['time'], False
            else:
                s[1] -= step
                if s[1] < EPS:
                    s[1] = 0.0
            if not s[4] and not s[5]:
                s[2] = s[3] = 1.0
            else:
                u = s[1] / a['time']
                s[2], s[3] = shape(a['ti'], u), shape(a['ri'], u)
            if a['bbd']:
                if a['axis'] == 4:
                    d = norm(sub(a['center'], center))
                else:
                    normal = column(euler(*a['box_rotation']), a['axis'])
                    d = abs(dot(normal, sub(center, a['center'])))
                c = clamp((d - a['min']) / (a['max'] - a['min']), 0.0, 1.0)
                f = 1 - shape(a['bi'], c)
                s[2] *= f
                s[3] *= f
        for k in (2, 3):
            total = sum(s[k] for s in self.states)
            if total > EPS:
                for s in self.states:
                    s[k] /= total

    def blend(self, center):
        if not self.states:
            return
        position, vec, w4, unturned = (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 0.0, 0.0
        for s in self.states:
            a = self.cfg['areas'][s[0]]
            r = euler(*a['cam_rotation'])
            q = quat_of(r)
            n = column(r, 2)
            position = add(position, scale(add(sub(center, scale(n, a['target_distance'])),
                                               apply(r, a['offset'])), s[2]))
            if 1 - q[3] <= EPS:
                unturned += s[3]
                continue
            k = s[3] / math.sqrt(2 * (1 - q[3]))
            vec = add(vec, scale(q[:3], k))
            w4 += k * (1 - q[3])
        if unturned:
            axis = scale(vec, 1 / norm(vec)) if norm(vec) > EPS else (0.0, 1.0, 0.0)
            vec = add(vec, scale(axis, unturned))
        big_l, big_w = dot(vec, vec), w4 * w4
        total = big_l + big_w
        if math.sqrt(total) > EPS:
            self.desired_position = position
            self.desired_orientation = tuple(2 * v * w4 / total for v in vec) + ((big_l - big_w) / total,)

    def control(self, center, dt):
        step = dt * 0.001
        self.update_areas(center)
        self.update_weights(center, step)
        self.blend(center)
        v = sub(self.desired_position, self.position)
        length = norm(v)
        direction = scale(v, 1 / length) if length > EPS else v
        speed = length * self.cfg['lin_proportion_k']
        if speed <= -TOL:
            speed = 0.0
        elif speed - self.cfg['max_lin_speed'] >= TOL:
            speed = self.cfg['max_lin_speed']
        new_position = add(self.position, scale(direction, speed * step))
        t = clamp(step / self.cfg['full_slerp_time'], 0.0, 1.0)

        def view(q):
            d = column(quat_matrix(q), 2)
            return scale(d, 1 / norm(d)) if norm(d) > EPS else d
        a = acos(dot(view(self.orientation), view(self.desired_orientation)))
        if self.cfg['max_ang_speed'] * DEG < t * a / step:
            t = step * DEG * self.cfg['max_ang_speed'] / a
        t = clamp(t, 0.0, 1.0)
        self.orientation = slerp(normalized4(self.orientation), normalized4(self.desired_orientation), t)
        self.position = new_position


def rows():
    cam = Scenic(load(CAMERA_TC), START)
    out = []
    for k in range(STEPS):
        cam.control(path(k), STEP_MS)
        values = list(cam.position) + list(cam.orientation) + [len(cam.states)]
        for s in cam.states:
            values += [s[0], s[2], s[3]]
        out.append('step%d %s' % (k, ' '.join('%.7f' % v for v in values)))
    return out


def write(folder):
    with open(os.path.join(folder, 'scenic.txt'), 'w') as f:
        f.write('\n'.join(rows()) + '\n')


if __name__ == '__main__':
    if len(sys.argv) > 1:
        write_folder(sys.argv[1], os.path.abspath(__file__), write)
    else:
        print('\n'.join(rows()))
