#!/usr/bin/python3
"""Writes the hero's wearable items into the folder given as the first argument, as glTF 2.0 files made with the
demo level's model writer (level/make_level_models.py), each named after its item and naming the image of the same
name as its texture. The models stand in the hero's frame (feet at y = 0, head at about 1.6 to 1.8), so that an
item hung on the hero sits where it is worn.

    cap.gltf        the ember cap: a flat box on the head with a peak to the front
    scarf.gltf      the red scarf: a ring of four bars around the neck and a tail down the back
    shirt.gltf      the forest shirt: a box around the chest and the belly
    strawhat.gltf   the straw hat: a wide brim with a crown on it
    shorts.gltf     the shorts: a box around the hips and two around the thighs
    blaster.gltf    the hero's blaster, in its own frame: a grip at the origin and a barrel along +z, the muzzle
                    0.3 ahead (the weapon fires from its origin along the aim)

Usage: make_item_models.py <folder>
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "level"))
from make_level_models import Mesh, box  # noqa: E402


def cap():
    m = Mesh()
    box(m, (-0.13, 1.74, -0.13), (0.13, 1.86, 0.13), inset=0.04)
    box(m, (-0.1, 1.74, 0.13), (0.1, 1.77, 0.25))  # the peak
    return m


def scarf():
    m = Mesh()
    r, t, y0, y1 = 0.1, 0.04, 1.46, 1.56
    box(m, (-r - t, y0, r), (r + t, y1, r + t))
    box(m, (-r - t, y0, -r - t), (r + t, y1, -r))
    box(m, (r, y0, -r), (r + t, y1, r))
    box(m, (-r - t, y0, -r), (-r, y1, r))
    box(m, (-0.04, 1.2, -r - 2 * t), (0.04, y0, -r - t))  # the tail
    return m


def shirt():
    m = Mesh()
    box(m, (-0.22, 0.95, -0.14), (0.22, 1.48, 0.14))
    return m


def shorts():
    m = Mesh()
    box(m, (-0.21, 0.8, -0.13), (0.21, 0.98, 0.13))
    box(m, (-0.21, 0.62, -0.12), (-0.02, 0.8, 0.12))
    box(m, (0.02, 0.62, -0.12), (0.21, 0.8, 0.12))
    return m


def strawhat():
    m = Mesh()
    box(m, (-0.3, 1.76, -0.3), (0.3, 1.79, 0.3))  # the brim
    box(m, (-0.13, 1.79, -0.13), (0.13, 1.95, 0.13), inset=0.03)
    return m


def blaster():
    m = Mesh()
    box(m, (-0.025, -0.1, -0.03), (0.025, 0.0, 0.03))  # the grip
    box(m, (-0.035, 0.0, -0.08), (0.035, 0.07, 0.2), inset=0.01)  # the body
    box(m, (-0.018, 0.02, 0.2), (0.018, 0.055, 0.3))  # the barrel
    return m


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for name, mesh in (("cap", cap()), ("scarf", scarf()), ("shirt", shirt()), ("strawhat", strawhat()),
                       ("blaster", blaster()), ("shorts", shorts())):
        with open(os.path.join(folder, name + ".gltf"), "w") as f:
            json.dump(mesh.gltf(name), f)


if __name__ == "__main__":
    main(sys.argv[1])
