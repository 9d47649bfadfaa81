// The translator on byte code written out by hand from the documented token encoding (instruction token:
// opcode in bits 0-15, from shader model 2 the count of parameter tokens in bits 24-27; parameter tokens:
// bit 31 set, register number in bits 0-10, register type in bits 28-30 and 11-12, write mask in bits
// 16-19 or swizzle in bits 16-23). The register maps are checked against the program text's own
// definitions of the registers it reads.
#include "Platform/d3d9/d3d9_ShaderTranslator.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using d3d9::ShaderTranslation;
using d3d9::ShaderTranslator;

std::vector<u8> code_of(const std::vector<u32>& tokens) {
    std::vector<u8> bytes;
    for (u32 t : tokens)
        bytes.insert(bytes.end(), {u8(t), u8(t >> 8), u8(t >> 16), u8(t >> 24)});
    return bytes;
}

bool translate(const std::vector<u32>& tokens, ShaderTranslation& out, const d3d9::BoundTextureKinds* bound = nullptr) {
    const std::vector<u8> code = code_of(tokens);
    return ShaderTranslator().translate(code.data(), u32(code.size()), bound, out);
}

// Byte code laid out at the very end of readable memory: the page after its last token is unmapped, so a
// read past the code faults at once instead of finding whatever lies there.
class CodeAtTheEndOfMemory {
public:
    explicit CodeAtTheEndOfMemory(const std::vector<u32>& tokens) {
        const std::vector<u8> bytes = code_of(tokens);
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        _size = (bytes.size() + page - 1) / page * page + page;
        void* block = mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return;
        _block = static_cast<u8*>(block);
        u8* const guard = _block + _size - page;
        if (mprotect(guard, page, PROT_NONE) != 0)
            return;
        _code = guard - bytes.size();
        std::memcpy(_code, bytes.data(), bytes.size());
        _length = u32(bytes.size());
    }
    ~CodeAtTheEndOfMemory() {
        if (_block)
            munmap(_block, _size);
    }
    CodeAtTheEndOfMemory(const CodeAtTheEndOfMemory&) = delete;
    CodeAtTheEndOfMemory& operator=(const CodeAtTheEndOfMemory&) = delete;

    bool ready() const { return _code != nullptr; }
    bool translate(ShaderTranslation& out) const { return ShaderTranslator().translate(_code, _length, nullptr, out); }

private:
    u8* _block = nullptr;
    size_t _size = 0;
    u8* _code = nullptr;
    u32 _length = 0;
};

std::vector<u32> registers(const Array<u32>& list) {
    return std::vector<u32>(list.begin(), list.end());
}

// "#define vs_c3 vs_uniforms_vec4[0]": register file letter and number -> slot, from the program text.
std::map<std::string, u32> register_slots(const ShaderTranslation& t, const std::string& array) {
    std::map<std::string, u32> slots;
    const std::string text = t.glsl.data();
    const std::regex define("#define [vp]s_([cib][0-9]+) " + array + "\\[([0-9]+)\\]");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), define); it != std::sregex_iterator(); ++it)
        slots[(*it)[1]] = u32(std::stoul((*it)[2]));
    return slots;
}

// Every register the program text defines sits at the slot of the translation's register list.
void expect_slots_match(const ShaderTranslation& t, const Array<u32>& list, const FixedString<32>& array, char file) {
    const std::map<std::string, u32> slots = register_slots(t, array.text());
    EXPECT_EQ(slots.size(), list.count()) << t.glsl.data();
    for (const auto& [reg, slot] : slots) {
        ASSERT_LT(slot, list.count()) << reg;
        EXPECT_EQ(reg, file + std::to_string(list[slot])) << "slot " << slot;
    }
}

// The default vertex program: dcl_position v0, dcl_color v1, m4x4 r9, v0, c3, mov oPos, r9, mov oD0, v1.
const std::vector<u32> DefaultVertexProgram = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A,
                                               0x900F0001, 0x00000014, 0x800F0009, 0x90E40000, 0xA0E40003, 0x00000001,
                                               0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF};
// The default fragment shader: mov r0, v0.
const std::vector<u32> DefaultFragmentShader = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
// ps_1_1: tex t0, mov r0, t0.
const std::vector<u32> Ps11Tex = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000001, 0x800F0000, 0xB0E40000, 0x0000FFFF};
// ps_2_0: dcl t0.xy, dcl_2d s0, texld r0, t0, s0, mov oC0, r0.
const std::vector<u32> Ps20Texld = {0xFFFF0200, 0x0200001F, 0x80000000, 0xB0030000, 0x0200001F,
                                    0x90000000, 0xA00F0800, 0x03000042, 0x800F0000, 0xB0E40000,
                                    0xA0E40800, 0x02000001, 0x800F0800, 0x80E40000, 0x0000FFFF};

TEST(D3D9ShaderTranslator, DefaultProgramsTranslateWithTheirConstantsAndInputs) {
    ShaderTranslation vs;
    ASSERT_TRUE(translate(DefaultVertexProgram, vs)) << vs.error.text();
    EXPECT_EQ(vs.stage, d3d9::shaderStageVertex);
    EXPECT_EQ(vs.major, 1u);
    EXPECT_EQ(vs.minor, 1u);
    const std::string text = vs.glsl.data();
    EXPECT_EQ(text.rfind("#version 120\n", 0), 0u);
    EXPECT_NE(text.find("void main()"), std::string::npos);
    EXPECT_NE(text.find("gl_FrontColor"), std::string::npos);
    EXPECT_STREQ(vs.float_array.text(), "vs_uniforms_vec4");
    EXPECT_EQ(registers(vs.float_registers), (std::vector<u32>{3, 4, 5, 6}));
    EXPECT_EQ(vs.float_slots, 4u);
    expect_slots_match(vs, vs.float_registers, vs.float_array, 'c');
    EXPECT_TRUE(vs.int_array.empty());
    EXPECT_TRUE(vs.bool_array.empty());
    ASSERT_EQ(vs.inputs.count(), 2u);
    EXPECT_EQ(vs.inputs[0].usage, D3DDECLUSAGE_POSITION);
    EXPECT_EQ(vs.inputs[0].index, 0u);
    EXPECT_NE(text.find(std::string("attribute vec4 ") + vs.inputs[0].name.text() + ";"), std::string::npos);
    EXPECT_EQ(vs.inputs[1].usage, D3DDECLUSAGE_COLOR);
    EXPECT_NE(text.find(std::string("attribute vec4 ") + vs.inputs[1].name.text() + ";"), std::string::npos);
    EXPECT_TRUE(vs.samplers.empty());
    EXPECT_FALSE(vs.depends_on_bound_kinds);

    ShaderTranslation ps;
    ASSERT_TRUE(translate(DefaultFragmentShader, ps)) << ps.error.text();
    EXPECT_EQ(ps.stage, d3d9::shaderStagePixel);
    EXPECT_NE(std::string(ps.glsl.data()).find("gl_FragColor"), std::string::npos);
    EXPECT_TRUE(ps.float_array.empty());
    EXPECT_EQ(ps.float_slots, 0u);
    ASSERT_EQ(ps.inputs.count(), 1u);
    EXPECT_EQ(ps.inputs[0].usage, D3DDECLUSAGE_COLOR);
    EXPECT_TRUE(ps.inputs[0].name.empty());
}

TEST(D3D9ShaderTranslator, ShaderModel1SamplesAsBoundAndLaterModelsAsDeclared) {
    d3d9::BoundTextureKinds cube;
    cube.stage[0] = d3d9::samplerKindCube;

    ShaderTranslation t;
    ASSERT_TRUE(translate(Ps11Tex, t)) << t.error.text();
    ASSERT_EQ(t.samplers.count(), 1u);
    EXPECT_EQ(t.samplers[0].kind, d3d9::samplerKind2D);
    EXPECT_TRUE(t.depends_on_bound_kinds);
    EXPECT_NE(std::string(t.glsl.data()).find(std::string("uniform sampler2D ") + t.samplers[0].name.text() + ";"),
              std::string::npos);

    ASSERT_TRUE(translate(Ps11Tex, t, &cube)) << t.error.text();
    ASSERT_EQ(t.samplers.count(), 1u);
    EXPECT_EQ(t.samplers[0].kind, d3d9::samplerKindCube);
    EXPECT_NE(std::string(t.glsl.data()).find(std::string("uniform samplerCube ") + t.samplers[0].name.text() + ";"),
              std::string::npos);

    // dcl_2d decides, whatever is bound.
    ASSERT_TRUE(translate(Ps20Texld, t, &cube)) << t.error.text();
    ASSERT_EQ(t.samplers.count(), 1u);
    EXPECT_EQ(t.samplers[0].stage, 0u);
    EXPECT_EQ(t.samplers[0].kind, d3d9::samplerKind2D);
    EXPECT_FALSE(t.depends_on_bound_kinds);
    ASSERT_EQ(t.inputs.count(), 1u);
    EXPECT_EQ(t.inputs[0].usage, D3DDECLUSAGE_TEXCOORD);
}

TEST(D3D9ShaderTranslator, BumpMatricesFollowTheConstantsInTheFloatArray) {
    // ps_1_1: tex t0, texbem t1, t0, texbem t2, t0, mul r0, t1, c3, add r0, r0, c1, add r0, r0, t2.
    const std::vector<u32> tokens = {0xFFFF0101, 0x00000042, 0xB00F0000, 0x00000043, 0xB00F0001, 0xB0E40000,
                                     0x00000043, 0xB00F0002, 0xB0E40000, 0x00000005, 0x800F0000, 0xB0E40001,
                                     0xA0E40003, 0x00000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000002,
                                     0x800F0000, 0x80E40000, 0xB0E40002, 0x0000FFFF};
    ShaderTranslation t;
    ASSERT_TRUE(translate(tokens, t)) << t.error.text();
    EXPECT_EQ(t.float_registers.count(), 2u);
    expect_slots_match(t, t.float_registers, t.float_array, 'c');
    EXPECT_EQ(t.float_slots, 6u);
    ASSERT_EQ(t.samplers.count(), 3u);
    EXPECT_EQ(t.samplers[0].texbem_slot, -1);
    const std::string text = t.glsl.data();
    for (u32 i = 1; i < 3; ++i) {
        ASSERT_GE(t.samplers[i].texbem_slot, 2) << i;
        const std::string define = std::string("#define ") + t.samplers[i].name.text() + "_texbem " +
                                   t.float_array.text() + "[" + std::to_string(t.samplers[i].texbem_slot) + "]";
        EXPECT_NE(text.find(define), std::string::npos) << define << "\n" << text;
    }
    EXPECT_NE(t.samplers[1].texbem_slot, t.samplers[2].texbem_slot);
}

TEST(D3D9ShaderTranslator, IntegerAndBooleanConstantsHaveTheirOwnArrays) {
    // vs_2_0: dcl_position v0, mov r0, v0, rep i1, add r0, r0, c1, endrep, if b2, add r0, r0, c0, endif,
    // mov oPos, r0.
    const std::vector<u32> tokens = {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0x800F0000, 0x90E40000,
                                     0x01000026, 0xF0E40001, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40001, 0x00000027,
                                     0x01000028, 0xE0E40802, 0x03000002, 0x800F0000, 0x80E40000, 0xA0E40000, 0x0000002B,
                                     0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF};
    ShaderTranslation t;
    ASSERT_TRUE(translate(tokens, t)) << t.error.text();
    EXPECT_EQ(t.float_registers.count(), 2u);
    expect_slots_match(t, t.float_registers, t.float_array, 'c');
    EXPECT_EQ(registers(t.int_registers), std::vector<u32>{1});
    EXPECT_STREQ(t.int_array.text(), "vs_uniforms_ivec4");
    expect_slots_match(t, t.int_registers, t.int_array, 'i');
    EXPECT_EQ(registers(t.bool_registers), std::vector<u32>{2});
    expect_slots_match(t, t.bool_registers, t.bool_array, 'b');
}

TEST(D3D9ShaderTranslator, DefinedFloatRegistersComeWithTheirValues) {
    // ps_2_0: def c5, 1, 0.5, 0.25, 1, mov oC0, c5.
    const std::vector<u32> tokens = {0xFFFF0200, 0x05000051, 0xA00F0005, 0x3F800000, 0x3F000000, 0x3E800000,
                                     0x3F800000, 0x02000001, 0x800F0800, 0xA0E40005, 0x0000FFFF};
    ShaderTranslation t;
    ASSERT_TRUE(translate(tokens, t)) << t.error.text();
    ASSERT_EQ(t.float_defines.count(), 1u);
    EXPECT_EQ(t.float_defines[0].index, 5u);
    EXPECT_EQ(std::vector<float>(t.float_defines[0].value, t.float_defines[0].value + 4),
              (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
    // A failed translation keeps none.
    ASSERT_FALSE(translate({0xFFFF0104, 0x0000FFFF}, t));
    EXPECT_TRUE(t.float_defines.empty());
}

TEST(D3D9ShaderTranslator, CodeItCannotTranslateGivesAReasonAndAnEmptyResult) {
    const struct {
        const char* what;
        std::vector<u32> tokens;
        const char* reason;
    } cases[] = {
        {"no tokens", {}, "not whole 32-bit tokens"},
        {"a version alone", {0xFFFE0101}, "not whole 32-bit tokens"},
        {"not a version", {0x12345678, 0x0000FFFF}, "version token 0x12345678"},
        {"vs_4_0", {0xFFFE0400, 0x0000FFFF}, "not vs_1_1 to vs_3_0"},
        {"ps_1_0", {0xFFFF0100, 0x0000FFFF}, "not vs_1_1 to vs_3_0"},
        // ps_1_4: texld r0, t0, mov r0, r0.
        {"ps_1_4",
         {0xFFFF0104, 0x00000042, 0x800F0000, 0xB0E40000, 0x00000001, 0x800F0000, 0x80E40000, 0x0000FFFF},
         "ps_1_4 is not supported: its texld is not translated"},
        {"an unknown opcode", {0xFFFE0200, 0x00001234, 0x0000FFFF}, "an unknown opcode"},
        {"a comment past the end", {0xFFFE0200, 0x0010FFFE, 0x0000FFFF}, "past the end of the code"},
        {"an instruction past the end", {0xFFFE0200, 0x03000001, 0x800F0000, 0x0000FFFF}, "past the end of the code"},
        {"an unknown shader model 1 opcode", {0xFFFE0101, 0x00001234, 0x0000FFFF}, "byte 4: "},
        {"no end token",
         {DefaultVertexProgram.begin(), DefaultVertexProgram.end() - 1},
         "does not end with the end token"},
    };
    for (const auto& c : cases) {
        ShaderTranslation t;
        ASSERT_TRUE(translate(DefaultVertexProgram, t));
        EXPECT_FALSE(translate(c.tokens, t)) << c.what;
        EXPECT_NE(std::string(t.error.text()).find(c.reason), std::string::npos) << c.what << ": " << t.error.text();
        EXPECT_TRUE(t.glsl.empty()) << c.what;
        EXPECT_TRUE(t.float_registers.empty() && t.inputs.empty() && t.float_array.empty()) << c.what;
    }
    // Bytes that are not whole tokens.
    const std::vector<u8> ragged = {0x01, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
    ShaderTranslation t;
    EXPECT_FALSE(ShaderTranslator().translate(ragged.data(), u32(ragged.size()), nullptr, t));
    EXPECT_FALSE(ShaderTranslator().translate(nullptr, 8, nullptr, t));
}

TEST(D3D9ShaderTranslator, InstructionsThatDoNotEndBeforeTheEndTokenAreRefusedBeforeTheParserReadsPastIt) {
    // The parser takes a definition's register and values by its opcode, wherever the code ends: code whose
    // walk from the version does not reach the end token with whole instructions is refused, before a read
    // past its last token.
    const struct {
        const char* what;
        std::vector<u32> tokens;
        const char* reason;
    } refused[] = {
        // def c0 with one of its four values.
        {"vs_1_1: a def cut short by the end token",
         {0xFFFE0101, 0x00000051, 0xA00F0000, 0x3F800000, 0x0000FFFF},
         "byte 4: an instruction or comment block past the end of the code"},
        // tex t0, then a def (co-issued and predicated) whose register would be the end token.
        {"ps_1_3: a def with the co-issue and predicate bits before the end token",
         {0xFFFF0103, 0x00000042, 0xB00F0000, 0x50000051, 0x0000FFFF},
         "byte 12: an instruction token with reserved bits set"},
        // A dcl with bits 30, 28 and 27 set and filler parameters, then a def of its register alone.
        {"vs_1_1: a dcl with reserved bits set",
         {0xFFFE0101, 0x5800001F, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0x00000051, 0xA00F0000, 0x0000FFFF},
         "byte 4: an instruction token with reserved bits set"},
        {"vs_1_1: an instruction only pixel shaders have",
         {0xFFFE0101, 0x00000042, 0xC00F0000, 0x0000FFFF},
         "byte 4: an unknown opcode"},
        {"vs_1_1: an end token before the end, then a def",
         {0xFFFE0101, 0x0000FFFF, 0x00000051, 0xA00F0000, 0x0000FFFF},
         "byte 4: an end token before the end of the code"},
        // def c0 whose length field counts its register alone.
        {"vs_2_0: a def of one parameter token",
         {0xFFFE0200, 0x01000051, 0xA00F0000, 0x0000FFFF},
         "byte 4: a declaration or definition of other than its documented length"},
        {"ps_2_0: a defb of no parameter token",
         {0xFFFF0200, 0x0000002F, 0x0000FFFF},
         "byte 4: a declaration or definition of other than its documented length"},
        {"vs_2_0: an end token before the end, then a def",
         {0xFFFE0200, 0x0000FFFF, 0x05000051, 0xA00F0000, 0x0000FFFF},
         "byte 4: an end token before the end of the code"},
        // Instructions whose last parameter would be the end token.
        {"vs_1_1: a mov whose source would be the end token",
         {0xFFFE0101, 0x00000001, 0x800F0000, 0x0000FFFF},
         "byte 4: an instruction or comment block past the end of the code"},
        {"ps_1_1: a def whose fourth value would be the end token",
         {0xFFFF0101, 0x00000051, 0xA00F0000, 0x3F800000, 0x3F800000, 0x3F800000, 0x0000FFFF},
         "byte 4: an instruction or comment block past the end of the code"},
        {"vs_2_0: a mov of two parameter tokens, the second the end token",
         {0xFFFE0200, 0x02000001, 0x800F0000, 0x0000FFFF},
         "byte 4: an instruction or comment block past the end of the code"},
        {"vs_2_0: a comment of one token, the end token",
         {0xFFFE0200, 0x0001FFFE, 0x0000FFFF},
         "byte 4: an instruction or comment block past the end of the code"},
    };
    for (const auto& c : refused) {
        const CodeAtTheEndOfMemory code(c.tokens);
        ASSERT_TRUE(code.ready());
        ShaderTranslation t;
        EXPECT_FALSE(code.translate(t)) << c.what;
        EXPECT_NE(std::string(t.error.text()).find(c.reason), std::string::npos) << c.what << ": " << t.error.text();
        EXPECT_TRUE(t.glsl.empty()) << c.what;
    }

    // Walks that reach the end token: a def with its four values, co-issue in a pixel shader.
    const struct {
        const char* what;
        std::vector<u32> tokens;
    } translated[] = {
        // def c0, 1, 0.5, 0.25, 1, mov oPos, c0.
        {"vs_1_1: def, mov",
         {0xFFFE0101, 0x00000051, 0xA00F0000, 0x3F800000, 0x3F000000, 0x3E800000, 0x3F800000, 0x00000001, 0xC00F0000,
          0xA0E40000, 0x0000FFFF}},
        // mov r0.rgb, v0 + mov r0.a, c0.a.
        {"ps_1_1: co-issued movs",
         {0xFFFF0101, 0x00000001, 0x80070000, 0x90E40000, 0x40000001, 0x80080000, 0xA0FF0000, 0x0000FFFF}},
    };
    for (const auto& c : translated) {
        const CodeAtTheEndOfMemory code(c.tokens);
        ASSERT_TRUE(code.ready());
        ShaderTranslation t;
        EXPECT_TRUE(code.translate(t)) << c.what << ": " << t.error.text();
    }
}

// A constant table comment of one float4 array, count registers from first, laid out as the documented
// D3DXSHADER_CONSTANTTABLE: "CTAB", the header (size 28, creator, version, constant count, constant records,
// flags, target), one constant record (name, register set 2, index, count, reserved, type record, default
// value), its type record (class vector, type float, 1 row, 4 columns, count elements, no members), then
// the texts, padded to whole tokens.
std::vector<u32> constant_table(u32 version, u16 first, u16 count) {
    std::vector<u8> body = {'C', 'T', 'A', 'B'};
    const auto u16s = [&body](std::initializer_list<u16> values) {
        for (u16 v : values)
            body.insert(body.end(), {u8(v), u8(v >> 8)});
    };
    const auto u32s = [&body](std::initializer_list<u32> values) {
        for (u32 v : values)
            body.insert(body.end(), {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)});
    };
    constexpr u32 Info = 28, Type = 48, Name = 64, Creator = Name + 6, Target = Creator + 5;
    u32s({28, Creator, version, 1, Info, 0, Target});
    u32s({Name});
    u16s({2, first, count, 0});
    u32s({Type, 0});
    u16s({1, 3, 1, 4, count, 0});
    u32s({0});
    const std::string target = std::string(version >> 16 == 0xFFFE ? "vs_" : "ps_") +
                               std::to_string((version >> 8) & 0xFF) + "_" + std::to_string(version & 0xFF);
    for (const std::string& text : {std::string("bones"), std::string("test"), target})
        body.insert(body.end(), text.c_str(), text.c_str() + text.size() + 1);
    body.resize((body.size() + 3) / 4 * 4);
    std::vector<u32> tokens = {0xFFFE | u32(body.size() / 4) << 16};
    for (size_t at = 0; at < body.size(); at += 4)
        tokens.push_back(u32(body[at]) | u32(body[at + 1]) << 8 | u32(body[at + 2]) << 16 | u32(body[at + 3]) << 24);
    return tokens;
}

std::vector<u32> joined(std::initializer_list<std::vector<u32>> parts) {
    std::vector<u32> tokens;
    for (const std::vector<u32>& part : parts)
        tokens.insert(tokens.end(), part.begin(), part.end());
    return tokens;
}

TEST(D3D9ShaderTranslator, RelativelyAddressedRegistersAreWalkedAsTheParserReadsThem) {
    // A register token with bit 13 set is relatively addressed. In shader model 1 a source reads a0.x and no
    // further token, and a destination has no relative form: the parser counts an address token for it and
    // would read the rest of the code out of step, past its end. From shader model 2 an address token
    // follows the register token, inside its instruction. Code laid out at the end of readable memory.
    const struct {
        const char* what;
        std::vector<u32> tokens;
        const char* reason; // null: any reason the parser gives
    } refused[] = {
        // tex t0 relatively addressed, tex t81: out of step, the parser would take t81 for a def.
        {"ps_1_1: tex of a relatively addressed t0, then tex",
         {0xFFFF0101, 0x00000042, 0xB00F2000, 0x00000042, 0xB00F0051, 0x0000FFFF},
         "byte 8: a relatively addressed destination, which shader model 1 does not have"},
        // mov r0 relatively addressed, v0; mov r81, v0.
        {"vs_1_1: mov to a relatively addressed r0, then mov",
         {0xFFFE0101, 0x00000001, 0x800F2000, 0x90E40000, 0x00000001, 0x800F0051, 0x90E40000, 0x0000FFFF},
         "byte 8: a relatively addressed destination, which shader model 1 does not have"},
        // mov r0.rgb, v0 + co-issued mov r0.a relatively addressed, c0.a.
        {"ps_1_1: a co-issued mov to a relatively addressed r0",
         {0xFFFF0101, 0x00000001, 0x80070000, 0x90E40000, 0x40000001, 0x80082000, 0xA0FF0000, 0x0000FFFF},
         "byte 20: a relatively addressed destination, which shader model 1 does not have"},
        // mov r0, c0[a0.x] with no address token; the parser would take the end token for it.
        {"vs_2_0: a relatively addressed source as its instruction's last token",
         {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E42000, 0x0000FFFF},
         "byte 12: a relatively addressed register without its address token"},
        // The same before another instruction: the parser would take that instruction's token for it.
        {"vs_2_0: a relatively addressed source without its address token, then mov",
         {0xFFFE0200, 0x02000001, 0x800F0000, 0xA0E42000, 0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF},
         "byte 12: a relatively addressed register without its address token"},
        // mov r0, c0[a0.x] counting its address token, which would be the end token.
        {"vs_2_0: a relatively addressed source whose address token would be the end token",
         {0xFFFE0200, 0x03000001, 0x800F0000, 0xA0E42000, 0x0000FFFF},
         "byte 4: an instruction or comment block past the end of the code"},
        // mov r0, c0 relatively addressed: pixel shaders before shader model 3 have no relative addressing,
        // and the parser, which reads no address token for it, says so.
        {"ps_1_1: mov from a relatively addressed c0",
         {0xFFFF0101, 0x00000001, 0x800F0000, 0xA0E42000, 0x0000FFFF},
         nullptr},
    };
    for (const auto& c : refused) {
        const CodeAtTheEndOfMemory code(c.tokens);
        ASSERT_TRUE(code.ready());
        ShaderTranslation t;
        EXPECT_FALSE(code.translate(t)) << c.what;
        const std::string error = t.error.text();
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_NE(error.find(c.reason ? c.reason : ""), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(t.glsl.empty()) << c.what;
    }

    // Relatively addressed sources of a constant array the table names (c3 to c6, c20 to c27).
    const u32 vs11 = 0xFFFE0101, vs20 = 0xFFFE0200;
    const struct {
        const char* what;
        std::vector<u32> tokens;
        std::vector<u32> float_registers;
    } translated[] = {
        // dcl_position v0, mov a0.x, v0.x, mov oPos, c3[a0.x]: no address token.
        {"vs_1_1: mov from c3[a0.x]",
         joined({{vs11},
                 constant_table(vs11, 3, 4),
                 {0x0000001F, 0x80000000, 0x900F0000, 0x00000001, 0xB0010000, 0x90000000, 0x00000001, 0xC00F0000,
                  0xA0E42003, 0x0000FFFF}}),
         {3, 4, 5, 6}},
        // dcl_position v0, mova a0.x, v0.x, dp4 r0.x, v0, c20[a0.x] (its address token a0.x last), mov oPos,
        // r0.
        {"vs_2_0: dp4 with c20[a0.x]",
         joined({{vs20},
                 constant_table(vs20, 20, 8),
                 {0x0200001F, 0x80000000, 0x900F0000, 0x0200002E, 0xB0010000, 0x90000000, 0x04000009, 0x80010000,
                  0x90E40000, 0xA0E42014, 0xB0000000, 0x02000001, 0xC00F0000, 0x80E40000, 0x0000FFFF}}),
         {20, 21, 22, 23, 24, 25, 26, 27}},
    };
    for (const auto& c : translated) {
        const CodeAtTheEndOfMemory code(c.tokens);
        ASSERT_TRUE(code.ready());
        ShaderTranslation t;
        ASSERT_TRUE(code.translate(t)) << c.what << ": " << t.error.text();
        EXPECT_EQ(registers(t.float_registers), c.float_registers) << c.what;
    }
}

TEST(D3D9ShaderTranslator, RasteriserOutputsOtherThanPositionFogAndPointSizeAreRefused) {
    // Vertex programs before shader model 3 have three rasteriser outputs, oPos, oFog and oPts (0-2); the
    // parser names the varying of any other number after a usage it never sets, so the program text would
    // change from one translation to the next.
    const struct {
        const char* what;
        std::vector<u32> tokens;
        const char* reason;
    } refused[] = {
        // dcl_position v0, mov o3, v0.
        {"vs_1_1: a write of output 3",
         {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000001, 0xC00F0003, 0x90E40000, 0x0000FFFF},
         "byte 20: a rasteriser output other than oPos, oFog and oPts"},
        // dcl_position v0, mov oPos, v0, mov r0, o2047.
        {"vs_2_0: a read of output 2047",
         {0xFFFE0200, 0x0200001F, 0x80000000, 0x900F0000, 0x02000001, 0xC00F0000, 0x90E40000, 0x02000001, 0x800F0000,
          0xC0E407FF, 0x0000FFFF},
         "byte 36: a rasteriser output other than oPos, oFog and oPts"},
    };
    for (const auto& c : refused) {
        ShaderTranslation t;
        EXPECT_FALSE(translate(c.tokens, t)) << c.what << ": " << t.glsl.data();
        EXPECT_NE(std::string(t.error.text()).find(c.reason), std::string::npos) << c.what << ": " << t.error.text();
        EXPECT_TRUE(t.glsl.empty()) << c.what;
    }

    // dcl_position v0, mov oPos, v0, mov oFog, v0.x, mov oPts, v0.x: the same program text each time.
    const std::vector<u32> vs11 = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000001, 0xC00F0000, 0x90E40000,
                                   0x00000001, 0xC0010001, 0x90000000, 0x00000001, 0xC0010002, 0x90000000, 0x0000FFFF};
    // The same in vs_2_0, whose instruction tokens count their parameter tokens.
    const std::vector<u32> vs20 = [&vs11] {
        std::vector<u32> tokens = vs11;
        tokens[0] = 0xFFFE0200, tokens[1] = 0x0200001F;
        for (u32 at : {4u, 7u, 10u})
            tokens[at] |= 0x02000000;
        return tokens;
    }();
    for (const std::vector<u32>* tokens : {&vs11, &vs20}) {
        ShaderTranslation first, second;
        ASSERT_TRUE(translate(*tokens, first)) << first.error.text();
        ASSERT_TRUE(translate(*tokens, second)) << second.error.text();
        EXPECT_STREQ(first.glsl.data(), second.glsl.data());
        EXPECT_NE(std::string(first.glsl.data()).find("gl_Position"), std::string::npos) << first.glsl.data();
    }
}

} // namespace
