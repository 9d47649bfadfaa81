#!/usr/bin/python3
"""Writes the seed corpus of the StaticScene2 fuzz target into corpus/staticscene2 beside this script: a few of the
records that the visual tests' fixture script lays out from the record's table."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', 'Engine', 'Visual', 'make_staticscene_fixtures.py')
subprocess.run(['/usr/bin/python3', SCRIPT, '--seeds', os.path.join(HERE, 'corpus', 'staticscene2')], check=True)
