#!/usr/bin/python3
"""Writes the seed corpus of the material record fuzz target into corpus/material beside this script: a few
of the records (well-formed and damaged) that the visual tests' fixture script lays out from the record's
table."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', 'Engine', 'Visual', 'make_material_fixtures.py')
subprocess.run(['/usr/bin/python3', SCRIPT, '--seeds', os.path.join(HERE, 'corpus', 'material')], check=True)
