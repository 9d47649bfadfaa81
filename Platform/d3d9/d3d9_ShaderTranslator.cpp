#include "Platform/d3d9/d3d9_ShaderTranslator.h"

#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <mojoshader.h>

#include <cstdarg>
#include <cstring>

namespace d3d9 {

namespace {

constexpr u32 EndToken = 0x0000FFFF;
// Beyond every register file of the shader models translated here.
constexpr u32 MaxConstantRegisters = 8192;

u32 token_at(const u8* code, u32 at) {
    return streambytes::load_le32(code + at);
}

void* shader_alloc(int bytes, void*) {
    return bytes < 0 ? nullptr : MemoryManager::alloc(u32(bytes));
}

void shader_free(void* block, void*) {
    MemoryManager::free(block);
}

void reset(ShaderTranslation& out) {
    out.stage = shaderStageVertex;
    out.major = out.minor = 0;
    out.glsl.clear();
    out.float_array = "", out.int_array = "", out.bool_array = "";
    out.float_registers.clear(), out.int_registers.clear(), out.bool_registers.clear();
    out.float_slots = 0;
    out.float_defines.clear();
    out.samplers.clear();
    out.inputs.clear();
    out.depends_on_bound_kinds = false;
    out.error = "";
}

bool fail(ShaderTranslation& out, const char* format, ...) TV_PRINTF_FORMAT(2, 3);
bool fail(ShaderTranslation& out, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, sizeof(text), format, args);
    va_end(args);
    reset(out);
    out.error = text;
    return false;
}

// A constant table of a comment block: every offset, count and name must lie inside the block before the
// parser reads it (its own checks do not reach the type records of structure members).
struct TableBlock {
    const u8* data;
    u32 size;
    u32 word(u32 at) const { return token_at(data, at); }
    u32 half(u32 at) const { return u32(data[at]) | u32(data[at + 1]) << 8; }
    bool holds(u32 at, u32 bytes) const { return at <= size && bytes <= size - at; }
    bool name_at(u32 at) const { return at < size && std::memchr(data + at, 0, size - at); }
    bool type_at(u32 at, u32 depth) const {
        if (depth > 8 || !holds(at, 16))
            return false;
        const u32 members = half(at + 10), member_info = word(at + 12);
        if (members == 0)
            return true;
        if (!holds(member_info, members * 8))
            return false;
        for (u32 m = 0; m < members; ++m)
            if (!name_at(word(member_info + m * 8)) || !type_at(word(member_info + m * 8 + 4), depth + 1))
                return false;
        return true;
    }
    bool valid() const {
        if (!holds(0, 28) || word(0) < 28 || !name_at(word(4)))
            return false;
        const u32 count = word(12), info = word(16);
        if (count > size / 20 || !holds(info, count * 20) || (word(24) && !name_at(word(24))))
            return false;
        for (u32 c = 0; c < count; ++c) {
            const u32 at = info + c * 20;
            if (!name_at(word(at)) || !type_at(word(at + 12), 0) || word(at + 16) >= size)
                return false;
        }
        return true;
    }
};

// True when every constant table among the comment blocks is whole (see TableBlock).
bool tables_whole(const u8* code, u32 length) {
    constexpr u32 CtabTag = 0x42415443; // "CTAB"
    for (u32 at = 4; at + 8 <= length; at += 4) {
        const u32 token = token_at(code, at);
        if ((token & 0xFFFF) != 0xFFFE || token_at(code, at + 4) != CtabTag)
            continue;
        const u32 bytes = ((token >> 16) & 0x7FFF) * 4;
        if (bytes < 4 || bytes > length - at - 4)
            return false;
        if (!TableBlock{code + at + 8, bytes - 4}.valid())
            return false;
    }
    return true;
}

// The parameter tokens of the shader model 1 instructions of vertex programs (vs_1_1) and of pixel shaders
// (ps_1_1 to ps_1_3): in shader model 1 an instruction token does not give its length, its opcode does.
constexpr i8 NoSuchInstruction = -1;
struct ShaderModel1Opcode {
    u16 opcode;
    i8 vertex, pixel;
};
constexpr ShaderModel1Opcode ShaderModel1Opcodes[] = {
    {0x00, 0, 0},                 // nop
    {0x01, 2, 2},                 // mov
    {0x02, 3, 3},                 // add
    {0x03, 3, 3},                 // sub
    {0x04, 4, 4},                 // mad
    {0x05, 3, 3},                 // mul
    {0x06, 2, NoSuchInstruction}, // rcp
    {0x07, 2, NoSuchInstruction}, // rsq
    {0x08, 3, 3},                 // dp3
    {0x09, 3, 3},                 // dp4
    {0x0A, 3, NoSuchInstruction}, // min
    {0x0B, 3, NoSuchInstruction}, // max
    {0x0C, 3, NoSuchInstruction}, // slt
    {0x0D, 3, NoSuchInstruction}, // sge
    {0x0E, 2, NoSuchInstruction}, // exp
    {0x0F, 2, NoSuchInstruction}, // log
    {0x10, 2, NoSuchInstruction}, // lit
    {0x11, 3, NoSuchInstruction}, // dst
    {0x12, NoSuchInstruction, 4}, // lrp
    {0x13, 2, NoSuchInstruction}, // frc
    {0x14, 3, NoSuchInstruction}, // m4x4
    {0x15, 3, NoSuchInstruction}, // m4x3
    {0x16, 3, NoSuchInstruction}, // m3x4
    {0x17, 3, NoSuchInstruction}, // m3x3
    {0x18, 3, NoSuchInstruction}, // m3x2
    {0x1F, 2, NoSuchInstruction}, // dcl: the usage token and the register
    {0x40, NoSuchInstruction, 1}, // texcoord
    {0x41, NoSuchInstruction, 1}, // texkill
    {0x42, NoSuchInstruction, 1}, // tex
    {0x43, NoSuchInstruction, 2}, // texbem
    {0x44, NoSuchInstruction, 2}, // texbeml
    {0x45, NoSuchInstruction, 2}, // texreg2ar
    {0x46, NoSuchInstruction, 2}, // texreg2gb
    {0x47, NoSuchInstruction, 2}, // texm3x2pad
    {0x48, NoSuchInstruction, 2}, // texm3x2tex
    {0x49, NoSuchInstruction, 2}, // texm3x3pad
    {0x4A, NoSuchInstruction, 2}, // texm3x3tex
    {0x4C, NoSuchInstruction, 3}, // texm3x3spec
    {0x4D, NoSuchInstruction, 2}, // texm3x3vspec
    {0x4E, 2, NoSuchInstruction}, // expp
    {0x4F, 2, NoSuchInstruction}, // logp
    {0x50, NoSuchInstruction, 4}, // cnd
    {0x51, 5, 5},                 // def: the register and four values
    {0x52, NoSuchInstruction, 2}, // texreg2rgb
    {0x53, NoSuchInstruction, 2}, // texdp3tex
    {0x54, NoSuchInstruction, 2}, // texm3x2depth
    {0x55, NoSuchInstruction, 2}, // texdp3
    {0x56, NoSuchInstruction, 2}, // texm3x3
    {0x58, NoSuchInstruction, 4}, // cmp
};

i32 shader_model1_parameters(u32 opcode, ShaderStage stage) {
    for (const ShaderModel1Opcode& op : ShaderModel1Opcodes)
        if (op.opcode == opcode)
            return stage == shaderStageVertex ? op.vertex : op.pixel;
    return NoSuchInstruction;
}

// From shader model 2 an instruction token gives its length, but the parser reads the parameters of a
// declaration or a definition by their documented count: those counts must be the ones given.
bool documented_length(u32 opcode, u32 tokens) {
    switch (opcode) {
    case 0x1F: // dcl
    case 0x2F: // defb
        return tokens == 2;
    case 0x30: // defi
    case 0x51: // def
        return tokens == 5;
    default:
        return true;
    }
}

// The register of a parameter token (bit 31 set, number in bits 0-10, type in bits 28-30 and 11-12), checked
// against the registers its type has where the parser would misread another: the rasteriser outputs of a
// vertex program are oPos, oFog and oPts (0-2), and the parser leaves the usage of any other unset, naming
// its varying after whatever that memory holds. Null for a register the parser may read.
const char* register_fault(u32 token, ShaderStage stage) {
    constexpr u32 RastOutType = 4, RastOutRegisters = 3;
    const u32 type = ((token >> 28) & 0x7) | ((token >> 8) & 0x18), number = token & 0x7FF;
    if (stage == shaderStageVertex && type == RastOutType && number >= RastOutRegisters)
        return "a rasteriser output other than oPos, oFog and oPts";
    return nullptr;
}

// The register tokens among the parameters of an instruction: a declaration's second (its first is the
// usage), a definition's first (the values follow), every parameter of any other instruction.
void register_parameters(u32 opcode, u32 tokens, u32& first, u32& last) {
    first = 0, last = tokens;
    if (opcode == 0x1F) // dcl
        first = 1;
    else if (opcode == 0x2F || opcode == 0x30 || opcode == 0x51) // defb, defi, def
        last = tokens < 1 ? tokens : 1;
}

// Where and why the walk of the code stopped short of its end token; what is null when it reached it.
struct CodeFault {
    u32 at = 0;
    const char* what = nullptr;
};

// Walks the register tokens among the parameters of the instruction at (register_parameters) as the parser
// reads them. A register token with bit 13 set is relatively addressed: in shader model 1 a source reads a0.x,
// which no token names, and a destination cannot be (the parser counts an address token for it that the code
// does not have, and would read the rest of the code out of step); from shader model 2 the address token
// follows its register token inside the instruction and is no register of its own.
CodeFault walk_registers(const u8* code, u32 at, u32 opcode, u32 tokens, ShaderStage stage, u32 major) {
    constexpr u32 RelativeAddress = 0x2000;
    u32 first, last;
    register_parameters(opcode, tokens, first, last);
    for (u32 p = first; p < last; ++p) {
        const u32 parameter_at = at + 4 + p * 4, parameter = token_at(code, parameter_at);
        if (const char* what = register_fault(parameter, stage))
            return {parameter_at, what};
        if (!(parameter & RelativeAddress))
            continue;
        if (major < 2) {
            // Every shader model 1 instruction's first register is its destination.
            if (p == first)
                return {parameter_at, "a relatively addressed destination, which shader model 1 does not have"};
        } else if (++p >= tokens) {
            return {parameter_at, "a relatively addressed register without its address token"};
        }
    }
    return {};
}

// Walks the code from the token after the version to the end token (the last token: translate checked it) by
// the documented token layout, as the parser walks it. The parser reads the parameters of an instruction
// without looking for the end of the code, so every instruction and comment block must lie before the end
// token and be as long as the parser takes it to be: an instruction token sets no reserved bit (in shader
// model 1: none but the opcode and, in pixel shaders, co-issue), its opcode is documented for the shader
// model and stage, its registers are ones the parser reads soundly (register_fault) and in step with the
// code's own tokens (walk_registers), and an end token ends the code.
CodeFault walk_code(const u8* code, u32 length, ShaderStage stage, u32 major) {
    constexpr u32 CommentOpcode = 0xFFFE, CoIssue = 0x40000000;
    const u32 end = length - 4;
    for (u32 at = 4; at < end;) {
        const u32 token = token_at(code, at);
        const u32 opcode = token & 0xFFFF;
        u32 tokens;
        if (token == EndToken)
            return {at, "an end token before the end of the code"};
        if (opcode == CommentOpcode) {
            if (token & 0x80000000)
                return {at, "a comment token with its reserved bit 31 set"};
            tokens = (token >> 16) & 0x7FFF;
        } else if (major >= 2) {
            // The documented opcodes run from nop (0) to breakp (0x60); the phase token is ps_1_4's.
            if (opcode > 0x60)
                return {at, "an unknown opcode"};
            tokens = (token >> 24) & 0x0F;
            if (!documented_length(opcode, tokens))
                return {at, "a declaration or definition of other than its documented length"};
        } else {
            const u32 allowed = 0xFFFF | (stage == shaderStagePixel ? CoIssue : 0);
            if (token & ~allowed)
                return {at, "an instruction token with reserved bits set"};
            const i32 parameters = shader_model1_parameters(opcode, stage);
            if (parameters == NoSuchInstruction)
                return {at, "an unknown opcode"};
            tokens = u32(parameters);
        }
        if (tokens > (end - at - 4) / 4)
            return {at, "an instruction or comment block past the end of the code"};
        if (opcode != CommentOpcode) {
            const CodeFault fault = walk_registers(code, at, opcode, tokens, stage, major);
            if (fault.what)
                return fault;
        }
        at += 4 + tokens * 4;
    }
    return {};
}

bool supported_version(u32 token, ShaderStage& stage, u32& major, u32& minor) {
    major = (token >> 8) & 0xFF, minor = token & 0xFF;
    const u32 version = major << 8 | minor;
    if ((token >> 16) == 0xFFFE) {
        stage = shaderStageVertex;
        return version == 0x101 || version == 0x200 || version == 0x201 || version == 0x300;
    }
    if ((token >> 16) == 0xFFFF) {
        stage = shaderStagePixel;
        return (version >= 0x101 && version <= 0x104) || version == 0x200 || version == 0x201 || version == 0x300;
    }
    return false;
}

// The parser's first error, with its byte offset when it has one.
void describe_errors(const MOJOSHADER_parseData& parsed, char* text, u32 size) {
    const MOJOSHADER_error& first = parsed.errors[0];
    const char* what = first.error ? first.error : "unknown error";
    int n = first.error_position >= 0 ? StringUtil::format(text, size, "byte %d: %s", first.error_position, what)
                                      : StringUtil::format(text, size, "%s", what);
    if (parsed.error_count > 1 && n >= 0 && u32(n) < size)
        StringUtil::format(text + n, size - u32(n), " (and %d more)", parsed.error_count - 1);
}

bool has_text(const Array<char>& glsl, const char* part) {
    return std::strstr(glsl.data(), part) != nullptr;
}

// The registers of the uniforms of one register file, in the order the program packs them.
bool collect_registers(const MOJOSHADER_parseData& parsed, MOJOSHADER_uniformType type, Array<u32>& registers) {
    for (int i = 0; i < parsed.uniform_count; ++i) {
        const MOJOSHADER_uniform& u = parsed.uniforms[i];
        if (u.type != type)
            continue;
        const u32 count = u.array_count > 0 ? u32(u.array_count) : 1;
        if (u.index < 0 || u32(u.index) >= MaxConstantRegisters || count > MaxConstantRegisters - u32(u.index))
            return false;
        for (u32 k = 0; k < count; ++k)
            if (registers.push_back(u32(u.index) + k) == Array<u32>::npos)
                return false;
    }
    return true;
}

// Names the packed array of one register file (count slots) after the program's own declaration of it.
bool name_array(const Array<char>& glsl, u32 count, const char* prefix, const char* type, FixedString<32>& name) {
    if (count == 0)
        return true;
    char text[32], declaration[64];
    StringUtil::format(text, sizeof(text), "%s_uniforms_%s", prefix, type);
    StringUtil::format(declaration, sizeof(declaration), "uniform %s %s[%u];", type, text, count);
    name = text;
    return has_text(glsl, declaration);
}

bool fill(const MOJOSHADER_parseData& parsed, ShaderTranslation& out) {
    if (!parsed.output || parsed.output_len < 0 || !out.glsl.resize(u32(parsed.output_len) + 1))
        return fail(out, "no program text");
    std::memcpy(out.glsl.data(), parsed.output, size_t(parsed.output_len));
    out.glsl[u32(parsed.output_len)] = 0;

    if (!collect_registers(parsed, MOJOSHADER_UNIFORM_FLOAT, out.float_registers) ||
        !collect_registers(parsed, MOJOSHADER_UNIFORM_INT, out.int_registers) ||
        !collect_registers(parsed, MOJOSHADER_UNIFORM_BOOL, out.bool_registers))
        return fail(out, "constant registers beyond %u, or out of memory", MaxConstantRegisters);
    const char* prefix = out.stage == shaderStageVertex ? "vs" : "ps";

    for (int i = 0; i < parsed.constant_count; ++i) {
        const MOJOSHADER_constant& c = parsed.constants[i];
        if (c.type != MOJOSHADER_UNIFORM_FLOAT || c.index < 0 || u32(c.index) >= MaxConstantRegisters)
            continue;
        ShaderDefinedConstant defined;
        defined.index = u32(c.index);
        std::memcpy(defined.value, c.value.f, sizeof(defined.value));
        if (out.float_defines.push_back(defined) == Array<ShaderDefinedConstant>::npos)
            return fail(out, "out of memory");
    }

    u32 texbem_slot = out.float_registers.count();
    for (int i = 0; i < parsed.sampler_count; ++i) {
        const MOJOSHADER_sampler& s = parsed.samplers[i];
        ShaderSampler sampler;
        if (s.index < 0 || u32(s.index) >= BoundTextureKinds::StageCount)
            return fail(out, "sampler s%d beyond the %u stages", s.index, BoundTextureKinds::StageCount);
        sampler.stage = u32(s.index);
        if (s.type == MOJOSHADER_SAMPLER_2D)
            sampler.kind = samplerKind2D;
        else if (s.type == MOJOSHADER_SAMPLER_CUBE)
            sampler.kind = samplerKindCube;
        else if (s.type == MOJOSHADER_SAMPLER_VOLUME)
            sampler.kind = samplerKindVolume;
        else
            return fail(out, "sampler s%d of unknown kind %d", s.index, int(s.type));
        sampler.name = s.name;
        if (s.texbem) {
            sampler.texbem_slot = i32(texbem_slot);
            texbem_slot += 2;
        }
        if (out.samplers.push_back(sampler) == Array<ShaderSampler>::npos)
            return fail(out, "out of memory");
    }
    // The bump-matrix slots follow the constants in the float array.
    out.float_slots = texbem_slot;
    if (!name_array(out.glsl, out.float_slots, prefix, "vec4", out.float_array) ||
        !name_array(out.glsl, out.int_registers.count(), prefix, "ivec4", out.int_array) ||
        !name_array(out.glsl, out.bool_registers.count(), prefix, "bool", out.bool_array))
        return fail(out, "the program does not declare its constants as expected");

    for (int i = 0; i < parsed.attribute_count; ++i) {
        const MOJOSHADER_attribute& a = parsed.attributes[i];
        if (a.usage < MOJOSHADER_USAGE_POSITION || a.usage > MOJOSHADER_USAGE_SAMPLE || a.index < 0)
            return fail(out, "input of unknown usage %d", int(a.usage));
        ShaderInput input;
        input.usage = D3DDECLUSAGE(a.usage);
        input.index = u32(a.index);
        if (out.stage == shaderStageVertex)
            input.name = a.name;
        if (out.inputs.push_back(input) == Array<ShaderInput>::npos)
            return fail(out, "out of memory");
    }
    out.depends_on_bound_kinds = out.stage == shaderStagePixel && out.major == 1 && !out.samplers.empty();
    return true;
}

} // namespace

bool ShaderTranslator::translate(const u8* code, u32 length, const BoundTextureKinds* bound,
                                 ShaderTranslation& out) const {
    reset(out);
    if (!code || length < 8 || length % 4)
        return fail(out, "byte code of %u bytes: not whole 32-bit tokens with a version and an end", length);
    const u32 version = token_at(code, 0);
    if (token_at(code, length - 4) != EndToken)
        return fail(out, "byte code of %u bytes does not end with the end token", length);
    ShaderStage stage;
    u32 major, minor;
    if (!supported_version(version, stage, major, minor))
        return fail(out, "version token 0x%08X: not vs_1_1 to vs_3_0 or ps_1_1 to ps_3_0", version);
    if (stage == shaderStagePixel && major == 1 && minor == 4)
        return fail(out, "ps_1_4 is not supported: its texld is not translated (use ps_2_0 or later)");

    if (!tables_whole(code, length))
        return fail(out, "a constant table points outside its comment block");
    const CodeFault fault = walk_code(code, length, stage, major);
    if (fault.what)
        return fail(out, "byte %u: %s", fault.at, fault.what);

    // Shader model 1 pixel shaders sample as the bound textures are.
    MOJOSHADER_samplerMap kinds[BoundTextureKinds::StageCount];
    const bool by_binding = stage == shaderStagePixel && major == 1;
    for (u32 i = 0; i < BoundTextureKinds::StageCount; ++i) {
        const SamplerKind kind = bound ? bound->stage[i] : samplerKind2D;
        kinds[i].index = int(i);
        kinds[i].type = kind == samplerKindCube     ? MOJOSHADER_SAMPLER_CUBE
                        : kind == samplerKindVolume ? MOJOSHADER_SAMPLER_VOLUME
                                                    : MOJOSHADER_SAMPLER_2D;
    }
    const MOJOSHADER_parseData* parsed =
        MOJOSHADER_parse(MOJOSHADER_PROFILE_GLSL120, "main", code, length, nullptr, 0, by_binding ? kinds : nullptr,
                         by_binding ? BoundTextureKinds::StageCount : 0, shader_alloc, shader_free, nullptr);
    bool ok;
    if (!parsed) {
        ok = fail(out, "out of memory");
    } else if (parsed->error_count > 0) {
        char text[256] = "";
        if (parsed->errors)
            describe_errors(*parsed, text, sizeof(text));
        else
            StringUtil::format(text, sizeof(text), "%d errors", parsed->error_count);
        ok = fail(out, "%s", text);
    } else {
        out.stage = stage;
        out.major = major, out.minor = minor;
        ok = fill(*parsed, out);
    }
    MOJOSHADER_freeParseData(parsed);
    return ok;
}

} // namespace d3d9
