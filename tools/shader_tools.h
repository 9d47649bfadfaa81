// The shader writers of the content tools: Direct3D 9 shader assembly to the payloads of "VertexProg" and
// "FragmentShader" records, and vertex layouts written as text to the payloads of "VertexDecl" records.
// Every payload is the render class "DX9 " followed by the data (little-endian); the records carry
// payload version 11. register_writers() makes tp25pack use them for those classes.
//
// Shader source: vs_1_1 to vs_3_0 or ps_1_1 to ps_3_0 assembly (not ps_1_4, whose texld does not
// translate). A constant array that the code reads with relative addressing (c20[a0.x]) is declared by a
// comment line of the form
//     // @array bones c20 48
// (name, first register, register count); the declarations become the code's constant table, without
// which relative addressing does not translate. vs_1_1 cannot use relative addressing: use vs_2_0.
// The code is checked with the shader translator before it is accepted; pixel shader code must stay
// under 2,048 bytes, as the loader requires.
//
// Vertex layout source: one element per line, six fields separated by blanks or commas: stream, offset,
// type, method, usage, usage index, the three in the middle by their Direct3D 9 names, e.g.
//     0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0
// Text after // is a comment. D3DDECL_END is appended; at most 64 elements, offsets a multiple of 4.
//
// Errors are false with the reason in error, one line per fault, each starting "line N: " when it has a
// line of the source.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace shader_tools {

enum ShaderClass { shaderClassVertexProg, shaderClassFragmentShader };

constexpr u8 PayloadVersion = 11;
// The loader takes pixel shader code under this many bytes.
constexpr u32 MaxFragmentShaderBytes = 2048;
constexpr u32 MaxDeclElements = 64;

// The shader's tokens: the version token first, the end token last.
bool assemble(const std::string& source, ShaderClass shader_class, std::vector<u32>& tokens, std::string& error);
// "DX9 " and the tokens.
bool write_shader_payload(const std::string& source, ShaderClass shader_class, std::vector<u8>& payload,
                          std::string& error);
// "DX9 ", the elements (8 bytes each) and D3DDECL_END.
bool write_vertex_decl_payload(const std::string& source, std::vector<u8>& payload, std::string& error);

// Registers the writers of "VertexProg", "FragmentShader" and "VertexDecl" with the package builder.
void register_writers();

} // namespace shader_tools
