#!/usr/bin/python3
"""Expected dead-zone readings of a gamepad's sticks, from the rule: the stick vector v, cut to length 1 when it is
longer, keeps its direction and takes the length t = (max(|v|, z) - z) / (1 - z); a vector of length at most 1e-6
reads as it is. A dead zone outside (0, 1) is held within [0.01, 0.99].

The sticks come from the pad's axes of -10000..10000 (a position p reads (p + 10000) * 2 / 20000 - 1).

Prints "@@ sticks": one line per case, tab-separated: left X, left Y, right X, right Y axis positions, the dead zone,
then the expected left x, y and right x, y readings."""
import math

RANGE = 10000.0


def stick(p):
    return (p + RANGE) * 2.0 / (2.0 * RANGE) - 1.0


def reading(x, y, z):
    z = min(max(z, 0.01), 0.99)
    n = math.hypot(x, y)
    if n <= 1e-6:
        return x, y
    if n > 1.0:
        x, y, n = x / n, y / n, 1.0
    t = (max(n, z) - z) / (1.0 - z)
    return x / n * t, y / n * t


def positions(length, angle):
    """Axis positions of a stick of about this length at this angle (whole numbers, as a pad reports them)."""
    return round(length * math.cos(angle) * RANGE), round(length * math.sin(angle) * RANGE)


def main():
    rows = []
    lengths = [0.0, 0.2, 0.3, 0.65, 1.0, 1.4]
    for i, length in enumerate(lengths):
        for z in (0.3, 0.5, 0.0, 1.0):
            lx, ly = positions(length, 0.3 + i)
            rx, ry = positions(lengths[-1 - i], -1.1 + 0.7 * i)
            # A stick of length 1.4 needs a diagonal: both axes stay within their range.
            lx, ly, rx, ry = (max(-10000, min(10000, v)) for v in (lx, ly, rx, ry))
            left = reading(stick(lx), stick(ly), z)
            right = reading(stick(rx), stick(ry), z)
            rows.append((lx, ly, rx, ry, z) + left + right)
    print("@@ sticks")
    for r in rows:
        print("\t".join(str(v) if isinstance(v, int) else repr(v) for v in r))


main()
