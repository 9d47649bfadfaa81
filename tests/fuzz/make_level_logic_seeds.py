#!/usr/bin/python3
# Writes the seed inputs of fuzz_trigger_set, fuzz_marker_set and fuzz_graph_set into corpus/trigger_set,
# corpus/marker_set and corpus/graph_set: the payloads of the level-logic tests' reference script (laid out from
# the formats' rules; the fixtures equal what the .tc writers make of tests/Engine/Logic3D/sets), truncated
# ones, and whole records (a 20-byte header) for the raw reading.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Engine", "Logic3D"))
import l3d_sets_ref  # noqa: E402
import seed_corpus  # noqa: E402

cases = l3d_sets_ref.CASES
groups = {
    "trigger_set": (5, ["triggers", "odd_codes", "nine_vars"]),
    "marker_set": (5, ["markers", "markers_fewer"]),
    "graph_set": (4, ["graphs", "diamond", "parallel", "gap", "bad_edge_index", "bad_node_index", "bad_curve",
                      "fewer_curves", "more_names"]),
}
for corpus, (version, names) in groups.items():
    seeds = {name + ".bin": cases[name] for name in names}
    seeds[names[0] + "_truncated.bin"] = cases[names[0]][:-5]
    seeds["record_" + names[0] + ".bin"] = seed_corpus.record(version, cases[names[0]])
    seed_corpus.write(corpus, seeds)
