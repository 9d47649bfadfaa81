#!/usr/bin/python3
"""Reference values of the camera behaviours' tests, from the documented rules (standard library only).

Models the controller's stepping (steps of at most 1/15 s), the shake oscillator's envelope, the roll ramp's
smooth steps and the vehicle camera's pose: the target's axes, the spherical blend of orientations, the offsets
behind and ahead of the target, the pitch towards the look-ahead point (up when that point lies above the
camera) and the roll. Prints the C++ rows of the tests' tables.
"""
import math

MAX_STEP = 1.0 / 15.0


def steps(dt_ms):
    out, s = [], dt_ms * 0.001
    while s > 0:
        step = min(s, MAX_STEP)
        out.append(step * 1000.0)
        s -= MAX_STEP
    return out


class Osc:
    def __init__(self, vec=(0, 0, 0), duration=0.0, period=0.0):
        strength = norm(vec)
        self.dir = scale(vec, 1 / strength) if strength > 1e-6 else (0, 0, 1)
        self.strength, self.duration, self.period = strength, duration, period
        self.elapsed, self.active, self.offset = 0.0, strength > 0, (0, 0, 0)

    def advance(self, step):
        self.elapsed += step
        if self.elapsed > self.duration:
            self.active, self.offset = False, (0, 0, 0)
            return
        wave = math.sin(2 * math.pi * self.elapsed / self.period)
        envelope = 2 * math.exp(-2 * math.e * self.elapsed / self.duration)
        self.offset = scale(self.dir, wave * envelope * self.strength)


class Ramp:
    def __init__(self):
        self.target = self.start = self.current = self.elapsed = self.duration = 0.0
        self.running = False

    def ramp_to(self, value, duration):
        self.start, self.target, self.elapsed, self.duration, self.running = self.current, value, 0.0, duration, True

    def advance(self, step):
        if not self.running:
            return
        self.elapsed += step
        if self.elapsed > self.duration:
            self.running, self.current = False, self.target
        else:
            g = min(max(self.elapsed / self.duration, 0.0), 1.0)
            self.current = self.start + (self.target - self.start) * g * g * (3 - 2 * g)


def add(a, b): return tuple(x + y for x, y in zip(a, b))
def sub(a, b): return tuple(x - y for x, y in zip(a, b))
def scale(a, s): return tuple(x * s for x in a)
def dot(a, b): return sum(x * y for x, y in zip(a, b))
def norm(a): return math.sqrt(dot(a, a))
def unit(a): return scale(a, 1 / norm(a))
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def quat_matrix(q):
    """Columns (side, up, dir) of the rotation of the unit quaternion (x, y, z, w), right-hand rule."""
    x, y, z, w = scale(q, 1 / norm(q))
    c0 = (1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w))
    c1 = (2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w))
    c2 = (2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y))
    return c0, c1, c2


def matrix_quat(c0, c1, c2):
    m = [[c0[r], c1[r], c2[r]] for r in range(3)]  # m[row][col]
    t = m[0][0] + m[1][1] + m[2][2]
    if t > 0:
        s = math.sqrt(t + 1) * 2
        q = ((m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4)
    elif m[0][0] > m[1][1] and m[0][0] > m[2][2]:
        s = math.sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2
        q = (s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s)
    elif m[1][1] > m[2][2]:
        s = math.sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2
        q = ((m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s)
    else:
        s = math.sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2
        q = ((m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[1][0] - m[0][1]) / s)
    return scale(q, 1 / norm(q))


def slerp(a, b, t):
    t = min(max(t, 0.0), 1.0)
    c = dot(a, b)
    if c < 0:
        b, c = scale(b, -1), -c
    if 1 - c > 1e-6:
        ang = math.acos(min(c, 1.0))
        w0, w1 = math.sin((1 - t) * ang) / math.sin(ang), math.sin(t * ang) / math.sin(ang)
    else:
        w0, w1 = 1 - t, t
    return add(scale(a, w0), scale(b, w1))


def node_axes(yaw_deg, nose_up_deg):
    """A node turned by yaw about +Y (forward +Z towards +X), its nose first raised by nose_up."""
    p, y = math.radians(nose_up_deg), math.radians(yaw_deg)
    f = (math.cos(p) * math.sin(y), math.sin(p), math.cos(p) * math.cos(y))
    side = (math.cos(y), 0.0, -math.sin(y))
    return side, cross(f, side), f


def rotate_pair(a, b, angle):
    """a towards b by angle; both stay unit."""
    c, s = math.cos(angle), math.sin(angle)
    return add(scale(a, c), scale(b, s)), sub(scale(b, c), scale(a, s))


class Vehicle:
    def __init__(self, lookahead_height=0.0, lock=False):
        self.distance, self.height, self.lookahead_distance = 5.0, 2.5, 10.0
        self.lookahead_height, self.fullslerp_time, self.lock = lookahead_height, 500.0, lock
        self.q = (0, 0, 0, 1)
        self.node = node_axes(0, 0)
        self.shakes, self.look, self.roll = [], Osc(), Ramp()
        self.pos, self.side, self.up, self.dir = (0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)

    def target_q(self):
        x, _, f = self.node
        if self.lock:
            f = unit((f[0], 0.0, f[2]))
            return matrix_quat(x, cross(f, x), f)
        return matrix_quat(*self.node)

    def set_target(self):
        qn = matrix_quat(*self.node)
        c0, c1, c2 = quat_matrix(qn)
        self.pos = add(scale(c1, self.height), scale(c2, -self.distance))
        self.q = qn

    def control(self, dt):
        t = min(max(dt / self.fullslerp_time, 0.0), 1.0)
        q = slerp(self.q, self.target_q(), t)
        c0, c1, c2 = quat_matrix(q)
        c = add(scale(c1, self.height), scale(c2, -self.distance))
        shake = (0, 0, 0)
        for s in self.shakes:
            if s.active:
                shake = add(shake, s.offset)
        self.pos, self.side, self.up, self.dir = add(c, shake), c0, c1, c2
        look = add(add(scale(c1, self.lookahead_height), scale(c2, self.lookahead_distance)), self.look.offset)
        v = unit(sub(look, c))
        angle = math.acos(max(-1.0, min(1.0, dot(self.dir, v))))
        if dot(v, self.up) > 0:
            angle = -angle
        self.dir, self.up = rotate_pair(self.dir, scale(self.up, -1), angle)
        self.up = scale(self.up, -1)
        self.side, self.up = rotate_pair(self.side, self.up, self.roll.current)
        self.q = q

    def update(self, dt):
        for step in steps(dt):
            self.roll.advance(step * 0.001)
            for s in self.shakes:
                if s.active:
                    s.advance(step * 0.001)
            if self.look.active:
                self.look.advance(step * 0.001)
            self.control(step)
            self.shakes = [s for s in self.shakes if s.active]


def vehicle_rows():
    rows = []

    def row(name, v):
        rows.append((name, v.pos, v.side, v.up, v.dir))

    def fresh(yaw=0, nose=0, **kw):
        v = Vehicle(**kw)
        v.node = node_axes(yaw, nose)
        v.set_target()
        return v

    v = fresh(); v.update(100); row("facing +Z", v)
    v = fresh(90); v.update(100); row("facing +X", v)
    for dt in (66.66667, 250.0, 1000.0):
        v = fresh(); v.node = node_axes(90, 0); v.control(dt); row("turn in %g ms" % dt, v)
    v = fresh(lookahead_height=2.5); v.update(100); row("level look-ahead point", v)
    v = fresh(lookahead_height=5.0); v.update(100); row("look-ahead point above", v)
    v = fresh(); v.shakes.append(Osc((0, 2, 0), 1.0, 0.25)); v.update(62.5); row("positional shake", v)
    v = fresh(); v.look = Osc((0, 4, 0), 1.0, 0.25); v.update(62.5); row("look shake", v)
    v = fresh(0, 30, lock=True); row("levelled: placed by set_target", v)
    v = fresh(0, 30, lock=True); v.control(250.0); row("levelled: one step of 250 ms", v)
    v = fresh(0, 30, lock=True); v.update(5000); row("levelled: converged", v)
    v = fresh(); v.roll.ramp_to(0.3, 0.1); v.update(200); row("roll ramp", v)
    return rows


def main():
    for dt in (0, -5, 100, 50):
        print("update(%g): control %s" % (dt, ", ".join("%.5f" % s for s in steps(dt))))
    o = Osc((0, 1, 0), 1.0, 0.25)
    for dt in (62.5, 187.5, 250.0):
        for st in steps(dt):
            o.advance(st * 0.001)
        print("shake at %.4f s: %.6f" % (o.elapsed, o.offset[1]))
    r = Ramp(); r.ramp_to(0.8, 1.0)
    for dt in (250.0, 250.0, 500.0):
        for st in steps(dt):
            r.advance(st * 0.001)
        print("roll ramp at %.4f s: %.6f" % (r.elapsed, r.current))
    print("atan(2.5/15) = %.6f" % math.atan(2.5 / 15))
    fmt = lambda v: "{%.6ff, %.6ff, %.6ff}" % tuple(0.0 if abs(x) < 5e-7 else x for x in v)
    for name, pos, side, up, d in vehicle_rows():
        print('    {"%s", %s, %s, %s, %s},' % (name, fmt(pos), fmt(side), fmt(up), fmt(d)))


if __name__ == "__main__":
    main()
