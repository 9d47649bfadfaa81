// The shader assembler: the fixtures of tools/shaders assemble and translate (their token streams are
// compared with streams written from D3D9's encoding rules in shader_records_test.py); the default
// programs give exactly their documented tokens; sources it must refuse fail with a text that names the
// fault and its line; tp25pack reports the file and line and exits with 1.
#include "tools/shader_tools.h"

#include "Platform/d3d9/d3d9_ShaderTranslator.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using shader_tools::shaderClassFragmentShader;
using shader_tools::shaderClassVertexProg;

std::string fixture_source(const std::string& file) {
    return test::read_file(std::string(TARVOS_SHADER_FIXTURES) + "/" + file);
}

std::vector<u32> assembled(const std::string& file, shader_tools::ShaderClass shader_class) {
    std::vector<u32> tokens;
    std::string error;
    EXPECT_TRUE(shader_tools::assemble(fixture_source(file), shader_class, tokens, error)) << file << ": " << error;
    return tokens;
}

d3d9::ShaderTranslation translated(const std::vector<u32>& tokens) {
    std::vector<u8> code;
    for (u32 t : tokens)
        code.insert(code.end(), {u8(t), u8(t >> 8), u8(t >> 16), u8(t >> 24)});
    d3d9::ShaderTranslation t;
    EXPECT_TRUE(d3d9::ShaderTranslator().translate(code.data(), u32(code.size()), nullptr, t)) << t.error.text();
    return t;
}

TEST(ShaderAssembler, DefaultProgramsGiveExactlyTheirDocumentedTokens) {
    const std::vector<u32> vprog = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A,
                                    0x900F0001, 0x00000014, 0x800F0009, 0x90E40000, 0xA0E40003, 0x00000001,
                                    0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF};
    const std::vector<u32> fshader = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
    EXPECT_EQ(assembled("default.vsh", shaderClassVertexProg), vprog);
    EXPECT_EQ(assembled("default.psh", shaderClassFragmentShader), fshader);

    // The payload is the render class and the tokens, little-endian.
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(
        shader_tools::write_shader_payload(fixture_source("default.psh"), shaderClassFragmentShader, payload, error));
    const std::vector<u8> expected = {'D',  'X',  '9',  ' ',  0x01, 0x01, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x0F, 0x80, 0x00, 0x00, 0xE4, 0x90, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(payload, expected);
}

TEST(ShaderAssembler, FixturesTranslateWithTheirSamplersInputsAndConstants) {
    {
        const d3d9::ShaderTranslation t = translated(assembled("textured_2_0.psh", shaderClassFragmentShader));
        ASSERT_EQ(t.samplers.count(), 1u);
        EXPECT_EQ(t.samplers[0].kind, d3d9::samplerKind2D);
        EXPECT_EQ(std::vector<u32>(t.float_registers.begin(), t.float_registers.end()), std::vector<u32>{2});
    }
    {
        const d3d9::ShaderTranslation t = translated(assembled("bumped_1_1.psh", shaderClassFragmentShader));
        ASSERT_EQ(t.samplers.count(), 2u);
        EXPECT_EQ(t.samplers[0].texbem_slot, -1);
        EXPECT_EQ(t.samplers[1].texbem_slot, 0);
        EXPECT_EQ(t.float_slots, 2u);
        EXPECT_TRUE(t.depends_on_bound_kinds);
    }
    {
        // The declared array is read whole: its 48 registers take 48 slots in order.
        const d3d9::ShaderTranslation t = translated(assembled("skinned_2_0.vsh", shaderClassVertexProg));
        std::vector<u32> bones;
        for (u32 r : t.float_registers)
            if (r >= 20 && r < 68)
                bones.push_back(r);
        ASSERT_EQ(bones.size(), 48u);
        for (u32 i = 0; i < 48; ++i)
            EXPECT_EQ(bones[i], 20 + i);
        ASSERT_EQ(t.inputs.count(), 3u);
        EXPECT_EQ(t.inputs[1].usage, D3DDECLUSAGE_BLENDINDICES);
    }
    {
        // Shader model 3 inputs keep the usages of their declarations.
        const d3d9::ShaderTranslation t = translated(assembled("lit_3_0.psh", shaderClassFragmentShader));
        ASSERT_EQ(t.inputs.count(), 2u);
        EXPECT_EQ(t.inputs[0].usage, D3DDECLUSAGE_TEXCOORD);
        EXPECT_EQ(t.inputs[0].index, 0u);
        EXPECT_EQ(t.inputs[1].usage, D3DDECLUSAGE_COLOR);
        EXPECT_EQ(t.inputs[1].index, 1u);
        ASSERT_EQ(t.samplers.count(), 2u);
        EXPECT_EQ(t.samplers[1].kind, d3d9::samplerKindCube);
        EXPECT_FALSE(t.depends_on_bound_kinds);
        const std::string text = t.glsl.data();
        EXPECT_NE(text.find("gl_TexCoord[0]"), std::string::npos) << text;
        EXPECT_NE(text.find("gl_SecondaryColor"), std::string::npos) << text;
    }
    {
        const d3d9::ShaderTranslation t = translated(assembled("lit_3_0.vsh", shaderClassVertexProg));
        const std::string text = t.glsl.data();
        EXPECT_NE(text.find("gl_TexCoord[0]"), std::string::npos) << text;
        EXPECT_NE(text.find("gl_FrontSecondaryColor"), std::string::npos) << text;
    }
}

// A ps_3_0 shader of the given number of tokens: the version, adds (4 tokens) and movs (3), the output
// and the end.
std::string pixel_shader_of(u32 tokens) {
    std::string source = "ps_3_0\n";
    u32 left = tokens - 5;
    while (left % 4)
        source += "mov r0, c1\n", left -= 3;
    for (; left; left -= 4)
        source += "add r0, r0, c1\n";
    return source + "mov oC0, r0\n";
}

TEST(ShaderAssembler, PixelShaderCodeStaysUnder2048Bytes) {
    std::vector<u32> tokens;
    std::string error;
    EXPECT_TRUE(shader_tools::assemble(pixel_shader_of(511), shaderClassFragmentShader, tokens, error)) << error;
    EXPECT_EQ(tokens.size(), 511u);
    EXPECT_FALSE(shader_tools::assemble(pixel_shader_of(512), shaderClassFragmentShader, tokens, error));
    EXPECT_EQ(error, "the pixel shader's code is 2048 bytes; a FragmentShader record takes under 2048");
    EXPECT_TRUE(tokens.empty());
    // Vertex programs have no such limit.
    std::string source = "vs_2_0\ndcl_position v0\n";
    for (int i = 0; i < 200; ++i)
        source += "add r0, v0, c1\n";
    EXPECT_TRUE(shader_tools::assemble(source + "mov oPos, r0\n", shaderClassVertexProg, tokens, error)) << error;
}

TEST(ShaderAssembler, SourcesItRefusesFailWithTheFaultAndItsLine) {
    const struct {
        const char* what;
        const char* source;
        shader_tools::ShaderClass shader_class;
        const char* error;
    } cases[] = {
        {"syntax error", "ps_2_0\nmov r0, v0\nmovx r0, r0\nmov oC0, r0\n", shaderClassFragmentShader,
         "line 3: Unknown instruction 'movx'"},
        {"relative addressing without an array", "vs_2_0\ndcl_position v0\nmova a0.x, v0.x\nmov oPos, c20[a0.x]\n",
         shaderClassVertexProg,
         "line 4: c20[...] reads constants by relative addressing: declare their array with a line \"// @array "
         "<name> c<first> <count>\""},
        {"relative addressing beyond its array",
         "// @array bones c20 4\nvs_2_0\ndcl_position v0\nmova a0.x, v0.x\nmov oPos, c24[a0.x]\n",
         shaderClassVertexProg, "line 5: c24[...] reads constants by relative addressing"},
        {"vs_1_1 relative addressing",
         "// @array bones c20 4\nvs_1_1\ndcl_position v0\nmov a0.x, v0.x\nmov oPos, c20[a0.x]\n", shaderClassVertexProg,
         "line 5: relative addressing needs vs_2_0 or later (vs_1_1 does not assemble it)"},
        {"ps_1_4", "\n// texld of shader model 1.4\nps_1_4\ntexld r0, t0\n", shaderClassFragmentShader,
         "line 3: ps_1_4 is not supported: its texld is not translated (write ps_2_0 or later)"},
        {"vs_3_sw", "vs_3_sw\nmov oPos, c0\n", shaderClassVertexProg,
         "line 1: vs_3_sw is not supported (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0)"},
        {"pixel source for a vertex program", "ps_2_0\nmov oC0, c0\n", shaderClassVertexProg,
         "line 1: ps_2_0 source cannot make a VertexProg record (it needs vs_1_1 to vs_3_0)"},
        {"vertex source for a fragment shader", "vs_2_0\nmov oPos, c0\n", shaderClassFragmentShader,
         "line 1: vs_2_0 source cannot make a FragmentShader record (it needs ps_1_1 to ps_3_0)"},
        {"no version first", "mov oPos, c0\n", shaderClassVertexProg,
         "line 1: expected the version (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0) first"},
        {"no code", "// nothing\n\n", shaderClassVertexProg, "no code: the source must start with its version"},
        {"malformed array line", "// @array bones 20 4\nvs_2_0\nmov oPos, c0\n", shaderClassVertexProg,
         "line 1: expected \"// @array <name> c<first> <count>\""},
        {"overlapping arrays", "// @array a c20 4\n// @array b c23 4\nvs_2_0\nmov oPos, c0\n", shaderClassVertexProg,
         "line 2: array \"b\" repeats or overlaps array \"a\" of line 1"},
        {"an empty array", "// @array a c20 0\nvs_2_0\nmov oPos, c0\n", shaderClassVertexProg,
         "line 1: array \"a\" of 0 registers from c20: needs 1 or more registers below c8192"},
    };
    for (const auto& c : cases) {
        std::vector<u32> tokens = {1, 2};
        std::string error;
        EXPECT_FALSE(shader_tools::assemble(c.source, c.shader_class, tokens, error)) << c.what;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        EXPECT_TRUE(tokens.empty()) << c.what;
    }
}

TEST(ShaderAssembler, Tp25packNamesTheFileAndLineAndFails) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("shader_asm_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string source = (dir / "broken.psh").string(), output = (dir / "out.tp25").string();
    std::ofstream(source) << "ps_2_0\n\nmovx r0, v0\n";
    const std::string command = std::string(TARVOS_TP25PACK) + " " + output + " FragmentShader:broken:" + source +
                                " 2>" + (dir / "errors.txt").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string errors = test::read_file((dir / "errors.txt").string());
    EXPECT_NE(errors.find("tp25pack: " + source + ": line 3: Unknown instruction 'movx'\n"), std::string::npos)
        << errors;
    EXPECT_FALSE(std::filesystem::exists(output));
    std::filesystem::remove_all(dir);
}

} // namespace
