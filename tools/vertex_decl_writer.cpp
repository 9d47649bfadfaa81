#include "tools/shader_tools.h"
#include "tools/source_lines.h"

#include <cstdlib>
#include <cstring>

namespace shader_tools {

namespace {

constexpr u32 StreamCount = 16;

struct Named {
    const char* name;
    u8 value;
};

// D3DDECLTYPE_UNUSED (17) only ends a declaration.
const Named Types[] = {
    {"D3DDECLTYPE_FLOAT1", 0},     {"D3DDECLTYPE_FLOAT2", 1},     {"D3DDECLTYPE_FLOAT3", 2},
    {"D3DDECLTYPE_FLOAT4", 3},     {"D3DDECLTYPE_D3DCOLOR", 4},   {"D3DDECLTYPE_UBYTE4", 5},
    {"D3DDECLTYPE_SHORT2", 6},     {"D3DDECLTYPE_SHORT4", 7},     {"D3DDECLTYPE_UBYTE4N", 8},
    {"D3DDECLTYPE_SHORT2N", 9},    {"D3DDECLTYPE_SHORT4N", 10},   {"D3DDECLTYPE_USHORT2N", 11},
    {"D3DDECLTYPE_USHORT4N", 12},  {"D3DDECLTYPE_UDEC3", 13},     {"D3DDECLTYPE_DEC3N", 14},
    {"D3DDECLTYPE_FLOAT16_2", 15}, {"D3DDECLTYPE_FLOAT16_4", 16},
};
const Named Methods[] = {
    {"D3DDECLMETHOD_DEFAULT", 0},          {"D3DDECLMETHOD_PARTIALU", 1}, {"D3DDECLMETHOD_PARTIALV", 2},
    {"D3DDECLMETHOD_CROSSUV", 3},          {"D3DDECLMETHOD_UV", 4},       {"D3DDECLMETHOD_LOOKUP", 5},
    {"D3DDECLMETHOD_LOOKUPPRESAMPLED", 6},
};
const Named Usages[] = {
    {"D3DDECLUSAGE_POSITION", 0},  {"D3DDECLUSAGE_BLENDWEIGHT", 1}, {"D3DDECLUSAGE_BLENDINDICES", 2},
    {"D3DDECLUSAGE_NORMAL", 3},    {"D3DDECLUSAGE_PSIZE", 4},       {"D3DDECLUSAGE_TEXCOORD", 5},
    {"D3DDECLUSAGE_TANGENT", 6},   {"D3DDECLUSAGE_BINORMAL", 7},    {"D3DDECLUSAGE_TESSFACTOR", 8},
    {"D3DDECLUSAGE_POSITIONT", 9}, {"D3DDECLUSAGE_COLOR", 10},      {"D3DDECLUSAGE_FOG", 11},
    {"D3DDECLUSAGE_DEPTH", 12},    {"D3DDECLUSAGE_SAMPLE", 13},
};

// A decimal number not above max.
bool read_number(const std::string& text, u32 max, u32& value) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = u32(std::strtoul(text.c_str(), nullptr, 10));
    return value <= max;
}

std::string at_line(u32 line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

void put_element(std::vector<u8>& out, u32 stream, u32 offset, u8 type, u8 method, u8 usage, u8 index) {
    out.insert(out.end(), {u8(stream), u8(stream >> 8), u8(offset), u8(offset >> 8), type, method, usage, index});
}

} // namespace

bool write_vertex_decl_payload(const std::string& source, std::vector<u8>& payload, std::string& error) {
    std::vector<u8> out = {'D', 'X', '9', ' '};
    error.clear();
    u32 elements = 0;
    const bool read = source_lines::each_line(source, [&](u32 number, const std::string& code) {
        const std::vector<std::string> f = source_lines::fields_of(code);
        if (f.empty())
            return true;
        if (f[0] == "D3DDECL_END" || f[0] == "D3DDECL_END()") {
            error = at_line(number, "D3DDECL_END is appended by the writer; leave it out");
            return false;
        }
        if (f.size() != 6) {
            error = at_line(number, "expected stream, offset, type, method, usage and usage index; found " +
                                        std::to_string(f.size()) + " fields");
            return false;
        }
        u32 stream = 0, offset = 0, index = 0;
        u8 type = 0, method = 0, usage = 0;
        if (!read_number(f[0], StreamCount - 1, stream))
            error = at_line(number, "stream \"" + f[0] + "\": 0 to 15");
        else if (!read_number(f[1], 0xFFFF, offset) || offset % 4)
            error = at_line(number, "offset \"" + f[1] + "\": a multiple of 4 below 65536");
        else if (!source_lines::find_name(Types, f[2], type))
            error = at_line(number, "unknown type \"" + f[2] + "\" (D3DDECLTYPE_FLOAT1 to D3DDECLTYPE_FLOAT16_4)");
        else if (!source_lines::find_name(Methods, f[3], method))
            error = at_line(number, "unknown method \"" + f[3] + "\" (D3DDECLMETHOD_DEFAULT, ...)");
        else if (!source_lines::find_name(Usages, f[4], usage))
            error = at_line(number, "unknown usage \"" + f[4] + "\" (D3DDECLUSAGE_POSITION, ...)");
        else if (!read_number(f[5], 15, index))
            error = at_line(number, "usage index \"" + f[5] + "\": 0 to 15");
        else if (++elements > MaxDeclElements)
            error = at_line(number, "more than " + std::to_string(MaxDeclElements) + " elements");
        if (!error.empty())
            return false;
        put_element(out, stream, offset, type, method, usage, u8(index));
        return true;
    });
    if (!read)
        return false;
    if (elements == 0) {
        error = "no elements";
        return false;
    }
    put_element(out, 0xFF, 0, 17, 0, 0, 0); // D3DDECL_END
    payload = std::move(out);
    return true;
}

} // namespace shader_tools
