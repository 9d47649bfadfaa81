#!/usr/bin/python3
"""Expected values of the character tracker and interaction tests, from the rules in 32-bit floats: the tracker's
aim over a timed transition, its fade weight b^2 (3 - 2b), the horizontal angle limit, the debug colours of the
collision parts, the two-part sweep of the overlap test (both parts moving from their previous to their current
pose, sample for sample) with the contact points of sphere/sphere and box/sphere, and the hit scenario's event
props. Prints "@@ name" sections."""
import math
import struct


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def vadd(a, b):
    return tuple(f32(x + y) for x, y in zip(a, b))


def vsub(a, b):
    return tuple(f32(x - y) for x, y in zip(a, b))


def vscale(a, s):
    return tuple(f32(x * s) for x in a)


def vlen(a):
    return math.sqrt(sum(x * x for x in a))


def fmt(v):
    return ' '.join('%.9g' % x for x in v)


# ---- trackers ----

def aim_fractions(dt, time, steps):
    """progress := min(progress + dt, time) each step; the aim's fraction of the way is progress / time."""
    progress = 0.0
    out = []
    for _ in range(steps):
        progress = min(f32(progress + dt), time)
        out.append(f32(progress / time))
    return out


def weight(b):
    return f32(f32(b * b) * f32(3.0 - 2.0 * b))


def yaw(theta):
    """Row-major 4x4 whose columns are right, up and forward of a yaw about +Y."""
    c, s = math.cos(theta), math.sin(theta)
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def clamp_target(world, target, cos_limit):
    pos = (world[0][3], world[1][3], world[2][3])
    dx, dz = target[0] - pos[0], target[2] - pos[2]
    dist = math.sqrt(dx * dx + dz * dz)
    f = (world[0][2], 0.0, world[2][2])
    fl = vlen(f)
    f = tuple(x / fl for x in f)
    t = (dx / dist, 0.0, dz / dist)
    if not cos_limit > f[0] * t[0] + f[2] * t[2]:
        return target
    s = math.sqrt(1 - cos_limit * cos_limit)
    side = -1.0 if t[0] * f[2] - f[0] * t[2] < 0 else 1.0
    local = (side * s * dist, 0.0, cos_limit * dist)
    return tuple(pos[r] + sum(world[r][k] * local[k] for k in range(3)) for r in range(3))


# ---- the overlap test ----

def samples(step):
    return int(math.ceil(f32(f32(step) / f32(0.001))))


def sphere_sphere(c1, r1, c2, r2):
    d = vsub(c1, c2)
    length = vlen(d)
    if r1 + r2 - length <= 0:
        return None
    n = tuple(x / length for x in d)
    return tuple(c2[i] + n[i] * (length - r1) for i in range(3))


def sphere_box(centre, half, sphere, radius):
    """An axis-aligned box: the point of the box nearest the sphere's centre when that lies within the radius."""
    closest = tuple(min(max(sphere[i], centre[i] - half[i]), centre[i] + half[i]) for i in range(3))
    if vlen(vsub(sphere, closest)) > radius:
        return None
    return closest


def sweep(a_from, a_to, b_from, b_to, test, n):
    """The first sample k (0 .. n-1) whose poses overlap, with the contact point; both poses start at 'from'."""
    a, b = a_from, b_from
    da, db = vscale(vsub(a_to, a_from), 1.0 / n), vscale(vsub(b_to, b_from), 1.0 / n)
    for k in range(n):
        point = test(a, b)
        if point is not None:
            return k, point
        a, b = vadd(a, da), vadd(b, db)
    return None, None


def main():
    out = {}
    dt = f32(0.01)
    fr = aim_fractions(dt, 1.0, 101)
    out['aim_fraction_99_100'] = '%.9g %.9g' % (fr[98], fr[99])
    # Enabling at 0.03 into a 0.1 fade-out continues the fade-in from 0.1 - 0.03; one step of 0.01 later.
    timer = f32(0.1 - f32(0.03))
    out['fade_resumed'] = '%.9g %.9g' % (timer, f32(timer + dt))
    # A fade-in of 0.1 s after one step of 0.03 s: b = 0.3.
    out['fade_weight_03'] = '%.9g' % weight(f32(f32(0.03) / f32(0.1)))

    world = yaw(math.radians(30.0))
    world[0][3], world[1][3], world[2][3] = 2.0, 0.5, 3.0
    out['limit_world'] = fmt([world[r][c] for r in range(4) for c in range(4)])
    cos45 = math.cos(math.pi / 4)
    behind_left = (2.0 - 3.0, 2.0, 3.0 - 2.0)
    out['limit_target'] = fmt(behind_left)
    out['limit_clamped'] = fmt(clamp_target(world, behind_left, cos45))
    # Straight behind an unturned character at the same place, 2 m away (the side term exactly 0): the +1 side.
    straight = yaw(0.0)
    straight[0][3], straight[1][3], straight[2][3] = 2.0, 0.5, 3.0
    behind = (2.0, 0.5, 1.0)
    out['behind_target'] = fmt(behind)
    out['behind_clamped'] = fmt(clamp_target(straight, behind, cos45))

    # Debug colours of two parts: blue = 255 (e / n 0.9 + 0.1), truncated.
    out['colours'] = ' '.join('%08X' % (0xFFFF0000 | int(f32(255.0 * f32(f32(f32(e) / 2.0) * f32(0.9) + f32(0.1)))))
                              for e in range(2))

    step = f32(1.0 / 60.0)
    n = samples(step)
    out['samples'] = str(n)
    # Two spheres of 0.1 crossing in one step: the source's from x -1 to 1 at y 1, the target's from z 0.5 to -0.5
    # at x 0.3.
    a_from, a_to = (-1.0, 1.0, 0.0), (1.0, 1.0, 0.0)
    b_from, b_to = (0.3, 1.0, 0.5), (0.3, 1.0, -0.5)
    k, point = sweep(a_from, a_to, b_from, b_to, lambda a, b: sphere_sphere(a, 0.1, b, 0.1), n)
    out['cross_sample'] = str(k)
    out['cross_point'] = fmt(point)
    # The old rule (the source from its current pose back) finds another sample or none.
    k_old, _ = sweep(a_to, a_from, b_from, b_to, lambda a, b: sphere_sphere(a, 0.1, b, 0.1), n)
    out['cross_sample_old_rule'] = str(k_old)

    # The swing: the source's fist (sphere 0.2, 1 m up) moves from x -0.1 to 0; the target stands at the origin
    # with a sphere of 0.2 at (0.25, 1, 0) and a box of half extent 0.1 at (0, 1.25, 0).
    fist_from, fist_to = (-0.1, 1.0, 0.0), (0.0, 1.0, 0.0)
    _, p_sphere = sweep(fist_from, fist_to, (0.25, 1.0, 0.0), (0.25, 1.0, 0.0),
                        lambda a, b: sphere_sphere(a, 0.2, b, 0.2), n)
    _, p_box = sweep(fist_from, fist_to, (0.0, 1.25, 0.0), (0.0, 1.25, 0.0),
                     lambda a, b: sphere_box(b, (0.1, 0.1, 0.1), a, 0.2), n)
    d = vsub(fist_to, fist_from)
    dl = vlen(d)
    direction = tuple(x / dl for x in d)

    def g(v):
        return '(%s)' % ','.join('%g' % f32(x) for x in v)

    props = 'source=<actor> target=<actor> src_part=0 target_part=%d action="t_swing" dir=%s pos=%s damage=5'
    lines = []
    for part, p in ((0, p_sphere), (1, p_box)):
        lines.append('TestSwung ' + props % (part, g(direction), g(p)))
        lines.append('TestHit ' + props % (part, g(direction), g(p)))
    out['hit_lines'] = '\n'.join(lines)

    for key, value in out.items():
        print('@@ ' + key)
        print(value)


main()
