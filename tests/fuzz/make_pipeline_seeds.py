#!/usr/bin/python3
"""Writes the seed corpus of the render pipeline loaders' fuzz target into corpus/render_pipeline beside this
script: the pipeline and configuration payloads (well-formed and damaged) that the visual tests' fixture
script lays out from the formats' rules."""
import glob
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'corpus', 'render_pipeline')
SCRIPT = os.path.join(HERE, '..', 'Engine', 'Visual', 'make_pipeline_fixtures.py')

with tempfile.TemporaryDirectory() as work:
    fixtures = os.path.join(work, 'fixtures')
    subprocess.run(['/usr/bin/python3', SCRIPT, fixtures], check=True)
    os.makedirs(OUT, exist_ok=True)
    for path in sorted(glob.glob(os.path.join(fixtures, '*.payload'))):
        shutil.copy(path, os.path.join(OUT, os.path.basename(path)[:-len('.payload')] + '.bin'))
