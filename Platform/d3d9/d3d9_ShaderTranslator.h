// ShaderTranslator: Direct3D 9 shader byte code (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0, no ps_1_4) to GLSL
// 1.20 for an OpenGL 3.3 compatibility context, with what the GL side needs to feed the result.
//
// The translated program's entry is `main`. Colour and texture outputs of vertex programs are the
// built-ins (gl_FrontColor, gl_FrontSecondaryColor, gl_TexCoord[n]) and the colour and texture inputs of
// fragment shaders read them; other shader model 3 outputs and inputs are varyings named by their usage
// and usage index, so a vertex program and a fragment shader that agree on those link. The constants a shader
// reads are packed per register file into one uniform array (float_array, int_array, bool_array): slot k
// of an array holds the register that entry k of the matching register list names. A shader model 1
// pixel shader declares no sampler kinds: it samples what is bound, so its translation takes the bound
// texture kinds and must be made again when they change (depends_on_bound_kinds).
#pragma once

#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"
#include "Platform/d3d9/d3d9_Types.h"

namespace d3d9 {

enum ShaderStage : u32 { shaderStageVertex = 0, shaderStagePixel = 1 };

enum SamplerKind : u32 { samplerKind2D = 0, samplerKindCube = 1, samplerKindVolume = 2 };

// The kinds of the textures bound to the 16 sampler stages; only shader model 1 pixel shaders read them.
struct BoundTextureKinds {
    static constexpr u32 StageCount = 16;
    SamplerKind stage[StageCount] = {};
};

struct ShaderSampler {
    u32 stage = 0;
    SamplerKind kind = samplerKind2D;
    FixedString<32> name; // the sampler uniform
    // For a sampler that texbem or texbeml reads (ps_1_1 to ps_1_3): the float slot of the bump matrix
    // (BUMPENVMAT00, 01, 10, 11 in x, y, z, w); the next slot holds BUMPENVLSCALE and BUMPENVLOFFSET in x
    // and y. -1 otherwise.
    i32 texbem_slot = -1;
};

struct ShaderInput {
    D3DDECLUSAGE usage = D3DDECLUSAGE_POSITION;
    u32 index = 0;
    FixedString<32> name; // vertex programs: the attribute to bind; fragment shaders: empty
};

// A float register the code defines (def): its value overrides the register file's.
struct ShaderDefinedConstant {
    u32 index = 0;
    float value[4] = {};
};

struct ShaderTranslation {
    ShaderStage stage = shaderStageVertex;
    u32 major = 0, minor = 0;
    Array<char> glsl; // the program text, terminated

    FixedString<32> float_array, int_array, bool_array; // uniform names; empty when nothing is read
    Array<u32> float_registers, int_registers, bool_registers;
    // The length of the float array: float_registers, then two slots per texbem sampler.
    u32 float_slots = 0;
    // The float registers the code defines; where one falls inside the float array (a relatively
    // addressed range), its value is what that slot must hold.
    Array<ShaderDefinedConstant> float_defines;

    Array<ShaderSampler> samplers; // by stage
    Array<ShaderInput> inputs;
    bool depends_on_bound_kinds = false;

    FixedString<256> error; // why the translation failed
};

class ShaderTranslator {
public:
    // Translates length bytes of byte code. True with out filled; false with out.error set (and the rest
    // of out empty) for code that is not whole tokens ending with the end token, has no version of the
    // supported set, is ps_1_4, is not a walk of documented instructions and comment blocks from the version
    // to the end token (no reserved bits set, shader model 1 instructions as long as their opcodes make
    // them, no relatively addressed shader model 1 destination, from shader model 2 the address token of a
    // relatively addressed register inside its instruction, no rasteriser output of a vertex program but
    // oPos, oFog and oPts), or does not parse. bound may be null (every stage 2D).
    bool translate(const u8* code, u32 length, const BoundTextureKinds* bound, ShaderTranslation& out) const;
};

} // namespace d3d9
