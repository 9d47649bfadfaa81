#!/usr/bin/env python3
"""Writes the point clouds of the point-cloud particle effects into their configuration files:
MagicMirrorDust--default.tc (a mirror's oval frame, normals facing out of the glass) and PoisonFog--default.tc (a
disc of ground points, normals rising)."""
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "config", "particles")


def fmt(v):
    s = "%.4f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def shape(points):
    lines = ["        shape {"]
    for (p, n) in points:
        lines += ["            point {",
                  "                position {", "                    x = %s" % fmt(p[0]),
                  "                    y = %s" % fmt(p[1]), "                    z = %s" % fmt(p[2]), "                }",
                  "                normal {", "                    x = %s" % fmt(n[0]),
                  "                    y = %s" % fmt(n[1]), "                    z = %s" % fmt(n[2]), "                }",
                  "            }"]
    lines.append("        }")
    return "\n".join(lines)


def mirror_points():
    pts = []
    for i in range(48):
        a = 2.0 * math.pi * i / 48
        pts.append(((0.6 * math.cos(a), 1.0 + 0.9 * math.sin(a), 0.0), (0.0, 0.2, 1.0)))
    return pts


def fog_points():
    rnd = random.Random(193)
    pts = []
    for _ in range(64):
        r = 2.0 * math.sqrt(rnd.random())
        a = 2.0 * math.pi * rnd.random()
        pts.append(((r * math.cos(a), 0.0, r * math.sin(a)), (0.0, 1.0, 0.0)))
    return pts


MIRROR = """// A magic mirror's dust: pale glints shed from the mirror's oval frame, drifting out of the glass, shrinking and
// fading as they turn. The points are written by scripts/make-point-clouds.py. Additive sparks of the effects atlas.
particle_system {
    max_particle_count = 256
    particle_orientation = "Camera"
    texture {
        image = "fx.spark"
        blending = "Additive"
    }
    point_cloud_emitter {
        rate = 40
        burst_count = 2
        random_rotation = true
        initial_particle_color = #C8E0FFFF
        particle_life_time {
            min = 1.2
            max = 2
        }
        particle_size {
            x = 0.12
            y = 0.12
        }
        particle_size_deviation = 0.5
%s
        initial_particle_velocity {
            min = 0.1
            max = 0.4
        }
        particle_offset {
            min_value = 0
            max_value = 0.05
            direction {
                x = 0
                y = 0
                z = 1
            }
        }
    }
    alpha_envelope_3pt {
        duration = 2
        fadeout_duration = 0.8
        initial_value = 0.2
        peak_value = 1
        final_value = 0
    }
    scale_envelope_2pt {
        duration = 2
        initial_value = 1
        final_value = 0.2
    }
    rotation_envelope_2pt {
        duration = 2
        initial_value = 0
        final_value = 180
    }
}
"""

FOG = """// A poison fog: green puffs rising slowly from a disc of ground around the system, fading in and out and turning
// from a sickly green to a dark purple. The points are written by scripts/make-point-clouds.py. Alpha-blended
// puffs of the effects atlas.
particle_system {
    max_particle_count = 512
    particle_orientation = "Camera"
    texture {
        image = "fx.puff"
        blending = "Alpha"
    }
    point_cloud_emitter {
        rate = 30
        burst_count = 2
        random_rotation = true
        particle_life_time {
            min = 2
            max = 3
        }
        particle_size {
            x = 0.9
            y = 0.9
        }
        particle_size_deviation = 0.4
%s
        initial_particle_velocity {
            min = 0.05
            max = 0.25
        }
        particle_offset {
            min_value = 0
            max_value = 0.3
            direction {
                x = 0
                y = 1
                z = 0
            }
        }
    }
    alpha_envelope_3pt {
        duration = 3
        fadeout_duration = 1.5
        initial_value = 0
        peak_value = 0.5
        final_value = 0
    }
    rotation_envelope_2pt {
        duration = 3
        initial_value = 0
        final_value = 60
    }
    color_envelope_2pt {
        duration = 3
        initial_color = #60C040FF
        final_color = #402050FF
    }
}
"""


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    with open(os.path.join(out, "MagicMirrorDust--default.tc"), "w") as f:
        f.write(MIRROR % shape(mirror_points()))
    with open(os.path.join(out, "PoisonFog--default.tc"), "w") as f:
        f.write(FOG % shape(fog_points()))


if __name__ == "__main__":
    main()
