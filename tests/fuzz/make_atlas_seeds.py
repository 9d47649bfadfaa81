#!/usr/bin/python3
"""Writes the seed corpus of the texture atlas loader's fuzz target into corpus/texture_atlas beside this
script: the atlas payloads (well-formed and damaged) that the video tests' fixture script lays out from the
format's rules."""
import glob
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'corpus', 'texture_atlas')
SCRIPT = os.path.join(HERE, '..', 'Driver', 'video', 'make_atlas_fixtures.py')

with tempfile.TemporaryDirectory() as work:
    fixtures = os.path.join(work, 'fixtures')
    subprocess.run(['/usr/bin/python3', SCRIPT, fixtures], check=True)
    os.makedirs(OUT, exist_ok=True)
    for path in sorted(glob.glob(os.path.join(fixtures, '*.payload'))):
        shutil.copy(path, os.path.join(OUT, os.path.basename(path)[:-len('.payload')] + '.bin'))
