"""What the scripts that write the fuzz targets' seed corpora share: the whole resource record that a loader's
raw reading takes (a 20-byte header, little-endian whatever the stream's order: u32 size = 16 + payload, u32
class key, u32 name index, u8 version, method, flags and reserved, u32 payload length; then the payload), and
writing a corpus folder beside this script."""
import glob
import os
import shutil
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def record(version, payload):
    return struct.pack('<IIIBBBBI', 16 + len(payload), 0, 0, version, 0, 0, 0, len(payload)) + payload


def write(corpus, seeds):
    """Writes each seed (file name: bytes) into corpus/<corpus>."""
    out = os.path.join(HERE, 'corpus', corpus)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)


def copy_fixture_payloads(corpus, script):
    """Runs a tests' fixture script (its path from this folder) into a scratch folder and copies the *.payload
    files it writes into corpus/<corpus> as *.bin."""
    with tempfile.TemporaryDirectory() as work:
        fixtures = os.path.join(work, 'fixtures')
        subprocess.run(['/usr/bin/python3', os.path.join(HERE, script), fixtures], check=True)
        out = os.path.join(HERE, 'corpus', corpus)
        os.makedirs(out, exist_ok=True)
        for path in sorted(glob.glob(os.path.join(fixtures, '*.payload'))):
            shutil.copy(path, os.path.join(out, os.path.basename(path)[:-len('.payload')] + '.bin'))
