#!/usr/bin/python3
"""Reference values of the free-look camera's tests, from its documented rules (standard library only).

Models the setter rules (the threshold wrap in single precision), the keyboard ramp, the mouse yaw and pitch
slices with their threshold and pitch acceptance, the wheel bounds, the gamepad dead zones, the heading and
pitch axes and the camera's moves, and replays the scripted event sequence of the end-to-end test. Prints the
values the tests hold.
"""
import math
import struct

PI = 3.141592
TWO_PI = 6.283184
MAX_PITCH = 1.5533427
EPS = 1e-6
TOL = 0.001


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def wrap_threshold(x):
    x, two = f32(x), f32(TWO_PI)
    while f32(x - two) >= EPS:
        x = f32(x - two)
    while x <= -EPS:
        x = f32(x + two)
    return x


def add(a, b):
    return tuple(p + q for p, q in zip(a, b))


def scale(a, s):
    return tuple(p * s for p in a)


def dot(a, b):
    return sum(p * q for p, q in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    n = math.sqrt(dot(a, a))
    return scale(a, 1 / n) if n > EPS else a


def rot(k, t, v):
    c, s = math.cos(t), math.sin(t)
    return add(add(scale(v, c), scale(cross(k, v), s)), scale(k, dot(k, v) * (1 - c)))


class FreeLook:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.pos, self.dir, self.up, self.side = (0, 0, 0), (0, 0, 1), (0, 1, 0), (1, 0, 0)
        self.pitch = self.yaw = 0.0
        self.changed = False
        self.value, self.target = [0.0] * 4, [0.0] * 4
        self.velocity, self.changestep, self.threshold = 0.01, 0.001, 0.0

    def ramp(self, dt):
        step = dt * self.changestep
        for i in range(4):
            d = self.target[i] - self.value[i]
            if abs(d) - abs(step) <= EPS:
                self.value[i] = self.target[i]
            else:
                self.value[i] += step if d >= 0 else -step

    def try_pitch(self, p):
        if p + MAX_PITCH >= -TOL and p - MAX_PITCH <= TOL:
            self.pitch = p

    def moved(self, dx, dy):
        e = dx / self.w * PI
        if abs(e) - self.threshold >= EPS:
            self.yaw, self.changed = e, True
        b = PI * dy / self.h
        if abs(b) - self.threshold >= EPS:
            self.try_pitch(self.pitch - b)
            self.changed = True

    def look_axes(self):
        d = self.dir
        v, a = (d[0], 0, d[2]), (0, 1, 0)
        h = norm(rot(norm(a), self.yaw, v))
        s = norm(cross(a, h))
        return norm(rot(s, -self.pitch, h)), norm(rot(s, -self.pitch, a))

    def control(self, dt):
        self.ramp(dt)
        v = self.value
        self.pos = add(self.pos, scale(self.dir, (v[0] - v[1]) * dt * self.velocity))
        self.pos = add(self.pos, scale(self.side, (v[2] - v[3]) * dt * self.velocity))
        if self.changed:
            direction, up = self.look_axes()
            self.dir = norm(direction)
            self.side = norm(cross(up, self.dir))
            self.up = norm(cross(self.dir, self.side))
            self.changed, self.yaw = False, 0.0


def fly_step(pos, d, side, dt, speed, F, R, U):
    s = 0.001 * dt * speed
    return (pos[0] + d[0] * F * s + side[0] * R * s, pos[1] + U * s, pos[2] + d[2] * F * s + side[2] * R * s)


def wheel(speed, step):
    v = speed + 10 * step
    return 1.0 if v - 1 <= -TOL else 100.0 if v - 100 >= TOL else v


def main():
    print("threshold wraps:", {x: "%.9g" % wrap_threshold(x) for x in (7, -0.5, 6.283184, 12.6)})
    cam = FreeLook(1280, 960)
    cam.target[0] = 1
    seq = []
    for _ in range(63):
        cam.ramp(16)
        seq.append(cam.value[0])
    print("ramp: first %.6f %.6f, 62nd %.6f, 63rd %.6f" % (seq[0], seq[1], seq[61], seq[62]))
    cam.target[0] = 0
    down = []
    for _ in range(63):
        cam.ramp(16)
        down.append(cam.value[0])
    print("ramp down: %.6f %.6f ... 62nd %.6f 63rd %.6f" % (down[0], down[1], down[61], down[62]))

    t = 0.011780970
    print("yaw 4 units: %.9g (threshold %.9g), 5 units: %.9g" % (4 / 1280 * PI, t, 5 / 1280 * PI))
    print("stick yaw 0.16: %.10g" % (0.16 * 0.05 / PI))
    print("wheel:", wheel(10, -1), wheel(95, 1), wheel(1, 1))

    # Two events before one step: the second's yaw, both pitches (window 1280 x 960).
    two = FreeLook(1280, 960)
    two.moved(20, 10)
    two.moved(40, -30)
    print("two events: yaw %.9g pitch %.9g" % (two.yaw, two.pitch))

    # The end-to-end script on a 320 x 240 window: Up held for three 16 ms slices, then a motion of (16, -8)
    # and one more slice.
    e = FreeLook(320, 240)
    e.target[0] = 1
    for _ in range(3):
        e.control(16)
    print("after Up: pos %r" % (e.pos,))
    e.moved(16, -8)
    print("yaw %.9g pitch %.9g" % (e.yaw, e.pitch))
    e.control(16)
    print("after turn: pos (%.7f, %.7f, %.7f) dir (%.7f, %.7f, %.7f)" % (e.pos + e.dir))
    # Fly mode from the start pose: the right button and W held; one slice at speed 10, a wheel step up,
    # one slice at speed 20.
    p = fly_step((0, 0, 0), (0, 0, 1), (1, 0, 0), 16, 10, 1, 0, 0)
    p = fly_step(p, (0, 0, 1), (1, 0, 0), 16, wheel(10, 1), 1, 0, 0)
    print("fly W: pos (%.7f, %.7f, %.7f)" % p)


if __name__ == "__main__":
    main()
