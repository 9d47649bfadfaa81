#!/usr/bin/python3
"""Expected end states of the character controller's per-frame control, from its rules (the flags, the move vector,
the forces, the action parameters, the damping and the speed limit), for the scenarios of the control tests, and the
frames at which the locks fire or run out at a fixed frame of 16 ms.

The rules: keys give h = 1 for D or right (right wins over A or left, h = -1) and v = 1 for W or up (forward wins
over S or down, v = -1); the stick gives (x, -y) read with the dead zone z: t = (max(|s|, z) - z) / (1 - z) along the
stick's direction, and moves when a raw component passes z, with the magnitude n = 0.5 + 0.5 t (1 for the keys). With
the camera's right r and forward f (horizontal parts), m = unit(r h + f v), p = unit(m.z, 0, -m.x). Moving: forces
m, -m, -p, p, parameters (k n, 0, 0, 0), walk damping (d_walk, 1); standing: no forces, parameters (1, 1, 1, 1),
the action "idle" and (d_idle, 0.1). The speed limit is walk_max_velocity, times poisoned_slowdown_k when poisoned.
Stunned: the waypoints cleared, walk damping, nothing else changes.

Prints "@@ scenarios": per line, tab-separated: name, camera yaw (radians), then the expected walking flag (0/1),
action, parameters 0 to 3, m x z, p x z, damping, damping factor, speed limit.
"@@ sticks": stick x, y, dead zone, k, then moving (0/1), parameter 0, m x z (camera forward +z).
"@@ locks": name, the first frame (1-based) at which the event happens."""
import math
import struct

WALK_MAX = 5.0
POISONED_K = 0.5
WALK_DAMPING = 0.01
IDLE_DAMPING = 0.94
RANGED_TIMEOUT = 1.0
MELEE_TIMEOUT = 0.3


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


FRAME = f32(0.016)


def unit(x, z):
    n = math.hypot(x, z)
    return (x / n, z / n) if n > 1e-6 else (0.0, 0.0)


def camera(yaw):
    return (math.cos(yaw), -math.sin(yaw)), (math.sin(yaw), math.cos(yaw))


def keys_input(keys):
    right = "D" in keys or "RIGHT" in keys
    left = "A" in keys or "LEFT" in keys
    fwd = "W" in keys or "UP" in keys
    back = "S" in keys or "DOWN" in keys
    h = 1.0 if right else -1.0 if left else 0.0
    v = 1.0 if fwd else -1.0 if back else 0.0
    return right or left or fwd or back, h, v, 1.0


def frame_state(yaw, move, h, v, n, k=1.0, poisoned=False, stunned=False):
    if stunned:
        return None
    (rx, rz), (fx, fz) = camera(yaw)
    limit = WALK_MAX * (POISONED_K if poisoned else 1.0)
    if not move:
        return dict(walk=0, action="idle", params=(1.0, 1.0, 1.0, 1.0), m=(0.0, 0.0), p=(0.0, 0.0),
                    damping=(IDLE_DAMPING, 0.1), limit=limit)
    m = unit(rx * h + fx * v, rz * h + fz * v)
    p = unit(m[1], -m[0])
    return dict(walk=1, action="walk", params=(k * n, 0.0, 0.0, 0.0), m=m, p=p, damping=(WALK_DAMPING, 1.0),
                limit=limit)


def stick_reading(x, y, z):
    n = math.hypot(x, y)
    if n <= 1e-6:
        return x, y
    if n > 1.0:
        x, y, n = x / n, y / n, 1.0
    t = (max(n, z) - z) / (1.0 - z)
    return x / n * t, y / n * t


def first_frame_over(limit):
    """The first frame at which the clock, counted in float steps of 16 ms, exceeds the limit."""
    t = 0.0
    frame = 0
    while True:
        frame += 1
        t = f32(t + FRAME)
        if t > f32(limit):
            return frame


def main():
    scenarios = [
        ("forward", 0.4, keys_input({"W"}), {}),
        ("a_and_d", -1.1, keys_input({"A", "D"}), {}),
        ("w_and_s", 2.5, keys_input({"W", "S"}), {}),
        ("arrows", 0.0, keys_input({"LEFT", "UP"}), {}),
        ("poisoned", 0.4, keys_input({"W"}), {"poisoned": True}),
        ("released", 0.4, keys_input(set()), {}),
        ("fast", 0.4, keys_input({"W"}), {"k": 1.5}),
    ]
    print("@@ scenarios")
    for name, yaw, (move, h, v, n), extra in scenarios:
        s = frame_state(yaw, move, h, v, n, **extra)
        fields = [name, repr(yaw), str(s["walk"]), s["action"]] + [repr(x) for x in s["params"]]
        fields += [repr(s["m"][0]), repr(s["m"][1]), repr(s["p"][0]), repr(s["p"][1])]
        fields += [repr(s["damping"][0]), repr(s["damping"][1]), repr(s["limit"])]
        print("\t".join(fields))

    print("@@ sticks")
    z = 0.3
    for x, y, k in ((0.2, -0.1, 1.0), (0.0, -0.29, 1.0), (0.31, 0.0, 1.0), (0.0, -0.31, 2.0), (0.0, -1.0, 1.0),
                    (0.0, -1.0, 1.5), (0.6, 0.8, 1.0)):
        move = abs(x) > z or abs(y) > z
        sx, sy = stick_reading(x, y, z)
        n = 0.5 + 0.5 * math.hypot(sx, sy)
        s = frame_state(0.0, move, sx, -sy, n, k=k)
        print("\t".join([repr(x), repr(y), repr(z), repr(k), str(s["walk"]), repr(s["params"][0]), repr(s["m"][0]),
                         repr(s["m"][1])]))

    print("@@ locks")
    print("ranged_timeout\t%d" % first_frame_over(RANGED_TIMEOUT))
    print("melee_timeout\t%d" % first_frame_over(MELEE_TIMEOUT))


main()
