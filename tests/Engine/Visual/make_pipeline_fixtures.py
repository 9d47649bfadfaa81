#!/usr/bin/python3
"""Writes the render pipeline fixtures into the folder given as the first argument, laid out field by field
from the rules of the two payloads (little-endian, after the 20-byte record header):

"RenderPipeline2":
    name table: u32 text bytes, u32 name count, the names NUL-terminated and zero-padded to a multiple of 4
    u32 class-name index (at or beyond the count: none), u32 flags (1 no z-test, 2 no z-write, 4 no cull)
    u32 V, V x 48 bytes: u32 lighting, blending, reflection, morphing, bump, shadows, detail, color-corr;
        u8 diffuse-alpha and three u8 further values; u32 name index of the vertex declaration, the vertex
        program and the fragment shader

"RenderPipelineCfg2":
    u32 S, S bytes of string pool (NUL-terminated names, addressed by their offset in the pool)
    u32 V, V x u32 (register << 24 | name offset)
    u32 C, C statics: u32 (kind << 24 | name offset), then kind 1: four f32; kind 4: sixteen f32; others nothing

Item values (material enumerations): Lighting PerVertex 1, PerPixel 8; Blending Opaque 1, Alpha 2;
Reflection None 1, Cubemap 2; morphing None 1, OneMap 2; Bump None 1, Dot3 3; shadows None 1, ShadowMap 2;
Detail None 0, WorldPlanar 13; ColorCorrection None 0, Matrix4x3 1; AlphaUsage Opacity 1, Luminosity 2.

Each payload is <name>.payload. The folder appears whole (written beside it and renamed), and only one
writer runs at a time.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from fixture_folder import write_folder  # noqa: E402

NONE = 0xFFFFFFFF


def name_table(names):
    area = b"".join(n.encode() + b"\0" * (4 - len(n) % 4) for n in names)
    return struct.pack("<II", len(area), len(names)) + area


def variant(key8, diffuse_alpha, further, decl, prog, shader):
    return struct.pack("<8I", *key8) + struct.pack("<4B", diffuse_alpha, *further) + struct.pack("<3I", decl, prog,
                                                                                                  shader)


def pipeline(names, class_index, flags, variants, count=None):
    return name_table(names) + struct.pack("<III", class_index, flags,
                                           len(variants) if count is None else count) + b"".join(variants)


# The description tests/Engine/Visual/pipelines/base.rp.tc gives: names in the order of first appearance
# (class, then each variant's declaration, program and shader).
BASE_NAMES = ["base", "VDecl/PNTC", "VProg/base", "FShader/base", "VProg/missing"]
BASE_VARIANTS = [
    variant([1, 1, 1, 1, 1, 1, 0, 0], 1, (0, 0, 0), 1, 2, 3),
    variant([8, 2, 2, 2, 3, 2, 13, 1], 2, (3, 7, 255), 1, 4, NONE),
]


def pool(names):
    data = b"".join(n.encode() + b"\0" for n in names)
    offsets = {}
    at = 0
    for n in names:
        offsets[n] = at
        at += len(n) + 1
    return data, offsets


def config(pool_bytes, variables, statics, pool_size=None, variable_count=None, static_count=None):
    out = struct.pack("<I", len(pool_bytes) if pool_size is None else pool_size) + pool_bytes
    out += struct.pack("<I", len(variables) if variable_count is None else variable_count)
    out += b"".join(struct.pack("<I", reg << 24 | offset) for reg, offset in variables)
    out += struct.pack("<I", len(statics) if static_count is None else static_count)
    for kind, offset, values in statics:
        out += struct.pack("<I", kind << 24 | offset) + struct.pack("<%df" % len(values), *values)
    return out


IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
MATRIX = [float(i) + 0.5 for i in range(16)]

# tests/Engine/Visual/pipelines/statics.rpcfg.tc: VP__LOW at c2, VP__HIGH at c4, VP__MATRIX at c8, VP__EDGE
# at c252, VP__LATE at c253; statics of all five and of the unregistered VP__NOPE.
STATIC_NAMES = ["VP__LOW", "VP__HIGH", "VP__MATRIX", "VP__EDGE", "VP__LATE", "VP__NOPE"]


def statics_config():
    data, at = pool(STATIC_NAMES)
    return config(data, [(2, at["VP__LOW"]), (4, at["VP__HIGH"]), (8, at["VP__MATRIX"]), (252, at["VP__EDGE"]),
                         (253, at["VP__LATE"])],
                  [(1, at["VP__LOW"], [1, 2, 3, 4]), (1, at["VP__HIGH"], [5, 6, 7, 8]), (4, at["VP__MATRIX"], MATRIX),
                   (4, at["VP__EDGE"], IDENTITY), (4, at["VP__LATE"], IDENTITY), (1, at["VP__NOPE"], [9, 9, 9, 9])])


def payloads():
    out = {"base_pipeline": pipeline(BASE_NAMES, 0, 5, BASE_VARIANTS), "statics_config": statics_config()}
    # Pipelines whose counts do not fit.
    out["pipeline_huge_variant_count"] = pipeline(BASE_NAMES, 0, 0, BASE_VARIANTS[:1], count=0x10000000)
    out["pipeline_variants_past_end"] = pipeline(BASE_NAMES, 0, 0, BASE_VARIANTS[:1], count=2)
    out["pipeline_short_header"] = name_table(BASE_NAMES) + struct.pack("<II", 0, 0)
    out["pipeline_names_past_end"] = struct.pack("<II", 400, 3) + b"base\0\0\0\0"
    # Configurations whose counts do not fit.
    data, at = pool(["VP__A", "VP__B"])
    good_vars = [(11, at["VP__A"]), (12, at["VP__B"])]
    good_statics = [(1, at["VP__A"], [1, 2, 3, 4])]
    out["config_short_pool"] = config(data, good_vars, good_statics, pool_size=4096)
    out["config_short_variables"] = config(data, good_vars, good_statics, variable_count=0x40000000)
    out["config_short_statics"] = config(data, good_vars, good_statics, static_count=0x40000000)
    out["config_short_static_value"] = config(data, good_vars, good_statics)[:-4]
    out["config_short_matrix_value"] = config(data, good_vars, [(4, at["VP__B"], IDENTITY)])[:-8]
    out["config_no_static_count"] = struct.pack("<I", len(data)) + data + struct.pack("<I", 0)
    # Entries refused one by one; VP__A at c11 applies in each.
    out["config_offset_outside_pool"] = config(data, good_vars + [(13, len(data) + 40)],
                                               good_statics + [(1, 0xFFFFFF, [0, 0, 0, 0])])
    unterminated = b"VP__A\0VP__B"
    out["config_name_without_nul"] = config(unterminated, [(11, 0), (12, 6)], [(1, 0, [1, 2, 3, 4])])
    out["config_unknown_kind"] = config(data, good_vars, [(2, at["VP__B"], []), (1, at["VP__A"], [1, 2, 3, 4])])
    return out


def write(folder):
    for name, payload in payloads().items():
        with open(os.path.join(folder, name + ".payload"), "wb") as f:
            f.write(payload)


def main():
    write_folder(sys.argv[1], __file__, write)


if __name__ == "__main__":
    main()
