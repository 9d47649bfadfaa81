// Textures on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver): a texture of the
// target's size copied texel for texel, formats whose channels D3D fills in, mip levels chosen by size and
// LOD bias, address modes, 1D and cube textures. References: ImageMagick's noise image itself for copies,
// the texture script (tests/reference/d3d9_textures.py) for sampling rules.
#include "GLCallCounter.h"
#include "GLTestSupport.h"

#include "tools/shader_tools.h"

#include <cstring>
#include <functional>
#include <memory>

namespace {

using d3d9_test::GLRig;
using d3d9_test::make_texture_references;
using d3d9_test::noise_image;

constexpr UINT TexTarget = 64;

struct TexVertex {
    float x, y, z;
    float u, v, w;
};

const D3DVERTEXELEMENT9 s_tex_decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                        D3DDECL_END()};

// A quad over the pixels [left, right) x [top, bottom) of the target whose vertices sit half a pixel up
// and left of the pixel corners (x less 1/w, y plus 1/h in clip space), as a triangle strip.
std::vector<TexVertex> texel_quad(float left, float top, float right, float bottom, float u0, float v0, float u1,
                                  float v1, float w = 0) {
    auto cx = [](float px) { return 2.0f * px / TexTarget - 1.0f - 1.0f / TexTarget; };
    auto cy = [](float py) { return 1.0f - 2.0f * py / TexTarget + 1.0f / TexTarget; };
    return {{cx(left), cy(top), 0.5f, u0, v0, w},
            {cx(right), cy(top), 0.5f, u1, v0, w},
            {cx(left), cy(bottom), 0.5f, u0, v1, w},
            {cx(right), cy(bottom), 0.5f, u1, v1, w}};
}

const char* const TexVS = "vs_1_1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\n";
const char* const TexPS2D = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";
const char* const TexPSAlpha = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0.w\n";
const char* const TexPSCube = "ps_2_0\ndcl t0.xyz\ndcl_cube s0\ntexld r0, t0, s0\nmov oC0, r0\n";

class GLTextureTest : public d3d9_test::GLFixture {
protected:
    void SetUp() override {
        rig = std::make_unique<GLRig>(d3d9_test::gl_parameters(TexTarget, TexTarget, D3DFMT_A8R8G8B8), int(TexTarget),
                                      int(TexTarget));
        ASSERT_TRUE(rig->ready()) << "no device on the OpenGL backend: " << log_errors();
        d = rig->device;
        ASSERT_EQ(d->CreateVertexDeclaration(s_tex_decl, &decl), D3D_OK);
        keep(decl);
        ASSERT_EQ(d->SetVertexDeclaration(decl), D3D_OK);
        ASSERT_EQ(d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
        use_shaders(TexVS, TexPS2D);
    }

    void use_shaders(const char* vs_source, const char* ps_source) {
        const std::vector<u32> vs = d3d9_test::assembled(vs_source, false), ps = d3d9_test::assembled(ps_source, true);
        IDirect3DVertexShader9* v = nullptr;
        IDirect3DPixelShader9* p = nullptr;
        ASSERT_EQ(d->CreateVertexShader(reinterpret_cast<const DWORD*>(vs.data()), &v), D3D_OK) << log_errors();
        ASSERT_EQ(d->CreatePixelShader(reinterpret_cast<const DWORD*>(ps.data()), &p), D3D_OK) << log_errors();
        ASSERT_EQ(d->SetVertexShader(keep(v)), D3D_OK);
        ASSERT_EQ(d->SetPixelShader(keep(p)), D3D_OK);
    }

    // A managed 2D texture whose levels fill writes through locks (bytes, pitch, level).
    IDirect3DTexture9* texture(u32 width, u32 height, u32 levels, D3DFORMAT format,
                               const std::function<void(u8*, u32, u32)>& fill) {
        IDirect3DTexture9* made = nullptr;
        EXPECT_EQ(d->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &made, nullptr), D3D_OK)
            << log_errors();
        if (!made)
            return nullptr;
        for (u32 level = 0; level < made->GetLevelCount(); ++level) {
            D3DLOCKED_RECT locked = {};
            EXPECT_EQ(made->LockRect(level, &locked, nullptr, 0), D3D_OK);
            fill(static_cast<u8*>(locked.pBits), u32(locked.Pitch), level);
            EXPECT_EQ(made->UnlockRect(level), D3D_OK);
        }
        return keep(made);
    }

    IDirect3DTexture9* texture_of(const test::Image& image, D3DFORMAT format = D3DFMT_A8R8G8B8) {
        return texture(image.width, image.height, 1, format, [&](u8* bits, u32 pitch, u32) {
            for (u32 y = 0; y < image.height; ++y)
                for (u32 x = 0; x < image.width; ++x) {
                    const u8* p = image.at(x, y);
                    u8* out = bits + y * pitch + x * 4;
                    out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
                }
        });
    }

    void sampler(DWORD min, DWORD mag, DWORD mip, DWORD address = D3DTADDRESS_CLAMP, float bias = 0) {
        DWORD bias_bits;
        std::memcpy(&bias_bits, &bias, 4);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_MINFILTER, min), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_MAGFILTER, mag), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_MIPFILTER, mip), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_ADDRESSU, address), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_ADDRESSV, address), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, bias_bits), D3D_OK);
    }

    // Clears, draws the quad and reads the target back.
    test::Image draw(const std::vector<TexVertex>& quad, D3DCOLOR clear = 0xFF000000) {
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1, 0), D3D_OK);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TexVertex)), D3D_OK) << log_errors();
        EXPECT_EQ(d->EndScene(), D3D_OK);
        return rig->read_back();
    }

    IDirect3DDevice9* d = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
};

TEST_F(GLTextureTest, ATextureOfTheTargetsSizeIsCopiedTexelForTexel) {
    test::Image noise;
    ASSERT_TRUE(noise_image("copy_noise", TexTarget, TexTarget, noise));
    ASSERT_EQ(d->SetTexture(0, texture_of(noise)), D3D_OK);
    const std::string expected = test::cwd() + "/copy_noise.png";
    for (DWORD filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        SCOPED_TRACE(filter);
        sampler(filter, filter, D3DTEXF_NONE);
        EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1)), expected,
                                      filter == D3DTEXF_POINT ? "copy_point" : "copy_linear"));
    }
}

// Keeping presented frames makes a texture of its own on the first Present: the texture stage 0 holds stays
// bound for the next frame's draws.
TEST_F(GLTextureTest, AKeptPresentedFrameLeavesTheStagesTexture) {
    test::Image noise;
    ASSERT_TRUE(noise_image("kept_noise", TexTarget, TexTarget, noise));
    ASSERT_EQ(d->SetTexture(0, texture_of(noise)), D3D_OK);
    sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    rig->gl->keep_presented_frames(true);
    const std::string expected = test::cwd() + "/kept_noise.png";
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1)), expected, "kept"));
        ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
    rig->gl->keep_presented_frames(false);
}

// The state cache sends GL only what changed, counted at the entry points: a draw like the one before makes
// no state call, a new texture on one stage binds that stage alone; with the cache's debug switch on, every
// state goes again.
TEST_F(GLTextureTest, ADrawSendsGLOnlyTheStateThatChanged) {
    using Counter = d3d9_test::GLCallCounter;
    test::Image noise;
    ASSERT_TRUE(noise_image("calls_noise", TexTarget, TexTarget, noise));
    IDirect3DTexture9* first = texture_of(noise);
    IDirect3DTexture9* second = texture_of(noise);
    const std::vector<TexVertex> quad = texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1);
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(UINT(quad.size() * sizeof(TexVertex)), 0, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3D_OK);
    keep(vb);
    void* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, quad.data(), quad.size() * sizeof(TexVertex));
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(d->SetStreamSource(0, vb, 0, sizeof(TexVertex)), D3D_OK);
    for (u32 stage = 0; stage < 8; ++stage)
        ASSERT_EQ(d->SetTexture(stage, first), D3D_OK);
    // Both debug switches off, as the environment may have set them.
    const bool send_all = rig->gl->send_all_gl_state(), core_sends_all = d3d9::send_all_state();
    rig->gl->set_send_all_gl_state(false);
    d3d9::set_send_all_state(false);
    Counter counter(rig->gl->entry_points());
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);

    counter.reset();
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(counter.calls(Counter::entryDrawArrays), 1u);
    EXPECT_EQ(counter.total_without_errors(), 1u);

    counter.reset();
    ASSERT_EQ(d->SetTexture(5, second), D3D_OK);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(counter.calls(Counter::entryBindTexture), 1u);
    EXPECT_EQ(counter.calls(Counter::entryActiveTexture), 1u);
    EXPECT_EQ(counter.calls(Counter::entryBindSampler), 0u);
    EXPECT_EQ(counter.total_without_errors(), 3u);

    rig->gl->set_send_all_gl_state(true);
    counter.reset();
    ASSERT_EQ(d->SetTexture(5, first), D3D_OK);
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(counter.calls(Counter::entryBindTexture), 2u); // the 2D and the cube binding of the stage
    EXPECT_EQ(counter.calls(Counter::entryUseProgram), 1u);
    EXPECT_EQ(counter.calls(Counter::entryVertexAttribPointer), 2u);
    rig->gl->set_send_all_gl_state(false);
    // GL calls of another hand on the device's context: the next draw sets the state again.
    rig->gl->forget_gl_state();
    counter.reset();
    ASSERT_EQ(d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(counter.calls(Counter::entryUseProgram), 1u);
    EXPECT_EQ(counter.calls(Counter::entryBindTexture), 32u); // each of the 16 units: the 2D and the cube
    EXPECT_EQ(counter.calls(Counter::entryBlendFunc), 1u);
    rig->gl->set_send_all_gl_state(send_all);
    d3d9::set_send_all_state(core_sends_all);
    ASSERT_EQ(d->EndScene(), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), test::cwd() + "/calls_noise.png", "calls"));
}

// An unlock uploads what its lock gave out to write: nothing after a read-only lock, the locked rows alone
// after a lock of a rectangle; the texture then samples as the bytes the device keeps.
TEST_F(GLTextureTest, AnUnlockUploadsTheRowsItsLockGaveOut) {
    using Counter = d3d9_test::GLCallCounter;
    test::Image noise;
    ASSERT_TRUE(noise_image("rows_noise", TexTarget, TexTarget, noise));
    IDirect3DTexture9* made = texture_of(noise);
    ASSERT_TRUE(made);
    ASSERT_EQ(d->SetTexture(0, made), D3D_OK);
    sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    Counter counter(rig->gl->entry_points());
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(made->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(made->UnlockRect(0), D3D_OK);
    EXPECT_EQ(counter.total_without_errors(), 0u);

    // Rows 16 to 31 of the left half become one colour (B, G, R, A bytes).
    const RECT rows = {0, 16, 32, 32};
    ASSERT_EQ(made->LockRect(0, &locked, &rows, 0), D3D_OK);
    for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 32; ++x) {
            u8* texel = static_cast<u8*>(locked.pBits) + y * u32(locked.Pitch) + x * 4;
            texel[0] = 0x30, texel[1] = 0x20, texel[2] = 0x10, texel[3] = 0xFF;
            u8* expected = noise.at(x, 16 + y);
            expected[0] = 0x10, expected[1] = 0x20, expected[2] = 0x30, expected[3] = 0xFF;
        }
    ASSERT_EQ(made->UnlockRect(0), D3D_OK);
    EXPECT_EQ(counter.calls(Counter::entryTexSubImage2D), 1u);
    EXPECT_EQ(counter.calls(Counter::entryTexImage2D), 0u);
    const std::string expected = test::cwd() + "/rows_expected.png";
    ASSERT_TRUE(test::write_png(expected, noise));
    EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1)), expected, "rows"));
}

TEST_F(GLTextureTest, FormatsSampleTheChannelsD3DFillsIn) {
    struct Case {
        const char* name;
        D3DFORMAT format;
        u32 texel;    // the bytes of one texel, little-endian
        bool alpha;   // draw the sampled alpha as grey
        u32 expected; // 0xAARRGGBB
    };
    const Case cases[] = {
        {"A8R8G8B8 colour", D3DFMT_A8R8G8B8, 0x80FF4020, false, 0x80FF4020},
        {"X8R8G8B8 alpha is 1", D3DFMT_X8R8G8B8, 0x00336699, true, 0xFFFFFFFF},
        {"A8R8G8B8 alpha", D3DFMT_A8R8G8B8, 0x40336699, true, 0x40404040},
        {"A8B8G8R8 colour", D3DFMT_A8B8G8R8, 0xFF2040FF, false, 0xFFFF4020},
        {"white opaque", D3DFMT_A8R8G8B8, 0xFFFFFFFF, false, 0xFFFFFFFF},
    };
    sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use_shaders(TexVS, c.alpha ? TexPSAlpha : TexPS2D);
        ASSERT_EQ(d->SetTexture(0, texture(4, 4, 1, c.format,
                                           [&](u8* bits, u32 pitch, u32) {
                                               for (u32 y = 0; y < 4; ++y)
                                                   for (u32 x = 0; x < 4; ++x)
                                                       std::memcpy(bits + y * pitch + x * 4, &c.texel, 4);
                                           })),
                  D3D_OK);
        const test::Image image = draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1));
        const u8* p = image.at(17, 33);
        const int want[4] = {int((c.expected >> 16) & 0xFF), int((c.expected >> 8) & 0xFF), int(c.expected & 0xFF),
                             int(c.expected >> 24)};
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(int(p[i]), want[i], 2) << "channel " << i;
    }
}

TEST_F(GLTextureTest, PointMipFilteringReadsTheLevelOfTheDrawnSizeAndTheBias) {
    const u32 colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
    IDirect3DTexture9* mips = texture(64, 64, 7, D3DFMT_A8R8G8B8, [&](u8* bits, u32 pitch, u32 level) {
        const u32 size = 64u >> level;
        for (u32 y = 0; y < size; ++y)
            for (u32 x = 0; x < size; ++x)
                std::memcpy(bits + y * pitch + x * 4, &colours[level], 4);
    });
    ASSERT_EQ(d->SetTexture(0, mips), D3D_OK);
    std::string levels = "[";
    for (u32 c : colours)
        levels += (levels.size() > 1 ? "," : "") + std::to_string(c);
    levels += "]";
    std::vector<std::string> cases;
    struct Draw {
        std::string name;
        u32 quad;
        float bias;
    };
    std::vector<Draw> draws;
    for (u32 k = 0; k < 5; ++k)
        for (float bias : {0.0f, 1.0f}) {
            const u32 quad = 64u >> k;
            draws.push_back({"mip_" + std::to_string(k) + (bias ? "_bias" : ""), quad, bias});
            cases.push_back("{\"name\":\"" + draws.back().name + "\",\"kind\":\"mip\",\"width\":64,\"height\":64," +
                            "\"size\":64,\"levels\":" + levels + ",\"quad\":" + std::to_string(quad) +
                            ",\"bias\":" + std::to_string(int(bias)) + ",\"clear\":4278190080}");
        }
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_texture_references(cases, folder));
    for (const Draw& draw_case : draws) {
        SCOPED_TRACE(draw_case.name);
        sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_POINT, D3DTADDRESS_CLAMP, draw_case.bias);
        const float q = float(draw_case.quad);
        EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, q, q, 0, 0, 1, 1)), folder + "/" + draw_case.name + ".png",
                                      draw_case.name));
    }
}

TEST_F(GLTextureTest, AddressModesRepeatOrClampCoordinatesOutsideZeroToOne) {
    struct Case {
        const char* name;
        DWORD mode;
        const char* script_mode;
        u32 height; // 1: a 1D texture
    };
    const Case cases[] = {{"wrap", D3DTADDRESS_WRAP, "wrap", 16},
                          {"clamp", D3DTADDRESS_CLAMP, "clamp", 16},
                          {"mirror", D3DTADDRESS_MIRROR, "mirror", 16},
                          {"wrap_1d", D3DTADDRESS_WRAP, "wrap", 1},
                          {"clamp_1d", D3DTADDRESS_CLAMP, "clamp", 1}};
    std::vector<std::string> json;
    std::vector<test::Image> images;
    for (const Case& c : cases) {
        test::Image image;
        ASSERT_TRUE(noise_image(std::string("address_") + c.name, 16, c.height, image));
        const std::string raw = test::cwd() + "/address_" + c.name + ".rgba";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.rgba.data()), std::streamsize(image.rgba.size()));
        json.push_back(std::string("{\"name\":\"") + c.name + "\",\"kind\":\"address\",\"width\":64,\"height\":64," +
                       "\"texture\":\"" + raw + "\",\"tw\":16,\"th\":" + std::to_string(c.height) +
                       ",\"u\":[-1,2],\"v\":[-1,2],\"mode\":\"" + c.script_mode + "\"}");
        images.push_back(image);
    }
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_texture_references(json, folder));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_EQ(d->SetTexture(0, texture_of(images[i])), D3D_OK);
        sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, cases[i].mode);
        EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, -1, -1, 2, 2)),
                                      folder + "/" + cases[i].name + ".png", cases[i].name));
    }
}

TEST_F(GLTextureTest, CubeDirectionsReadTheFaceOfTheirMajorAxisInEveryShaderModel) {
    const u32 faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(d->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    keep(cube);
    for (u32 face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0), D3D_OK);
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 8; ++x)
                std::memcpy(static_cast<u8*>(locked.pBits) + y * u32(locked.Pitch) + x * 4, &faces[face], 4);
        ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACES(face), 0), D3D_OK);
    }
    const float directions[8][3] = {{1, 0.3f, -0.2f},   {-1, -0.4f, 0.5f}, {0.2f, 1, 0.3f},     {-0.3f, -1, 0.1f},
                                    {0.25f, -0.35f, 1}, {-0.1f, 0.2f, -1}, {0.6f, -0.7f, 0.5f}, {-0.5f, 0.4f, -0.45f}};
    std::string json = "{\"name\":\"cube\",\"kind\":\"cube\",\"width\":64,\"height\":64,\"faces\":[";
    for (u32 i = 0; i < 6; ++i)
        json += (i ? "," : "") + std::to_string(faces[i]);
    json += "],\"directions\":[";
    for (u32 i = 0; i < 8; ++i) {
        char text[96];
        std::snprintf(text, sizeof(text), "%s[%.9g,%.9g,%.9g]", i ? "," : "", double(directions[i][0]),
                      double(directions[i][1]), double(directions[i][2]));
        json += text;
    }
    json += "]}";
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_texture_references({json}, folder));
    // A ps_2_0 shader declares a cube sampler; a ps_1_1 one samples the kind bound, and follows it from a
    // 2D texture to the cube and back.
    test::Image noise;
    ASSERT_TRUE(noise_image("cube_flat", TexTarget, TexTarget, noise));
    IDirect3DTexture9* flat = texture_of(noise);
    for (const char* ps : {TexPSCube, "ps_1_1\ntex t0\nmov r0, t0\n"}) {
        SCOPED_TRACE(ps);
        use_shaders(TexVS, ps);
        sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
        if (ps != TexPSCube) {
            ASSERT_EQ(d->SetTexture(0, flat), D3D_OK);
            EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1)),
                                          test::cwd() + "/cube_flat.png", "cube_flat_before"));
        }
        ASSERT_EQ(d->SetTexture(0, cube), D3D_OK);
        ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0), D3D_OK);
        ASSERT_EQ(d->BeginScene(), D3D_OK);
        // One band of 8 rows per direction.
        for (u32 i = 0; i < 8; ++i) {
            std::vector<TexVertex> band = texel_quad(0, float(i * 8), TexTarget, float(i * 8 + 8), 0, 0, 0, 0);
            for (TexVertex& v : band)
                v.u = directions[i][0], v.v = directions[i][1], v.w = directions[i][2];
            ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, band.data(), sizeof(TexVertex)), D3D_OK)
                << log_errors();
        }
        ASSERT_EQ(d->EndScene(), D3D_OK);
        EXPECT_TRUE(test::matches_png(rig->read_back(), folder + "/cube.png", "cube"));
        if (ps != TexPSCube) {
            ASSERT_EQ(d->SetTexture(0, flat), D3D_OK);
            EXPECT_TRUE(test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1)),
                                          test::cwd() + "/cube_flat.png", "cube_flat_after"));
        }
    }
}

TEST_F(GLTextureTest, TheFixedFunctionStandInModulatesTheColourWithStageZerosTexture) {
    // ImageMagick's noise with alpha; the expected image is the same with green set to 0 (a magenta vertex
    // colour times the texture, alpha from the texture).
    const std::string dir = test::cwd();
    ASSERT_TRUE(test::run_command("convert -size 64x64 xc: -seed 7 +noise Random -alpha set -channel A -fx 'rand()' "
                                  "+channel -define png:color-type=6 '" +
                                  dir + "/standin_noise.png' && convert '" + dir +
                                  "/standin_noise.png' -channel G -evaluate set 0 +channel -define png:color-type=6 '" +
                                  dir + "/standin_expected.png'"));
    test::Image noise;
    ASSERT_TRUE(test::load_png(dir + "/standin_noise.png", noise));
    struct ColouredVertex {
        float x, y, z;
        u32 colour;
        float u, v;
    };
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 16, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* coloured = nullptr;
    ASSERT_EQ(d->CreateVertexDeclaration(elements, &coloured), D3D_OK);
    keep(coloured);
    ASSERT_EQ(d->SetVertexDeclaration(coloured), D3D_OK);
    ASSERT_EQ(d->SetVertexShader(nullptr), D3D_OK);
    ASSERT_EQ(d->SetPixelShader(nullptr), D3D_OK);
    ASSERT_EQ(d->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    ASSERT_EQ(d->SetTexture(0, texture_of(noise)), D3D_OK);
    sampler(D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE);
    std::vector<ColouredVertex> quad;
    for (const TexVertex& v : texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1))
        quad.push_back({v.x, v.y, v.z, 0xFFFF00FF, v.u, v.v});
    ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0), D3D_OK);
    ASSERT_EQ(d->BeginScene(), D3D_OK);
    ASSERT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ColouredVertex)), D3D_OK) << log_errors();
    ASSERT_EQ(d->EndScene(), D3D_OK);
    EXPECT_TRUE(test::matches_png(rig->read_back(), dir + "/standin_expected.png", "standin"));
}

TEST_F(GLTextureTest, Ps11TexbemOffsetsTheLookupByTheBumpMatrix) {
    test::Image noise;
    ASSERT_TRUE(noise_image("texbem_noise", 16, 16, noise));
    const std::string raw = test::cwd() + "/texbem_noise.rgba";
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(noise.rgba.data()), std::streamsize(noise.rgba.size()));
    const float matrix[4] = {0.5f, 0.25f, -0.25f, 0.75f}; // BUMPENVMAT00, 01, 10, 11
    const std::string folder = test::cwd() + "/ref";
    ASSERT_TRUE(make_texture_references({"{\"name\":\"texbem\",\"kind\":\"address\",\"width\":64,\"height\":64,"
                                         "\"texture\":\"" +
                                         raw +
                                         "\",\"tw\":16,\"th\":16,\"u\":[0,1],\"v\":[0,1],\"mode\":\"wrap\","
                                         "\"bump\":[64,192],\"matrix\":[0.5,0.25,-0.25,0.75]}"},
                                        folder));
    use_shaders("vs_1_1\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nmov oT0, v1\nmov oT1, v1\n",
                "ps_1_1\ntex t0\ntexbem t1, t0\nmov r0, t1\n");
    // Stage 0: a flat bump texture (du in red, dv in green); stage 1: the noise.
    IDirect3DTexture9* bump = texture(4, 4, 1, D3DFMT_A8R8G8B8, [](u8* bits, u32 pitch, u32) {
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 4; ++x) {
                u8* p = bits + y * pitch + x * 4;
                p[0] = 0, p[1] = 192, p[2] = 64, p[3] = 255;
            }
    });
    ASSERT_EQ(d->SetTexture(0, bump), D3D_OK);
    ASSERT_EQ(d->SetTexture(1, texture_of(noise)), D3D_OK);
    for (DWORD stage : {0u, 1u}) {
        ASSERT_EQ(d->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT), D3D_OK);
        ASSERT_EQ(d->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE), D3D_OK);
    }
    for (u32 i = 0; i < 4; ++i) {
        DWORD bits;
        std::memcpy(&bits, &matrix[i], 4);
        ASSERT_EQ(d->SetTextureStageState(1, D3DTEXTURESTAGESTATETYPE(D3DTSS_BUMPENVMAT00 + i), bits), D3D_OK);
    }
    EXPECT_TRUE(
        test::matches_png(draw(texel_quad(0, 0, TexTarget, TexTarget, 0, 0, 1, 1)), folder + "/texbem.png", "texbem"));
}

} // namespace
