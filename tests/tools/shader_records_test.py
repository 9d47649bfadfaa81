"""The records tp25pack writes from the shader fixtures, read back with an independent reader of the package
and record formats and compared with token streams written from D3D9's encoding rules.

Usage: shader_records_test.py <tp25pack> <fixture folder>
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from d3d9_records import *  # noqa: E402,F403

TP25PACK = FIXTURES = None

SM1, SM2 = False, True

EXPECTED_TOKENS = {
    "default.vsh": [version("vs", 1, 1)]
    + dcl(POSITION, 0, dst(INPUT, 0), SM1)
    + dcl(COLOR, 0, dst(INPUT, 1), SM1)
    + ins(M4X4, [dst(TEMP, 9), src(INPUT, 0), src(CONST, 3)], SM1)
    + ins(MOV, [dst(RASTOUT, 0), src(TEMP, 9)], SM1)
    + ins(MOV, [dst(ATTROUT, 0), src(INPUT, 1)], SM1)
    + [END],
    "default.psh": [version("ps", 1, 1)] + ins(MOV, [dst(TEMP, 0), src(INPUT, 0)], SM1) + [END],
    "textured_2_0.psh": [version("ps", 2, 0)]
    + dcl(0, 0, dst(TEXTURE, 0, "xy"), SM2)
    + dcl(0, 0, dst(INPUT, 0), SM2)
    + dcl_sampler(TEX_2D, 0)
    + ins(TEXLD, [dst(TEMP, 0), src(TEXTURE, 0), src(SAMPLER, 0)], SM2)
    + ins(MUL, [dst(TEMP, 0), src(TEMP, 0), src(INPUT, 0)], SM2)
    + ins(MUL, [dst(TEMP, 0), src(TEMP, 0), src(CONST, 2)], SM2)
    + ins(MOV, [dst(COLOROUT, 0), src(TEMP, 0)], SM2)
    + [END],
    "bumped_1_1.psh": [version("ps", 1, 1)]
    + ins(TEX, [dst(TEXTURE, 0)], SM1)
    + ins(TEXBEM, [dst(TEXTURE, 1), src(TEXTURE, 0)], SM1)
    + ins(MUL, [dst(TEMP, 0), src(TEXTURE, 1), src(INPUT, 0)], SM1)
    + [END],
    # Without its constant table, which is compared on its own.
    "skinned_2_0.vsh": [version("vs", 2, 0)]
    + dcl(POSITION, 0, dst(INPUT, 0), SM2)
    + dcl(BLENDINDICES, 0, dst(INPUT, 1), SM2)
    + dcl(TEXCOORD, 0, dst(INPUT, 2), SM2)
    + ins(MOVA, [dst(ADDR, 0, "x"), src(INPUT, 1, "x")], SM2)
    + ins(DP4, [dst(TEMP, 0, "x"), src(INPUT, 0), src(CONST, 20, relative=True), address()], SM2)
    + ins(DP4, [dst(TEMP, 0, "y"), src(INPUT, 0), src(CONST, 21, relative=True), address()], SM2)
    + ins(DP4, [dst(TEMP, 0, "z"), src(INPUT, 0), src(CONST, 22, relative=True), address()], SM2)
    + ins(MOV, [dst(TEMP, 0, "w"), src(INPUT, 0, "w")], SM2)
    + ins(M4X4, [dst(RASTOUT, 0), src(TEMP, 0), src(CONST, 0)], SM2)
    + ins(MOV, [dst(TEXCRDOUT, 0), src(INPUT, 2)], SM2)
    + [END],
    "lit_3_0.vsh": [version("vs", 3, 0)]
    + dcl(POSITION, 0, dst(INPUT, 0), SM2)
    + dcl(TEXCOORD, 0, dst(INPUT, 1), SM2)
    + dcl(POSITION, 0, dst(OUTPUT, 0), SM2)
    + dcl(TEXCOORD, 0, dst(OUTPUT, 1), SM2)
    + dcl(COLOR, 1, dst(OUTPUT, 2), SM2)
    + ins(M4X4, [dst(OUTPUT, 0), src(INPUT, 0), src(CONST, 0)], SM2)
    + ins(MOV, [dst(OUTPUT, 1), src(INPUT, 1)], SM2)
    + ins(MOV, [dst(OUTPUT, 2), src(CONST, 4)], SM2)
    + [END],
    "lit_3_0.psh": [version("ps", 3, 0)]
    + def_(0, [1.0, 0.5, 0.0, 1.0])
    + dcl(TEXCOORD, 0, dst(INPUT, 0), SM2)
    + dcl(COLOR, 1, dst(INPUT, 1), SM2)
    + dcl_sampler(TEX_2D, 0)
    + dcl_sampler(TEX_CUBE, 1)
    + ins(TEXLD, [dst(TEMP, 0), src(INPUT, 0), src(SAMPLER, 0)], SM2)
    + ins(TEXLD, [dst(TEMP, 1), src(INPUT, 0), src(SAMPLER, 1)], SM2)
    + ins(MUL, [dst(TEMP, 0), src(TEMP, 0), src(TEMP, 1)], SM2)
    + ins(MUL, [dst(TEMP, 0), src(TEMP, 0), src(INPUT, 1)], SM2)
    + ins(MUL, [dst(COLOROUT, 0), src(TEMP, 0), src(CONST, 0)], SM2)
    + [END],
}

# FLOAT4 register set, vector class of float type, one row of four columns, 48 elements.
EXPECTED_CONSTANTS = {"skinned_2_0.vsh": [("bones", 2, 20, 48, 1, 3, 1, 4, 48)]}

FLOAT3, D3DCOLOR, DEFAULT = 2, 4, 0
EXPECTED_DECLS = {
    "default.vdecl": element(0, 0, FLOAT3, DEFAULT, POSITION, 0) + element(0, 12, D3DCOLOR, DEFAULT, COLOR, 0),
}


class ShaderRecords(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.package = os.path.join(cls.dir.name, "fixtures.tp25")
        args = [TP25PACK, "-m", "stored", cls.package]
        cls.classes = {}
        for file in sorted(list(EXPECTED_TOKENS) + list(EXPECTED_DECLS)):
            cls_name = {".vsh": "VertexProg", ".psh": "FragmentShader", ".vdecl": "VertexDecl"}[file[file.rindex("."):]]
            cls.classes[file] = cls_name
            args.append("%s:%s:%s" % (cls_name, file, os.path.join(FIXTURES, file)))
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.records = {r["name"]: r for r in read_package(cls.package)}

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def check_header(self, file):
        r = self.records[file]
        self.assertEqual(r["class_key"], lookup2(self.classes[file].encode()), file)
        self.assertEqual((r["version"], r["method"], r["flags"], r["reserved"]), (11, 0, 0, 0), file)
        self.assertEqual(r["record_size"], 16 + len(r["payload"]), file)
        self.assertEqual(r["payload_size"], len(r["payload"]), file)
        self.assertEqual(r["payload"][:4], b"DX9 ", file)
        return r["payload"][4:]

    def test_shader_records_hold_the_documented_tokens(self):
        for file, expected in EXPECTED_TOKENS.items():
            with self.subTest(file=file):
                code = self.check_header(file)
                tokens = tokens_of(code)
                if file in EXPECTED_CONSTANTS:
                    constants, tokens = split_ctab(tokens)
                    self.assertEqual(constants, EXPECTED_CONSTANTS[file])
                self.assertEqual(["%08X" % t for t in tokens], ["%08X" % t for t in expected])
                if self.classes[file] == "FragmentShader":
                    self.assertLess(len(code), 2048)

    def test_the_default_programs_have_their_18_and_5_tokens(self):
        self.assertEqual(len(self.check_header("default.vsh")), 72)
        self.assertEqual(len(self.check_header("default.psh")), 20)

    def test_declaration_records_end_with_the_end_element(self):
        for file, expected in EXPECTED_DECLS.items():
            with self.subTest(file=file):
                self.assertEqual(self.check_header(file), expected + DECL_END)
        self.assertEqual(len(self.records["default.vdecl"]["payload"]), 28)


if __name__ == "__main__":
    TP25PACK, FIXTURES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
