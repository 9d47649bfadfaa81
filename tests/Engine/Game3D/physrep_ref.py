#!/usr/bin/python3
"""The physical representation's reference values, computed from their rules in double precision.

compound: the two children of the compound test, each as its 3x3 rotation row by row and its offset, for the rule
R = Rx(x) Ry(y) Rz(z) (right-handed, column vectors) with the degrees turned to radians by 0.017453289.

hinge: two world transforms (row by row, 16 numbers each), the hinge's world pivot and its axis in A's frame, then
what the hinge link must receive: the pivot in A's and in B's frame (inverse transforms applied to the pivot as a
point) and the axis in A's and in B's frame (A's rotation takes the axis into the world, each inverse rotation
brings it back).
"""
import numpy as np

DEG = 0.017453289


def rx(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[1, 0, 0], [0, c, -s], [0, s, c]])


def ry(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def rz(a):
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, -s, 0], [s, c, 0], [0, 0, 1]])


def rotation(deg):
    return rx(deg[0] * DEG) @ ry(deg[1] * DEG) @ rz(deg[2] * DEG)


def transform(deg, t):
    m = np.identity(4)
    m[:3, :3] = rotation(deg)
    m[:3, 3] = t
    return m


def line(values):
    print(" ".join("%.9g" % v for v in values))


# The compound test's two shapes: (rotation in degrees, offset).
CHILDREN = [((30.0, 45.0, 60.0), (1.0, 2.0, 3.0)), ((0.0, 90.0, -20.0), (-1.0, 0.0, 0.5))]
print("@@ compound")
for deg, offset in CHILDREN:
    line(list(rotation(deg).flatten()) + list(offset))

# The hinge test's two bodies and request.
MA = transform((10.0, -35.0, 70.0), (1.0, 2.0, -0.5))
MB = transform((-60.0, 15.0, 5.0), (3.0, -1.0, 2.0))
PIVOT = np.array([2.0, 0.5, 0.25, 1.0])
AXIS = np.array([0.0, 0.6, 0.8])
print("@@ hinge")
line(MA.flatten())
line(MB.flatten())
line(PIVOT[:3])
line(AXIS)
axis_world = MA[:3, :3] @ AXIS
line((np.linalg.inv(MA) @ PIVOT)[:3])
line((np.linalg.inv(MB) @ PIVOT)[:3])
line(np.linalg.inv(MA[:3, :3]) @ axis_world)
line(np.linalg.inv(MB[:3, :3]) @ axis_world)
