// Textures loaded through the "Texture" reader and drawn by the render device on the OpenGL backend: DXT1,
// DXT3 and DXT5 files from nvcompress against nvdecompress's decoding of the same files, and a chain of flat
// levels from the Python DDS tool whose level the drawn size and the LOD bias choose, against the texture
// script (tests/reference/d3d9_textures.py); and the render's white texture.
#include "GLRenderSupport.h"
#include "TextureTestSupport.h"

#include <filesystem>
#include <fstream>

namespace {

using video_test::GLRenderRig;
using video_test::texel_quad;

constexpr u32 GLTexTarget = 64;

// Sampler bytes of a record: address U and V, the filter, the mip filter.
const std::vector<u8> GLClampPoint = {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_NONE};
const std::vector<u8> GLClampPointMips = {D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP, D3DTEXF_POINT, D3DTEXF_POINT};

TEST(RenderGLTexture, DXTFilesMatchAnIndependentDecoder) {
    GLRenderRig rig(GLTexTarget, GLTexTarget);
    ASSERT_TRUE(rig.ready());
    // Colour channels and alpha of 0 or 255, so that decoders agree within 1/255.
    const std::string dir = test::cwd();
    ASSERT_TRUE(test::run_command("convert -size 64x64 xc: -seed 3 +noise Random -channel RGB -threshold 50% +channel "
                                  "\\( -size 64x64 xc: -seed 5 +noise Random -colorspace gray -threshold 50% \\) "
                                  "-alpha off -compose CopyOpacity -composite -define png:color-type=6 '" +
                                  dir + "/dxt_source.png'"));
    const std::pair<const char*, u32> cases[] = {{"bc1", D3DFMT_DXT1}, {"bc2", D3DFMT_DXT3}, {"bc3", D3DFMT_DXT5}};
    for (const auto& [option, format] : cases) {
        SCOPED_TRACE(option);
        const std::string name = std::string("dxt_") + option;
        const std::string dds = dir + "/" + name + ".dds";
        ASSERT_TRUE(test::run_command(std::string("nvcompress -nomips -") + option + " '" + dir + "/dxt_source.png' '" +
                                      dds + "' > /dev/null"));
        // The decoding's colour, and its alpha as grey: the back buffer holds no alpha.
        const std::string decoded = dir + "/" + name + ".tga";
        ASSERT_TRUE(test::run_command("nvdecompress '" + dds + "' > /dev/null && convert '" + decoded +
                                      "' -alpha off -define png:color-type=6 '" + dir + "/" + name +
                                      ".png' && convert '" + decoded + "' -alpha extract -define png:color-type=6 '" +
                                      dir + "/" + name + "_alpha.png'"));
        TextureDX9* texture = rig.texture_from_dds(texture_test::read_bytes(dds), GLClampPoint, name.c_str());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format(), format);
        ASSERT_TRUE(rig.draw_textured(texture, texel_quad(GLTexTarget, GLTexTarget, 0, 0, GLTexTarget, GLTexTarget)));
        EXPECT_TRUE(test::matches_png(rig.colour(), dir + "/" + name + ".png", name));
        ASSERT_TRUE(
            rig.draw_textured(texture, texel_quad(GLTexTarget, GLTexTarget, 0, 0, GLTexTarget, GLTexTarget), true));
        EXPECT_TRUE(test::matches_png(rig.colour(), dir + "/" + name + "_alpha.png", name + "_alpha"));
    }
    EXPECT_EQ(video_test::errors(rig.log, "TextureDX9"), std::vector<std::string>());
}

TEST(RenderGLTexture, PointMipFilteringShowsTheLevelOfTheDrawnSizeAndOneFurtherWithABiasOfOne) {
    GLRenderRig rig(GLTexTarget, GLTexTarget);
    ASSERT_TRUE(rig.ready());
    const u32 colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
    const std::string dds = test::cwd() + "/flat_levels.dds";
    std::string hex, levels;
    for (u32 c : colours) {
        char text[16];
        std::snprintf(text, sizeof(text), "%08X", c);
        hex += std::string(" ") + text;
        levels += (levels.empty() ? "" : ",") + std::to_string(c);
    }
    texture_test::dds_tool("flat '" + dds + "' " + std::to_string(GLTexTarget) + hex);
    TextureDX9* mips = rig.texture_from_dds(texture_test::read_bytes(dds), GLClampPointMips, "flat_levels");
    ASSERT_NE(mips, nullptr);
    ASSERT_EQ(mips->base_texture()->GetLevelCount(), std::size(colours));

    // Level k drawn at 64 / 2^k pixels, without and with a bias of 1.
    std::string cases;
    for (u32 k = 0; k < 5; ++k)
        for (int bias : {0, 1})
            cases += std::string(cases.empty() ? "" : ",") + "{\"name\":\"mip_" + std::to_string(k) +
                     (bias ? "_bias" : "") + "\",\"kind\":\"mip\",\"width\":64,\"height\":64,\"size\":64," +
                     "\"levels\":[" + levels + "],\"quad\":" + std::to_string(GLTexTarget >> k) +
                     ",\"bias\":" + std::to_string(bias) + ",\"clear\":4278190080}";
    const std::string folder = test::cwd() + "/ref";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/textures.json") << "{\"cases\":[" << cases << "]}";
    ASSERT_TRUE(test::run_command("/usr/bin/python3 " TARVOS_REFERENCE_DIR "/d3d9_textures.py '" + folder +
                                  "/textures.json' '" + folder + "'"));
    for (u32 k = 0; k < 5; ++k)
        for (int bias : {0, 1}) {
            const std::string name = "mip_" + std::to_string(k) + (bias ? "_bias" : "");
            SCOPED_TRACE(name);
            ASSERT_TRUE(rig.render.set_mip_lod_bias(0, f32(bias)));
            const f32 side = f32(GLTexTarget >> k);
            ASSERT_TRUE(rig.draw_textured(mips, texel_quad(GLTexTarget, GLTexTarget, 0, 0, side, side)));
            EXPECT_TRUE(test::matches_png(rig.colour(), folder + "/" + name + ".png", name));
        }
}

TEST(RenderGLTexture, TheWhiteTextureSamplesOpaqueWhite) {
    GLRenderRig rig(GLTexTarget, GLTexTarget);
    ASSERT_TRUE(rig.ready());
    TextureDX9* white = rig.render.override_texture();
    ASSERT_NE(white, nullptr);
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "alpha" : "colour");
        ASSERT_TRUE(
            rig.draw_textured(white, texel_quad(GLTexTarget, GLTexTarget, 0, 0, GLTexTarget, GLTexTarget), alpha));
        const test::Image image = rig.colour();
        ASSERT_EQ(image.rgba.size(), size_t(GLTexTarget) * GLTexTarget * 4);
        EXPECT_EQ(image.rgba, std::vector<u8>(image.rgba.size(), 0xFF));
    }
}

} // namespace
