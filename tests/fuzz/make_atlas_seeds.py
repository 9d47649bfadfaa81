#!/usr/bin/python3
"""Writes the seed corpus of the texture atlas loader's fuzz target into corpus/texture_atlas beside this
script: the atlas payloads (well-formed and damaged) that the video tests' fixture script lays out from the
format's rules."""
import os

import seed_corpus

seed_corpus.copy_fixture_payloads('texture_atlas', os.path.join('..', 'Driver', 'video', 'make_atlas_fixtures.py'))
