// The vertex declaration writer: the default layout gives the documented 28-byte payload (bytes typed from
// the layout of D3DVERTEXELEMENT9); a declaration of 64 elements is written, 65 and malformed lines are
// refused with their line.
#include "tools/shader_tools.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(VertexDeclWriter, DefaultLayoutGivesItsDocumentedPayload) {
    std::vector<u8> payload;
    std::string error;
    const std::string source = test::read_file(std::string(TARVOS_SHADER_FIXTURES) + "/default.vdecl");
    ASSERT_TRUE(shader_tools::write_vertex_decl_payload(source, payload, error)) << error;
    const std::vector<u8> expected = {'D',  'X', '9', ' ',                // render class
                                      0,    0,   0,   0,   2,  0, 0,  0,  // stream 0, offset 0, FLOAT3, POSITION 0
                                      0,    0,   12,  0,   4,  0, 10, 0,  // stream 0, offset 12, D3DCOLOR, COLOR 0
                                      0xFF, 0,   0,   0,   17, 0, 0,  0}; // D3DDECL_END
    EXPECT_EQ(payload, expected);
}

TEST(VertexDeclWriter, FieldsMayBeSeparatedByBlanksAndCarryComments) {
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(shader_tools::write_vertex_decl_payload(
        "// a layout\n\n1\t8   D3DDECLTYPE_FLOAT2 D3DDECLMETHOD_DEFAULT D3DDECLUSAGE_TEXCOORD 3 // uv\r\n", payload,
        error))
        << error;
    const std::vector<u8> expected = {'D', 'X', '9', ' ', 1, 0, 8, 0, 1, 0, 5, 3, 0xFF, 0, 0, 0, 17, 0, 0, 0};
    EXPECT_EQ(payload, expected);
}

std::string texcoord_lines(int count) {
    std::string source;
    for (int i = 0; i < count; ++i)
        source += "0, " + std::to_string(4 * i) +
                  ", D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, " + std::to_string(i % 16) +
                  "\n";
    return source;
}

TEST(VertexDeclWriter, HoldsAtMost64Elements) {
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(shader_tools::write_vertex_decl_payload(texcoord_lines(64), payload, error)) << error;
    EXPECT_EQ(payload.size(), 4u + 65u * 8u);
    EXPECT_FALSE(shader_tools::write_vertex_decl_payload(texcoord_lines(65), payload, error));
    EXPECT_EQ(error, "line 65: more than 64 elements");
}

TEST(VertexDeclWriter, MalformedLinesAreRefusedWithTheirLine) {
    const char* const usage = ", D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0\n";
    const struct {
        std::string source;
        const char* error;
    } cases[] = {
        {"0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION\n",
         "line 1: expected stream, offset, type, method, usage and usage index; found 5 fields"},
        {"\n16, 0, D3DDECLTYPE_FLOAT3" + std::string(usage), "line 2: stream \"16\": 0 to 15"},
        {"0, 6, D3DDECLTYPE_FLOAT3" + std::string(usage), "line 1: offset \"6\": a multiple of 4 below 65536"},
        {"0, 65536, D3DDECLTYPE_FLOAT3" + std::string(usage), "line 1: offset \"65536\": a multiple of 4 below 65536"},
        {"0, -4, D3DDECLTYPE_FLOAT3" + std::string(usage), "line 1: offset \"-4\": a multiple of 4 below 65536"},
        {"0, 0, D3DDECLTYPE_UNUSED" + std::string(usage),
         "line 1: unknown type \"D3DDECLTYPE_UNUSED\" (D3DDECLTYPE_FLOAT1 to D3DDECLTYPE_FLOAT16_4)"},
        {"0, 0, FLOAT3" + std::string(usage), "line 1: unknown type \"FLOAT3\""},
        {"0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_NONE, D3DDECLUSAGE_POSITION, 0",
         "line 1: unknown method \"D3DDECLMETHOD_NONE\""},
        {"0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POINTSIZE, 0",
         "line 1: unknown usage \"D3DDECLUSAGE_POINTSIZE\""},
        {"0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 16",
         "line 1: usage index \"16\": 0 to 15"},
        {"0, 0, D3DDECLTYPE_FLOAT3" + std::string(usage) + "D3DDECL_END\n",
         "line 2: D3DDECL_END is appended by the writer; leave it out"},
        {"// only a comment\n", "no elements"},
    };
    for (const auto& c : cases) {
        std::vector<u8> payload = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(shader_tools::write_vertex_decl_payload(c.source, payload, error)) << c.source;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << ": " << error;
        EXPECT_EQ(payload, (std::vector<u8>{1, 2, 3})) << c.source;
    }
}

} // namespace
