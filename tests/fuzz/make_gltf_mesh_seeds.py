#!/usr/bin/python3
# Writes the seed inputs of fuzz_gltf_mesh into corpus/gltf_mesh: the mesh converter's test models that keep
# their buffers inside the file (tests/Engine/Visual/make_gltf_fixtures.py lays them out from glTF's rules): a
# skinned primitive of two indices alone and beside a quad, and a triangle in glTF 1.0's layout.
import os
import subprocess
import tempfile

from seed_corpus import HERE, write

script = os.path.join(HERE, '..', 'Engine', 'Visual', 'make_gltf_fixtures.py')
with tempfile.TemporaryDirectory() as tmp:
    subprocess.run(['/usr/bin/python3', script, tmp], check=True)
    seeds = {}
    for name in ('short.gltf', 'short2.gltf', 'gltf1.gltf'):
        with open(os.path.join(tmp, name), 'rb') as f:
            seeds[name] = f.read()
write('gltf_mesh', seeds)
