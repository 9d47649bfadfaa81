#!/usr/bin/python3
"""Writes the material record fixtures into the folder given as the first argument (and, with --seeds, the
fuzz seeds into the folder given after it), laid out field by field from the rules of the "VMAT" record
(little-endian; a name index at or beyond the name count means no string):

    "VMAT"
    name table: u32 text bytes, u32 name count, the names NUL-terminated and zero-padded to a multiple of 4
    u32 source-name index, u32 flags (1 two-sided, 4 glow, 8 per-poly sort, 0x10 alpha test, 0x20 colour
        correction), u32 animation (0 None, 1 Scroll, 2 Frame), u16 rows, u16 cols, f32 u-speed, f32 v-speed
    six u32 key fields: lighting, blending, reflection, morphing, bump, detail
    four u8 key fields 8 to 11: diffuse-alpha, then three further values
    f32 vertex factor, four f32 colour, four f32 second colour
    nine s16 colour-matrix entries row by row (first three columns), value x 8192; two bytes of padding
    three f32 specular colour, f32 specular level, f32 reflection level, f32 glow intensity, f32 aux factor
    u16 texel offset u x 255 (0: none), u16 texel offset v x 255
    u32 pipeline-class index, u32 reserved
    u32 V; V x (u32 name hash, u16 register kind 1 VP / 2 FS, u16 name index, four f32)
    u32 T; T x (u32 slot, u32 hash of the name, u32 name index, four f32 texgen S, four f32 texgen T, u32 flag)
    u32 slot 0's texgen flag, four f32 S and four f32 T of slot 0 again

Item values: Lighting PerVertex 1, PerPixel 8; Blending Opaque 1, Alpha 2, Additive 4; Reflection None 1,
Cubemap 2, Spherical 4; morphing None 1, OneMap 2; Bump None 1, EMBM 2; Detail None 0, WorldPlanar 13;
AlphaUsage Opacity 1, Luminosity 2.

Each record is <name>.vmat; the expected dump of the main record is beside the description
(materials/stone.mat.dump). The folder appears whole (written beside it and renamed).
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(HERE, '..', '..', 'reference'))
from fixture_folder import write_folder  # noqa: E402
from string_hash_table import lookup2  # noqa: E402  (the engine's name hash, written from its definition)
sys.path.insert(0, os.path.join(HERE, '..', '..', 'Driver', 'video'))
from make_atlas_fixtures import dds_dxt1  # noqa: E402  (DDS files laid out from the format)

NONE = 0xFFFFFFFF


def name_hash(name):
    return lookup2(name.encode())


def name_table(names):
    area = b"".join(n.encode() + b"\0" * (4 - len(n) % 4) for n in names)
    return struct.pack("<II", len(area), len(names)) + area


def s16(value):
    return int(value * 8192)


# The main record: what tests/Engine/Visual/materials/stone.mat.tc describes. Names in the order of first
# appearance: source name, class, variable names, texture names.
STONE_NAMES = ["mat/stone", "base", "VP__DIFFUSE_SPECULAR", "FS__TINT", "tex/stone", "tex/detail"]
STONE_TEXGEN0 = ([1.0, 0.0, 0.25, 0.0], [0.0, 1.0, 0.0, 0.5])
STONE_TEXGEN6 = ([2.0, 0.0, 0.0, 0.0], [0.0, 2.0, 0.0, 0.0])


def stone(**change):
    m = dict(
        tag=b"VMAT", names=STONE_NAMES, source=0, flags=0x18, animation=2, rows=2, cols=4, u_speed=1.0,
        v_speed=0.5, key=[8, 2, 1, 1, 2, 13], small=[2, 3, 7, 255], vertex_factor=0.75,
        tex_factor=[1.0, 0.5, 0.25, 1.0], tex_factor2=[0.5, 0.5, 0.5, 1.0],
        matrix=[1.0, 0.0, -0.25, 0.0, 1.0, 0.5, 0.125, -1.0, 1.0], specular=[1.0, 0.5, 0.25], specular_level=2.0,
        reflection_level=0.5, glow_intensity=1.5, aux=0.25, texel=(510, 255), rp_class=1, reserved=0xDEADBEEF,
        # written in the order of their name hashes
        variables=sorted([(name_hash("VP__DIFFUSE_SPECULAR"), 1, 2, [1.0, 0.5, 8.0, 0.0]),
                          (name_hash("FS__TINT"), 2, 3, [0.25, 0.5, 0.75, 1.0])]),
        textures=[(0, "tex/stone", 4, STONE_TEXGEN0, 1), (6, "tex/detail", 5, STONE_TEXGEN6, 0)],
        trailer=(1, STONE_TEXGEN0), variable_count=None, texture_count=None)
    m.update(change)
    return m


def record(m):
    out = m["tag"] + name_table(m["names"])
    out += struct.pack("<IIIHHff", m["source"], m["flags"], m["animation"], m["rows"], m["cols"], m["u_speed"],
                       m["v_speed"])
    out += struct.pack("<6I", *m["key"]) + struct.pack("<4B", *m["small"])
    out += struct.pack("<f", m["vertex_factor"]) + struct.pack("<4f", *m["tex_factor"])
    out += struct.pack("<4f", *m["tex_factor2"])
    out += struct.pack("<9h", *[s16(v) for v in m["matrix"]]) + b"\0\0"
    out += struct.pack("<3f", *m["specular"])
    out += struct.pack("<4f", m["specular_level"], m["reflection_level"], m["glow_intensity"], m["aux"])
    out += struct.pack("<HH", *m["texel"]) + struct.pack("<II", m["rp_class"], m["reserved"])
    variables = m["variables"]
    out += struct.pack("<I", len(variables) if m["variable_count"] is None else m["variable_count"])
    for h, kind, index, values in variables:
        out += struct.pack("<IHH4f", h, kind, index, *values)
    textures = m["textures"]
    out += struct.pack("<I", len(textures) if m["texture_count"] is None else m["texture_count"])
    for slot, name, index, (s, t), flag in textures:
        out += struct.pack("<III", slot, name_hash(name), index) + struct.pack("<8f", *s, *t)
        out += struct.pack("<I", flag)
    flag, (s, t) = m["trailer"]
    out += struct.pack("<I", flag) + struct.pack("<8f", *s, *t)
    return out


# A material for the pass tests: one key, flags and animation, no textures, the one variable given.
def plain(flags=0, blending=1, reflection=1, bump=1, animation=0, rows=1, cols=1, u_speed=0.0, v_speed=0.0,
          texel=(0, 0), rp_class=1, names=None, variables=None):
    names = names or ["mat/plain", "base", "VP__DIFFUSE_SPECULAR"]
    if variables is None:
        variables = [(name_hash("VP__DIFFUSE_SPECULAR"), 1, 2, [0.5, 0.25, 16.0, 0.0])]
    return stone(names=names, flags=flags, animation=animation, rows=rows, cols=cols, u_speed=u_speed,
                 v_speed=v_speed, key=[1, blending, reflection, 1, bump, 0], small=[1, 0, 0, 0], texel=texel,
                 rp_class=rp_class, variables=variables, textures=[],
                 trailer=(0, ([0.0] * 4, [0.0] * 4)))


def records():
    out = {"stone": record(stone())}
    out["wrong_tag"] = record(stone(tag=b"VMAX"))
    # Two variables of one hash: the second counts; the class "nope" is not loaded.
    twice = name_hash("FS__TINT")
    out["same_hash"] = record(stone(variables=[(twice, 2, 3, [1.0, 1.0, 1.0, 1.0]), (twice, 2, 3, [2.0, 3.0, 4.0,
                                                                                                   5.0])]))
    out["missing_class"] = record(stone(names=STONE_NAMES + ["nope"], rp_class=6))
    # A texture entry of slot 9 between two good ones.
    out["slot_nine"] = record(stone(textures=[(0, "tex/stone", 4, STONE_TEXGEN0, 1),
                                              (9, "tex/detail", 5, ([9.0] * 4, [9.0] * 4), 1),
                                              (6, "tex/detail", 5, STONE_TEXGEN6, 0)]))
    # Records cut short: in the fields, by counts that pass the end, before the slot-0 block.
    whole = out["stone"]
    names_end = 4 + len(name_table(STONE_NAMES))
    out["cut_fields"] = whole[:names_end + 100]
    out["cut_variables"] = record(stone(variable_count=0x0AAAAAAB))
    out["cut_textures"] = record(stone(texture_count=0x05555556))
    out["cut_trailer"] = whole[:-20]
    # A texel offset that truncation after the division by 255 would not give back (1023 reads as 4.0117...).
    out["texel_1023"] = record(stone(texel=(1023, 1023)))
    # Frame animation with rows and cols of 0.
    out["zero_rows"] = record(plain(animation=2, rows=0, cols=0, u_speed=1.0))
    return out


def write(folder):
    for name, data in records().items():
        with open(os.path.join(folder, name + ".vmat"), "wb") as f:
            f.write(data)
    # The textures the records name: DXT1 DDS files of 16 x 8 ("tex/stone") and 4 x 4 ("tex/detail") texels.
    for name, (width, height) in {"tex_stone": (16, 8), "tex_detail": (4, 4)}.items():
        with open(os.path.join(folder, name + ".dds"), "wb") as f:
            f.write(dds_dxt1(width, height))


def write_seeds(folder):
    os.makedirs(folder, exist_ok=True)
    chosen = records()
    for name in ("stone", "same_hash", "slot_nine", "cut_variables", "zero_rows"):
        with open(os.path.join(folder, name + ".vmat"), "wb") as f:
            f.write(chosen[name])


def main():
    if len(sys.argv) > 2 and sys.argv[1] == "--seeds":
        write_seeds(sys.argv[2])
    else:
        write_folder(sys.argv[1], __file__, write)


if __name__ == "__main__":
    main()
