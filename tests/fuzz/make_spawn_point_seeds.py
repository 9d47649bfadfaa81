#!/usr/bin/python3
# Writes the seed inputs of fuzz_spawn_point_set into corpus/spawn_point_set: the payloads of the spawn-point
# tests' reference script (laid out from the format's rules), the short ones it makes, a truncated one, and a
# whole record (a 20-byte header) for the raw reading.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Engine", "Game3D"))
import spawn_ref  # noqa: E402
import seed_corpus  # noqa: E402

worked = spawn_ref.payload(spawn_ref.WORKED)[0]
scenario = spawn_ref.payload(spawn_ref.SCENARIO)[0]
seeds = {"worked.bin": worked, "scenario.bin": scenario, "scenario_truncated.bin": scenario[:-5],
         "record_scenario.bin": seed_corpus.record(spawn_ref.SpawnPointSetVersion, scenario)}
for what, data in spawn_ref.short_cases():
    seeds["short_" + what + ".bin"] = data
seed_corpus.write("spawn_point_set", seeds)
