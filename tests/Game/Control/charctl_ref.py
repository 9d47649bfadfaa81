#!/usr/bin/python3
"""Expected results of the character controller's aim searches on random scenes, from the rules: the aim keys'
search (the aim vector turned into a horizontal world direction with the camera's right and forward axes, candidates
within 15 m, classes Enemy, Destructible, Trash with cones of 45, 25 and 15 degrees, nearest by squared distance,
success within 10 m) and the stick's (every tagged actor, 25 degrees for all classes, the lock point at the winner
when nearer than 10 m, else 10 m along the aim). Candidates marked "ignored_target" never qualify. Scenes with a
value within a hair of a threshold are drawn again, so 32-bit and 64-bit arithmetic agree.

Prints "@@ scenes": one line per scene, tab-separated: yaw, aim x, aim y (keys), the keys' position x z, stick
direction x z, actor count, then per actor x y z class(0 Enemy, 1 Destructible, 2 Trash) ignored(0/1), then the keys'
result (found, x, y, z) and the stick's lock point x y z.

Prints "@@ slide" too: one line per scene of the slide-point choice around a hero whose box and physical box have
the half extent 0.5 at the origin (so r = 0.65, the sweep rising from 0 to 0.2), among box bodies of the same half
extent: wanted direction x z, body count, per body x z group (0 a plain group, 1 "player", 2 the trigger group), then
found (0/1) and the out point x z. A body blocks a direction when the segment of the swept box's centre enters the
body's box grown by both half extents (the slab test); scenes where a segment passes within a hair of such a box, or
starts in one, are drawn again, so the library's margins cannot tip the answer."""
import math
import random

CLASSES = 3
KEY_COS = [math.cos(math.radians(a)) for a in (45.0, 25.0, 15.0)]
STICK_COS = math.cos(math.radians(25.0))
HAIR = 1e-3


def near_threshold(value, thresholds):
    return any(abs(value - t) < HAIR for t in thresholds)


def search(position, aim, actors, cosines, radius):
    """The winner (index, squared distance) of the first class with one, or None; None also flags a scene too
    close to a threshold by raising ValueError."""
    for k in range(CLASSES):
        best = None
        for i, (p, cls, ignored) in enumerate(actors):
            to = [p[j] - position[j] for j in range(3)]
            d2 = sum(c * c for c in to)
            d = math.sqrt(d2)
            if radius is not None:
                if near_threshold(d, [radius]):
                    raise ValueError
                if d >= radius:
                    continue
            if cls != k or ignored:
                continue
            dot = sum(to[j] * aim[j] for j in range(3)) / d
            if near_threshold(dot, [cosines[k]]):
                raise ValueError
            if dot <= cosines[k]:
                continue
            if best is None or d2 < best[1]:
                if best is not None and abs(d2 - best[1]) < HAIR:
                    raise ValueError
                best = (i, d2)
            elif abs(d2 - best[1]) < HAIR:
                raise ValueError
        if best is not None:
            if near_threshold(best[1], [100.0]):
                raise ValueError
            return best
    return None


def scene(rng):
    yaw = rng.uniform(-math.pi, math.pi)
    forward = (math.sin(yaw), 0.0, math.cos(yaw))
    right = (math.cos(yaw), 0.0, -math.sin(yaw))
    ax, ay = rng.uniform(-1, 1), rng.uniform(-1, 1)
    if math.hypot(ax, ay) < 0.2:
        raise ValueError
    n = math.hypot(ax, ay)
    x, y = ax / n, ay / n
    a = [right[0] * x - forward[0] * y, 0.0, right[2] * x - forward[2] * y]
    la = math.hypot(a[0], a[2])
    a = [a[0] / la, 0.0, a[2] / la]
    keys_pos = (rng.uniform(-2, 2), 0.0, rng.uniform(-2, 2))
    s = rng.uniform(-math.pi, math.pi)
    stick = (math.cos(s), 0.0, math.sin(s))
    actors = []
    for _ in range(rng.randint(0, 10)):
        r = rng.uniform(1.0, 20.0)
        t = rng.uniform(-math.pi, math.pi)
        p = (r * math.cos(t), rng.uniform(0.0, 1.5), r * math.sin(t))
        actors.append((p, rng.randrange(CLASSES), 1 if rng.random() < 0.2 else 0))
    keys = search(keys_pos, a, actors, KEY_COS, 15.0)
    stick_hit = search((0.0, 0.0, 0.0), stick, actors, [STICK_COS] * 3, None)
    fields = [yaw, ax, ay, keys_pos[0], keys_pos[2], stick[0], stick[2], len(actors)]
    for p, cls, ignored in actors:
        fields += [p[0], p[1], p[2], cls, ignored]
    if keys is not None and keys[1] <= 100.0:
        fields += [1] + list(actors[keys[0]][0])
    else:
        fields += [0, 0.0, 0.0, 0.0]
    if stick_hit is not None and stick_hit[1] < 100.0:
        fields += list(actors[stick_hit[0]][0])
    else:
        fields += [10.0 * stick[0], 0.0, 10.0 * stick[2]]
    return '\t'.join(repr(float(v)) if isinstance(v, float) else str(v) for v in fields)


class NoRepeat:
    """The engine's no-repeat index generator from its rules: three 32-bit words summed, doubled, the low bit set
    when any of the sum's bits 28 to 30 is set, the words shifted; an index is the newest word modulo bound + 1, drawn
    again while it equals both previous results."""

    def __init__(self, words):
        self.s0, self.s1, self.s2, self.prev2, self.prev1 = words

    def shift(self):
        total = (self.s0 + self.s1 + self.s2) & 0xFFFFFFFF
        e = (total << 1) & 0xFFFFFFFF
        if total & 0x70000000:
            e |= 1
        self.s0, self.s1, self.s2 = self.s1, self.s2, e

    def next(self, n):
        self.shift()
        r = self.s0 % (n + 1)
        if n != 0:
            tries = 0
            while r == self.prev2 and r == self.prev1 and tries < 64:
                self.shift()
                r = self.s0 % (n + 1)
                tries += 1
        self.prev2, self.prev1 = self.prev1, r
        return r


def melee_choices(n, count):
    """count melee choices among n names: a discarded draw of bound n, then draws of bound n - 1 until the index
    differs from the last one."""
    g = NoRepeat([0xABCDABCD, 0xDEADBEAF, 0xBEBEBEBE, 0, 0])
    last = -1
    out = []
    for _ in range(count):
        g.next(n)
        i = 0
        if n >= 2:
            i = g.next(n - 1)
            while i == last:
                i = g.next(n - 1)
        last = i
        out.append(i)
    return out


def drag_axis(v):
    """The virtual drag stick's axis for an accumulated drag of v pixels: 0 within 30 px, then a smooth rise from
    0.3 to 1.0 at 150 px."""
    a = abs(v)
    if a <= 30.0:
        return 0.0
    t = (a - 30.0) / 120.0
    k = (3.0 - 2.0 * t) * t * t * 0.7 + 0.3
    return -k if v < 0 else k


SLIDE_DIRECTIONS = [(-1.0, 0.0), (1.0, 0.0), (0.0, 1.0), (0.0, -1.0), (-0.70710677, 0.70710677),
                    (0.70710677, 0.70710677), (-0.70710677, -0.70710677), (0.70710677, -0.70710677)]
SLIDE_HALF = 0.5
SLIDE_R = 1.3 * SLIDE_HALF
SLIDE_HAIR = 0.05


def segment_meets_square(a, b, centre, half):
    """Whether the segment a-b (x, z) meets the square of the half extent around centre (slab test)."""
    t0, t1 = 0.0, 1.0
    for k in range(2):
        d = b[k] - a[k]
        lo, hi = centre[k] - half, centre[k] + half
        if abs(d) < 1e-12:
            if a[k] < lo or a[k] > hi:
                return False
            continue
        u, v = (lo - a[k]) / d, (hi - a[k]) / d
        if u > v:
            u, v = v, u
        t0, t1 = max(t0, u), min(t1, v)
        if t0 > t1:
            return False
    return True


def slide_scene(rng):
    kind = rng.random()
    if kind < 0.1:
        wanted = (0.0, 0.0)
    elif kind < 0.3:
        wanted = rng.choice(SLIDE_DIRECTIONS[:4])
    else:
        w = rng.uniform(-math.pi, math.pi)
        wanted = (math.cos(w), math.sin(w))
    places = []
    if rng.random() < 0.5:
        for _ in range(rng.randint(0, 8)):
            t = rng.uniform(-math.pi, math.pi)
            d = rng.uniform(1.0, 2.0)
            places.append((d * math.cos(t), d * math.sin(t)))
    else:
        # A ring with gaps: a body beyond each of the eight directions, most of the time.
        for d in SLIDE_DIRECTIONS:
            if rng.random() < 0.75:
                k = rng.uniform(1.2, 1.7) if d[0] == 0.0 or d[1] == 0.0 else rng.uniform(1.5, 2.1)
                places.append((k * d[0] + rng.uniform(-0.2, 0.2), k * d[1] + rng.uniform(-0.2, 0.2)))
    # Bodies overlapping the hero, holding a sweep's start or too close to call for a direction are left out.
    grown = 2 * SLIDE_HALF + SLIDE_HAIR
    shrunk = 2 * SLIDE_HALF - SLIDE_HAIR
    segments = [((0.1 * d[0], 0.1 * d[1]), (SLIDE_R * d[0], SLIDE_R * d[1])) for d in SLIDE_DIRECTIONS]
    bodies = []
    for p in places:
        if max(abs(p[0]), abs(p[1])) < grown:
            continue
        if any(max(abs(a[0] - p[0]), abs(a[1] - p[1])) < grown for a, _ in segments):
            continue
        if any(segment_meets_square(a, b, p, shrunk) != segment_meets_square(a, b, p, grown) for a, b in segments):
            continue
        bodies.append((p, 0 if rng.random() < 0.8 else rng.choice((1, 2))))
    free = [not any(group == 0 and segment_meets_square(a, b, p, shrunk) for p, group in bodies)
            for a, b in segments]
    best, winner = -1.0, None
    for i, d in enumerate(SLIDE_DIRECTIONS):
        if not free[i]:
            continue
        score = d[0] * wanted[0] + d[1] * wanted[1]
        if winner is not None and score != best and abs(score - best) < 1e-4:
            raise ValueError
        if score > best:
            best, winner = score, i
    fields = [wanted[0], wanted[1], len(bodies)]
    for p, group in bodies:
        fields += [p[0], p[1], group]
    if winner is None:
        fields += [0, 0.0, 0.0]
    else:
        d = SLIDE_DIRECTIONS[winner]
        fields += [1, SLIDE_R * d[0], SLIDE_R * d[1]]
    return '\t'.join(repr(float(v)) if isinstance(v, float) else str(v) for v in fields)


def main():
    for n in (2, 3):
        print('@@ melee%d' % n)
        print(' '.join(str(i) for i in melee_choices(n, 1000)))
    print('@@ drag')
    for px in range(0, 181, 5):
        print('%d\t%r' % (px, drag_axis(min(px, 150.0))))
    rng = random.Random(167)
    print('@@ scenes')
    made = 0
    while made < 200:
        try:
            line = scene(rng)
        except ValueError:
            continue
        print(line)
        made += 1
    rng = random.Random(1670)
    print('@@ slide')
    made = 0
    while made < 200:
        try:
            line = slide_scene(rng)
        except ValueError:
            continue
        print(line)
        made += 1


main()
