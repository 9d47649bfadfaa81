#!/usr/bin/python3
"""A particle system's run computed from the rules of emission and simulation, in float32 scalars, one rounding
per operation: the three-word generator and its draws, the emission schedule (restart, timer, k + 1 events spread
along the travelled path), the omni and cone placements with their draws in order (age rate, sign, kind draws,
size deviation, rotation, frame), then per particle the motion, ageing, death at the maximum age, swap-with-last
removal and the effectors in class order.

Usage: system_ref.py <out file> <run time ms>. Writes, per scenario:
  scenario <name>
  config <configuration text on one line>
  steps <count> <dt> <host step x> <host step y> <host step z> <axes: 9 numbers, world X, Y, Z columns>
  count <alive count after each step, space separated>
  particle <pos x3> <vel x3> <rgba x4> <size x2> <age> <age_rate> <frame> <rotation> <scale x2> <sign>
  end
"""
import math
import sys

import numpy as np

F = np.float32
EPS = F(1e-6)


class Random:
    def __init__(self, t):
        t = int(t) & 0xFFFFFFFF
        self.a, self.b, self.c = t, t ^ 0x5A5A5A5A, t ^ 0xAA55AA55

    def next(self):
        s = (self.a + self.b + self.c) & 0xFFFFFFFF
        n = (2 * s) & 0xFFFFFFFF
        if s & 0x70000000:
            n |= 1
        self.a, self.b, self.c = self.b, self.c, n
        return self.a

    def uniform(self):
        return F(self.next() % 10000) / F(10000)


def add(a, b):
    return [F(x + y) for x, y in zip(a, b)]


def sub(a, b):
    return [F(x - y) for x, y in zip(a, b)]


def mul(a, s):
    return [F(x * s) for x in a]


def length(v):
    return F(np.sqrt(F(F(F(v[0] * v[0]) + F(v[1] * v[1])) + F(v[2] * v[2]))))


def safe_normalized(v):
    n = length(v)
    return [F(x / n) for x in v] if n > EPS else list(v)


def channels(argb):
    return [F(F((argb >> 16) & 255) / F(255)), F(F((argb >> 8) & 255) / F(255)), F(F(argb & 255) / F(255))]


def clamp01(v):
    if v <= F(-0.001):
        return F(0)
    if v >= F(1.001):
        return F(1)
    return F(v)


def slope(a, b):
    return F(a / b) if b > EPS else F(0)


class Particle:
    pass


# ---- effectors ----

class Color3:
    def __init__(self, duration, fadeout, initial, peak, final):
        self.initial, self.peak, final = channels(initial), channels(peak), channels(final)
        self.peak_time = F(F(duration) - F(fadeout))
        self.rise = [slope(F(p - i), self.peak_time) for p, i in zip(self.peak, self.initial)]
        self.fall = [slope(F(f - p), F(fadeout)) for f, p in zip(final, self.peak)]

    def apply(self, p, ctx):
        if p.age < self.peak_time:
            p.color[:3] = [clamp01(F(i + F(p.age * r))) for i, r in zip(self.initial, self.rise)]
        else:
            t = F(p.age - self.peak_time)
            t = F(1) if t > F(1) else t
            p.color[:3] = [clamp01(F(k + F(t * f))) for k, f in zip(self.peak, self.fall)]
        p.color[3] = clamp01(p.color[3])


class ColorByDepth:
    def __init__(self, near, near_color, near_alpha, far, far_color, far_alpha):
        self.near, self.far = F(near), F(far)
        span = F(self.far - self.near)
        self.inverse_range = F(F(1) / span) if span != F(0) else F(0)
        n, f = channels(near_color), channels(far_color)
        self.factor = n + [F(near_alpha)]
        self.delta = [F(b - a) for a, b in zip(n, f)] + [F(F(far_alpha) - F(near_alpha))]

    def apply(self, p, ctx):
        d = sub(p.position, ctx["system"])
        v = ctx["view"]
        depth = F(F(F(v[0] * d[0]) + F(v[1] * d[1])) + F(v[2] * d[2]))
        if F(depth - self.near) <= F(-0.001):
            depth = self.near
        elif F(depth - self.far) >= F(0.001):
            depth = self.far
        n = F(F(depth - self.near) * self.inverse_range)
        for i in range(4):
            p.color[i] = clamp01(F(p.color[i] * F(self.factor[i] + F(n * self.delta[i]))))


class Envelope2:
    """scale (factor 1, both axes) or rotation (degrees to radians) over the age."""

    def __init__(self, kind, duration, initial, final):
        factor = F(0.017453289) if kind == "rotation" else F(1)
        self.kind = kind
        self.initial, self.final, self.duration = F(F(initial) * factor), F(F(final) * factor), F(duration)
        self.slope = slope(F(self.final - self.initial), self.duration)

    def apply(self, p, ctx):
        v = F(self.initial + F(p.age * self.slope)) if p.age < self.duration else self.final
        if self.kind == "rotation":
            p.rotation = v
        else:
            p.scale = [v, v]


# ---- the system ----

class System:
    def __init__(self, kind, e, effectors, axes, run_time):
        self.kind, self.e, self.effectors, self.axes = kind, e, effectors, axes
        self.random = Random(run_time)
        self.interval = F(F(1) / F(e["rate"]))
        self.life_ratio = F(F(F(e["life_max"]) / F(e["life_min"])) - F(1))
        self.color = channels(e["color"]) + [F(F((e["color"] >> 24) & 255) / F(255))]
        self.speed_range = F(F(e["max_velocity"]) - F(e["min_velocity"]))
        if kind == "cone":
            self.cone_tan = F(math.tan(float(F(F(e["angle"]) * F(0.017453289)))))
        self.particles = []
        self.restart = True
        self.timer = F(0.1)
        self.previous = [F(0)] * 3

    def begin(self):
        r = self.random
        age_rate = F(1)
        if self.life_ratio > EPS:
            age_rate = F(F(1) + F(self.life_ratio * r.uniform()))
        sign = F(1) if r.next() & 1 else F(-1)
        if len(self.particles) >= self.e["capacity"]:
            return None
        p = Particle()
        p.age, p.age_rate, p.sign = F(0), age_rate, sign
        self.particles.append(p)
        return p

    def finish(self, p):
        e, r = self.e, self.random
        size = [F(e["size_x"]), F(e["size_y"])]
        if F(e["deviation"]) > F(0):
            f = F(F(1) + F(F(e["deviation"]) * r.uniform()))
            size = [F(size[0] * f), F(size[1] * f)]
        p.size = size
        p.acceleration = [F(x) for x in e["acceleration"]]
        p.scale = [F(1), F(1)]
        p.rotation = F(r.uniform() * F(6.283184)) if e["random_rotation"] else F(0)
        p.frame = F(r.next() & 15) if e["random_frame"] else F(0)
        p.color = list(self.color)

    def emit_omni(self, origin, count):
        e, r = self.e, self.random
        for _ in range(count):
            p = self.begin()
            if p is None:
                return False
            v = [F(F(2) * r.uniform() - F(1)) for _ in range(3)]
            d = safe_normalized(v)
            speed = F(F(e["min_velocity"]) + F(self.speed_range * r.uniform()))
            p.position = add(origin, mul(d, F(e["offset"])))
            p.velocity = mul(d, speed)
            self.finish(p)
        return True

    def emit_cone(self, origin, count):
        e, r = self.e, self.random
        X, Y, Z = self.axes
        u1, u2, u3 = r.uniform(), r.uniform(), r.uniform()
        side = safe_normalized(add(mul(X, F(F(2) * u1 - F(1))), mul(Y, F(F(2) * u2 - F(1)))))
        d = F(F(e["offset"]) + F(e["size_y"]))
        radius = F(F(u3 * self.cone_tan) * d)
        spawn = add(add(origin, mul(Z, d)), mul(side, radius))
        direction = safe_normalized(sub(spawn, origin))
        n = length(direction)
        spacing = F(F(F(0.02) * F(e["size_x"])) / n) if n > F(0) else F(0)
        for k in range(count):
            p = self.begin()
            if p is None:
                return False
            speed = F(F(e["min_velocity"]) + F(self.speed_range * r.uniform()))
            p.position = list(spawn)
            p.velocity = mul(direction, speed)
            self.finish(p)
            t = F(F(k) * spacing)
            half = F(F(F(0.5) * t) * t)
            p.position = add(p.position, add(mul(p.velocity, t), mul(p.acceleration, half)))
            p.velocity = add(p.velocity, mul(p.acceleration, t))
            p.age = F(p.age + F(p.age_rate * t))
        return True

    def emit(self, origin, count):
        return self.emit_omni(origin, count) if self.kind == "omni" else self.emit_cone(origin, count)

    def simulate(self, dt, host, view):
        e = self.e
        if self.restart:
            self.previous = list(host)
            self.timer = F(0)
            self.restart = False
        self.timer = F(self.timer - dt)
        origin = list(self.previous)
        burst = int(F(e["burst"])) if F(e["burst"]) >= F(1) else 0
        if self.timer < F(-1e-6):
            k = int(F(abs(F(self.timer / self.interval))))
            steps = k + 1
            step = [F(x / F(steps)) for x in sub(host, self.previous)]
            for _ in range(steps):
                if not self.timer < F(-1e-6):
                    break
                self.emit(origin, burst)
                self.timer = F(self.timer + self.interval)
                origin = add(origin, step)
        self.previous = list(host)
        ctx = {"dt": dt, "system": list(host), "view": view}
        half = F(F(F(0.5) * dt) * dt)
        i = 0
        while i < len(self.particles):
            p = self.particles[i]
            p.position = add(p.position, add(mul(p.velocity, dt), mul(p.acceleration, half)))
            p.velocity = add(p.velocity, mul(p.acceleration, dt))
            p.age = F(p.age + F(p.age_rate * dt))
            if p.age >= F(e["life_max"]):
                last = self.particles.pop()
                if i < len(self.particles):
                    self.particles[i] = last
                continue
            for fx in self.effectors:
                fx.apply(p, ctx)
            i += 1


def omni_scenario():
    e = dict(rate=45.0, burst=2.6, life_min=0.5, life_max=1.5, size_x=0.25, size_y=0.5, deviation=0.4,
             color=0x80FF4080, acceleration=(0.0, -2.0, 0.5), random_rotation=True, random_frame=True,
             min_velocity=1.0, max_velocity=4.0, offset=0.5, capacity=1024)
    config = ("particle_system { max_particle_count = 1024 "
              "omni_emitter { rate = 45 burst_count = 2.6 random_image_frame = true random_rotation = true "
              "particle_size_deviation = 0.4 initial_particle_color = #FF408080 "
              "particle_life_time { min = 0.5 max = 1.5 } particle_size { x = 0.25 y = 0.5 } "
              "initial_particle_acceleration { x = 0 y = -2 z = 0.5 } "
              "particle_min_velocity = 1 particle_max_velocity = 4 particle_offset = 0.5 } "
              "color_envelope_3pt { duration = 1.2 fadeout_duration = 0.4 initial_color = #204060FF "
              "peak_color = #FFFFFFFF final_color = #10101080 } "
              "color_by_depth { near_plane { offset = -0.5 color = #FFE0C0FF alpha = 0.9 } "
              "far_plane { offset = 1.5 color = #203040FF alpha = 0.2 } } }")
    effectors = [Color3(1.2, 0.4, 0xFF204060, 0xFFFFFFFF, 0x80101010),
                 ColorByDepth(-0.5, 0xFFFFE0C0, 0.9, 1.5, 0xFF203040, 0.2)]
    axes = ([F(1), F(0), F(0)], [F(0), F(1), F(0)], [F(0), F(0), F(1)])
    return "omni_color3_depth", "omni", e, config, effectors, axes, (F(0.05), F(0.01), F(0))


def cone_scenario():
    e = dict(rate=30.0, burst=4.0, life_min=1.0, life_max=2.0, size_x=0.5, size_y=0.75, deviation=0.0,
             color=0xFFFFFFFF, acceleration=(0.0, -1.0, 0.0), random_rotation=False, random_frame=False,
             min_velocity=2.0, max_velocity=3.0, offset=0.25, angle=20.0, capacity=1024)
    config = ("particle_system { cone_emitter { rate = 30 burst_count = 4 "
              "particle_life_time { min = 1 max = 2 } particle_size { x = 0.5 y = 0.75 } "
              "initial_particle_acceleration { y = -1 } particle_min_velocity = 2 particle_max_velocity = 3 "
              "particle_offset = 0.25 cone { angle = 20 direction { x = 1 y = 0 z = 0 } } } "
              "color_envelope_3pt { duration = 1.5 fadeout_duration = 0.5 } "
              "rotation_envelope_2pt { duration = 1 initial_value = 0 final_value = 90 } "
              "scale_envelope_2pt { duration = 1.5 initial_value = 0.5 final_value = 2 } }")
    effectors = [Color3(1.5, 0.5, 0xFF000000, 0xFFFFFFFF, 0xFF000000), Envelope2("rotation", 1.0, 0.0, 90.0),
                 Envelope2("scale", 1.5, 0.5, 2.0)]
    # The system turned a quarter about Y: its X axis is world -Z, its Z axis world +X.
    axes = ([F(0), F(0), F(-1)], [F(0), F(1), F(0)], [F(1), F(0), F(0)])
    return "cone_color3_rotation2_scale2", "cone", e, config, effectors, axes, (F(0), F(0.02), F(-0.03))


def main():
    out_path, run_time = sys.argv[1], int(sys.argv[2])
    steps, dt = 120, F(F(1) / F(60))
    view = [F(0), F(0), F(1)]
    with open(out_path, "w") as out:
        for name, kind, e, config, effectors, axes, move in (omni_scenario(), cone_scenario()):
            system = System(kind, e, effectors, axes, run_time)
            out.write(f"scenario {name}\nconfig {config}\n")
            flat = " ".join(repr(float(x)) for axis in axes for x in axis)
            out.write(f"steps {steps} {float(dt)!r} {float(move[0])!r} {float(move[1])!r} {float(move[2])!r} {flat}\n")
            counts = []
            for i in range(steps):
                host = [F(F(i) * m) for m in move]
                system.simulate(dt, host, view)
                counts.append(len(system.particles))
            out.write("count " + " ".join(str(c) for c in counts) + "\n")
            for p in system.particles:
                values = (p.position + p.velocity + p.color + p.size +
                          [p.age, p.age_rate, p.frame, p.rotation] + p.scale + [p.sign])
                out.write("particle " + " ".join(repr(float(v)) for v in values) + "\n")
            out.write("end\n")


if __name__ == "__main__":
    main()
