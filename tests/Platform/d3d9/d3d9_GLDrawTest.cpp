// Draws on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver) against the raster script's
// references (tests/reference/d3d9_raster.py): default shaders with per-vertex colours, the top-left
// rule, culling, every primitive type from user memory, vertex buffers, indices with a base vertex and two
// streams, every declaration type, constants and relative addressing, wireframe; and the draws and
// creations the device or the backend refuses.
#include "GLCallCounter.h"
#include "GLTestSupport.h"

#include "tools/shader_tools.h"

#include <cstring>
#include <memory>

namespace {

using d3d9_test::assembled;
using d3d9_test::floats_bytes;
using d3d9_test::GLRig;

constexpr UINT DrawSize = 64;

// A vertex in the target's pixels (D3D's screen space) with its colour, or with the raw bytes of a
// declaration type in place of the colour.
struct ScreenVertex {
    float x, y;
    u32 colour;
};

// How a draw reaches the device.
enum DrawPath { pathUserMemory, pathVertexBuffer, pathIndexedBaseVertex, pathTwoStreams };

// The shaders of a draw: the defaults, or none (the fixed-function stand-in) with LIGHTING off or on, or
// none with a declaration of positions alone.
enum DrawShaders { shadersDefault, shadersNoneUnlit, shadersNoneLit, shadersNoneNoColour };

struct SceneDraw {
    D3DPRIMITIVETYPE type;
    std::vector<ScreenVertex> vertices;
    DWORD cull = D3DCULL_CCW;
    DWORD fill = D3DFILL_SOLID;
    bool add = false;
    DrawPath path = pathUserMemory;
    DrawShaders shaders = shadersDefault;
};

struct DrawCase {
    std::string name;
    std::vector<SceneDraw> draws;
    u32 clear = 0xFF000000;
};

u32 primitives_of(D3DPRIMITIVETYPE type, u32 vertices) {
    switch (type) {
    case D3DPT_POINTLIST:
        return vertices;
    case D3DPT_LINELIST:
        return vertices / 2;
    case D3DPT_LINESTRIP:
        return vertices - 1;
    case D3DPT_TRIANGLELIST:
        return vertices / 3;
    default:
        return vertices - 2;
    }
}

std::string hex_colour(u32 c) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", c);
    return text;
}

// Writes the cases for the raster script and runs it; the references land in folder/<name>.png.
bool make_draw_references(const std::vector<DrawCase>& cases, const std::string& folder,
                          const std::vector<std::string>& extra = {}) {
    std::string json = "{\"cases\":[";
    bool first = true;
    for (const DrawCase& c : cases) {
        json += std::string(first ? "" : ",") + "{\"name\":\"" + c.name +
                "\",\"width\":64,\"height\":64,\"clear\":" + std::to_string(c.clear) + ",\"draws\":[";
        first = false;
        for (size_t d = 0; d < c.draws.size(); ++d) {
            const SceneDraw& s = c.draws[d];
            json += std::string(d ? "," : "") + "{\"type\":" + std::to_string(s.type) +
                    ",\"cull\":" + std::to_string(s.cull) + ",\"fill\":" + std::to_string(s.fill) + ",\"blend\":\"" +
                    (s.add ? "add" : "none") + "\",\"vertices\":[";
            for (size_t i = 0; i < s.vertices.size(); ++i) {
                char v[96];
                std::snprintf(v, sizeof(v), "%s[%.9g,%.9g,%s]", i ? "," : "", double(s.vertices[i].x),
                              double(s.vertices[i].y), hex_colour(s.vertices[i].colour).c_str());
                json += v;
            }
            json += "]}";
        }
        json += "]}";
    }
    for (const std::string& e : extra)
        json += (first ? "" : ",") + e, first = false;
    json += "]}";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/draws.json";
    std::ofstream(path) << json;
    return test::run_command("/usr/bin/python3 " TARVOS_REFERENCE_DIR "/d3d9_raster.py '" + path + "' '" + folder +
                             "'");
}

// The default shaders' byte code and declaration.
const DWORD s_default_vs[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A,
                              0x900F0001, 0x00000014, 0x800F0009, 0x90E40000, 0xA0E40003, 0x00000001,
                              0xC00F0000, 0x80E40009, 0x00000001, 0xD00F0000, 0x90E40001, 0x0000FFFF};
const DWORD s_default_ps[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
const D3DVERTEXELEMENT9 s_default_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                            {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                            D3DDECL_END()};
const D3DVERTEXELEMENT9 s_position_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
const D3DVERTEXELEMENT9 s_two_stream_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                               {1, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                               D3DDECL_END()};

struct ClipVertex {
    float x, y, z;
    u32 colour;
};

ClipVertex to_clip(const ScreenVertex& v) {
    return {v.x * 2.0f / DrawSize - 1.0f, 1.0f - v.y * 2.0f / DrawSize, 0.5f, v.colour};
}

class GLDrawTest : public d3d9_test::GLFixture {
protected:
    bool open() {
        rig = std::make_unique<GLRig>(d3d9_test::gl_parameters(DrawSize, DrawSize, D3DFMT_X8R8G8B8), int(DrawSize),
                                      int(DrawSize));
        if (!rig->ready())
            ADD_FAILURE() << "no device on the OpenGL backend: " << log_errors();
        return rig->ready();
    }

    IDirect3DVertexShader9* vertex_shader(const DWORD* code) {
        IDirect3DVertexShader9* shader = nullptr;
        EXPECT_EQ(rig->device->CreateVertexShader(code, &shader), D3D_OK) << log_errors();
        return keep(shader);
    }
    IDirect3DPixelShader9* pixel_shader(const DWORD* code) {
        IDirect3DPixelShader9* shader = nullptr;
        EXPECT_EQ(rig->device->CreatePixelShader(code, &shader), D3D_OK) << log_errors();
        return keep(shader);
    }
    IDirect3DVertexDeclaration9* declaration(const D3DVERTEXELEMENT9* elements) {
        IDirect3DVertexDeclaration9* made = nullptr;
        EXPECT_EQ(rig->device->CreateVertexDeclaration(elements, &made), D3D_OK) << log_errors();
        return keep(made);
    }
    IDirect3DVertexBuffer9* vertex_buffer(const void* bytes, u32 size) {
        IDirect3DVertexBuffer9* buffer = nullptr;
        void* data = nullptr;
        EXPECT_EQ(rig->device->CreateVertexBuffer(size, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr),
                  D3D_OK);
        if (buffer && buffer->Lock(0, 0, &data, 0) == D3D_OK) {
            std::memcpy(data, bytes, size);
            buffer->Unlock();
        }
        return keep(buffer);
    }
    IDirect3DIndexBuffer9* index_buffer(const std::vector<u16>& indices) {
        IDirect3DIndexBuffer9* buffer = nullptr;
        void* data = nullptr;
        const u32 size = u32(indices.size() * 2);
        EXPECT_EQ(
            rig->device->CreateIndexBuffer(size, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer, nullptr),
            D3D_OK);
        if (buffer && buffer->Lock(0, 0, &data, 0) == D3D_OK) {
            std::memcpy(data, indices.data(), size);
            buffer->Unlock();
        }
        return keep(buffer);
    }

    // The default shaders and declaration with an identity transform in c3 to c6.
    void use_defaults() {
        ASSERT_EQ(rig->device->SetVertexShader(vertex_shader(s_default_vs)), D3D_OK);
        ASSERT_EQ(rig->device->SetPixelShader(pixel_shader(s_default_ps)), D3D_OK);
        default_decl = declaration(s_default_decl);
        ASSERT_EQ(rig->device->SetVertexDeclaration(default_decl), D3D_OK);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(rig->device->SetVertexShaderConstantF(3, identity, 4), D3D_OK);
    }

    void run(const SceneDraw& s) {
        SCOPED_TRACE(s.type);
        IDirect3DDevice9* d = rig->device;
        ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, s.cull), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_FILLMODE, s.fill), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_ALPHABLENDENABLE, s.add), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE), D3D_OK);
        if (s.shaders != shadersDefault) {
            ASSERT_EQ(d->SetVertexShader(nullptr), D3D_OK);
            ASSERT_EQ(d->SetPixelShader(nullptr), D3D_OK);
            ASSERT_EQ(d->SetRenderState(D3DRS_LIGHTING, s.shaders == shadersNoneLit), D3D_OK);
            if (s.shaders == shadersNoneNoColour) {
                ASSERT_EQ(d->SetVertexDeclaration(declaration(s_position_decl)), D3D_OK);
            }
        }
        std::vector<ClipVertex> clip;
        for (const ScreenVertex& v : s.vertices)
            clip.push_back(to_clip(v));
        const u32 count = primitives_of(s.type, u32(clip.size()));
        const u32 n = u32(clip.size());
        switch (s.path) {
        case pathUserMemory:
            ASSERT_EQ(d->DrawPrimitiveUP(s.type, count, clip.data(), sizeof(ClipVertex)), D3D_OK) << log_errors();
            break;
        case pathVertexBuffer: {
            // Two vertices ahead of the draw's first.
            std::vector<ClipVertex> stored(2, ClipVertex{0, 0, 0, 0xFFFFFFFF});
            stored.insert(stored.end(), clip.begin(), clip.end());
            ASSERT_EQ(d->SetStreamSource(0, vertex_buffer(stored.data(), u32(stored.size() * sizeof(ClipVertex))), 0,
                                         sizeof(ClipVertex)),
                      D3D_OK);
            ASSERT_EQ(d->DrawPrimitive(s.type, 2, count), D3D_OK) << log_errors();
            break;
        }
        case pathIndexedBaseVertex: {
            // The vertices stored backwards after 5 others, read through indices from index 3 on.
            std::vector<ClipVertex> stored(5, ClipVertex{0, 0, 0, 0xFFFFFFFF});
            stored.insert(stored.end(), clip.rbegin(), clip.rend());
            std::vector<u16> indices = {7, 7, 7};
            for (u32 i = 0; i < n; ++i)
                indices.push_back(u16(n - 1 - i));
            ASSERT_EQ(d->SetStreamSource(0, vertex_buffer(stored.data(), u32(stored.size() * sizeof(ClipVertex))), 0,
                                         sizeof(ClipVertex)),
                      D3D_OK);
            ASSERT_EQ(d->SetIndices(index_buffer(indices)), D3D_OK);
            ASSERT_EQ(d->DrawIndexedPrimitive(s.type, 5, 0, n, 3, count), D3D_OK) << log_errors();
            break;
        }
        case pathTwoStreams: {
            std::vector<float> positions;
            std::vector<u32> colours;
            for (const ClipVertex& v : clip)
                positions.insert(positions.end(), {v.x, v.y, v.z}), colours.push_back(v.colour);
            ASSERT_EQ(d->SetVertexDeclaration(declaration(s_two_stream_decl)), D3D_OK);
            ASSERT_EQ(d->SetStreamSource(0, vertex_buffer(positions.data(), u32(positions.size() * 4)), 0, 12), D3D_OK);
            ASSERT_EQ(d->SetStreamSource(1, vertex_buffer(colours.data(), u32(colours.size() * 4)), 0, 4), D3D_OK);
            ASSERT_EQ(d->DrawPrimitive(s.type, 0, count), D3D_OK) << log_errors();
            ASSERT_EQ(d->SetVertexDeclaration(default_decl), D3D_OK);
            break;
        }
        }
    }

    // Draws every case on a fresh device with the default shaders and compares it with its reference.
    void expect_cases(const std::vector<DrawCase>& cases) {
        const std::string folder = test::cwd() + "/ref";
        ASSERT_TRUE(make_draw_references(cases, folder));
        for (const DrawCase& c : cases) {
            SCOPED_TRACE(c.name);
            if (!open())
                return;
            use_defaults();
            ASSERT_EQ(rig->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.clear, 1, 0), D3D_OK);
            ASSERT_EQ(rig->device->BeginScene(), D3D_OK);
            for (const SceneDraw& s : c.draws) {
                run(s);
                use_defaults();
            }
            ASSERT_EQ(rig->device->EndScene(), D3D_OK);
            EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/" + c.name + ".png", c.name));
            close();
        }
    }

    IDirect3DVertexDeclaration9* default_decl = nullptr;
};

// Two triangles of a rectangle, clockwise on the screen.
std::vector<ScreenVertex> rectangle(float left, float top, float right, float bottom, u32 colour) {
    return {{left, top, colour}, {right, top, colour},    {right, bottom, colour},
            {left, top, colour}, {right, bottom, colour}, {left, bottom, colour}};
}

TEST_F(GLDrawTest, DefaultShadersInterpolateVertexColoursAtPixelCentres) {
    expect_cases({{"gouraud",
                   {{D3DPT_TRIANGLELIST,
                     {{12.18f, 6.92f, 0xFFFF0000}, {58.84f, 20.26f, 0xFF00FF00}, {20.24f, 59.46f, 0xFF0000FF}}}}}});
}

TEST_F(GLDrawTest, EdgesThroughPixelCentresFollowTheTopLeftRule) {
    SceneDraw rects = {D3DPT_TRIANGLELIST, {}};
    // Edges on centres, a one-pixel square, a rectangle of one column and one off the centres.
    for (const auto& r : std::vector<std::vector<float>>{
             {4, 4, 20, 12}, {30, 6, 31, 7}, {40, 2, 41, 30}, {6.5f, 20.25f, 17.75f, 29.5f}, {20, 40, 60, 60}})
        for (const ScreenVertex& v : rectangle(r[0], r[1], r[2], r[3], 0xFF80FF40))
            rects.vertices.push_back(v);
    // A fan around (32.57, 24.53): additive, so a pixel hit twice would show twice the colour.
    SceneDraw fan = {D3DPT_TRIANGLEFAN,
                    {{32.57f, 24.53f, 0xFF404040},
                     {22.3f, 14.1f, 0xFF404040},
                     {33.7f, 10.9f, 0xFF404040},
                     {45.31f, 18.39f, 0xFF404040},
                     {42.9f, 33.7f, 0xFF404040},
                     {30.3f, 37.1f, 0xFF404040},
                     {21.17f, 29.93f, 0xFF404040},
                     {22.3f, 14.1f, 0xFF404040}}};
    fan.add = true;
    fan.cull = D3DCULL_NONE;
    expect_cases({{"top_left_rectangles", {rects}}, {"additive_fan", {fan}}});
}

TEST_F(GLDrawTest, CullModesDropTheTrianglesOfTheirWinding) {
    const std::vector<ScreenVertex> both = {// clockwise on the screen
                                            {4.44f, 6.26f, 0xFFFF0000},
                                            {28.6f, 10.3f, 0xFFFF0000},
                                            {10.2f, 40.7f, 0xFFFF0000},
                                            // counter-clockwise
                                            {36.44f, 6.26f, 0xFF00FF00},
                                            {42.2f, 40.7f, 0xFF00FF00},
                                            {60.6f, 10.3f, 0xFF00FF00}};
    std::vector<DrawCase> cases;
    for (DWORD cull : {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW}) {
        SceneDraw s = {D3DPT_TRIANGLELIST, both};
        s.cull = cull;
        // A strip of two triangles whose second runs the other way before the swap.
        SceneDraw strip = {D3DPT_TRIANGLESTRIP,
                          {{4.3f, 48.2f, 0xFF0000FF},
                           {30.1f, 48.4f, 0xFF0000FF},
                           {4.6f, 60.3f, 0xFF0000FF},
                           {30.2f, 60.7f, 0xFF0000FF}}};
        strip.cull = cull;
        cases.push_back({"cull_" + std::to_string(cull), {s, strip}});
    }
    expect_cases(cases);
}

TEST_F(GLDrawTest, EveryPrimitiveTypeFromUserMemoryBuffersIndicesAndTwoStreams) {
    const SceneDraw points = {D3DPT_POINTLIST, {{2, 2, 0xFFFFFFFF}, {5, 2, 0xFFFF0000}, {63, 63, 0xFF00FF00}}};
    const SceneDraw lines = {D3DPT_LINELIST,
                            {{2, 6, 0xFFFFFF00}, {20, 6, 0xFFFFFF00}, {22, 4, 0xFF00FFFF}, {22, 14, 0xFF00FFFF}}};
    const SceneDraw line_strip = {D3DPT_LINESTRIP, {{30, 4, 0xFFFF00FF}, {40, 4, 0xFFFF00FF}, {40, 12, 0xFFFF00FF}}};
    const SceneDraw list = {D3DPT_TRIANGLELIST,
                           {{2.3f, 20.1f, 0xFFFF0000}, {18.6f, 21.3f, 0xFF00FF00}, {6.2f, 34.9f, 0xFF0000FF}}};
    const SceneDraw strip = {D3DPT_TRIANGLESTRIP,
                            {{24.2f, 20.3f, 0xFFFF0000},
                             {40.3f, 20.6f, 0xFF00FF00},
                             {24.6f, 34.2f, 0xFF0000FF},
                             {40.1f, 34.3f, 0xFFFFFFFF},
                             {24.3f, 40.7f, 0xFFFF8000}}};
    const SceneDraw fan = {D3DPT_TRIANGLEFAN,
                          {{52.3f, 30.2f, 0xFFFFFFFF},
                           {46.2f, 18.3f, 0xFFFF0000},
                           {60.37f, 20.13f, 0xFF00FF00},
                           {61.91f, 40.29f, 0xFF0000FF}}};
    std::vector<DrawCase> cases;
    for (DrawPath path : {pathUserMemory, pathVertexBuffer, pathIndexedBaseVertex, pathTwoStreams}) {
        DrawCase c = {"types_" + std::to_string(path), {points, lines, line_strip, list, strip, fan}};
        for (SceneDraw& s : c.draws)
            s.path = path;
        cases.push_back(c);
    }
    expect_cases(cases);
}

// llvmpipe draws a triangle's closing edge towards its third vertex, which then lacks the pixel that
// D3D9 gives it as the start of that edge; the scenes keep the second and third vertices off the target.
TEST_F(GLDrawTest, WireframeDrawsTheEdgesOfTheTrianglesNotCulled) {
    SceneDraw wire = {D3DPT_TRIANGLELIST,
                     {// clockwise, drawn
                      {10, 10, 0xFFFFC000},
                      {70, 10, 0xFFFFC000},
                      {10, 70, 0xFFFFC000},
                      // counter-clockwise, culled
                      {20, 20, 0xFF00FFFF},
                      {20, 40, 0xFF00FFFF},
                      {40, 20, 0xFF00FFFF}}};
    wire.fill = D3DFILL_WIREFRAME;
    SceneDraw open = {D3DPT_TRIANGLELIST, {{12, 12, 0xFF8080FF}, {12, 76, 0xFF8080FF}, {76, 12, 0xFF8080FF}}};
    open.fill = D3DFILL_WIREFRAME;
    open.cull = D3DCULL_NONE;
    expect_cases({{"wireframe", {wire}}, {"wireframe_no_cull", {open}}});
}

TEST_F(GLDrawTest, WithoutShadersTheStandInDrawsVertexColoursWhiteOrBlack) {
    const u32 grey = 0xFF404040;
    SceneDraw unlit = {D3DPT_TRIANGLELIST, rectangle(4, 4, 28, 28, 0xFF20C060)};
    unlit.shaders = shadersNoneUnlit;
    SceneDraw lit = {D3DPT_TRIANGLELIST, rectangle(36, 4, 60, 28, 0xFF20C060)};
    lit.shaders = shadersNoneLit;
    SceneDraw white = {D3DPT_TRIANGLELIST, rectangle(4, 36, 28, 60, 0xFFFFFFFF)};
    white.shaders = shadersNoneNoColour;
    // The reference of the lit one is black.
    DrawCase c = {"stand_in", {unlit, lit, white}, grey};
    DrawCase expected = c;
    for (ScreenVertex& v : expected.draws[1].vertices)
        v.colour = 0xFF000000;
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_draw_references({expected}, folder));
    if (!open())
        return;
    use_defaults();
    ASSERT_EQ(rig->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, grey, 1, 0), D3D_OK);
    ASSERT_EQ(rig->device->BeginScene(), D3D_OK);
    for (const SceneDraw& s : c.draws)
        run(s);
    ASSERT_EQ(rig->device->EndScene(), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/stand_in.png", "stand_in"));
}

// The attribute arrays a draw reads are switched on and off only where they differ from the last draw's: a
// declaration without the colour the program reads turns that one array off, and the full one turns it on again.
TEST_F(GLDrawTest, DrawsSwitchOnlyTheAttributeArraysThatChange) {
    if (!open())
        return;
    use_defaults();
    IDirect3DVertexDeclaration9* position_only = declaration(s_position_decl);
    const ClipVertex triangle[3] = {{-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}, {-1, 1, 0.5f, 0xFFFFFFFF}};
    using Counter = d3d9_test::GLCallCounter;
    Counter counter(rig->gl->entry_points());
    ASSERT_EQ(rig->device->BeginScene(), D3D_OK);
    struct Step {
        IDirect3DVertexDeclaration9* declaration;
        u64 enables, disables;
    };
    const Step steps[] = {{default_decl, 0, 0}, {position_only, 0, 1}, {position_only, 0, 0}, {default_decl, 1, 0}};
    ASSERT_EQ(rig->device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ClipVertex)), D3D_OK);
    for (const Step& step : steps) {
        counter.reset();
        ASSERT_EQ(rig->device->SetVertexDeclaration(step.declaration), D3D_OK);
        ASSERT_EQ(rig->device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ClipVertex)), D3D_OK);
        EXPECT_EQ(counter.calls(Counter::entryEnableVertexAttribArray), step.enables) << &step - steps;
        EXPECT_EQ(counter.calls(Counter::entryDisableVertexAttribArray), step.disables) << &step - steps;
    }
    ASSERT_EQ(rig->device->EndScene(), D3D_OK);
}

struct DeclTypeCase {
    const char* name;
    BYTE type;
    std::vector<u8> bytes;
};

std::vector<u8> shorts_bytes(std::initializer_list<int> values) {
    std::vector<u8> out;
    for (int v : values)
        out.insert(out.end(), {u8(v & 0xFF), u8((v >> 8) & 0xFF)});
    return out;
}

TEST_F(GLDrawTest, EveryDeclarationTypeReadsAColourAsD3D9Does) {
    const std::vector<DeclTypeCase> types = {
        {"FLOAT1", D3DDECLTYPE_FLOAT1, floats_bytes({0.25f})},
        {"FLOAT2", D3DDECLTYPE_FLOAT2, floats_bytes({0.5f, 0.75f})},
        {"FLOAT3", D3DDECLTYPE_FLOAT3, floats_bytes({0.1f, 0.6f, 0.9f})},
        {"FLOAT4", D3DDECLTYPE_FLOAT4, floats_bytes({0.3f, 0.2f, 0.7f, 1.0f})},
        {"D3DCOLOR", D3DDECLTYPE_D3DCOLOR, {0x10, 0x80, 0xF0, 0xFF}},
        {"UBYTE4", D3DDECLTYPE_UBYTE4, {1, 0, 1, 1}},
        {"SHORT2", D3DDECLTYPE_SHORT2, shorts_bytes({1, 0})},
        {"SHORT4", D3DDECLTYPE_SHORT4, shorts_bytes({0, 1, 1, 1})},
        {"UBYTE4N", D3DDECLTYPE_UBYTE4N, {0x40, 0x80, 0xC0, 0xFF}},
        {"SHORT2N", D3DDECLTYPE_SHORT2N, shorts_bytes({16384, 32767})},
        {"SHORT4N", D3DDECLTYPE_SHORT4N, shorts_bytes({-5, 8192, 24576, 32767})},
        {"USHORT2N", D3DDECLTYPE_USHORT2N, shorts_bytes({0xFFFF, 0x4000})},
        {"USHORT4N", D3DDECLTYPE_USHORT4N, shorts_bytes({0x4000, 0x8000, 0xC000, 0xFFFF})},
        {"FLOAT16_2", D3DDECLTYPE_FLOAT16_2, shorts_bytes({0x3800, 0x3400})},
        {"FLOAT16_4", D3DDECLTYPE_FLOAT16_4, shorts_bytes({0x3C00, 0x3A00, 0x3000, 0x3C00})},
    };
    // One tile a type, 16 x 16 pixels, four to a row.
    std::string json = "{\"name\":\"decl_types\",\"width\":64,\"height\":64,\"clear\":4278190080,\"draws\":[";
    for (size_t i = 0; i < types.size(); ++i) {
        std::string hex;
        for (u8 b : types[i].bytes) {
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", b);
            hex += two;
        }
        const float x = float(i % 4) * 16, y = float(i / 4) * 16;
        json += std::string(i ? "," : "") + "{\"type\":4,\"cull\":1,\"vertices\":[";
        const float corners[6][2] = {{x + 2, y + 2}, {x + 14, y + 2},  {x + 14, y + 14},
                                     {x + 2, y + 2}, {x + 14, y + 14}, {x + 2, y + 14}};
        for (int k = 0; k < 6; ++k)
            json += std::string(k ? "," : "") + "[" + std::to_string(int(corners[k][0])) + "," +
                    std::to_string(int(corners[k][1])) + ",[\"decl\",\"" + types[i].name + "\",\"" + hex + "\"]]";
        json += "]}";
    }
    json += "]}";
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_draw_references({}, folder, {json}));
    if (!open())
        return;
    IDirect3DDevice9* d = rig->device;
    const std::vector<u32> vs = assembled("vs_1_1\ndcl_position v0\ndcl_color v1\nmov oPos, v0\nmov oD0, v1\n", false);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(reinterpret_cast<const DWORD*>(vs.data()))), D3D_OK);
    ASSERT_EQ(d->SetPixelShader(pixel_shader(s_default_ps)), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(types[i].name);
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, types[i].type, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        ASSERT_EQ(d->SetVertexDeclaration(declaration(elements)), D3D_OK);
        const float x = float(i % 4) * 16, y = float(i / 4) * 16;
        const std::vector<ScreenVertex> corners = rectangle(x + 2, y + 2, x + 14, y + 14, 0);
        u8 vertices[6][28] = {};
        for (int k = 0; k < 6; ++k) {
            const ClipVertex c = to_clip(corners[k]);
            std::memcpy(vertices[k], &c, 12);
            std::memcpy(vertices[k] + 12, types[i].bytes.data(), types[i].bytes.size());
        }
        ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, 28), D3D_OK) << log_errors();
    }
    ASSERT_EQ(d->EndScene(), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/decl_types.png", "decl_types"));
    // UDEC3 and DEC3N have no GL form: refused when the declaration is made.
    for (BYTE type : {BYTE(D3DDECLTYPE_UDEC3), BYTE(D3DDECLTYPE_DEC3N)}) {
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, type, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END()};
        IDirect3DVertexDeclaration9* refused = nullptr;
        EXPECT_EQ(d->CreateVertexDeclaration(elements, &refused), D3DERR_INVALIDCALL);
        EXPECT_EQ(refused, nullptr);
    }
}

// Colours from constants: c0 (set again between two draws), c255 and, in a pixel shader, c223; c20[a0.x]
// reaching a set register and one the code defines, whose def wins over the value set.
TEST_F(GLDrawTest, ConstantsReachTheRegistersTheCodeReads) {
    const u32 colours[] = {0xFF336699, 0xFFCC1A4D, 0xFF80E61A, 0xFF4D99E6, 0xFF4080BF, 0xFF102030};
    auto constant = [](u32 c) {
        return std::vector<float>{float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255,
                                  1.0f};
    };
    // The def of c21 is 0x40, 0x80, 0xBF (0.25098, 0.50196, 0.74902).
    const std::vector<SceneDraw> expected = {
        {D3DPT_TRIANGLELIST, rectangle(2, 2, 30, 20, colours[0])},
        {D3DPT_TRIANGLELIST, rectangle(34, 2, 62, 20, colours[5])},
        {D3DPT_TRIANGLELIST, rectangle(2, 24, 30, 42, colours[1])},
        {D3DPT_TRIANGLELIST, rectangle(34, 24, 62, 42, colours[2])},
        {D3DPT_TRIANGLELIST, rectangle(2, 46, 30, 62, colours[3])},
        {D3DPT_TRIANGLELIST, rectangle(34, 46, 62, 62, colours[4])},
    };
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_draw_references({{"constants", expected}}, folder));
    if (!open())
        return;
    IDirect3DDevice9* d = rig->device;
    const std::vector<u32> vs_c0 = assembled("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c0\n", false);
    const std::vector<u32> vs_c255 = assembled("vs_2_0\ndcl_position v0\nmov oPos, v0\nmov oD0, c255\n", false);
    const std::vector<u32> vs_3 = assembled("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", false);
    const std::vector<u32> ps_c223 = assembled("ps_3_0\nmov oC0, c223\n", true);
    const std::vector<u32> vs_array = assembled("vs_2_0\n// @array colours c20 4\n"
                                                "def c21, 0.250980392, 0.501960784, 0.749019608, 1\n"
                                                "dcl_position v0\nmova a0.x, c1.x\nmov oPos, v0\nmov oD0, c20[a0.x]\n",
                                                false);
    ASSERT_EQ(d->SetVertexDeclaration(declaration(s_default_decl)), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    IDirect3DPixelShader9* ps_default = pixel_shader(s_default_ps);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    auto draw = [&](const SceneDraw& s) {
        std::vector<ClipVertex> clip;
        for (const ScreenVertex& v : s.vertices)
            clip.push_back(to_clip(v));
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, clip.data(), sizeof(ClipVertex)), D3D_OK) << log_errors();
    };
    ASSERT_EQ(d->SetPixelShader(ps_default), D3D_OK);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(reinterpret_cast<const DWORD*>(vs_c0.data()))), D3D_OK);
    ASSERT_EQ(d->SetVertexShaderConstantF(0, constant(colours[0]).data(), 1), D3D_OK);
    draw(expected[0]);
    ASSERT_EQ(d->SetVertexShaderConstantF(0, constant(colours[5]).data(), 1), D3D_OK);
    draw(expected[1]);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(reinterpret_cast<const DWORD*>(vs_c255.data()))), D3D_OK);
    ASSERT_EQ(d->SetVertexShaderConstantF(255, constant(colours[1]).data(), 1), D3D_OK);
    draw(expected[2]);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(reinterpret_cast<const DWORD*>(vs_3.data()))), D3D_OK);
    ASSERT_EQ(d->SetPixelShader(pixel_shader(reinterpret_cast<const DWORD*>(ps_c223.data()))), D3D_OK);
    ASSERT_EQ(d->SetPixelShaderConstantF(223, constant(colours[2]).data(), 1), D3D_OK);
    draw(expected[3]);
    ASSERT_EQ(d->SetPixelShader(ps_default), D3D_OK);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(reinterpret_cast<const DWORD*>(vs_array.data()))), D3D_OK);
    const float two[4] = {2, 0, 0, 0}, one[4] = {1, 0, 0, 0}, white[4] = {1, 1, 1, 1};
    ASSERT_EQ(d->SetVertexShaderConstantF(22, constant(colours[3]).data(), 1), D3D_OK);
    ASSERT_EQ(d->SetVertexShaderConstantF(21, white, 1), D3D_OK);
    ASSERT_EQ(d->SetVertexShaderConstantF(1, two, 1), D3D_OK);
    draw(expected[4]);
    ASSERT_EQ(d->SetVertexShaderConstantF(1, one, 1), D3D_OK);
    draw(expected[5]);
    ASSERT_EQ(d->EndScene(), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/constants.png", "constants"));
}

// Draws and creations refused by the core or by the backend change nothing and leave no GL error (the
// fixture checks GL's error count at the end); a pair that does not link fails its draws, draws nothing and
// is logged once.
TEST_F(GLDrawTest, RefusedDrawsAndShadersLeaveTheTargetAndGLClean) {
    if (!open())
        return;
    IDirect3DDevice9* d = rig->device;
    use_defaults();
    ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0), D3D_OK);
    const std::vector<ScreenVertex> corners = rectangle(0, 0, 64, 64, 0xFFFFFFFF);
    std::vector<ClipVertex> clip;
    for (const ScreenVertex& v : corners)
        clip.push_back(to_clip(v));
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 0, clip.data(), sizeof(ClipVertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL); // no vertex buffer
    ASSERT_EQ(d->SetVertexDeclaration(nullptr), D3D_OK);
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, clip.data(), sizeof(ClipVertex)), D3DERR_INVALIDCALL);
    ASSERT_EQ(d->SetVertexDeclaration(default_decl), D3D_OK);

    // ps_1_4 does not translate: the creation fails with the translator's reason.
    const DWORD ps_1_4[] = {0xFFFF0104, 0x00000001, 0x800F0000, 0xA0E40000, 0x0000FFFF};
    IDirect3DPixelShader9* refused = nullptr;
    EXPECT_EQ(d->CreatePixelShader(ps_1_4, &refused), D3DERR_INVALIDCALL);
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(log_errors().find("ps_1_4"), std::string::npos) << log_errors();

    // A pixel shader reading a normal that the vertex program never writes does not link.
    const std::vector<u32> vs_3 = assembled("vs_3_0\ndcl_position v0\ndcl_position o0\nmov o0, v0\n", false);
    const std::vector<u32> ps_3 = assembled("ps_3_0\ndcl_normal v0\nmov oC0, v0\n", true);
    ASSERT_EQ(d->SetVertexShader(vertex_shader(reinterpret_cast<const DWORD*>(vs_3.data()))), D3D_OK);
    ASSERT_EQ(d->SetPixelShader(pixel_shader(reinterpret_cast<const DWORD*>(ps_3.data()))), D3D_OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, clip.data(), sizeof(ClipVertex)), D3DERR_INVALIDCALL)
            << log_errors();
    ASSERT_EQ(d->EndScene(), D3D_OK);
    size_t link_errors = 0;
    for (const std::string& line : log.lines())
        link_errors += line.find("do not link") != std::string::npos;
    EXPECT_EQ(link_errors, 1u) << log_errors();
    const test::Image image = rig->read_back();
    ASSERT_EQ(image.width, DrawSize);
    for (u32 i = 0; i < image.rgba.size(); i += 4)
        ASSERT_EQ(image.rgba[i] | image.rgba[i + 1] | image.rgba[i + 2], 0) << "pixel " << i / 4;
}

} // namespace
