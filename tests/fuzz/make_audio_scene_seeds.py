#!/usr/bin/python3
# Writes the seed inputs of fuzz_audio_scene into corpus/audio_scene: the audio scene and buffer set
# payloads of the sound tests' reference script (laid out from the formats' rules), truncated ones, and
# whole records (a 20-byte header) for the raw reading.
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "Engine", "Sound3D"))
import audio_scene_ref  # noqa: E402
import seed_corpus  # noqa: E402

cases = audio_scene_ref.CASES
seeds = {name + ".bin": payload for name, payload in cases.items()}
seeds["level_truncated.bin"] = cases["level"][:-7]
seeds["sets_truncated.bin"] = cases["sets"][:-6]
seeds["record_scene_v2.bin"] = seed_corpus.record(2, cases["level"])
seeds["record_sets_v1.bin"] = seed_corpus.record(1, cases["sets"])
seed_corpus.write("audio_scene", seeds)
