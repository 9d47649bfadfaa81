#!/usr/bin/python3
"""Writes the seed corpus of the MultiMesh2 fuzz target into corpus/multimesh2 beside this script: a few of the
records (well-formed and refused) that the visual tests' fixture script lays out from the record's table."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', 'Engine', 'Visual', 'make_multimesh_fixtures.py')
subprocess.run(['/usr/bin/python3', SCRIPT, '--seeds', os.path.join(HERE, 'corpus', 'multimesh2')], check=True)
