#!/usr/bin/python3
"""Writes the seed corpus of the animation clip's fuzz target into corpus/animation_clip beside this script:
the two clips of the clip tests (laid out by tests/Engine/Animation/clip_ref.py, which the tests hold equal to
the clip writer's output byte for byte), a one-node clip and that clip cut short at every byte, and a whole
record of version 7 for the raw reading.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'Engine', 'Animation'))
import clip_ref  # noqa: E402
import seed_corpus  # noqa: E402

small = clip_ref.clip(1, [('n', [clip_ref.float1('c', (0, 1), (1, 2))])], 0, (1, 2, 3))
seeds = {'walk.bin': clip_ref.WALK, 'turn.bin': clip_ref.TURN, 'small.bin': small,
         'record_v7.bin': seed_corpus.record(7, small)}
for n in range(len(small)):
    seeds['small_cut_%03d.bin' % n] = small[:n]
seed_corpus.write('animation_clip', seeds)
