#include "tools/shader_tools.h"

#include "Platform/d3d9/d3d9_ShaderTranslator.h"
#include "tools/package_builder.h"

#include <mojoshader.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <regex>

namespace shader_tools {

namespace {

constexpr u32 EndToken = 0x0000FFFF;
constexpr u32 CommentOpcode = 0xFFFE;
constexpr u32 DclOpcode = 0x1F;
constexpr u32 CtabTag = 0x42415443; // "CTAB"
constexpr u32 RegisterInput = 1;
constexpr u32 MaxConstantRegisters = 8192;

struct SourceLine {
    u32 number;
    std::string raw;
    std::string code; // without comments
};

struct Version {
    u32 line = 0;
    bool pixel = false;
    u32 major = 0, minor = 0;
    std::string text; // "ps_2_0"
};

struct ConstantArray {
    u32 line;
    std::string name;
    u32 first, count;
};

std::string at_line(u32 line, const std::string& message) {
    return "line " + std::to_string(line) + ": " + message;
}

// The source's lines, with //, ; and /* */ comments taken out of the code.
std::vector<SourceLine> split_lines(const std::string& source) {
    std::vector<SourceLine> lines;
    bool in_block = false;
    size_t start = 0;
    for (u32 number = 1; start <= source.size(); ++number) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        SourceLine line{number, source.substr(start, end - start), ""};
        for (size_t i = 0; i < line.raw.size(); ++i) {
            if (in_block) {
                if (line.raw.compare(i, 2, "*/") == 0)
                    in_block = false, ++i;
            } else if (line.raw.compare(i, 2, "/*") == 0) {
                in_block = true, ++i;
            } else if (line.raw.compare(i, 2, "//") == 0 || line.raw[i] == ';') {
                break;
            } else {
                line.code += line.raw[i];
            }
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r") == std::string::npos;
}

bool read_version(const std::vector<SourceLine>& lines, ShaderClass shader_class, Version& version,
                  std::string& error) {
    const auto first = std::find_if(lines.begin(), lines.end(), [](const SourceLine& l) { return !blank(l.code); });
    if (first == lines.end()) {
        error = "no code: the source must start with its version (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0)";
        return false;
    }
    static const std::regex pattern(R"(^\s*(vs|ps)[._]([0-9])[._]([0-9x]|sw)\s*$)", std::regex::icase);
    std::smatch m;
    if (!std::regex_match(first->code, m, pattern)) {
        error = at_line(first->number, "expected the version (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0) first");
        return false;
    }
    version.line = first->number;
    version.pixel = std::tolower(static_cast<unsigned char>(m[1].str()[0])) == 'p';
    version.major = u32(m[2].str()[0] - '0');
    const std::string minor = m[3].str();
    version.minor = minor == "x" || minor == "X" ? 1 : minor[0] >= '0' && minor[0] <= '9' ? u32(minor[0] - '0') : 255;
    version.text = std::string(version.pixel ? "ps_" : "vs_") + m[2].str() + "_" + minor;
    const u32 v = version.major << 8 | version.minor;
    if (version.pixel && v == 0x104) {
        error = at_line(version.line, "ps_1_4 is not supported: its texld is not translated (write ps_2_0 or later)");
        return false;
    }
    const bool supported = version.pixel ? (v >= 0x101 && v <= 0x103) || v == 0x200 || v == 0x201 || v == 0x300
                                         : v == 0x101 || v == 0x200 || v == 0x201 || v == 0x300;
    if (!supported) {
        error = at_line(version.line, version.text + " is not supported (vs_1_1 to vs_3_0, ps_1_1 to ps_3_0)");
        return false;
    }
    if (version.pixel != (shader_class == shaderClassFragmentShader)) {
        error = at_line(version.line, version.text + " source cannot make a " +
                                          (version.pixel ? "VertexProg record (it needs vs_1_1 to vs_3_0)"
                                                         : "FragmentShader record (it needs ps_1_1 to ps_3_0)"));
        return false;
    }
    return true;
}

// The "// @array name cN count" lines.
bool read_arrays(const std::vector<SourceLine>& lines, std::vector<ConstantArray>& arrays, std::string& error) {
    static const std::regex marker(R"(^\s*//\s*@array\b(.*)$)");
    static const std::regex form(R"(^\s+([A-Za-z_][A-Za-z0-9_]*)\s+c([0-9]{1,5})\s+([0-9]{1,5})\s*$)");
    for (const SourceLine& line : lines) {
        std::smatch m, f;
        if (!std::regex_match(line.raw, m, marker))
            continue;
        const std::string rest = m[1].str();
        if (!std::regex_match(rest, f, form)) {
            error = at_line(line.number, "expected \"// @array <name> c<first> <count>\"");
            return false;
        }
        const ConstantArray array{line.number, f[1].str(), u32(std::stoul(f[2].str())), u32(std::stoul(f[3].str()))};
        if (array.count == 0 || array.first >= MaxConstantRegisters ||
            array.count > MaxConstantRegisters - array.first) {
            error =
                at_line(line.number, "array \"" + array.name + "\" of " + std::to_string(array.count) +
                                         " registers from c" + std::to_string(array.first) +
                                         ": needs 1 or more registers below c" + std::to_string(MaxConstantRegisters));
            return false;
        }
        for (const ConstantArray& other : arrays)
            if (other.name == array.name ||
                (array.first < other.first + other.count && other.first < array.first + array.count)) {
                error = at_line(line.number, "array \"" + array.name + "\" repeats or overlaps array \"" + other.name +
                                                 "\" of line " + std::to_string(other.line));
                return false;
            }
        arrays.push_back(array);
    }
    return true;
}

// Relative addressing reads constants of a declared array, and only from vs_2_0 on.
bool check_relative_reads(const std::vector<SourceLine>& lines, const Version& version,
                          const std::vector<ConstantArray>& arrays, std::string& error) {
    static const std::regex read(R"(\bc([0-9]*)\s*\[)", std::regex::icase);
    for (const SourceLine& line : lines) {
        if (line.number == version.line)
            continue;
        if (!version.pixel && version.major == 1 && line.code.find('[') != std::string::npos) {
            error = at_line(line.number, "relative addressing needs vs_2_0 or later (vs_1_1 does not assemble it)");
            return false;
        }
        for (auto it = std::sregex_iterator(line.code.begin(), line.code.end(), read); it != std::sregex_iterator();
             ++it) {
            const std::string digits = (*it)[1].str();
            const u32 reg = digits.empty() ? 0 : u32(std::strtoul(digits.c_str(), nullptr, 10));
            const bool declared = std::any_of(arrays.begin(), arrays.end(), [&](const ConstantArray& a) {
                return reg >= a.first && reg - a.first < a.count;
            });
            if (!declared) {
                error = at_line(line.number, "c" + digits +
                                                 "[...] reads constants by relative addressing: declare "
                                                 "their array with a line \"// @array <name> c<first> <count>\"");
                return false;
            }
        }
    }
    return true;
}

// The usage and usage index that the source declares for each input register of a ps_3_0 shader.
std::map<u32, u32> pixel_input_usages(const std::vector<SourceLine>& lines) {
    static const char* const usages[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                         "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                         "color",    "fog",         "depth",        "sample"};
    static const std::regex dcl(R"(^\s*dcl_([A-Za-z]+)([0-9]*)((_[A-Za-z]+)*)\s+v([0-9]+)\b)", std::regex::icase);
    std::map<u32, u32> tokens;
    for (const SourceLine& line : lines) {
        std::smatch m;
        if (!std::regex_search(line.code, m, dcl))
            continue;
        std::string name = m[1].str();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        const auto found = std::find(std::begin(usages), std::end(usages), name);
        if (found == std::end(usages))
            continue;
        const u32 usage = u32(found - std::begin(usages));
        const u32 index = m[2].length() ? u32(std::stoul(m[2].str())) & 0xF : 0;
        tokens[u32(std::stoul(m[5].str()))] = 0x80000000u | usage | index << 16;
    }
    return tokens;
}

// mojoshader's assembler writes usage 0, index 0 into every input declaration of a ps_3_0 shader: the
// declarations get the usages of the source. Shader model 3 instructions carry their length.
void mend_pixel_input_declarations(const std::vector<SourceLine>& lines, std::vector<u32>& tokens) {
    const std::map<u32, u32> usages = pixel_input_usages(lines);
    for (size_t at = 1; at < tokens.size() && tokens[at] != EndToken;) {
        const u32 token = tokens[at];
        if ((token & 0xFFFF) == CommentOpcode) {
            at += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        const u32 length = (token >> 24) & 0xF;
        if ((token & 0xFFFF) == DclOpcode && length == 2 && at + 2 < tokens.size()) {
            const u32 dest = tokens[at + 2];
            const u32 type = ((dest >> 28) & 7) | ((dest >> 8) & 0x18);
            const auto found = usages.find(dest & 0x7FF);
            if (type == RegisterInput && found != usages.end())
                tokens[at + 1] = found->second;
        }
        at += 1 + length;
    }
}

// The comment block with the assembler's own version text that follows the version token; a constant
// table stays.
void drop_version_comment(std::vector<u32>& tokens) {
    if (tokens.size() < 2 || (tokens[1] & 0xFFFF) != CommentOpcode)
        return;
    const size_t length = (tokens[1] >> 16) & 0x7FFF;
    if (2 + length > tokens.size() || (length > 0 && tokens[2] == CtabTag))
        return;
    tokens.erase(tokens.begin() + 1, tokens.begin() + 2 + std::ptrdiff_t(length));
}

bool run_assembler(const std::string& source, const std::vector<ConstantArray>& arrays, std::vector<u32>& tokens,
                   std::string& error) {
    std::vector<MOJOSHADER_symbol> symbols(arrays.size());
    for (size_t i = 0; i < arrays.size(); ++i) {
        MOJOSHADER_symbol& s = symbols[i];
        s = {};
        s.name = arrays[i].name.c_str();
        s.register_set = MOJOSHADER_SYMREGSET_FLOAT4;
        s.register_index = arrays[i].first;
        s.register_count = arrays[i].count;
        s.info.parameter_class = MOJOSHADER_SYMCLASS_VECTOR;
        s.info.parameter_type = MOJOSHADER_SYMTYPE_FLOAT;
        s.info.rows = 1;
        s.info.columns = 4;
        s.info.elements = arrays[i].count;
    }
    const MOJOSHADER_parseData* data =
        MOJOSHADER_assemble(nullptr, source.data(), unsigned(source.size()), nullptr, 0, symbols.data(),
                            unsigned(symbols.size()), nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
    bool ok = data && data->error_count == 0 && data->output && data->output_len > 0 && data->output_len % 4 == 0;
    if (!data) {
        error = "out of memory";
    } else if (data->error_count > 0) {
        // The first error of each line; the ones after it on the same line follow from it.
        int last_line = -1;
        for (int i = 0; i < data->error_count && data->errors; ++i) {
            const MOJOSHADER_error& e = data->errors[i];
            if (e.error_position > 0 && e.error_position == last_line)
                continue;
            last_line = e.error_position;
            const std::string text = e.error ? e.error : "unknown error";
            error += (error.empty() ? "" : "\n") + (e.error_position > 0 ? at_line(u32(e.error_position), text) : text);
        }
    } else if (!ok) {
        error = "the assembler gave no code";
    } else {
        const u8* bytes = reinterpret_cast<const u8*>(data->output);
        tokens.resize(size_t(data->output_len) / 4);
        for (size_t i = 0; i < tokens.size(); ++i)
            tokens[i] = u32(bytes[4 * i]) | u32(bytes[4 * i + 1]) << 8 | u32(bytes[4 * i + 2]) << 16 |
                        u32(bytes[4 * i + 3]) << 24;
    }
    MOJOSHADER_freeParseData(data);
    return ok;
}

std::vector<u8> payload_of(const std::vector<u32>& tokens) {
    std::vector<u8> payload = {'D', 'X', '9', ' '};
    for (u32 t : tokens)
        payload.insert(payload.end(), {u8(t), u8(t >> 8), u8(t >> 16), u8(t >> 24)});
    return payload;
}

bool vertex_prog_writer(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return write_shader_payload(std::string(source.begin(), source.end()), shaderClassVertexProg, payload, error);
}

bool fragment_shader_writer(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return write_shader_payload(std::string(source.begin(), source.end()), shaderClassFragmentShader, payload, error);
}

bool vertex_decl_writer(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    return write_vertex_decl_payload(std::string(source.begin(), source.end()), payload, error);
}

} // namespace

bool assemble(const std::string& source, ShaderClass shader_class, std::vector<u32>& tokens, std::string& error) {
    tokens.clear();
    error.clear();
    const std::vector<SourceLine> lines = split_lines(source);
    Version version;
    std::vector<ConstantArray> arrays;
    if (!read_version(lines, shader_class, version, error) || !read_arrays(lines, arrays, error) ||
        !check_relative_reads(lines, version, arrays, error) || !run_assembler(source, arrays, tokens, error))
        return false;
    drop_version_comment(tokens);
    if (version.pixel && version.major == 3)
        mend_pixel_input_declarations(lines, tokens);

    const u32 bytes = u32(tokens.size() * 4);
    if (version.pixel && bytes >= MaxFragmentShaderBytes) {
        error = "the pixel shader's code is " + std::to_string(bytes) + " bytes; a FragmentShader record takes under " +
                std::to_string(MaxFragmentShaderBytes);
        tokens.clear();
        return false;
    }
    const std::vector<u8> code = payload_of(tokens);
    d3d9::ShaderTranslation translation;
    if (!d3d9::ShaderTranslator().translate(code.data() + 4, bytes, nullptr, translation)) {
        error = std::string("the assembled code does not translate: ") + translation.error.text();
        tokens.clear();
        return false;
    }
    return true;
}

bool write_shader_payload(const std::string& source, ShaderClass shader_class, std::vector<u8>& payload,
                          std::string& error) {
    std::vector<u32> tokens;
    if (!assemble(source, shader_class, tokens, error))
        return false;
    payload = payload_of(tokens);
    return true;
}

void register_writers() {
    tp25::register_writer("VertexProg", PayloadVersion, vertex_prog_writer);
    tp25::register_writer("FragmentShader", PayloadVersion, fragment_shader_writer);
    tp25::register_writer("VertexDecl", PayloadVersion, vertex_decl_writer);
}

} // namespace shader_tools
