"""The "Driver3DState" records tp25pack writes from state-block sources, read back with an independent reader
of the package format and compared with payloads laid out from the record's rules and Direct3D 9's documented
state numbers; and the sources the writer refuses, each with the line it names.

Usage: state_block_records_test.py <tp25pack> <fixture folder>
"""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from d3d9_records import read_package  # noqa: E402

TP25PACK = FIXTURES = None

# D3DRENDERSTATETYPE and D3DSAMPLERSTATETYPE values, from the Direct3D 9 documentation.
D3DRS_CULLMODE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHABLENDENABLE = 22, 19, 20, 27
D3DRS_SCISSORTESTENABLE, D3DRS_DEPTHBIAS = 174, 195
D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_MAGFILTER, D3DSAMP_MINFILTER, D3DSAMP_MIPMAPLODBIAS = 1, 2, 5, 6, 8


def f32(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


def payload(render, groups):
    """"DX9 ", N and the render states, M and the stage groups, little-endian."""
    out = b"DX9 " + struct.pack("<I", len(render))
    out += b"".join(struct.pack("<II", s, v) for s, v in render)
    out += struct.pack("<I", len(groups))
    for stage, states in groups:
        out += struct.pack("<HH", stage, len(states)) + b"".join(struct.pack("<II", s, v) for s, v in states)
    return out


class StateBlockRecords(unittest.TestCase):
    def pack(self, source):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        src = os.path.join(folder.name, "block.d3dstate")
        with open(src, "w") as f:
            f.write(source)
        out = os.path.join(folder.name, "block.tp25")
        run = subprocess.run([TP25PACK, "-m", "stored", out, "Driver3DState:block:" + src], capture_output=True,
                             text=True)
        return run, (read_package(out) if run.returncode == 0 else None)

    def test_the_fixture_holds_its_states_grouped_by_stage(self):
        with open(os.path.join(FIXTURES, "states", "blended.d3dstate")) as f:
            run, records = self.pack(f.read())
        self.assertEqual(run.returncode, 0, run.stderr)
        (record,) = records
        self.assertEqual(record["name"], "block")
        self.assertEqual(record["version"], 11)
        self.assertEqual(record["payload_size"], len(record["payload"]))
        expected = payload(
            [(D3DRS_ALPHABLENDENABLE, 1), (D3DRS_SRCBLEND, 5), (D3DRS_DESTBLEND, 6), (D3DRS_CULLMODE, 1),
             (D3DRS_DEPTHBIAS, f32(-0.5)), (D3DRS_SCISSORTESTENABLE, 0)],
            [(0, [(D3DSAMP_ADDRESSU, 3), (D3DSAMP_ADDRESSV, 3), (D3DSAMP_MINFILTER, 2),
                  (D3DSAMP_MIPMAPLODBIAS, f32(0.25))]),
             (7, []),
             (2, [(D3DSAMP_MAGFILTER, 1)])])
        self.assertEqual(record["payload"], expected)

    def test_an_empty_source_is_an_empty_block(self):
        run, records = self.pack("// nothing\n\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(records[0]["payload"], payload([], []))

    def test_numbers_at_the_limits(self):
        run, records = self.pack("4294967295 0xFFFFFFFF\nstage 65535\n13 4294967295\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(records[0]["payload"], payload([(0xFFFFFFFF, 0xFFFFFFFF)], [(65535, [(13, 0xFFFFFFFF)])]))

    def test_refused_sources_name_their_line(self):
        cases = [
            ("D3DRS_CULLMODE 1\nD3DRS_NOSUCH 1\n", "line 2: unknown render state \"D3DRS_NOSUCH\""),
            # Sampler names belong under a stage, render names before the first.
            ("D3DSAMP_MINFILTER 2\n", "line 1: unknown render state \"D3DSAMP_MINFILTER\""),
            ("stage 0\nD3DRS_CULLMODE 1\n", "line 2: unknown sampler state \"D3DRS_CULLMODE\""),
            ("D3DRS_CULLMODE\n", "line 1: expected a state and its value"),
            ("D3DRS_CULLMODE 1 2\n", "line 1: expected a state and its value"),
            ("D3DRS_CULLMODE 4294967296\n", "line 1: value \"4294967296\""),
            ("D3DRS_CULLMODE one\n", "line 1: value \"one\""),
            ("D3DRS_CULLMODE 1e40.0\n", "line 1: value \"1e40.0\""),
            ("stage 65536\n", "line 1: stage \"65536\": 0 to 65535"),
            ("stage 1\nstage 1\n", "line 2: stage 1 is given twice"),
        ]
        for source, message in cases:
            with self.subTest(source=source):
                run, _ = self.pack(source)
                self.assertEqual(run.returncode, 1)
                self.assertIn(message, run.stderr)


if __name__ == "__main__":
    TP25PACK, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1])
