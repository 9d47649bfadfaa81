#!/usr/bin/python3
"""Expected results of the character controller's aim searches on random scenes, from the rules: the aim keys'
search (the aim vector turned into a horizontal world direction with the camera's right and forward axes, candidates
within 15 m, classes Enemy, Destructible, Trash with cones of 45, 25 and 15 degrees, nearest by squared distance,
success within 10 m) and the stick's (every tagged actor, 25 degrees for all classes, the lock point at the winner
when nearer than 10 m, else 10 m along the aim). Candidates marked "ignored_target" never qualify. Scenes with a
value within a hair of a threshold are drawn again, so 32-bit and 64-bit arithmetic agree.

Prints "@@ scenes": one line per scene, tab-separated: yaw, aim x, aim y (keys), the keys' position x z, stick
direction x z, actor count, then per actor x y z class(0 Enemy, 1 Destructible, 2 Trash) ignored(0/1), then the keys'
result (found, x, y, z) and the stick's lock point x y z."""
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


def main():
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


main()
