// Render targets of the render device on the OpenGL backend saved through TextureDX9::save: an A8R8G8B8 target
// as a TGA file, which ImageMagick decodes to the scene the state script (tests/reference/d3d9_states.py)
// computes, and an R16F target as a DDS file of four floats a pixel, which the Python DDS tool reads back.
#include "GLRenderSupport.h"
#include "TextureTestSupport.h"

#include <cstring>
#include <map>
#include <sstream>

namespace {

using video_test::GLRenderRig;

constexpr u32 SaveSize = 64;

// The state script's vertices: position, colour and texture coordinates (unused here).
constexpr const char* SaveDecl = "0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0\n"
                                 "0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0\n"
                                 "0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0\n";
constexpr const char* SaveConstantPS = "ps_2_0\nmov oC0, c0\n";

class RenderGLSaveTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.ready());
        back = rig.render.render_target();
        ASSERT_NE(back, nullptr);
        VertexDeclDX9* decl = rig.decl_from_source(SaveDecl);
        VertexProgDX9* vs = rig.vertex_prog_from_source(d3d9_test::StateVS);
        ASSERT_TRUE(decl && vs);
        ASSERT_TRUE(rig.render.set_vertex_decl(decl) && rig.render.set_vertex_prog(vs));
        ASSERT_TRUE(rig.render.set_cull_mode(D3DCULL_NONE));
    }
    void TearDown() override { EXPECT_TRUE(rig.render.set_render_target(back)); }

    TextureDX9* target(const char* name, u32 format, u32 width, u32 height) {
        TextureDX9* made = rig.render.create_texture(name);
        rig.resources.emplace_back(made);
        EXPECT_TRUE(made->create_render_target(Texture::type2D, format, width, height)) << rig.problems();
        return made;
    }
    // The draws' vertices through the fragment shader, into the current target of that size.
    void draw(FragmentShaderDX9* shader, const std::vector<d3d9_test::StateVertex>& vertices, u32 width, u32 height) {
        const std::vector<d3d9_test::StateDeviceVertex> v = d3d9_test::device_vertices(vertices, width, height);
        EXPECT_TRUE(rig.render.set_fragment_shader(shader));
        EXPECT_TRUE(rig.render.begin());
        EXPECT_TRUE(rig.render.primitive_up(D3DPT_TRIANGLELIST, u32(v.size() / 3), v.data(),
                                            sizeof(d3d9_test::StateDeviceVertex)))
            << rig.problems();
        EXPECT_TRUE(rig.render.end());
    }

    GLRenderRig rig{SaveSize, SaveSize};
    TextureDX9* back = nullptr;
    texture_test::TempDir dir;
};

// One device for both: an A8R8G8B8 scene saved as TGA, and an R16F target saved as DDS.
TEST_F(RenderGLSaveTest, TargetsSaveAsTheTgaImageMagickDecodesAndAsFloatDds) {
    // The depth-tested scene of the GL target tests.
    const d3d9_test::StateCase scene = d3d9_test::depth_scene();
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(d3d9_test::make_state_references({scene}, folder));
    FragmentShaderDX9* colour = rig.fragment_shader_from_source(d3d9_test::StatePS);
    ASSERT_NE(colour, nullptr);
    TextureDX9* t = target("scene", D3DFMT_A8R8G8B8, SaveSize, SaveSize);
    ASSERT_TRUE(rig.render.set_render_target(t)) << rig.problems();
    ASSERT_TRUE(rig.render.clear(scene.clear, 1.0f));
    std::vector<d3d9_test::StateVertex> vertices;
    for (const d3d9_test::StateDraw& s : scene.draws)
        vertices.insert(vertices.end(), s.vertices.begin(), s.vertices.end());
    draw(colour, vertices, SaveSize, SaveSize);
    const std::string tga = dir.file("scene.tga"), png = dir.file("scene.png");
    ASSERT_TRUE(t->save(tga.c_str())) << rig.problems();
    ASSERT_TRUE(test::run_command("convert '" + tga + "' -define png:color-type=6 '" + png + "'"));
    test::Image decoded;
    ASSERT_TRUE(test::load_png(png, decoded));
    EXPECT_TRUE(test::matches_png(decoded, folder + "/" + scene.name + ".png", "saved_scene"));

    // An R16F target of two values, saved as a DDS file of four floats a pixel.
    FragmentShaderDX9* constant = rig.fragment_shader_from_source(SaveConstantPS);
    ASSERT_NE(constant, nullptr);
    TextureDX9* f = target("float", D3DFMT_R16F, 16, 8);
    ASSERT_TRUE(rig.render.set_render_target(f)) << rig.problems();
    ASSERT_TRUE(rig.render.clear(0xFF000000u, 1.0f));
    // The left half 0.375, the right half -1.25: both exact as halves.
    const f32 left[4] = {0.375f, 0, 0, 1}, right[4] = {-1.25f, 0, 0, 1};
    ASSERT_TRUE(rig.render.set_ps_const_f(0, left, 1));
    draw(constant, d3d9_test::state_rect(-1, -1, 8, 9, 0.5f, 0xFFFFFFFF), 16, 8);
    ASSERT_TRUE(rig.render.set_ps_const_f(0, right, 1));
    draw(constant, d3d9_test::state_rect(8, -1, 17, 9, 0.5f, 0xFFFFFFFF), 16, 8);
    const std::string path = dir.file("float.dds");
    ASSERT_TRUE(f->save(path.c_str())) << rig.problems();

    std::map<std::string, u64> header;
    std::istringstream lines(texture_test::dds_tool("header '" + path + "'"));
    std::string key;
    u64 value = 0;
    while (lines >> key >> value)
        header[key] = value;
    EXPECT_EQ(header["flags"], 0x21007u);
    EXPECT_EQ(header["width"], 16u);
    EXPECT_EQ(header["height"], 8u);
    EXPECT_EQ(header["fourcc"], u64(D3DFMT_A32B32G32R32F));
    EXPECT_EQ(header["bits"], 16u);
    EXPECT_EQ(header["data"], 16u * 8 * 16);

    // Each pixel (r, r, r, 1) as the 32-bit patterns of those floats.
    auto bits = [](f32 f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        char text[12];
        std::snprintf(text, sizeof(text), "%08x", b);
        return std::string(text);
    };
    std::istringstream words(texture_test::dds_tool("floats '" + path + "'"));
    std::vector<std::string> floats;
    for (std::string word; words >> word;)
        floats.push_back(word);
    ASSERT_EQ(floats.size(), 16u * 8 * 4);
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const std::string r = bits(x < 8 ? 0.375f : -1.25f);
            const std::vector<std::string> want = {r, r, r, bits(1.0f)};
            const size_t at = (size_t(y) * 16 + x) * 4;
            ASSERT_EQ(std::vector<std::string>(floats.begin() + long(at), floats.begin() + long(at) + 4), want)
                << "pixel " << x << ", " << y;
        }
    EXPECT_EQ(video_test::errors(rig.log, "TextureDX9"), std::vector<std::string>());
}

} // namespace
