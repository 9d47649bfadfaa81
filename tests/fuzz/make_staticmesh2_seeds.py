#!/usr/bin/python3
"""Writes the seed corpus of the StaticMesh2 fuzz target into corpus/staticmesh2 beside this script: a few of the
records that the visual tests' fixture script lays out from the record's table."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, '..', 'Engine', 'Visual', 'make_staticmesh_fixtures.py')
subprocess.run(['/usr/bin/python3', SCRIPT, '--seeds', os.path.join(HERE, 'corpus', 'staticmesh2')], check=True)
