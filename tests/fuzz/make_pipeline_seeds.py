#!/usr/bin/python3
"""Writes the seed corpus of the render pipeline loaders' fuzz target into corpus/render_pipeline beside this
script: the pipeline and configuration payloads (well-formed and damaged) that the visual tests' fixture
script lays out from the formats' rules."""
import os

import seed_corpus

seed_corpus.copy_fixture_payloads('render_pipeline', os.path.join('..', 'Engine', 'Visual', 'make_pipeline_fixtures.py'))
