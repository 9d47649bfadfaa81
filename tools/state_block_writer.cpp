#include "tools/state_block_writer.h"

#include "Platform/d3d9/d3d9_Types.h"
#include "tools/package_builder.h"
#include "tools/source_lines.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tp25 {

namespace {

constexpr u32 MaxStage = 0xFFFF;
constexpr u32 MaxGroupStates = 0xFFFF;

struct Named {
    const char* name;
    u32 value;
};

// The states by their Direct3D 9 names.
const Named RenderStates[] = {
    {"D3DRS_ZENABLE", D3DRS_ZENABLE},
    {"D3DRS_FILLMODE", D3DRS_FILLMODE},
    {"D3DRS_SHADEMODE", D3DRS_SHADEMODE},
    {"D3DRS_ZWRITEENABLE", D3DRS_ZWRITEENABLE},
    {"D3DRS_ALPHATESTENABLE", D3DRS_ALPHATESTENABLE},
    {"D3DRS_LASTPIXEL", D3DRS_LASTPIXEL},
    {"D3DRS_SRCBLEND", D3DRS_SRCBLEND},
    {"D3DRS_DESTBLEND", D3DRS_DESTBLEND},
    {"D3DRS_CULLMODE", D3DRS_CULLMODE},
    {"D3DRS_ZFUNC", D3DRS_ZFUNC},
    {"D3DRS_ALPHAREF", D3DRS_ALPHAREF},
    {"D3DRS_ALPHAFUNC", D3DRS_ALPHAFUNC},
    {"D3DRS_DITHERENABLE", D3DRS_DITHERENABLE},
    {"D3DRS_ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE},
    {"D3DRS_FOGENABLE", D3DRS_FOGENABLE},
    {"D3DRS_SPECULARENABLE", D3DRS_SPECULARENABLE},
    {"D3DRS_FOGCOLOR", D3DRS_FOGCOLOR},
    {"D3DRS_FOGTABLEMODE", D3DRS_FOGTABLEMODE},
    {"D3DRS_FOGSTART", D3DRS_FOGSTART},
    {"D3DRS_FOGEND", D3DRS_FOGEND},
    {"D3DRS_FOGDENSITY", D3DRS_FOGDENSITY},
    {"D3DRS_RANGEFOGENABLE", D3DRS_RANGEFOGENABLE},
    {"D3DRS_STENCILENABLE", D3DRS_STENCILENABLE},
    {"D3DRS_STENCILFAIL", D3DRS_STENCILFAIL},
    {"D3DRS_STENCILZFAIL", D3DRS_STENCILZFAIL},
    {"D3DRS_STENCILPASS", D3DRS_STENCILPASS},
    {"D3DRS_STENCILFUNC", D3DRS_STENCILFUNC},
    {"D3DRS_STENCILREF", D3DRS_STENCILREF},
    {"D3DRS_STENCILMASK", D3DRS_STENCILMASK},
    {"D3DRS_STENCILWRITEMASK", D3DRS_STENCILWRITEMASK},
    {"D3DRS_TEXTUREFACTOR", D3DRS_TEXTUREFACTOR},
    {"D3DRS_WRAP0", D3DRS_WRAP0},
    {"D3DRS_WRAP1", D3DRS_WRAP1},
    {"D3DRS_WRAP2", D3DRS_WRAP2},
    {"D3DRS_WRAP3", D3DRS_WRAP3},
    {"D3DRS_WRAP4", D3DRS_WRAP4},
    {"D3DRS_WRAP5", D3DRS_WRAP5},
    {"D3DRS_WRAP6", D3DRS_WRAP6},
    {"D3DRS_WRAP7", D3DRS_WRAP7},
    {"D3DRS_CLIPPING", D3DRS_CLIPPING},
    {"D3DRS_LIGHTING", D3DRS_LIGHTING},
    {"D3DRS_AMBIENT", D3DRS_AMBIENT},
    {"D3DRS_FOGVERTEXMODE", D3DRS_FOGVERTEXMODE},
    {"D3DRS_COLORVERTEX", D3DRS_COLORVERTEX},
    {"D3DRS_LOCALVIEWER", D3DRS_LOCALVIEWER},
    {"D3DRS_NORMALIZENORMALS", D3DRS_NORMALIZENORMALS},
    {"D3DRS_DIFFUSEMATERIALSOURCE", D3DRS_DIFFUSEMATERIALSOURCE},
    {"D3DRS_SPECULARMATERIALSOURCE", D3DRS_SPECULARMATERIALSOURCE},
    {"D3DRS_AMBIENTMATERIALSOURCE", D3DRS_AMBIENTMATERIALSOURCE},
    {"D3DRS_EMISSIVEMATERIALSOURCE", D3DRS_EMISSIVEMATERIALSOURCE},
    {"D3DRS_VERTEXBLEND", D3DRS_VERTEXBLEND},
    {"D3DRS_CLIPPLANEENABLE", D3DRS_CLIPPLANEENABLE},
    {"D3DRS_POINTSIZE", D3DRS_POINTSIZE},
    {"D3DRS_POINTSIZE_MIN", D3DRS_POINTSIZE_MIN},
    {"D3DRS_POINTSPRITEENABLE", D3DRS_POINTSPRITEENABLE},
    {"D3DRS_POINTSCALEENABLE", D3DRS_POINTSCALEENABLE},
    {"D3DRS_POINTSCALE_A", D3DRS_POINTSCALE_A},
    {"D3DRS_POINTSCALE_B", D3DRS_POINTSCALE_B},
    {"D3DRS_POINTSCALE_C", D3DRS_POINTSCALE_C},
    {"D3DRS_MULTISAMPLEANTIALIAS", D3DRS_MULTISAMPLEANTIALIAS},
    {"D3DRS_MULTISAMPLEMASK", D3DRS_MULTISAMPLEMASK},
    {"D3DRS_PATCHEDGESTYLE", D3DRS_PATCHEDGESTYLE},
    {"D3DRS_DEBUGMONITORTOKEN", D3DRS_DEBUGMONITORTOKEN},
    {"D3DRS_POINTSIZE_MAX", D3DRS_POINTSIZE_MAX},
    {"D3DRS_INDEXEDVERTEXBLENDENABLE", D3DRS_INDEXEDVERTEXBLENDENABLE},
    {"D3DRS_COLORWRITEENABLE", D3DRS_COLORWRITEENABLE},
    {"D3DRS_TWEENFACTOR", D3DRS_TWEENFACTOR},
    {"D3DRS_BLENDOP", D3DRS_BLENDOP},
    {"D3DRS_POSITIONDEGREE", D3DRS_POSITIONDEGREE},
    {"D3DRS_NORMALDEGREE", D3DRS_NORMALDEGREE},
    {"D3DRS_SCISSORTESTENABLE", D3DRS_SCISSORTESTENABLE},
    {"D3DRS_SLOPESCALEDEPTHBIAS", D3DRS_SLOPESCALEDEPTHBIAS},
    {"D3DRS_ANTIALIASEDLINEENABLE", D3DRS_ANTIALIASEDLINEENABLE},
    {"D3DRS_MINTESSELLATIONLEVEL", D3DRS_MINTESSELLATIONLEVEL},
    {"D3DRS_MAXTESSELLATIONLEVEL", D3DRS_MAXTESSELLATIONLEVEL},
    {"D3DRS_ADAPTIVETESS_X", D3DRS_ADAPTIVETESS_X},
    {"D3DRS_ADAPTIVETESS_Y", D3DRS_ADAPTIVETESS_Y},
    {"D3DRS_ADAPTIVETESS_Z", D3DRS_ADAPTIVETESS_Z},
    {"D3DRS_ADAPTIVETESS_W", D3DRS_ADAPTIVETESS_W},
    {"D3DRS_ENABLEADAPTIVETESSELLATION", D3DRS_ENABLEADAPTIVETESSELLATION},
    {"D3DRS_TWOSIDEDSTENCILMODE", D3DRS_TWOSIDEDSTENCILMODE},
    {"D3DRS_CCW_STENCILFAIL", D3DRS_CCW_STENCILFAIL},
    {"D3DRS_CCW_STENCILZFAIL", D3DRS_CCW_STENCILZFAIL},
    {"D3DRS_CCW_STENCILPASS", D3DRS_CCW_STENCILPASS},
    {"D3DRS_CCW_STENCILFUNC", D3DRS_CCW_STENCILFUNC},
    {"D3DRS_COLORWRITEENABLE1", D3DRS_COLORWRITEENABLE1},
    {"D3DRS_COLORWRITEENABLE2", D3DRS_COLORWRITEENABLE2},
    {"D3DRS_COLORWRITEENABLE3", D3DRS_COLORWRITEENABLE3},
    {"D3DRS_BLENDFACTOR", D3DRS_BLENDFACTOR},
    {"D3DRS_SRGBWRITEENABLE", D3DRS_SRGBWRITEENABLE},
    {"D3DRS_DEPTHBIAS", D3DRS_DEPTHBIAS},
    {"D3DRS_WRAP8", D3DRS_WRAP8},
    {"D3DRS_WRAP9", D3DRS_WRAP9},
    {"D3DRS_WRAP10", D3DRS_WRAP10},
    {"D3DRS_WRAP11", D3DRS_WRAP11},
    {"D3DRS_WRAP12", D3DRS_WRAP12},
    {"D3DRS_WRAP13", D3DRS_WRAP13},
    {"D3DRS_WRAP14", D3DRS_WRAP14},
    {"D3DRS_WRAP15", D3DRS_WRAP15},
    {"D3DRS_SEPARATEALPHABLENDENABLE", D3DRS_SEPARATEALPHABLENDENABLE},
    {"D3DRS_SRCBLENDALPHA", D3DRS_SRCBLENDALPHA},
    {"D3DRS_DESTBLENDALPHA", D3DRS_DESTBLENDALPHA},
    {"D3DRS_BLENDOPALPHA", D3DRS_BLENDOPALPHA},
};
const Named SamplerStates[] = {
    {"D3DSAMP_ADDRESSU", D3DSAMP_ADDRESSU},       {"D3DSAMP_ADDRESSV", D3DSAMP_ADDRESSV},
    {"D3DSAMP_ADDRESSW", D3DSAMP_ADDRESSW},       {"D3DSAMP_BORDERCOLOR", D3DSAMP_BORDERCOLOR},
    {"D3DSAMP_MAGFILTER", D3DSAMP_MAGFILTER},     {"D3DSAMP_MINFILTER", D3DSAMP_MINFILTER},
    {"D3DSAMP_MIPFILTER", D3DSAMP_MIPFILTER},     {"D3DSAMP_MIPMAPLODBIAS", D3DSAMP_MIPMAPLODBIAS},
    {"D3DSAMP_MAXMIPLEVEL", D3DSAMP_MAXMIPLEVEL}, {"D3DSAMP_MAXANISOTROPY", D3DSAMP_MAXANISOTROPY},
    {"D3DSAMP_SRGBTEXTURE", D3DSAMP_SRGBTEXTURE}, {"D3DSAMP_ELEMENTINDEX", D3DSAMP_ELEMENTINDEX},
    {"D3DSAMP_DMAPOFFSET", D3DSAMP_DMAPOFFSET},
};

// A decimal or 0x hexadecimal number not above max.
bool read_number(const std::string& text, u64 max, u32& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > (hex ? 8u : 10u) ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    const u64 number = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
    if (number > max)
        return false;
    value = u32(number);
    return true;
}

// A float with a decimal point and an optional f, as its bit pattern.
bool read_float(const std::string& text, u32& value) {
    if (text.find('.') == std::string::npos)
        return false;
    std::string number = text;
    if (number.back() == 'f' || number.back() == 'F')
        number.pop_back();
    if (number.empty() || number.find_first_not_of("+-.0123456789eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const f32 f = std::strtof(number.c_str(), &end);
    if (!end || *end != '\0' || !std::isfinite(f))
        return false;
    std::memcpy(&value, &f, sizeof(value));
    return true;
}

bool read_value(const std::string& text, u32& value) {
    if (text == "TRUE" || text == "FALSE") {
        value = text == "TRUE" ? 1 : 0;
        return true;
    }
    return read_number(text, 0xFFFFFFFFull, value) || read_float(text, value);
}

struct StageGroup {
    u32 stage;
    std::vector<std::pair<u32, u32>> states;
};

// A "stage <n>" line: a new group, each stage once.
bool add_group(const std::string& text, const std::string& at, std::vector<StageGroup>& groups, std::string& error) {
    u32 stage = 0;
    if (!read_number(text, MaxStage, stage)) {
        error = at + "stage \"" + text + "\": 0 to 65535";
        return false;
    }
    for (const StageGroup& g : groups)
        if (g.stage == stage) {
            error = at + "stage " + std::to_string(stage) + " is given twice";
            return false;
        }
    groups.push_back({stage, {}});
    return true;
}

bool write_default(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return write_state_block_payload(std::string(source.begin(), source.end()), payload, error);
}

} // namespace

bool write_state_block_payload(const std::string& source, std::vector<u8>& payload, std::string& error) {
    error.clear();
    std::vector<std::pair<u32, u32>> render;
    std::vector<StageGroup> groups;
    const bool read = source_lines::each_line(source, [&](u32 number, const std::string& code) {
        const std::vector<std::string> f = source_lines::fields_of(code, ",=");
        if (f.empty())
            return true;
        const std::string at = "line " + std::to_string(number) + ": ";
        if (f.size() != 2) {
            error =
                at + "expected a state and its value (or \"stage <n>\"); found " + std::to_string(f.size()) + " fields";
            return false;
        }
        if (f[0] == "stage")
            return add_group(f[1], at, groups, error);
        const bool sampler = !groups.empty();
        u32 state = 0, value = 0;
        if (!(sampler ? source_lines::find_name(SamplerStates, f[0], state)
                      : source_lines::find_name(RenderStates, f[0], state)) &&
            !read_number(f[0], 0xFFFFFFFFull, state)) {
            error = at + "unknown " + (sampler ? "sampler" : "render") + " state \"" + f[0] + "\" (" +
                    (sampler ? "D3DSAMP_ADDRESSU, ..." : "D3DRS_ZENABLE, ...") + ", or a number)";
            return false;
        }
        if (!read_value(f[1], value)) {
            error = at + "value \"" + f[1] + "\": a number below 2^32, TRUE, FALSE or a float with a decimal point";
            return false;
        }
        if (sampler && groups.back().states.size() == MaxGroupStates) {
            error = at + "more than " + std::to_string(MaxGroupStates) + " states in stage " +
                    std::to_string(groups.back().stage);
            return false;
        }
        (sampler ? groups.back().states : render).push_back({state, value});
        return true;
    });
    if (!read)
        return false;
    std::vector<u8> out = {'D', 'X', '9', ' '};
    put32(out, u32(render.size()));
    for (auto [state, value] : render)
        put32(out, state), put32(out, value);
    put32(out, u32(groups.size()));
    for (const StageGroup& g : groups) {
        put16(out, g.stage);
        put16(out, u32(g.states.size()));
        for (auto [state, value] : g.states)
            put32(out, state), put32(out, value);
    }
    payload = std::move(out);
    return true;
}

void register_state_block_writer() {
    register_writer("Driver3DState", StateBlockVersion, write_default);
}

} // namespace tp25
