#!/usr/bin/python3
# Writes the seed inputs of fuzz_clipmesh2 into corpus/clipmesh2: the ClipMesh2 payloads of the physics
# tests' reference script (laid out from the format's rules), a truncated one, and one whole record (a
# 20-byte header, version 1) for the raw reading.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Engine", "Physics20"))
import clipmesh2_ref  # noqa: E402
import seed_corpus  # noqa: E402

level = clipmesh2_ref.payload(clipmesh2_ref.CASES["level"])
seeds = {
    "level.bin": level,
    "empty.bin": clipmesh2_ref.payload(clipmesh2_ref.CASES["empty"]),
    "bad_index.bin": clipmesh2_ref.payload(clipmesh2_ref.CASES["bad_index"]),
    "truncated.bin": level[:-5],
    "record_v1.bin": seed_corpus.record(1, level),
}
seed_corpus.write("clipmesh2", seeds)
